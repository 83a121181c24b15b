// Declaring a record of the event model: a plain struct names its fields once, inside
// TIDEWATCH_FIELDS, and the generic reader and writer derive keys, order and kinds from that list.
//
//   struct ESFile {
//     TIDEWATCH_FIELDS((std::string, path), (Stat, stat), (bool, path_truncated));
//   };
//
// Each field is (type, name) or (type, name, "key") for the rare key that differs from the name.
// The type says the kind: std::int64_t, bool, std::string (texts and times), an enumeration,
// another record, std::vector<T> for an array and std::optional<T> for an optional field. A type
// that holds a comma needs an alias. The record's reader and writer are defined once, in a .cpp,
// with TIDEWATCH_CODING (detail/record_coding.hpp); that keeps the JSON libraries and the
// instantiations out of every file that only uses records.
#pragma once

#include <array>
#include <string_view>

namespace simdjson::dom {
class element;
}

namespace tidewatch::detail {

class Reader;
class JsonWriter;

// A field's JSON key, held as the piece that the writer puts before a member's value, comma,
// quotes and colon included (,"name":), so that writing it is one copy; and the same piece as it
// stands inside a JSON string that holds the document (,\"name\":). Keys are plain identifiers
// and need no other escaping; the reader and writer check that when they are instantiated.
struct FieldKey {
  std::string_view piece;
  std::string_view quotedPiece;
  constexpr std::string_view name() const { return piece.substr(2, piece.size() - 4); }
};

constexpr FieldKey fieldKey(std::string_view namePiece, std::string_view quotedNamePiece) {
  return {namePiece, quotedNamePiece};
}
constexpr FieldKey fieldKey(std::string_view, std::string_view, std::string_view keyPiece,
                            std::string_view quotedKeyPiece) {
  return {keyPiece, quotedKeyPiece};
}

template <std::size_t N>
constexpr bool plainKeys(const std::array<FieldKey, N>& keys) {
  for (const FieldKey& key : keys) {
    if (key.name().empty()) return false;
    for (char c : key.name()) {
      const bool plain =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      if (!plain) return false;
    }
  }
  return true;
}

}  // namespace tidewatch::detail

// Members in list order; fieldKeys() in the same order; visitFields() hands each key and member to
// a visitor in that order and stops at the first one for which the visitor returns false.
#define TIDEWATCH_FIELDS(...)                                                                \
  TIDEWATCH_DETAIL_FOR_EACH(TIDEWATCH_DETAIL_MEMBER, __VA_ARGS__)                            \
  static constexpr auto fieldKeys() {                                                        \
    return std::array{TIDEWATCH_DETAIL_FOR_EACH(TIDEWATCH_DETAIL_KEY, __VA_ARGS__)};         \
  }                                                                                          \
  template <class Self, class Visitor>                                                       \
  static bool visitFields(Self& self, Visitor&& visit) {                                     \
    return true TIDEWATCH_DETAIL_FOR_EACH(TIDEWATCH_DETAIL_VISIT, __VA_ARGS__);              \
  }                                                                                          \
  bool readJSON(const ::simdjson::dom::element& value, ::tidewatch::detail::Reader& reader); \
  void writeJSON(::tidewatch::detail::JsonWriter& writer) const

#define TIDEWATCH_DETAIL_MEMBER(field) TIDEWATCH_DETAIL_MEMBER_ field
#define TIDEWATCH_DETAIL_MEMBER_(type, name, ...) type name;
#define TIDEWATCH_DETAIL_KEY(field) TIDEWATCH_DETAIL_KEY_ field
#define TIDEWATCH_DETAIL_KEY_(type, name, ...) TIDEWATCH_DETAIL_FIELD_KEY(name, __VA_ARGS__),
#define TIDEWATCH_DETAIL_VISIT(field) TIDEWATCH_DETAIL_VISIT_ field
#define TIDEWATCH_DETAIL_VISIT_(type, name, ...) \
  &&visit(TIDEWATCH_DETAIL_FIELD_KEY(name, __VA_ARGS__), self.name)
#define TIDEWATCH_DETAIL_FIELD_KEY(name, ...) \
  ::tidewatch::detail::fieldKey(              \
      ",\"" #name "\":",                      \
      ",\\\"" #name "\\\":" __VA_OPT__(, ",\"" __VA_ARGS__ "\":", ",\\\"" __VA_ARGS__ "\\\":"))

// TIDEWATCH_DETAIL_FOR_EACH(macro, a, b, c) expands to macro(a) macro(b) macro(c), for up to 64
// arguments, by deferred re-expansion.
#define TIDEWATCH_DETAIL_PARENS ()
#define TIDEWATCH_DETAIL_EXPAND(...) \
  TIDEWATCH_DETAIL_EXPAND4(          \
      TIDEWATCH_DETAIL_EXPAND4(TIDEWATCH_DETAIL_EXPAND4(TIDEWATCH_DETAIL_EXPAND4(__VA_ARGS__))))
#define TIDEWATCH_DETAIL_EXPAND4(...) \
  TIDEWATCH_DETAIL_EXPAND3(           \
      TIDEWATCH_DETAIL_EXPAND3(TIDEWATCH_DETAIL_EXPAND3(TIDEWATCH_DETAIL_EXPAND3(__VA_ARGS__))))
#define TIDEWATCH_DETAIL_EXPAND3(...) \
  TIDEWATCH_DETAIL_EXPAND2(           \
      TIDEWATCH_DETAIL_EXPAND2(TIDEWATCH_DETAIL_EXPAND2(TIDEWATCH_DETAIL_EXPAND2(__VA_ARGS__))))
#define TIDEWATCH_DETAIL_EXPAND2(...) __VA_ARGS__
#define TIDEWATCH_DETAIL_FOR_EACH(macro, ...) \
  __VA_OPT__(TIDEWATCH_DETAIL_EXPAND(TIDEWATCH_DETAIL_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define TIDEWATCH_DETAIL_FOR_EACH_STEP(macro, first, ...) \
  macro(first)                                            \
      __VA_OPT__(TIDEWATCH_DETAIL_FOR_EACH_AGAIN TIDEWATCH_DETAIL_PARENS(macro, __VA_ARGS__))
#define TIDEWATCH_DETAIL_FOR_EACH_AGAIN() TIDEWATCH_DETAIL_FOR_EACH_STEP
