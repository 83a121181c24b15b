// The event model's one reading failure: its kind, where it arose and why. Every reader of the
// model ends in a value or in exactly one of these, which travels unchanged to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace tidewatch {

// One step of the path from the document's root to a value: the key of an object member or the
// position of an array element (the first element is position 0).
struct PathElement {
  std::string key;
  std::optional<std::size_t> index;

  // The key itself, or "Index N" for an array position.
  std::string text() const;
  bool operator==(const PathElement&) const = default;
};

struct ReadingFailure {
  enum class Kind {
    keyNotFound,    // a required key is absent; `key` names it, `path` leads to its object
    typeMismatch,   // a value has the wrong JSON type; `path` ends with the value itself
    valueNotFound,  // a required value is null; `path` ends with the value itself
    dataCorrupted,  // not (complete) JSON (empty path), or a number the model cannot take
  };

  Kind kind = Kind::dataCorrupted;
  std::vector<PathElement> path;
  std::string key;           // the missing key of keyNotFound, empty otherwise
  std::string expectedType;  // the value kind wanted, for typeMismatch and valueNotFound
  std::string description;   // for diagnostics only; nothing acts on its wording

  // The last element of the path as text, or the empty text at the root.
  std::string lastPathText() const;
  // The path as "process.executable.stat" with array positions as "[2]"; "<root>" when empty.
  std::string pathText() const;
  // One line for diagnostics: kind, path, key and description.
  std::string text() const;
};

const char* kindName(ReadingFailure::Kind kind);

template <class T>
using ReadResult = platform::Result<T, ReadingFailure>;

}  // namespace tidewatch
