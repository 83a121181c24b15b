// The generic reader behind every record of the event model, over a parsed, fully validated
// simdjson DOM document. Only the files that define records (TIDEWATCH_CODING) include this.
//
// Readers return false on failure after recording it in the Reader; the failure's path is built
// on the way out, each level adding its key or array position, so a successful read never pays
// for path bookkeeping. The first failure ends the reading.
//
// Choices where JSON leaves room:
// - An integer is a number written without fraction or exponent: 1.0, 1e3 and 1.5 fail with
//   dataCorrupted where an integer, an enumeration or the flag set is read, as does a number
//   outside the signed 64-bit range. Numbers below -2^63 or above 2^64-1 are refused by the parser
//   itself, so that dataCorrupted has an empty path like any other text that is not usable JSON.
// - When an object holds a key twice, the first occurrence is read and the later ones are ignored.
#pragma once

#include <simdjson.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tidewatch/model/enumeration.hpp"
#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/reading_failure.hpp"

namespace tidewatch::detail {

using JsonValue = simdjson::dom::element;

// Collects the one failure of a reading. Not thread-safe; one per reading.
class Reader {
 public:
  // Each raises the failure at the value being read and returns false.
  [[gnu::cold]] bool keyNotFound(std::string_view key);
  // A value of another JSON type than `expected`: null is valueNotFound, the rest typeMismatch.
  [[gnu::cold]] bool wrongType(std::string_view expected, const JsonValue& found);
  [[gnu::cold]] bool notAnInteger(const JsonValue& found);
  [[gnu::cold]] bool noCase(const EnumDescriptor& enumeration, std::int64_t value);
  [[gnu::cold]] bool corrupted(std::string description);

  // On the way out of a failed reading: the key or array position that led to the value.
  [[gnu::cold]] void leaveKey(std::string_view key);
  [[gnu::cold]] void leavePosition(std::size_t index);

  // The failure with its path from the root; call once, after the outermost reader failed.
  ReadingFailure take();

 private:
  ReadingFailure failure_;  // path kept innermost first until take()
};

inline bool readValue(const JsonValue& value, std::int64_t& out, Reader& reader) {
  switch (value.type()) {
    case simdjson::dom::element_type::INT64:
      out = value.get_int64().value_unsafe();
      return true;
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE:
      return reader.notAnInteger(value);
    default:
      return reader.wrongType("integer", value);
  }
}

inline bool readValue(const JsonValue& value, bool& out, Reader& reader) {
  if (value.type() != simdjson::dom::element_type::BOOL) return reader.wrongType("Boolean", value);
  out = value.get_bool().value_unsafe();
  return true;
}

inline bool readValue(const JsonValue& value, std::string& out, Reader& reader) {
  if (value.type() != simdjson::dom::element_type::STRING) return reader.wrongType("string", value);
  out.assign(value.get_string().value_unsafe());
  return true;
}

template <ModelEnumeration E>
bool readValue(const JsonValue& value, E& out, Reader& reader) {
  std::int64_t number = 0;
  if (!readValue(value, number, reader)) return false;
  const EnumDescriptor& enumeration = enumDescriptor(E{});
  if (enumeration.find(number) == nullptr) return reader.noCase(enumeration, number);
  out = static_cast<E>(number);
  return true;
}

// Records and the flag set: anything that reads itself.
template <class T>
requires requires(T& t, const JsonValue& v, Reader& r) { t.readJSON(v, r); }
bool readValue(const JsonValue& value, T& out, Reader& reader) {
  return out.readJSON(value, reader);
}

template <class T>
bool readValue(const JsonValue& value, std::vector<T>& out, Reader& reader) {
  if (value.type() != simdjson::dom::element_type::ARRAY) return reader.wrongType("array", value);
  const simdjson::dom::array array = value.get_array().value_unsafe();
  out.clear();
  out.reserve(array.size());
  std::size_t index = 0;
  for (const JsonValue element : array) {
    if (!readValue(element, out.emplace_back(), reader)) {
      reader.leavePosition(index);
      return false;
    }
    ++index;
  }
  return true;
}

// A required field: an absent key is keyNotFound (at the object's path), anything else is the
// value's own reading at the path extended by the key.
template <class T>
[[gnu::always_inline]] inline bool readField(const JsonValue* value, FieldKey key, T& out,
                                             Reader& reader) {
  if (value == nullptr) return reader.keyNotFound(key.name());
  if (readValue(*value, out, reader)) return true;
  reader.leaveKey(key.name());
  return false;
}

// An optional field: absent or null is empty; a present value must read, never defaults to empty.
template <class T>
bool readField(const JsonValue* value, FieldKey key, std::optional<T>& out, Reader& reader) {
  if (value == nullptr || value->is_null()) {
    out.reset();
    return true;
  }
  if (readValue(*value, out.emplace(), reader)) return true;
  reader.leaveKey(key.name());
  return false;
}

// Keys are matched by their length, their first eight bytes and their last eight, each held in one
// word, before the rest is compared; that settles every key of up to sixteen bytes, and longer
// keys rarely share all three.
struct KeyHead {
  std::size_t size;
  std::uint64_t head;  // the first (up to) eight bytes, little-endian, zero-filled
  std::uint64_t tail;  // the last eight bytes of a key longer than eight, else zero
};
static_assert(std::endian::native == std::endian::little);

constexpr std::uint64_t wordOf(std::string_view bytes) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return word;
}

