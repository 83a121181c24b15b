// Test helper: the members of a result file as a standard JSON reader sees them.
#pragma once

#include <simdjson.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dhtest {

using Members = std::vector<std::pair<std::string, std::string>>;

// The members in file order (a key may appear twice), or nothing when the text is not a JSON
// object of texts.
inline std::optional<Members> membersOf(const std::string& text) {
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  if (parser.parse(simdjson::padded_string(text)).get(object) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  Members members;
  for (simdjson::dom::key_value_pair field : object) {
    std::string_view value;
    if (field.value.get(value) != simdjson::SUCCESS) return std::nullopt;
    members.emplace_back(std::string(field.key), std::string(value));
  }
  return members;
}

}  // namespace dhtest
