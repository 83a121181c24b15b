// The generic writer behind every record of the event model: compact JSON, as RapidJSON's Writer
// gives it with no formatting option. Only the files that define records (TIDEWATCH_CODING)
// include this.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tidewatch/model/enumeration.hpp"
#include "tidewatch/model/fields.hpp"

namespace tidewatch::detail {

bool isValidUTF8(std::string_view text);

// Writes one JSON document at a time into a buffer it owns. Not thread-safe; one per encoder.
//
// Writing runs once per stored message, beside the parse, so it puts bytes straight into its
// buffer: a key is one ready-made piece (",\"name\":", the comma left off for the first member),
// integers are formatted in place, and texts with no character that JSON escapes (below U+0020,
// '"', '\\') are copied whole. A text that needs escaping goes through RapidJSON's Writer, so the
// output is byte for byte what that Writer gives. A record's writer says whether a member is the
// first of its object; for any other key or value the byte written last tells whether a comma
// leads it, so the writer keeps no nesting state.
//
// In the form jsonString the document goes out as the text of a JSON string value, in the one
// pass: quotes and backslashes get a backslash of their own as they are written (the document
// holds no other byte that a string escapes), byte for byte what a JSON writer makes of the
// document's text. Texts are checked for UTF-8 on the way, most of them by the test that finds
// them plain ASCII.
class JsonWriter {
 public:
  enum class Form { json, jsonString };

  JsonWriter() { grow(kInitialCapacity); }

  // Starts a new document, keeping the buffer.
  void reset(Form form = Form::json) {
    begin_[0] = ':';
    cursor_ = begin_.get() + 1;
    quoted_ = form == Form::jsonString;
    validUTF8_ = true;
  }
  // The document written since the last reset() in the form json.
  std::string_view text() const {
    return {begin_.get() + 1, static_cast<std::size_t>(cursor_ - begin_.get() - 1)};
  }
  // The document written since the last reset() in the form jsonString, in its quotes; nothing
  // when one of its texts is not valid UTF-8. Ends the document.
  std::optional<std::string_view> quotedText() {
    if (!validUTF8_) return std::nullopt;
    reserve(1);
    *cursor_++ = '"';
    // The byte before the document, which told the first value that no comma leads it, opens
    // the string; reset() puts it back.
    begin_[0] = '"';
    return std::string_view(begin_.get(), static_cast<std::size_t>(cursor_ - begin_.get()));
  }

  void startObject() { open('{'); }
  void endObject() { close('}'); }
  void startArray() { open('['); }
  void endArray() { close(']'); }

  [[gnu::always_inline]] void key(FieldKey key) { memberKey(key, cursor_[-1] == '{'); }

  // The members of a record: its writer knows whether a member is the first of its object, and
  // a scalar goes out with its key under one check of the room left.
  [[gnu::always_inline]] void memberKey(FieldKey key, bool first) {
    const std::string_view piece = keyPiece(key);
    reserve(piece.size());
    putKey(piece, first);
  }
  [[gnu::always_inline]] void integerMember(FieldKey key, bool first, std::int64_t value) {
    const std::string_view piece = keyPiece(key);
    reserve(piece.size() + kMostDigits);
    putKey(piece, first);
    putInteger(value);
  }
  [[gnu::always_inline]] void booleanMember(FieldKey key, bool first, bool value) {
    const std::string_view piece = keyPiece(key);
    reserve(piece.size() + 5);
    putKey(piece, first);
    putBoolean(value);
  }
  [[gnu::always_inline]] void stringMember(FieldKey key, bool first, std::string_view value) {
    const std::string_view piece = keyPiece(key);
    reserve(piece.size() + value.size() + kMostQuoteBytes);
    putKey(piece, first);
    if (!putPlainString(value)) escapedString(value);
  }

  void integer(std::int64_t value) {
    reserve(kMostDigits + 1);
    separate();
    putInteger(value);
  }
  void boolean(bool value) {
    reserve(6);
    separate();
    putBoolean(value);
  }
  void string(std::string_view value) {
    reserve(value.size() + kMostQuoteBytes + 1);
    separate();
    if (!putPlainString(value)) escapedString(value);
  }

 private:
  static constexpr std::size_t kInitialCapacity = 16 * 1024;
  static constexpr std::size_t kMostDigits = 20;     // "-9223372036854775808"
  static constexpr std::size_t kMostQuoteBytes = 4;  // \"text\" in the form jsonString

  [[gnu::always_inline]] std::string_view keyPiece(FieldKey key) const {
    return quoted_ ? key.quotedPiece : key.piece;
  }

