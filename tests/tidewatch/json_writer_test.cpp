// The encoder copies keys, integers, Booleans and texts that need no escaping straight into the
// output; those bytes must be the ones RapidJSON's Writer gives for the same values. Written as a
// JSON string value, they must be the bytes that Writer gives for that text as a string.
#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../support/as_json_string.hpp"
#include "model_test_support.hpp"
#include "tidewatch/model/detail/record_coding.hpp"

namespace model_test {

struct Written {
  TIDEWATCH_FIELDS((std::string, text), (std::int64_t, number), (bool, flag),
                   (std::vector<std::string>, texts));
};
TIDEWATCH_CODING(Written)

// Optional members first and last, lists of numbers and of records, a record nested in a list.
struct Sparse {
  struct Inner {
    TIDEWATCH_FIELDS((std::optional<std::int64_t>, first), (std::optional<std::string>, second));
  };
  TIDEWATCH_FIELDS((std::optional<std::string>, lead), (std::optional<Inner>, inner),
                   (std::vector<std::int64_t>, numbers), (std::vector<Inner>, inners),
                   (std::optional<bool>, trail));
};
TIDEWATCH_CODING(Sparse::Inner)
TIDEWATCH_CODING(Sparse)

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

// Both forms of the encoder against RapidJSON's bytes for the value.
template <class T>
void expectRapidJsonsBytes(tidewatch::JsonEncoder& encoder, const T& value,
                           const std::string& expected) {
  EXPECT_EQ(encoder.encode(value), expected) << dump(value);
  EXPECT_EQ(encoder.encodeAsJSONString(value), dhtest::asJSONString(expected)) << dump(value);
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
      // Not UTF-8: cut, a surrogate, overlong, past U+10FFFF, and deep in a long text.
      "caf\xc3",
      "\xed\xa0\x80",
      "\xc0\xaf",
      "\xf4\x90\x80\x80",
      "/System/Library/Frameworks/CoreServices.framework/\xff/Support",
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
    expectRapidJsonsBytes(encoder, value, byRapidJson(value));
  }
}

void writeInner(rapidjson::Writer<rapidjson::StringBuffer>& writer, const Sparse::Inner& inner) {
  writer.StartObject();
  if (inner.first) {
    writer.Key("first");
    writer.Int64(*inner.first);
  }
  if (inner.second) {
    writer.Key("second");
    writer.String(inner.second->data(), static_cast<rapidjson::SizeType>(inner.second->size()));
  }
  writer.EndObject();
}

std::string byRapidJson(const Sparse& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  if (value.lead) {
    writer.Key("lead");
    writer.String(value.lead->data(), static_cast<rapidjson::SizeType>(value.lead->size()));
  }
  if (value.inner) {
    writer.Key("inner");
    writeInner(writer, *value.inner);
  }
  writer.Key("numbers");
  writer.StartArray();
  for (std::int64_t number : value.numbers) writer.Int64(number);
  writer.EndArray();
  writer.Key("inners");
  writer.StartArray();
  for (const Sparse::Inner& inner : value.inners) writeInner(writer, inner);
  writer.EndArray();
  if (value.trail) {
    writer.Key("trail");
    writer.Bool(*value.trail);
  }
  writer.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

// Texts are checked and copied sixteen bytes at a time, and eight for shorter ones; a character
// to escape in any position of any step, and none, must give RapidJSON's bytes.
TEST(JsonEncoder, WritesTextsAroundItsCopyStepsAsRapidJsonsWriter) {
  const std::string plain = "/System/Library/Frameworks/CoreServices.framework/Versions/A/x";
  tidewatch::JsonEncoder encoder;
  for (std::size_t size : {7u, 8u, 9u, 15u, 16u, 17u, 24u, 31u, 32u, 33u, 47u, 48u, 49u}) {
    std::vector<std::string> texts = {plain.substr(0, size)};
    for (char special : {'"', '\\', '\n', '\x01', '\x1f'}) {
      for (std::size_t at : {std::size_t{0}, size / 2, size - 8, size - 1, std::size_t{15}}) {
        if (at >= size) continue;
        std::string text = plain.substr(0, size);
        text[at] = special;
        texts.push_back(text);
      }
    }
    texts.push_back(std::string(size, '\x7f'));
    texts.push_back(std::string(size, '\x80'));
    texts.push_back(std::string(size, ' '));
    for (const std::string& text : texts) {
      const Written value{text, 0, true, {text}};
      expectRapidJsonsBytes(encoder, value, byRapidJson(value));
    }
  }
}

// Integers are formatted by a digit count and pairs of digits: every length, and both edges of
// every length, must give RapidJSON's digits.
TEST(JsonEncoder, WritesIntegersOfEveryLengthAsRapidJsonsWriter) {
  std::vector<std::int64_t> numbers = {0, 1, -1, std::numeric_limits<std::int64_t>::max(),
                                       std::numeric_limits<std::int64_t>::min()};
  std::int64_t power = 1;
  for (int digits = 1; digits <= 18; ++digits) {
    power *= 10;
    for (std::int64_t number : {power - 1, power, power + 1, power / 2, 3 * power / 4}) {
      numbers.push_back(number);
      numbers.push_back(-number);
    }
  }
  tidewatch::JsonEncoder encoder;
  for (std::int64_t number : numbers) {
    const Written value{"", number, false, {}};
    expectRapidJsonsBytes(encoder, value, byRapidJson(value));
  }
}

// Commas stand between members and elements only, whichever members are left out.
TEST(JsonEncoder, PlacesCommasAsRapidJsonsWriterWhateverMembersAreEmpty) {
  const Sparse::Inner full{7, "x"};
  const Sparse::Inner secondOnly{std::nullopt, "y"};
  const Sparse::Inner none{};
  const Sparse values[] = {
      {},
      {"lead", full, {1, -2, 30}, {full, secondOnly, none}, true},
      {std::nullopt, secondOnly, {}, {none}, false},
      {std::nullopt, none, {5}, {none, none}, std::nullopt},
      {"a\"b", std::nullopt, {-9223372036854775807 - 1}, {secondOnly}, true},
  };
  tidewatch::JsonEncoder encoder;
  for (const Sparse& value : values) {
    expectRapidJsonsBytes(encoder, value, byRapidJson(value));
  }
}

}  // namespace
}  // namespace model_test
