/*
 * Renders a reading failure as text: one path step, the whole path with dotted keys and bracketed
 * positions, and one diagnostic line from kind, path and description.
 */
#include "tidewatch/model/reading_failure.hpp"

namespace tidewatch {

std::string PathElement::text() const { return index ? "Index " + std::to_string(*index) : key; }

const char* kindName(ReadingFailure::Kind kind) {
  switch (kind) {
    case ReadingFailure::Kind::keyNotFound:
      return "keyNotFound";
    case ReadingFailure::Kind::typeMismatch:
      return "typeMismatch";
    case ReadingFailure::Kind::valueNotFound:
      return "valueNotFound";
    case ReadingFailure::Kind::dataCorrupted:
      return "dataCorrupted";
  }
  // Reached only for a value outside the four named kinds.
  return "unknown";
}

std::string ReadingFailure::lastPathText() const { return path.empty() ? "" : path.back().text(); }

// Keys are joined by dots and positions are bracketed without a dot, so steps process, executable,
// 2 give "process.executable[2]", while steps 0, path give "[0].path".
std::string ReadingFailure::pathText() const {
  if (path.empty()) return "<root>";
  std::string text;
  for (const PathElement& element : path) {
    if (element.index) {
      text += '[';
      text += std::to_string(*element.index);
      text += ']';
    } else {
      if (!text.empty()) text += '.';
      text += element.key;
    }
  }
  return text;
}

std::string ReadingFailure::text() const {
  std::string line = kindName(kind);
  line += " at ";
  line += pathText();
  if (kind == Kind::keyNotFound) line += " (key \"" + key + "\")";
  line += ": ";
  line += description;
  return line;
}

}  // namespace tidewatch