constexpr KeyHead keyHead(std::string_view key) {
  return {key.size(), wordOf(key), key.size() > 8 ? wordOf(key.substr(key.size() - 8)) : 0};
}

[[gnu::always_inline]] inline KeyHead loadKeyHead(std::string_view key) {
  const char* p = key.data();
  const std::size_t size = key.size();
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  if (size >= 8) {
    std::memcpy(&head, p, 8);
    if (size > 8) std::memcpy(&tail, p + size - 8, 8);
  } else if (size >= 4) {
    std::uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + size - 4, 4);
    head = low | std::uint64_t{high} << (8 * (size - 4));
  } else {
    for (std::size_t i = 0; i < size; ++i) {
      head |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
  }
  return {size, head, tail};
}

template <std::size_t N>
constexpr std::array<KeyHead, N> keyHeads(const std::array<FieldKey, N>& keys) {
  std::array<KeyHead, N> heads{};
  for (std::size_t i = 0; i < N; ++i) heads[i] = keyHead(keys[i].name());
  return heads;
}

// Reads the record R from an object: one pass over the object's members finds the first
// occurrence of each field's key (trying the field after the last match first, so an object in
// field order costs one comparison per member); then the fields are read in field order.
template <class R>
bool readRecord(const JsonValue& value, R& out, Reader& reader) {
  if (value.type() != simdjson::dom::element_type::OBJECT) return reader.wrongType("object", value);
  static constexpr auto kKeys = R::fieldKeys();
  constexpr std::size_t kCount = kKeys.size();
  static_assert(kCount <= 64, "a record has at most 64 fields");
  static_assert(plainKeys(kKeys), "keys are plain identifiers");

  JsonValue found[kCount];
  std::uint64_t present = 0;
  std::size_t next = 0;
  static constexpr auto kHeads = keyHeads(kKeys);
  const auto isField = [](std::size_t field, std::string_view key, KeyHead head) {
    return kHeads[field].size == head.size && kHeads[field].head == head.head &&
           kHeads[field].tail == head.tail &&
           (head.size <= 16 || kKeys[field].name().substr(8) == key.substr(8));
  };

  const simdjson::dom::object object = value.get_object().value_unsafe();
  const auto end = object.end();
  for (auto member = object.begin(); member != end; ++member) {
    const std::string_view key = member.key();
    const KeyHead head = loadKeyHead(key);
    std::size_t field = next;
    if (field >= kCount || !isField(field, key, head)) {
      field = 0;
      while (field < kCount && !isField(field, key, head)) ++field;
      if (field == kCount) continue;
    }
    if ((present & (std::uint64_t{1} << field)) == 0) {
      present |= std::uint64_t{1} << field;
      found[field] = member.value();
    }
    next = field + 1;
  }

  std::size_t field = 0;
  return R::visitFields(out, [&](FieldKey key, auto& member) {
    const JsonValue* value = (present >> field & 1) != 0 ? &found[field] : nullptr;
    ++field;
    return readField(value, key, member, reader);
  });
}

}  // namespace tidewatch::detail