  // These write into room already reserved.
  [[gnu::always_inline]] void putKey(std::string_view piece, bool first) {
    const std::size_t skip = first ? 1 : 0;  // the comma
    copy(cursor_, piece.data() + skip, piece.size() - skip);
    cursor_ += piece.size() - skip;
  }
  [[gnu::always_inline]] void putInteger(std::int64_t value) {
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
      *cursor_++ = '-';
      magnitude = 0 - magnitude;
    }
    cursor_ = writeDigits(cursor_, magnitude);
  }
  [[gnu::always_inline]] void putBoolean(bool value) {
    if (value) {
      std::memcpy(cursor_, "true", 4);
      cursor_ += 4;
    } else {
      std::memcpy(cursor_, "false", 5);
      cursor_ += 5;
    }
  }
  // A text with nothing to escape, quoted; false for any other, the cursor left where it was.
  // In the form jsonString only ASCII counts as plain, so that every other text is checked for
  // UTF-8.
  [[gnu::always_inline]] bool putPlainString(std::string_view value) {
    if (quoted_) {
      if (!copyUnlessEscaping<true>(cursor_ + 2, value)) return false;
      std::memcpy(cursor_, "\\\"", 2);
      std::memcpy(cursor_ + value.size() + 2, "\\\"", 2);
      cursor_ += value.size() + 4;
      return true;
    }
    if (!copyUnlessEscaping<false>(cursor_ + 1, value)) return false;
    cursor_[0] = '"';
    cursor_[value.size() + 1] = '"';
    cursor_ += value.size() + 2;
    return true;
  }

  // A value or an opening bracket is led by a comma unless it is the first thing in its array,
  // the value of a key, or the document itself. The byte before the document is a ':' for that.
  [[gnu::always_inline]] void separate() {
    const char last = cursor_[-1];
    *cursor_ = ',';
    cursor_ += (last != ':' && last != '[') ? 1 : 0;
  }
  void open(char bracket) {
    reserve(2);
    separate();
    *cursor_++ = bracket;
  }
  void close(char bracket) {
    reserve(1);
    *cursor_++ = bracket;
  }

  [[gnu::always_inline]] void reserve(std::size_t size) {
    if (static_cast<std::size_t>(end_ - cursor_) < size) [[unlikely]] {
      grow(size);
    }
  }

  [[gnu::noinline]] void grow(std::size_t size) {
    const std::size_t used = begin_ ? static_cast<std::size_t>(cursor_ - begin_.get()) : 0;
    const std::size_t capacity = std::max(2 * static_cast<std::size_t>(end_ - begin_.get()),
                                          std::max(used + size, kInitialCapacity));
    auto larger = std::make_unique_for_overwrite<char[]>(capacity);
    if (used > 0) std::memcpy(larger.get(), begin_.get(), used);
    larger[0] = ':';
    begin_ = std::move(larger);
    cursor_ = begin_.get() + std::max<std::size_t>(used, 1);
    end_ = begin_.get() + capacity;
  }

  // Writes the text quoted and escaped by RapidJSON's Writer, where the separator already stands;
  // in the form jsonString, with the quotes and backslashes of that escaped again.
  [[gnu::noinline]] void escapedString(std::string_view value) {
    escapeBuffer_.Clear();
    escapeWriter_.Reset(escapeBuffer_);
    escapeWriter_.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    const std::string_view escaped(escapeBuffer_.GetString(), escapeBuffer_.GetSize());
    if (!quoted_) {
      reserve(escaped.size());
      std::memcpy(cursor_, escaped.data(), escaped.size());
      cursor_ += escaped.size();
      return;
    }
    if (!isValidUTF8(value)) validUTF8_ = false;
    reserve(2 * escaped.size());
    for (const char c : escaped) {
      if (c == '"' || c == '\\') *cursor_++ = '\\';
      *cursor_++ = c;
    }
  }

