// The generic writer behind every record of the event model: RapidJSON's compact Writer, with no
// formatting option. Only the files that define records (TIDEWATCH_CODING) include this.
#pragma once

// The x86-64 baseline has SSE2; RapidJSON then scans strings for characters to escape 16 bytes
// at a time.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tidewatch/model/enumeration.hpp"

namespace tidewatch::detail {

// Writes one JSON document into a buffer. Not thread-safe; one per encoder.
class JsonWriter {
 public:
  explicit JsonWriter(rapidjson::StringBuffer& buffer) : writer_(buffer) {}

  void reset(rapidjson::StringBuffer& buffer) { writer_.Reset(buffer); }
  void startObject() { writer_.StartObject(); }
  void endObject() { writer_.EndObject(); }
  void startArray() { writer_.StartArray(); }
  void endArray() { writer_.EndArray(); }
  void key(std::string_view key) { writer_.Key(key.data(), size(key)); }
  void integer(std::int64_t value) { writer_.Int64(value); }
  void boolean(bool value) { writer_.Bool(value); }
  void string(std::string_view value) { writer_.String(value.data(), size(value)); }

 private:
  static rapidjson::SizeType size(std::string_view text) {
    return static_cast<rapidjson::SizeType>(text.size());
  }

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
void writeField(JsonWriter& writer, std::string_view key, const T& value) {
  writer.key(key);
  writeValue(writer, value);
}

// An empty optional field is left out: neither its key nor null is written.
template <class T>
void writeField(JsonWriter& writer, std::string_view key, const std::optional<T>& value) {
  if (!value) return;
  writer.key(key);
  writeValue(writer, *value);
}

template <class R>
void writeRecord(JsonWriter& writer, const R& record) {
  writer.startObject();
  R::visitFields(record, [&](std::string_view key, const auto& member) {
    writeField(writer, key, member);
    return true;
  });
  writer.endObject();
}

}  // namespace tidewatch::detail
