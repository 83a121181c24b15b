// Test helper: a text as a JSON writer writes it as a JSON string value, the reference that the
// project's own escapers are held to. Pure and thread-safe; it needs RapidJSON alone, so that the
// fuzz targets use it too.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <optional>
#include <string>

namespace dhtest {

// The text as RapidJSON's Writer writes it as a JSON string value, quotes included; nothing for
// text that is not valid UTF-8, which no JSON string can hold.
inline std::optional<std::string> asJSONString(const std::string& text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                    rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>
      writer(buffer);
  if (!writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()))) {
    return std::nullopt;
  }
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace dhtest
