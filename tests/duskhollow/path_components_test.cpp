#include "duskhollow/utilities/path_components.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ComponentCase {
  std::string path;
  std::string last;
  std::string folder;
};

void PrintTo(const ComponentCase& c, std::ostream* out) { *out << c.path; }

class PathComponents : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(PathComponents, SplitAtTheLastSlashDisregardingTrailingOnes) {
  EXPECT_EQ(duskhollow::lastPathComponent(GetParam().path), GetParam().last);
  EXPECT_EQ(duskhollow::deletingLastPathComponent(GetParam().path), GetParam().folder);
}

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
