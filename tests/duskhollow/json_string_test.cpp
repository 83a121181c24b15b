/*
 * Holds the block-wise JSON string escaper and its word-wise counterpart to RapidJSON's `Writer`,
 * byte for byte, including the surrounding quotes. It also checks that neither writes past
 * `quotedJSONStringBound`. Each test runs once per escaper, passed in as a function pointer.
 */
#include "duskhollow/utilities/json_string.hpp"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <random>
#include <string>

namespace {

using Escaper = char* (*)(char*, std::string_view);

// What the result files' layout is measured against.
std::string writersQuoted(std::string_view text) {
  // `GetSize` is used rather than the C string alone, so a NUL inside the output is kept.
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return std::string(buffer.GetString(), buffer.GetSize());
}

// The block-wise escaper and its portable stand-in must agree with the writer alike.
class QuotedJSONStringTest : public testing::TestWithParam<Escaper> {
 protected:
  // Sizes the buffer to the bound, lets the escaper write, then cuts it back to the end pointer
  // the escaper returns.
  std::string escaped(std::string_view text) {
    std::string out(duskhollow::detail::quotedJSONStringBound(text.size()), '\0');
    char* end = GetParam()(out.data(), text);
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
  }
};

TEST_P(QuotedJSONStringTest, EveryAsciiByteAtEveryPlaceInABlockIsEscapedAsTheWriterDoes) {
  // Blocks end at 8, 16 and 32; the tail after the last whole block is handled apart.
  for (int c = 0; c < 0x80; ++c) {
    // A 35-byte text covers the blocks ending at 8, 16 and 32 plus a 3-byte tail.
    for (std::size_t at = 0; at < 35; ++at) {
      std::string text(35, 'x');
      text[at] = static_cast<char>(c);
      ASSERT_EQ(escaped(text), writersQuoted(text)) << "byte " << c << " at " << at;
      // The prefix ends on the tested byte, so every tail length from 1 to 35 ends in it.
      ASSERT_EQ(escaped(text.substr(0, at + 1)), writersQuoted(text.substr(0, at + 1)));
    }
  }
}

TEST_P(QuotedJSONStringTest, MixedTextsComeOutAsTheWritersDo) {
  // Texts made only of quotes and backslashes, an embedded NUL kept by the length constructor, and
  // 64 quotes or 63 newlines that fill whole blocks with escapes.
  const std::string texts[] = {"",
                               "\"\\\"\\",
                               "{\"path\":\"\\/tmp\\/a b\",\"n\":1}",
                               "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \x7f",
                               std::string("\0\x1f\x20\"\\", 5),
                               std::string(64, '"'),
                               std::string(63, '\n')};
  for (const std::string& text : texts) EXPECT_EQ(escaped(text), writersQuoted(text)) << text;
  // Random bytes below 0x80 with escapes close together and far apart.
  std::mt19937 random(7);
  // The fixed seed 7 makes every round repeatable, so a failing round number can be rerun.
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 100, 'a');
    for (char& c : text) {
      // About one byte in four is replaced by a random byte below 0x80, so escapes fall both close
      // together and far apart.
      if (random() % 4 == 0) c = static_cast<char>(random() % 0x80);
    }
    ASSERT_EQ(escaped(text), writersQuoted(text)) << round;
  }
}

TEST_P(QuotedJSONStringTest, NothingIsWrittenPastTheBound) {
  // Texts that end in escapes at every place of the last blocks, up to all controls.
  for (std::size_t size = 0; size < 70; ++size) {
    for (char fill : {'a', '"', '\x01'}) {
      // For size 5 this is "aa" followed by three fill bytes, which puts the escapes at the end of
      // the text.
      const std::string text = std::string(size / 2, 'a') + std::string(size - size / 2, fill);
      const std::size_t bound = duskhollow::detail::quotedJSONStringBound(text.size());
      // Sixteen '#' bytes past the bound must still be there afterwards, which shows nothing was
      // written beyond it.
      std::string buffer(bound + 16, '#');
      char* end = GetParam()(buffer.data(), text);
      const auto written = static_cast<std::size_t>(end - buffer.data());
      EXPECT_EQ(buffer.substr(0, written), writersQuoted(text)) << size << " " << int(fill);
      EXPECT_EQ(buffer.substr(bound), std::string(16, '#')) << size << " " << int(fill);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Escapers, QuotedJSONStringTest,
                         testing::Values(&duskhollow::detail::writeQuotedJSONString,
                                         &duskhollow::detail::writeQuotedJSONStringByWords),
                         [](const auto& info) {
                           // Index 0 is the first value given to `Values`,
                           // `writeQuotedJSONString`.
                           return std::string(info.index == 0 ? "ByBlocks" : "ByWords");
                         });

}  // namespace
