/*
 * Tests three text helpers: lossy UTF-8 decoding, splitting at newline characters and finding the
 * first control line end. The first two run named table rows through parameterised tests; the
 * third sweeps every length up to 70 and every line-end position. Newlines::all also splits at
 * U+0085, U+2028 and U+2029, while Newlines::controls splits only at LF, VT, FF and CR.
 */
#include "tidewatch/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row: the test name, the raw input bytes, and the text decodeUTF8Lossy must produce from
// them.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string text;
};

class DecodeUTF8LossyTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUTF8LossyTest, ReplacesEachMaximalIllFormedSubsequence) {
  EXPECT_EQ(tidewatch::decodeUTF8Lossy(GetParam().bytes), GetParam().text);
}

// Well-formed input must come back as a view of the input itself, with no copy. Anything else must
// be written over the prefilled storage, with the view starting at its first byte, so old contents
// can never sit in front of the result.
TEST_P(DecodeUTF8LossyTest, TheBufferedFormCopiesOnlyWhatItMustDecode) {
  const std::string& bytes = GetParam().bytes;
  std::string storage = "left over from an earlier line";
  std::string_view text = tidewatch::decodeUTF8Lossy(bytes, storage);
  EXPECT_EQ(text, GetParam().text);
  if (bytes == GetParam().text) {
    EXPECT_EQ(text.data(), bytes.data());
  } else {
    EXPECT_EQ(text.data(), storage.data());
  }
}

// The UTF-8 encoding of U+FFFD, the replacement character.
#define FFFD "\xEF\xBF\xBD"

// Replacements follow the maximal-subpart rule. E0 80 AF gives three because E0 needs A0 to BF
// next. ED A0 80 gives three because ED needs 80 to 9F. F4 90 80 80 gives four because F4 needs 80
// to 8F. C0, C1, F5 and FF never start a sequence. A valid prefix cut short, such as E2 80, gives
// one. The nul row passes an explicit length so that the NUL byte is kept.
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

using tidewatch::Newlines;

// One row: name, input, which newline set applies, and the pieces expected in order, empty ones
// included.
struct SplitCase {
  const char* name;
  std::string text;
  Newlines newlines;
  std::vector<std::string> pieces;
};

class SplitAtNewlinesTest : public ::testing::TestWithParam<SplitCase> {};

// In every row, n newline characters give n + 1 pieces, so empty input yields one empty piece and
// CR LF yields an empty piece between its two bytes.
TEST_P(SplitAtNewlinesTest, SplitsAtEveryNewlineCharacterKeepingEmptyPieces) {
  std::vector<std::string> pieces;
  for (std::string_view piece : tidewatch::splitAtNewlines(GetParam().text, GetParam().newlines)) {
    pieces.emplace_back(piece);
  }
  EXPECT_EQ(pieces, GetParam().pieces);
}

// Letters parted by U+0085, U+2028 and U+2029. They split under Newlines::all and stay inside a
// piece under Newlines::controls.
const std::string kUnicodeNewlines =
    "a\xC2\x85"
    "b\xE2\x80\xA8"
    "c\xE2\x80\xA9"
    "d";

INSTANTIATE_TEST_SUITE_P(
    Table, SplitAtNewlinesTest,
    ::testing::Values(
        SplitCase{"empty", "", Newlines::all, {""}},
        SplitCase{"noNewline", "exec", Newlines::all, {"exec"}},
        SplitCase{"trailingLineFeed", "exec\nfork\n", Newlines::all, {"exec", "fork", ""}},
        SplitCase{"crLf", "exec\r\nfork", Newlines::all, {"exec", "", "fork"}},
        SplitCase{"asciiNewlines",
                  "a\nb\x0B"
                  "c\x0C"
                  "d\re",
                  Newlines::all,
                  {"a", "b", "c", "d", "e"}},
        SplitCase{"unicodeNewlines", kUnicodeNewlines, Newlines::all, {"a", "b", "c", "d"}},
        SplitCase{"onlyNewlines", "\n\n", Newlines::all, {"", "", ""}},
        // Neighbours of the newline characters are no newlines.
        SplitCase{"lookAlikes",
                  "a\tb\xC2\xA0"
                  "c\xE2\x80\xAA"
                  "d\xC2\x84",
                  Newlines::all,
                  {"a\tb\xC2\xA0"
                   "c\xE2\x80\xAA"
                   "d\xC2\x84"}},
        SplitCase{"controlsEmpty", "", Newlines::controls, {""}},
        SplitCase{"controlsCrLf", "exec\r\nfork\n", Newlines::controls, {"exec", "", "fork", ""}},
        SplitCase{"controlsAscii",
                  "a\nb\x0B"
                  "c\x0C"
                  "d\re\tf\x09g\x0Eh",
                  Newlines::controls,
                  {"a", "b", "c", "d", "e\tf\x09g\x0Eh"}},
        // JSON strings may hold these raw: they end no line.
        SplitCase{"controlsKeepUnicodeNewlines",
                  kUnicodeNewlines + "\n",
                  Newlines::controls,
                  {kUnicodeNewlines, ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every position of a line end, in texts long and short, so that the wide scan and the byte-wise
// tail both meet one.
TEST(FindLineEndTest, FindsTheFirstControlLineEndAtOrAfterTheStart) {
  for (std::size_t size = 0; size <= 70; ++size) {
    for (std::size_t end = 0; end < size; ++end) {
      for (char newline : {'\n', '\x0B', '\x0C', '\r'}) {
        // Bytes around the four line ends, and the high bytes of UTF-8, are no line ends.
        std::string text(size, '\x09');
        // A seven-byte cycle of tab, 0x0E, the UTF-8 bytes C2 85, FF, '{' and 'a' fills the text.
        // The newline then replaces one byte, so it is the only line end.
        for (std::size_t i = 0; i < size; ++i) text[i] = "\x09\x0E\xC2\x85\xFF{a"[i % 7];
        text[end] = newline;
        // A search from 0 or from end finds it; one from end + 1 finds none.
        EXPECT_EQ(tidewatch::findLineEnd(text), end) << size << " " << end;
        EXPECT_EQ(tidewatch::findLineEnd(text, end), end);
        EXPECT_EQ(tidewatch::findLineEnd(text, end + 1), std::string_view::npos);
      }
    }
  }
  // Size 0 never reaches a search in the loops above, since no end is below it.
  EXPECT_EQ(tidewatch::findLineEnd(""), std::string_view::npos);
}

}  // namespace
