// What every diagnostic of the event-stream driver and its lookup shares: the reverse-domain
// prefix of the loggers' labels, the source, and the text form of a list of names.
#pragma once

#include <string>
#include <string_view>

namespace tidewatch {

inline constexpr std::string_view kLogLabelPrefix = "org.duskhollow";
inline constexpr std::string_view kLogSource = "Tidewatch";

// ["/usr/bin/eslogger", "--list-events"]: each element quoted, a backslash or double quote
// inside one written with a backslash before it.
template <class Texts>
std::string quotedList(const Texts& texts) {
  std::string list = "[";
  bool first = true;
  for (const auto& text : texts) {
    if (!first) list += ", ";
    first = false;
    list += '"';
    for (char c : std::string_view(text)) {
      if (c == '"' || c == '\\') list += '\\';
      list += c;
    }
    list += '"';
  }
  list += ']';
  return list;
}

}  // namespace tidewatch
