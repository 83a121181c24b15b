/*
 * Checks duskhollow's path helpers against tables of cases. The splitting cases pass each path to
 * both the last-component and the folder function, with trailing slashes ignored. The stem cases
 * check that a stem either comes back unchanged or is cut to a prefix, a "~" and 16 lowercase hex
 * digits, so that stem plus suffix stays within 255 bytes. The last test checks that the file-name
 * helper adds the suffix after fitting the stem.
 */
#include "duskhollow/utilities/path_components.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ComponentCase {
  std::string path;
  std::string last;
  std::string folder;
};

// Lets gtest name a failing case by its path rather than by the struct's bytes.
void PrintTo(const ComponentCase& c, std::ostream* out) { *out << c.path; }

class PathComponents : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(PathComponents, SplitAtTheLastSlashDisregardingTrailingOnes) {
  EXPECT_EQ(duskhollow::lastPathComponent(GetParam().path), GetParam().last);
  EXPECT_EQ(duskhollow::deletingLastPathComponent(GetParam().path), GetParam().folder);
}

// A path of slashes only gives "/" for both parts, and a name with no slash gives an empty folder.
INSTANTIATE_TEST_SUITE_P(
    Table, PathComponents,
    ::testing::Values(ComponentCase{"/Users/a/Downloads/tool", "tool", "/Users/a/Downloads"},
                      ComponentCase{"/Applications/Notes.app/", "Notes.app", "/Applications"},
                      ComponentCase{"/Applications/Notes.app//", "Notes.app", "/Applications"},
                      ComponentCase{"tool", "tool", ""}, ComponentCase{"dir/tool", "tool", "dir"},
                      ComponentCase{"a//b", "b", "a"}, ComponentCase{"//b", "b", "/"},
                      ComponentCase{"/tool", "tool", "/"}, ComponentCase{"/", "/", "/"},
                      ComponentCase{"//", "/", "/"}, ComponentCase{"", "", ""}));

}  // namespace

namespace {

struct FittingCase {
  const char* name;
  std::string stem;
  std::size_t suffixLength;
  std::size_t kept;  // bytes of the stem before "~" and the hash; npos: the stem unchanged
};

void PrintTo(const FittingCase& c, std::ostream* out) { *out << c.name; }

class FittingFileStem : public ::testing::TestWithParam<FittingCase> {};

TEST_P(FittingFileStem, KeepsTheStartAndPutsAHashOfTheRestWhereTheNameWouldNotFit) {
  const FittingCase& c = GetParam();
  const std::string fitted = duskhollow::fittingFileStem(c.stem, c.suffixLength);
  if (c.kept == std::string::npos) {
    EXPECT_EQ(fitted, c.stem);
    return;
  }
  // For "OneByteOver", 241 + 15 = 256 exceeds 255, so 223 bytes are kept: 223 + 1 + 16 = 240, and
  // 240 + 15 = 255.
  EXPECT_EQ(fitted.size(), c.kept + 17);
  EXPECT_LE(fitted.size() + c.suffixLength, 255u);
  EXPECT_EQ(fitted.substr(0, c.kept), c.stem.substr(0, c.kept));
  EXPECT_EQ(fitted[c.kept], '~');
  // Every byte after the "~" must be a lowercase hex digit.
  EXPECT_EQ(fitted.find_first_not_of("0123456789abcdef", c.kept + 1), std::string::npos);
  // The same name again gives the same result; another end gives another hash.
  EXPECT_EQ(duskhollow::fittingFileStem(c.stem, c.suffixLength), fitted);
  std::string otherEnd = c.stem;
  // Flipping the low bit of the last byte changes only the cut-off part, so the hash alone must
  // tell the two names apart.
  otherEnd.back() ^= 1;
  EXPECT_NE(duskhollow::fittingFileStem(otherEnd, c.suffixLength), fitted);
}

// "JustFits" has 240 + 15 = 255 bytes, the largest total left unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, FittingFileStem,
    ::testing::Values(FittingCase{"Short", "1718000000123_tool", 15, std::string::npos},
                      FittingCase{"JustFits", std::string(240, 'a'), 15, std::string::npos},
                      FittingCase{"OneByteOver", std::string(241, 'a'), 15, 223},
                      FittingCase{"MuchLonger", std::string(1000, 'a'), 15, 223},
                      FittingCase{"NoSuffix", std::string(256, 'a'), 0, 238},
                      // "é" is two bytes: a cut at 223 would fall between them.
                      FittingCase{"CutBeforeACharacter",
                                  std::string(222, 'a') + "\xc3\xa9" + std::string(30, 'b'), 15,
                                  222},
                      FittingCase{"CutAfterACharacter",
                                  std::string(221, 'a') + "\xc3\xa9" + std::string(30, 'b'), 15,
                                  223}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FittingFileName, AddsTheSuffixToTheFittedStem) {
  EXPECT_EQ(duskhollow::fittingFileName("a_sa.json", ".tmp-12-0"), "a_sa.json.tmp-12-0");
  const std::string longName(255, 'n');
  const std::string fitted = duskhollow::fittingFileName(longName, ".corrupt");
  EXPECT_EQ(fitted.size(), 255u);
  EXPECT_TRUE(fitted.ends_with(".corrupt"));
  // 255 - 8 leaves 247 bytes for the stem, so fitting the name equals fitting the stem with a
  // suffix length of 8.
  EXPECT_EQ(fitted, duskhollow::fittingFileStem(longName, 8) + ".corrupt");
}

}  // namespace
