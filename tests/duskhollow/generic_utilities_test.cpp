/*
 * Table-driven checks of three text helpers: `matchRegex`, which returns capture group one of the
 * first match; `isValidUTF8`; and `trimmingWhitespaceAndNewlines`. The regex fixture collects
 * printed lines, so a successful match must print nothing, and an invalid pattern must print
 * exactly one line.
 */
#include "duskhollow/utilities/generic_utilities.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "scratch.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// `expected` is `std::nullopt` when nothing matches or when group one takes no part in the match.
// It is an empty string when the group matched empty text.
struct RegexCase {
  const char* name;
  std::string pattern;
  std::string text;
  std::optional<std::string> expected;
};

// Lets gtest name a failing case by its `name` instead of dumping its fields.
void PrintTo(const RegexCase& c, std::ostream* os) { *os << c.name; }

class MatchRegexTest : public ::testing::TestWithParam<RegexCase> {
 protected:
  dhtest::CapturedLines captured_;
};

TEST_P(MatchRegexTest, ReturnsGroupOneOfTheFirstMatch) {
  const RegexCase& c = GetParam();
  EXPECT_EQ(duskhollow::matchRegex(c.pattern, c.text), c.expected);
  EXPECT_THAT(captured_.lines(), IsEmpty());
}

// The pattern is not anchored, so "TeamIdentifier=" matches too and wins when it comes first.
// `[\w.]+` stops at any other character, so "com.example-tool" yields "com.example".
const char* kIdentifier = R"(Identifier=([\w.]+))";
// "CandidateCDHash sha256=abc" never contains "CDHash=", and "0aF9zz" stops at the first non-hex
// character, giving "0aF9".
const char* kCDHash = "CDHash=([a-fA-F0-9]+)";

// "(a)|b" on "b" matches through the second alternative, leaving group one unset and the result
// `std::nullopt`. "x()" instead gives an empty string. The lambda names each instantiated test
// after its case.
INSTANTIATE_TEST_SUITE_P(
    Table, MatchRegexTest,
    ::testing::Values(
        RegexCase{"IdentifierInAReport", kIdentifier,
                  "Executable=/a/b\nIdentifier=com.example.tool\nFormat=Mach-O",
                  "com.example.tool"},
        RegexCase{"FirstMatchWins", kIdentifier, "Identifier=first\nTeamIdentifier=second",
                  "first"},
        RegexCase{"EarlierTeamIdentifierMatchesToo", kIdentifier, "TeamIdentifier=T1\nIdentifier=x",
                  "T1"},
        RegexCase{"WordStopsAtAHyphen", kIdentifier, "Identifier=com.example-tool", "com.example"},
        RegexCase{"UnicodeWordCharacters", kIdentifier, "Identifier=com.ex\xC3\xA4mple_1 rest",
                  "com.ex\xC3\xA4mple_1"},
        RegexCase{"NothingAfterTheKey", kIdentifier, "Identifier=\n", std::nullopt},
        RegexCase{"HashIsHexOnly", kCDHash, "CDHash=0aF9zz", "0aF9"},
        RegexCase{"NoHash", kCDHash, "CandidateCDHash sha256=abc\n", std::nullopt},
        RegexCase{"EmptyText", kCDHash, "", std::nullopt},
        RegexCase{"InvalidUTF8ElsewhereInTheText", kCDHash, "\xFF\xFE CDHash=abc", "abc"},
        RegexCase{"GroupOneTookNoPart", "(a)|b", "b", std::nullopt},
        RegexCase{"PatternWithoutAGroup", "abc", "abc", std::nullopt},
        RegexCase{"EmptyGroupIsEmptyText", "x()", "x", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The pattern lacks its closing parenthesis. The result is `std::nullopt`, and the engine's
// message is printed after "Invalid regex: ".
TEST_F(MatchRegexTest, InvalidPatternPrintsTheEnginesDescription) {
  EXPECT_EQ(duskhollow::matchRegex("Identifier=([\\w.]+", "Identifier=a"), std::nullopt);
  EXPECT_THAT(captured_.lines(), ElementsAre("Invalid regex: missing closing parenthesis"));
}

TEST(IsValidUTF8Test, Table) {
  struct Row {
    std::string bytes;
    bool valid;
  };
  // The NUL row uses the length constructor with 10 so the NUL and "inside" stay in the string.
  // Built from a bare `const char*`, it would stop at the NUL.
  const Row rows[] = {
      {"", true},
      {"plain ascii", true},
      {std::string("nul\0inside", 10), true},
      {"\xC3\xA4 \xE2\x80\xA8 \xF0\x9F\x98\x80", true},
      {"\xFF", false},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate
      {"\xE2\x82", false},          // cut short
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"ok\x80", false},            // stray continuation byte
  };
  for (const Row& row : rows) {
    // `PrintToString` shows the row's bytes escaped, so a failing row can be identified.
    EXPECT_EQ(duskhollow::isValidUTF8(row.bytes), row.valid) << ::testing::PrintToString(row.bytes);
  }
}

TEST(TrimmingTest, Table) {
  struct Row {
    std::string text;
    std::string trimmed;
  };
  // Only the ends are trimmed: inner spaces stay, and characters not treated as white space are
  // kept whole.
  const Row rows[] = {
      {"", ""},
      {" \t\n\r\v\f", ""},
      {"  a b \n", "a b"},
      {" Mach-O universal binary\n", "Mach-O universal binary"},
      {"\xC2\xA0x\xE2\x80\xA8", "x"},              // no-break space, line separator
      {"\xC2\x85x\xE3\x80\x80", "x"},              // next line, ideographic space
      {"x\xE2\x80\x8B", "x\xE2\x80\x8B"},          // zero-width space is not white space
      {"\xC3\xA4 \xC3\xA4", "\xC3\xA4 \xC3\xA4"},  // multibyte ends stay whole
  };
  for (const Row& row : rows) {
    EXPECT_EQ(duskhollow::trimmingWhitespaceAndNewlines(row.text), row.trimmed)
        << ::testing::PrintToString(row.text);
  }
}

}  // namespace
