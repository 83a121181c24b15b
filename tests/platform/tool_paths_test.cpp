/*
 * Checks, for each tool in the table, that platform::toolPath gives the system path when the
 * tool's environment variable is unset or empty, and the variable's value once it holds text.
 * TearDown unsets the variable so that no case leaks an override into the next.
 */
#include "platform/tool_paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using platform::Tool;

struct ToolCase {
  Tool tool;
  const char* path;
  const char* variable;
};

class ToolPathTest : public ::testing::TestWithParam<ToolCase> {
 protected:
  void TearDown() override { unsetenv(GetParam().variable); }
};

TEST_P(ToolPathTest, DefaultsToTheSystemPathAndHonoursANonEmptyOverride) {
  const ToolCase& c = GetParam();
  unsetenv(c.variable);
  EXPECT_EQ(platform::toolPath(c.tool), c.path);
  // An empty value counts as no override.
  setenv(c.variable, "", 1);
  EXPECT_EQ(platform::toolPath(c.tool), c.path);
  setenv(c.variable, "/opt/stand-in", 1);
  EXPECT_EQ(platform::toolPath(c.tool), "/opt/stand-in");
}

// Each case is named after its variable, which is unique per row.
INSTANTIATE_TEST_SUITE_P(
    Table, ToolPathTest,
    ::testing::Values(ToolCase{Tool::eslogger, "/usr/bin/eslogger", "DUSKHOLLOW_ESLOGGER"},
                      ToolCase{Tool::open, "/usr/bin/open", "DUSKHOLLOW_OPEN"},
                      ToolCase{Tool::which, "/usr/bin/which", "DUSKHOLLOW_WHICH"},
                      ToolCase{Tool::zip, "/usr/bin/zip", "DUSKHOLLOW_ZIP"},
                      ToolCase{Tool::tail, "/usr/bin/tail", "DUSKHOLLOW_TAIL"}),
    [](const auto& info) { return std::string(info.param.variable); });

}  // namespace