  // The decimal digits of `value`, four and then two at a time from the last, into a run of
  // exactly their length.
  static char* writeDigits(char* out, std::uint64_t value) {
    static constexpr auto kPairs = [] {
      std::array<char, 200> pairs{};
      for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
      }
      return pairs;
    }();
    char* const end = out + digitCount(value);
    char* p = end;
    while (value >= 10000) {
      const auto four = static_cast<std::uint32_t>(value % 10000);
      value /= 10000;
      p -= 4;
      std::memcpy(p, &kPairs[2 * (four / 100)], 2);
      std::memcpy(p + 2, &kPairs[2 * (four % 100)], 2);
    }
    auto rest = static_cast<std::uint32_t>(value);
    if (rest >= 100) {
      p -= 2;
      std::memcpy(p, &kPairs[2 * (rest % 100)], 2);
      rest /= 100;
    }
    if (rest >= 10) {
      std::memcpy(p - 2, &kPairs[2 * rest], 2);
    } else {
      p[-1] = static_cast<char>('0' + rest);
    }
    return end;
  }

  // From the bit length: log10(2) is about 1233 / 4096, which is at most one too many digits.
  static int digitCount(std::uint64_t value) {
    static constexpr auto kPowers = [] {
      std::array<std::uint64_t, 20> powers{};
      std::uint64_t power = 1;
      for (std::uint64_t& p : powers) {
        p = power;
        power *= 10;
      }
      return powers;
    }();
    const int guess = (std::bit_width(value | 1) * 1233) >> 12;
    // value | 1: powers of ten from 10 on are even, and 0 has one digit like 1.
    return guess + ((value | 1) >= kPowers[static_cast<std::size_t>(guess)] ? 1 : 0);
  }

  // Most keys, numbers and texts are short; copying them inline beats a call to memcpy.
  [[gnu::always_inline]] static void copy(char* out, const char* in, std::size_t size) {
    if (size >= 16 && size <= 32) {
      std::uint64_t words[4];
      std::memcpy(&words[0], in, 16);
      std::memcpy(&words[2], in + size - 16, 16);
      std::memcpy(out, &words[0], 16);
      std::memcpy(out + size - 16, &words[2], 16);
    } else if (size >= 8 && size < 16) {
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

  // Copies the text unless some byte of it is below 0x20, '"' or '\\', which JSON escapes, or,
  // with kAsciiOnly, above 0x7F; then it returns false, having written an unspecified part of
  // it. Sixteen bytes at a time, the last sixteen taken again where the size is not a multiple of
  // sixteen; shorter texts by words.
  template <bool kAsciiOnly>
  [[gnu::always_inline]] static bool copyUnlessEscaping(char* out, std::string_view text) {
    const char* in = text.data();
    const std::size_t size = text.size();
    if (size >= 16) {
      for (std::size_t at = 0; at + 16 < size; at += 16) {
        if (!copyChunk<kAsciiOnly>(out + at, in + at)) return false;
      }
      return copyChunk<kAsciiOnly>(out + size - 16, in + size - 16);
    }
    if (size >= 8) {
      return copyWord<kAsciiOnly>(out, in) && copyWord<kAsciiOnly>(out + size - 8, in + size - 8);
    }
    for (std::size_t i = 0; i < size; ++i) {
      const unsigned char c = static_cast<unsigned char>(in[i]);
      if (c < 0x20 || c == '"' || c == '\\' || (kAsciiOnly && c > 0x7F)) return false;
      out[i] = in[i];
    }
    return true;
  }

  using Chunk = unsigned char __attribute__((vector_size(16)));
  template <bool kAsciiOnly>
  [[gnu::always_inline]] static bool copyChunk(char* out, const char* in) {
    Chunk bytes;
    std::memcpy(&bytes, in, 16);
    auto escaping = (bytes < 0x20) | (bytes == '"') | (bytes == '\\');
    if constexpr (kAsciiOnly) escaping |= bytes > 0x7F;
    std::uint64_t halves[2];
    std::memcpy(halves, &escaping, 16);
    if ((halves[0] | halves[1]) != 0) return false;
    std::memcpy(out, &bytes, 16);
    return true;
  }

  template <bool kAsciiOnly>
  [[gnu::always_inline]] static bool copyWord(char* out, const char* in) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    std::uint64_t word;
    std::memcpy(&word, in, 8);
    const std::uint64_t quote = word ^ (kOnes * '"');
    const std::uint64_t backslash = word ^ (kOnes * '\\');
    std::uint64_t escaping = ((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) |
                             ((backslash - kOnes) & ~backslash);
    if constexpr (kAsciiOnly) escaping |= word;
    if ((escaping & kHighs) != 0) return false;
    std::memcpy(out, &word, 8);
    return true;
  }

  std::unique_ptr<char[]> begin_;  // begin_[0] is the ':' before the document
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  bool quoted_ = false;    // the form jsonString
  bool validUTF8_ = true;  // every text so far, in the form jsonString
  rapidjson::StringBuffer escapeBuffer_;
  rapidjson::Writer<rapidjson::StringBuffer> escapeWriter_{escapeBuffer_};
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

// A member of a record, `first` in its object or not; returns whether it was written.
template <class T>
requires(!ModelEnumeration<T>) bool writeField(JsonWriter& writer, FieldKey key, const T& value,
                                               bool first) {
  writer.memberKey(key, first);
  writeValue(writer, value);
  return true;
}
[[gnu::always_inline]] inline bool writeField(JsonWriter& writer, FieldKey key, std::int64_t value,
                                              bool first) {
  writer.integerMember(key, first, value);
  return true;
}
[[gnu::always_inline]] inline bool writeField(JsonWriter& writer, FieldKey key, bool value,
                                              bool first) {
  writer.booleanMember(key, first, value);
  return true;
}
[[gnu::always_inline]] inline bool writeField(JsonWriter& writer, FieldKey key,
                                              const std::string& value, bool first) {
  writer.stringMember(key, first, value);
  return true;
}
template <ModelEnumeration E>
[[gnu::always_inline]] inline bool writeField(JsonWriter& writer, FieldKey key, E value,
                                              bool first) {
  writer.integerMember(key, first, toInteger(value));
  return true;
}

// An empty optional field is left out: neither its key nor null is written.
template <class T>
bool writeField(JsonWriter& writer, FieldKey key, const std::optional<T>& value, bool first) {
  return value && writeField(writer, key, *value, first);
}

template <class R>
void writeRecord(JsonWriter& writer, const R& record) {
  static_assert(plainKeys(R::fieldKeys()), "keys are plain identifiers");
  writer.startObject();
  bool first = true;
  // Inlined field by field, so that each key is a constant piece.
  R::visitFields(
      record, [&](FieldKey key, const auto& member) __attribute__((always_inline)) {
        if (writeField(writer, key, member, first)) first = false;
        return true;
      });
  writer.endObject();
}

}  // namespace tidewatch::detail
