// Reading a record of the event model from one JSON document, and writing one back as compact
// JSON. Works for every record and for CodeSigningFlags.
//
// A decoder or encoder keeps its buffers between calls, nothing else: each call reads or writes
// one whole document. Neither is thread-safe; use one per thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/reading_failure.hpp"

namespace simdjson::dom {
class parser;
}

namespace tidewatch {

class JsonDecoder {
 public:
  // The bytes the parser may read past the end of a text.
  static const std::size_t kPadding;

  JsonDecoder();
  ~JsonDecoder();
  JsonDecoder(const JsonDecoder&) = delete;
  JsonDecoder& operator=(const JsonDecoder&) = delete;

  // The document's root read as a T, or the first reading failure. Text that is not one complete,
  // valid JSON document (invalid UTF-8 included) fails with dataCorrupted and an empty path.
  template <class T>
  ReadResult<T> decode(std::string_view text) {
    T value{};
    const bool read = readDocument(
        text, 0, &value, [](const simdjson::dom::element& root, void* out, detail::Reader& reader) {
          return static_cast<T*>(out)->readJSON(root, reader);
        });
    if (!read) return takeFailure();
    return value;
  }

  // Reads the document into `out`, reusing the storage it already holds (strings, lists, the
  // record held by an event), so that reading line after line into one value allocates little.
  // Empty on success; on failure `out` is partly overwritten and holds no usable value.
  // `readableAfter` says how many bytes after the text may be read (whatever they hold): from
  // kPadding on, the text is parsed where it stands instead of being copied first.
  template <class T>
  std::optional<ReadingFailure> decodeInto(std::string_view text, T& out,
                                           std::size_t readableAfter = 0) {
    const bool read =
        readDocument(text, readableAfter, &out,
                     [](const simdjson::dom::element& root, void* target, detail::Reader& reader) {
                       return static_cast<T*>(target)->readJSON(root, reader);
                     });
    if (!read) return takeFailure();
    return std::nullopt;
  }

 private:
  using RootReader = bool (*)(const simdjson::dom::element&, void*, detail::Reader&);
  bool readDocument(std::string_view text, std::size_t readableAfter, void* out, RootReader read);
  ReadingFailure takeFailure();

  std::unique_ptr<simdjson::dom::parser> parser_;
  std::unique_ptr<detail::Reader> reader_;
};

class JsonEncoder {
 public:
  JsonEncoder();
  ~JsonEncoder();
  JsonEncoder(const JsonEncoder&) = delete;
  JsonEncoder& operator=(const JsonEncoder&) = delete;

  // The value's JSON text, compact, keys in field order. Valid until the next call.
  template <class T>
  std::string_view encode(const T& value) {
    value.writeJSON(begin(Form::json));
    return text();
  }

  // The same text written as a JSON string value, in one pass: in double quotes, each '"' and
  // '\\' of it after a backslash, byte for byte what a JSON writer makes of encode()'s text.
  // Nothing when a text of the value is not valid UTF-8, as such a value has no JSON text. Valid
  // until the next call.
  template <class T>
  std::optional<std::string_view> encodeAsJSONString(const T& value) {
    value.writeJSON(begin(Form::jsonString));
    return quotedText();
  }

 private:
  enum class Form { json, jsonString };
  detail::JsonWriter& begin(Form form);
  std::string_view text() const;
  std::optional<std::string_view> quotedText();

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tidewatch
