#include "tidewatch/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string text;
};

class DecodeUTF8LossyTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUTF8LossyTest, ReplacesEachMaximalIllFormedSubsequence) {
  EXPECT_EQ(tidewatch::decodeUTF8Lossy(GetParam().bytes), GetParam().text);
}

#define FFFD "\xEF\xBF\xBD"

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeUTF8LossyTest,
    ::testing::Values(
        DecodeCase{"empty", "", ""}, DecodeCase{"ascii", "{\"exec\":1}\n", "{\"exec\":1}\n"},
        DecodeCase{"wellFormed", "\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
                   "\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
        // A character cut at a chunk border: one U+FFFD for the cut prefix, one per orphan.
        DecodeCase{"cutAtEnd", "ab\xE2\x80", "ab" FFFD},
        DecodeCase{"cutAtStart",
                   "\x80\xA8"
                   "cd",
                   FFFD FFFD "cd"},
        DecodeCase{"cutFourByte", "\xF0\x9F\x98", FFFD},
        DecodeCase{"loneContinuation",
                   "a\xBF"
                   "b",
                   "a" FFFD "b"},
        DecodeCase{"invalidBytes", "\xC0\xC1\xF5\xFF", FFFD FFFD FFFD FFFD},
        DecodeCase{"overlongThreeByte", "\xE0\x80\xAF", FFFD FFFD FFFD},
        DecodeCase{"surrogate", "\xED\xA0\x80", FFFD FFFD FFFD},
        DecodeCase{"aboveMaximum", "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},
        DecodeCase{"brokenThenValid",
                   "\xE2\x80"
                   "a\xC3\xA9",
                   FFFD "a\xC3\xA9"},
        DecodeCase{"nul", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> pieces;
};

class SplitAtNewlinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitAtNewlinesTest, SplitsAtEveryNewlineCharacterKeepingEmptyPieces) {
  std::vector<std::string> pieces;
  for (std::string_view piece : tidewatch::splitAtNewlines(GetParam().text)) {
    pieces.emplace_back(piece);
  }
  EXPECT_EQ(pieces, GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitAtNewlinesTest,
    ::testing::Values(SplitCase{"empty", "", {""}}, SplitCase{"noNewline", "exec", {"exec"}},
                      SplitCase{"trailingLineFeed", "exec\nfork\n", {"exec", "fork", ""}},
                      SplitCase{"crLf", "exec\r\nfork", {"exec", "", "fork"}},
                      SplitCase{"asciiNewlines",
                                "a\nb\x0B"
                                "c\x0C"
                                "d\re",
                                {"a", "b", "c", "d", "e"}},
                      SplitCase{"unicodeNewlines",
                                "a\xC2\x85"
                                "b\xE2\x80\xA8"
                                "c\xE2\x80\xA9"
                                "d",
                                {"a", "b", "c", "d"}},
                      SplitCase{"onlyNewlines", "\n\n", {"", "", ""}},
                      // Neighbours of the newline characters are no newlines.
                      SplitCase{"lookAlikes",
                                "a\tb\xC2\xA0"
                                "c\xE2\x80\xAA"
                                "d\xC2\x84",
                                {"a\tb\xC2\xA0"
                                 "c\xE2\x80\xAA"
                                 "d\xC2\x84"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
