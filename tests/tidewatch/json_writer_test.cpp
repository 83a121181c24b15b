// The encoder copies keys, integers, Booleans and texts that need no escaping straight into the
// output; those bytes must be the ones RapidJSON's Writer gives for the same values.
#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <limits>
#include <string>

#include "model_test_support.hpp"
#include "tidewatch/model/detail/record_coding.hpp"

namespace model_test {

struct Written {
  TIDEWATCH_FIELDS((std::string, text), (std::int64_t, number), (bool, flag),
                   (std::vector<std::string>, texts));
};
TIDEWATCH_CODING(Written)

namespace {

std::string byRapidJson(const Written& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("text");
  writer.String(value.text.data(), static_cast<rapidjson::SizeType>(value.text.size()));
  writer.Key("number");
  writer.Int64(value.number);
  writer.Key("flag");
  writer.Bool(value.flag);
  writer.Key("texts");
  writer.StartArray();
  for (const std::string& text : value.texts) {
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  }
  writer.EndArray();
  writer.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

TEST(JsonEncoder, WritesTheBytesOfRapidJsonsWriter) {
  using namespace std::string_literals;
  // Lengths around the eight-byte steps of the escape scan, with the character to escape first,
  // last and nowhere; the byte values at the edges of what JSON escapes; multi-byte UTF-8.
  const std::string texts[] = {
      "",
      "a",
      "abcdefg",
      "abcdefgh",
      "abcdefghi",
      "abcdefghijklmnop",
      "abcdefghijklmnopq",
      "\"bcdefghijklmnopq",
      "abcdefghijklmnop\"",
      "abcdefg\\",
      "abcdefgh\\",
      "\x1f"
      "bcdefghij",
      "abcdefghi\x1f",
      "\x20\x21\x7f~ ",
      "line\nbreak\ttab\rreturn\bback\fform",
      "nul\0inside"s,
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
      "/System/Library/Frameworks/CoreServices.framework/Versions/A/Support/mdworker_shared",
      "2024-03-01T10:15:22.654321000Z",
  };
  const std::int64_t numbers[] = {0,
                                  -1,
                                  9,
                                  10,
                                  -10,
                                  1234567890123,
                                  std::numeric_limits<std::int64_t>::max(),
                                  std::numeric_limits<std::int64_t>::min()};
  tidewatch::JsonEncoder encoder;
  std::size_t n = 0;
  for (const std::string& text : texts) {
    const Written value{text, numbers[n % std::size(numbers)], n % 2 == 0, {text, "x", text}};
    ++n;
    EXPECT_EQ(encoder.encode(value), byRapidJson(value)) << dump(value);
  }
}

}  // namespace
}  // namespace model_test
