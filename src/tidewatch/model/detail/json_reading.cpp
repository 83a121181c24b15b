/*
 * Builds the failures that the JSON readers record. Each raising method replaces the Reader's one
 * ReadingFailure, fills in its kind and description, and returns false so that a reader can return
 * it directly. As a failed read unwinds, leaveKey and leavePosition append the path innermost
 * first, and take turns it root-first.
 */
#include "tidewatch/model/detail/json_reading.hpp"

#include <algorithm>
#include <charconv>

namespace tidewatch::detail {

namespace {

// All three numeric element kinds read as "a number" in the text after "found".
const char* typeName(const JsonValue& value) {
  switch (value.type()) {
    case simdjson::dom::element_type::ARRAY:
      return "an array";
    case simdjson::dom::element_type::OBJECT:
      return "an object";
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE:
      return "a number";
    case simdjson::dom::element_type::STRING:
      return "a string";
    case simdjson::dom::element_type::BOOL:
      return "a Boolean";
    case simdjson::dom::element_type::NULL_VALUE:
      return "null";
  }
  return "an unknown value";
}

// Only the first letter decides the article: "integer" gives "an integer", "Boolean" gives "a
// Boolean", and an empty kind gets "a".
std::string article(std::string_view kind) {
  const bool vowel =
      !kind.empty() && std::string_view("aeiouAEIOU").find(kind[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(kind);
}

}  // namespace

bool Reader::keyNotFound(std::string_view key) {
  // Assigning a fresh failure first drops any key, type or path left from an earlier one.
  failure_ = ReadingFailure{};
  failure_.kind = ReadingFailure::Kind::keyNotFound;
  failure_.key = std::string(key);
  failure_.description = "the object has no key \"" + failure_.key + "\"";
  return false;
}

bool Reader::wrongType(std::string_view expected, const JsonValue& found) {
  failure_ = ReadingFailure{};
  failure_.kind =
      found.is_null() ? ReadingFailure::Kind::valueNotFound : ReadingFailure::Kind::typeMismatch;
  failure_.expectedType = std::string(expected);
  failure_.description = "expected " + article(expected) + " but found " + typeName(found);
  return false;
}

bool Reader::notAnInteger(const JsonValue& found) {
  // readValue sends UINT64 and DOUBLE elements here; a UINT64 element lies above the signed range,
  // and any other element is read as a double.
  if (found.type() == simdjson::dom::element_type::UINT64) {
    return corrupted(std::to_string(found.get_uint64().value_unsafe()) +
                     " is outside the signed 64-bit range");
  }
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, found.get_double().value_unsafe()).ptr;
  return corrupted("the number " + std::string(text, end) +
                   " has a fraction or an exponent where an integer is expected");
}

bool Reader::noCase(const EnumDescriptor& enumeration, std::int64_t value) {
  return corrupted(std::to_string(value) + " names no case of " + std::string(enumeration.name));
}

bool Reader::corrupted(std::string description) {
  failure_ = ReadingFailure{};
  failure_.kind = ReadingFailure::Kind::dataCorrupted;
  failure_.description = std::move(description);
  return false;
}

void Reader::leaveKey(std::string_view key) { failure_.path.push_back({std::string(key), {}}); }

void Reader::leavePosition(std::size_t index) { failure_.path.push_back({{}, index}); }

ReadingFailure Reader::take() {
  // A failure at items[2].x pushes "x", then 2, then "items"; reversing yields items, 2, x.
  std::reverse(failure_.path.begin(), failure_.path.end());
  return std::move(failure_);
}

}  // namespace tidewatch::detail
