// The generic writer behind every record of the event model: RapidJSON's compact Writer, with no
// formatting option. Only the files that define records (TIDEWATCH_CODING) include this.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tidewatch/model/enumeration.hpp"
#include "tidewatch/model/fields.hpp"

namespace tidewatch::detail {

// Writes one JSON document into a buffer. Not thread-safe; one per encoder.
//
// RapidJSON's Writer decides where every value goes (commas, colons, nesting) and escapes every
// text that needs it. Its output moves byte by byte, though, which made writing take nearly three
// times as long as parsing; so the bytes of plain keys, of texts without a character that JSON
// escapes (below U+0020, '"', '\\'), of integers and of Booleans, the very bytes the Writer would
// give, are copied into its buffer in one piece right after the Writer has placed the value.
class JsonWriter {
 public:
  explicit JsonWriter(rapidjson::StringBuffer& buffer) : buffer_(&buffer), writer_(buffer) {}

  void reset(rapidjson::StringBuffer& buffer) {
    buffer_ = &buffer;
    writer_.Reset(buffer);
  }
  void startObject() { writer_.StartObject(); }
  void endObject() { writer_.EndObject(); }
  void startArray() { writer_.StartArray(); }
  void endArray() { writer_.EndArray(); }
  [[gnu::always_inline]] void key(FieldKey key) { raw(key.quoted, rapidjson::kStringType); }
  // The digits go straight into the buffer, which gives back what the longest number would need.
  void integer(std::int64_t value) {
    constexpr std::size_t kMostDigits = 20;  // "-9223372036854775808"
    writer_.RawValue("", 0, rapidjson::kNumberType);
    char* out = buffer_->Push(kMostDigits);
    const char* end = std::to_chars(out, out + kMostDigits, value).ptr;
    buffer_->Pop(kMostDigits - static_cast<std::size_t>(end - out));
  }
  void boolean(bool value) {
    if (value) {
      raw("true", rapidjson::kTrueType);
    } else {
      raw("false", rapidjson::kFalseType);
    }
  }
  void string(std::string_view value) {
    if (needsEscaping(value)) {
      writer_.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
      return;
    }
    writer_.RawValue("", 0, rapidjson::kStringType);
    char* out = buffer_->Push(value.size() + 2);
    out[0] = '"';
    copy(out + 1, value);
    out[value.size() + 1] = '"';
  }

 private:
  // The Writer puts the comma or colon that leads to the value; the value's bytes follow.
  [[gnu::always_inline]] void raw(std::string_view text, rapidjson::Type type) {
    writer_.RawValue("", 0, type);
    copy(buffer_->Push(text.size()), text);
  }

  // Most keys, numbers and texts are short; copying them inline beats a call to memcpy.
  [[gnu::always_inline]] static void copy(char* out, std::string_view text) {
    const char* in = text.data();
    const std::size_t size = text.size();
    if (size >= 8 && size <= 16) {
      std::uint64_t head, tail;
      std::memcpy(&head, in, 8);
      std::memcpy(&tail, in + size - 8, 8);
      std::memcpy(out, &head, 8);
      std::memcpy(out + size - 8, &tail, 8);
    } else if (size >= 4 && size < 8) {
      std::uint32_t head, tail;
      std::memcpy(&head, in, 4);
      std::memcpy(&tail, in + size - 4, 4);
      std::memcpy(out, &head, 4);
      std::memcpy(out + size - 4, &tail, 4);
    } else if (size < 4) {
      for (std::size_t i = 0; i < size; ++i) out[i] = in[i];
    } else {
      std::memcpy(out, in, size);
    }
  }

  // Whether some byte is below 0x20, '"' or '\\'; eight bytes at a time, the last eight read
  // again where the size is not a multiple of eight. A false alarm would only send the text
  // through the Writer's escaping.
  static bool needsEscaping(std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    if (left >= 8) {
      for (; left > 8; p += 8, left -= 8) {
        if (escapingInWord(p)) return true;
      }
      return escapingInWord(text.data() + text.size() - 8);
    }
    for (; left > 0; ++p, --left) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c < 0x20 || c == '"' || c == '\\') return true;
    }
    return false;
  }

  [[gnu::always_inline]] static bool escapingInWord(const char* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const std::uint64_t quote = word ^ (kOnes * '"');
    const std::uint64_t backslash = word ^ (kOnes * '\\');
    return ((((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) |
             ((backslash - kOnes) & ~backslash)) &
            kHighs) != 0;
  }

  rapidjson::StringBuffer* buffer_;
  rapidjson::Writer<rapidjson::StringBuffer> writer_;
};

inline void writeValue(JsonWriter& writer, std::int64_t value) { writer.integer(value); }
inline void writeValue(JsonWriter& writer, bool value) { writer.boolean(value); }
inline void writeValue(JsonWriter& writer, const std::string& value) { writer.string(value); }

template <ModelEnumeration E>
void writeValue(JsonWriter& writer, E value) {
  writer.integer(toInteger(value));
}

// Records and the flag set: anything that writes itself.
template <class T>
requires requires(const T& t, JsonWriter& w) { t.writeJSON(w); }
void writeValue(JsonWriter& writer, const T& value) { value.writeJSON(writer); }

template <class T>
void writeValue(JsonWriter& writer, const std::vector<T>& values) {
  writer.startArray();
  for (const T& value : values) writeValue(writer, value);
  writer.endArray();
}

template <class T>
void writeField(JsonWriter& writer, FieldKey key, const T& value) {
  writer.key(key);
  writeValue(writer, value);
}

// An empty optional field is left out: neither its key nor null is written.
template <class T>
void writeField(JsonWriter& writer, FieldKey key, const std::optional<T>& value) {
  if (!value) return;
  writer.key(key);
  writeValue(writer, *value);
}

template <class R>
void writeRecord(JsonWriter& writer, const R& record) {
  static_assert(plainKeys(R::fieldKeys()), "keys are plain identifiers");
  writer.startObject();
  R::visitFields(record, [&](FieldKey key, const auto& member) {
    writeField(writer, key, member);
    return true;
  });
  writer.endObject();
}

}  // namespace tidewatch::detail
