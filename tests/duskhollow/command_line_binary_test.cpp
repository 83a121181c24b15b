// The built command's help screen and usage errors, exactly, with their exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run_support.hpp"

namespace {

// The two-line usage that follows each error line, or the Help line where one is printed; the
// noArguments case gets a blank line and the full help screen instead.
const std::string kUsage =
    "Usage: duskhollow <sample-path> [--timeout <timeout>] [--runmode <runmode>] "
    "[--auto-exec-sample] [--debug-output]\n"
    "  See 'duskhollow --help' for more information.\n";

// Reads the golden help screen for a width from help_<width>.txt under the fixtures folder, so 80
// reads help_80.txt.
std::string helpScreen(int width) {
  return dhtest::readFile(std::string(DH_FIXTURES_DIR) + "/duskhollow/help_" +
                          std::to_string(width) + ".txt");
}

// One run of the built command: its arguments, and the exact status and contents of both streams
// it must give.
struct BinaryCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string standardOutput;
  std::string standardError;
};

// Lets googletest name a failing case by its name field instead of dumping the whole struct.
void PrintTo(const BinaryCase& c, std::ostream* out) { *out << c.name; }

class CommandLineBinary : public ::testing::TestWithParam<BinaryCase> {
 protected:
  // Fixes the width at 80 so that each help screen matches help_80.txt whatever terminal runs the
  // tests; TearDown removes the variable again.
  void SetUp() override { setenv("COLUMNS", "80", 1); }
  void TearDown() override { unsetenv("COLUMNS"); }
};

// The three checks are separate, so a failure shows which of status, standard output or standard
// error differs.
TEST_P(CommandLineBinary, PrintsExactlyAndExitsWithItsStatus) {
  const BinaryCase& c = GetParam();
  const platform::ToolOutput output = testsupport::runDuskhollow(c.arguments);
  EXPECT_EQ(output.status, c.status);
  EXPECT_EQ(output.standardOutput, c.standardOutput);
  EXPECT_EQ(output.standardError, c.standardError);
}

// The Help line for a timeout given as -t. The Help line repeats the spelling that was typed, so
// --timeout gets its own text in the table below.
const std::string kHelpLineTimeout = "Help:  -t <timeout>  Timeout in seconds.\n";

// When help is asked, the command exits 0 and prints help on standard output, even among unknown
// options and extra arguments. Otherwise it exits 64 and writes everything to standard error. The
// error line always names the short form, as in '-r <runmode>' after --runmode, while the Help
// line follows the typed form. Several extra arguments are counted and listed, and the -d between
// them is taken as an option, not as an extra.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineBinary,
    ::testing::Values(
        BinaryCase{"help", {"--help"}, 0, helpScreen(80), ""},
        BinaryCase{"shortHelpAmongErrors", {"sample", "-x", "-h", "extra"}, 0, helpScreen(80), ""},
        BinaryCase{"noArguments",
                   {},
                   64,
                   "",
                   "Error: Missing expected argument '<sample-path>'\n\n" + helpScreen(80)},
        BinaryCase{"missingSamplePath",
                   {"-d", "-t", "5"},
                   64,
                   "",
                   "Error: Missing expected argument '<sample-path>'\n"
                   "Help:  <sample-path>  Path to sample\n" +
                       kUsage},
        BinaryCase{"unknownOption",
                   {"sample", "--verbose"},
                   64,
                   "",
                   "Error: Unknown option '--verbose'\n" + kUsage},
        BinaryCase{"unknownShortOption",
                   {"sample", "-x"},
                   64,
                   "",
                   "Error: Unknown option '-x'\n" + kUsage},
        BinaryCase{"unknownOptionCloseToALongName",
                   {"sample", "--timout", "5"},
                   64,
                   "",
                   "Error: Unknown option '--timout'. Did you mean '--timeout'?\n" + kUsage},
        BinaryCase{"missingValue",
                   {"sample", "-t"},
                   64,
                   "",
                   "Error: Missing value for '-t <timeout>'\n" + kHelpLineTimeout + kUsage},
        BinaryCase{"missingRunModeValue",
                   {"sample", "--runmode"},
                   64,
                   "",
                   "Error: Missing value for '-r <runmode>'\n"
                   "Help:  --runmode <runmode>  Run mode options (e.g., 's - static', 'a - aul "
                   "collection', 'n - network logs', 'e - esf events', 'sane - all').\n" +
                       kUsage},
        BinaryCase{
            "timeoutNotAnInteger",
            {"sample", "-t", "abc"},
            64,
            "",
            "Error: The value 'abc' is invalid for '-t <timeout>'\n" + kHelpLineTimeout + kUsage},
        BinaryCase{"longTimeoutNotAnInteger",
                   {"sample", "--timeout", "1.5"},
                   64,
                   "",
                   "Error: The value '1.5' is invalid for '-t <timeout>'\n"
                   "Help:  --timeout <timeout>  Timeout in seconds.\n" +
                       kUsage},
        BinaryCase{"valueForAFlag",
                   {"sample", "--debug-output=yes"},
                   64,
                   "",
                   "Error: The option '--debug-output' does not take any value, but 'yes' was "
                   "specified.\n" +
                       kUsage},
        BinaryCase{"oneExtraArgument",
                   {"sample", "more"},
                   64,
                   "",
                   "Error: Unexpected argument 'more'\n" + kUsage},
        BinaryCase{"severalExtraArguments",
                   {"sample", "one", "-d", "two", "three"},
                   64,
                   "",
                   "Error: 3 unexpected arguments: 'one', 'two', 'three'\n" + kUsage}),
    [](const auto& info) { return std::string(info.param.name); });

// This test sits outside the fixture, so it sets its own width, and it unsets COLUMNS before the
// checks so that later tests see it cleared.
TEST(CommandLineBinary, WrapsTheHelpScreenToColumns) {
  setenv("COLUMNS", "40", 1);
  const platform::ToolOutput output = testsupport::runDuskhollow({"-h"});
  unsetenv("COLUMNS");
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(output.standardOutput, helpScreen(40));
}

}  // namespace
