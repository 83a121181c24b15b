/*
 * Checks the duskhollow command-line parser and what depends on it, without running the binary.
 * parseCommandLine yields either a filled duskhollow record or a ParseExit with a kind and a
 * message, and two tables pin down which inputs give which. parseRunMode turns a run mode string
 * into four switches, with one warning for each unknown character. run() parses the run mode and
 * stores its result in the global mainArguments. The help screen is checked against golden files
 * for each width, its width against COLUMNS, and exitReport against a failure that is neither help
 * nor a usage error.
 */
#include "duskhollow/command_line.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run_support.hpp"

namespace {

using duskhollow::ParseExit;

// What a command line that parses gives the record.
struct Accepted {
  // Passed without a program name, as the first case shows with its sample path as the only
  // element.
  std::vector<std::string> arguments;
  std::string samplePath;
  // Compared as a 64-bit integer, so the table can reach both ends of the range.
  std::int64_t timeout;
  std::string runmode;
  bool autoExecSample;
  bool debugOutput;
};

// Puts one space between elements, so {"s", "-t", "5"} reads s -t 5; PrintTo uses it to name a
// failing case.
std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += (text.empty() ? "" : " ") + argument;
  return text;
}

void PrintTo(const Accepted& c, std::ostream* out) { *out << joined(c.arguments); }

class AcceptedCommandLine : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedCommandLine, FillsTheRecord) {
  const Accepted& c = GetParam();
  auto parsed = duskhollow::parseCommandLine(c.arguments);
  // If the line was rejected, the ParseExit's message shows why.
  ASSERT_TRUE(std::holds_alternative<duskhollow::duskhollow>(parsed))
      << std::get<ParseExit>(parsed).message;
  const auto& record = std::get<duskhollow::duskhollow>(parsed);
  EXPECT_EQ(record.samplePath, c.samplePath);
  EXPECT_EQ(record.timeout, c.timeout);
  EXPECT_EQ(record.runmode, c.runmode);
  EXPECT_EQ(record.autoExecSample, c.autoExecSample);
  EXPECT_EQ(record.debugOutput, c.debugOutput);
  // Switches are never parsed: only run() sets them.
  EXPECT_FALSE(record.staticAnalysEnable || record.aulCollectionEnable ||
               record.networkCaptureEnable || record.esfCollectionEnable);
}

// Absent options take the defaults: timeout 60 and run mode "sane". A value may come as the next
// element or after '=', and only the first '=' splits, so --runmode=a=b gives a=b. A leading '+'
// is accepted, and INT64_MIN and INT64_MAX parse exactly.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedCommandLine,
    ::testing::Values(
        Accepted{{"/bin/tool"}, "/bin/tool", 60, "sane", false, false},
        // "help" alone is a sample path, not a request for help.
        Accepted{{"help"}, "help", 60, "sane", false, false},
        Accepted{{"s", "-t", "5", "-r", "sn", "-a", "-d"}, "s", 5, "sn", true, true},
        Accepted{{"--timeout", "7", "--runmode", "", "--auto-exec-sample", "s"},
                 "s",
                 7,
                 "",
                 true,
                 false},
        Accepted{
            {"s", "--timeout=0", "--runmode=a=b", "--debug-output"}, "s", 0, "a=b", false, true},
        Accepted{{"s", "-t=+12"}, "s", 12, "sane", false, false},
        // A negative integer is a value, also as the next element.
        Accepted{{"s", "-t", "-3"}, "s", -3, "sane", false, false},
        Accepted{{"s", "-t", "-9223372036854775808"}, "s", INT64_MIN, "sane", false, false},
        Accepted{{"s", "-t", "9223372036854775807"}, "s", INT64_MAX, "sane", false, false},
        // Grouped short flags; the group's last letter may take the next element.
        Accepted{{"s", "-ad"}, "s", 60, "sane", true, true},
        Accepted{{"-dt", "9", "s"}, "s", 9, "sane", false, true},
        // The last of repeated options wins.
        Accepted{{"s", "-t", "1", "--timeout", "2"}, "s", 2, "sane", false, false},
        // After "--" everything is positional; "-" alone is a value.
        Accepted{{"-d", "--", "-t"}, "-t", 60, "sane", false, true},
        Accepted{{"--", "--help"}, "--help", 60, "sane", false, false},
        Accepted{{"-"}, "-", 60, "sane", false, false}));

// The parser's rules decide which element is a value; the binary's table checks the texts.
struct Rejected {
  // Help cases expect an empty message.
  std::vector<std::string> arguments;
  ParseExit::Kind kind;
  std::string message;
};

void PrintTo(const Rejected& c, std::ostream* out) { *out << joined(c.arguments); }

class RejectedCommandLine : public ::testing::TestWithParam<Rejected> {};

// Only the kind and the message are compared; the texts the binary prints from them are checked in
// the binary's own table.
TEST_P(RejectedCommandLine, EndsInTheExitRoutine) {
  const Rejected& c = GetParam();
  auto parsed = duskhollow::parseCommandLine(c.arguments);
  ASSERT_TRUE(std::holds_alternative<ParseExit>(parsed));
  EXPECT_EQ(std::get<ParseExit>(parsed).kind, c.kind);
  EXPECT_EQ(std::get<ParseExit>(parsed).message, c.message);
}

// In -ta the t is not the group's last letter, so it gets no value even though 5 follows.
// 9223372036854775808 is one past INT64_MAX, and it is rejected rather than wrapped. An empty
// value after '=' counts as invalid, not as missing. An unknown element is quoted whole, as with
// -ax, and a close long name is offered as a suggestion.
INSTANTIATE_TEST_SUITE_P(
    Table, RejectedCommandLine,
    ::testing::Values(
        // An option never takes an option as its value.
        Rejected{
            {"s", "-t", "-d"}, ParseExit::Kind::usageError, "Missing value for '-t <timeout>'"},
        Rejected{
            {"s", "-r", "--"}, ParseExit::Kind::usageError, "Missing value for '-r <runmode>'"},
        Rejected{
            {"s", "-ta", "5"}, ParseExit::Kind::usageError, "Missing value for '-t <timeout>'"},
        Rejected{{"s", "-t", "5.0"},
                 ParseExit::Kind::usageError,
                 "The value '5.0' is invalid for '-t <timeout>'"},
        Rejected{{"s", "-t", "9223372036854775808"},
                 ParseExit::Kind::usageError,
                 "The value '9223372036854775808' is invalid for '-t <timeout>'"},
        Rejected{{"s", "--timeout="},
                 ParseExit::Kind::usageError,
                 "The value '' is invalid for '-t <timeout>'"},
        Rejected{{"s", "-ax"}, ParseExit::Kind::usageError, "Unknown option '-ax'"},
        Rejected{{"s", "--debug"}, ParseExit::Kind::usageError, "Unknown option '--debug'"},
        Rejected{{"s", "-runmode", "x"},
                 ParseExit::Kind::usageError,
                 "Unknown option '-runmode'. Did you mean '--runmode'?"},
        Rejected{{"s", "--hlep"},
                 ParseExit::Kind::usageError,
                 "Unknown option '--hlep'. Did you mean '--help'?"},
        Rejected{{"s", "--debug-outptu=1"},
                 ParseExit::Kind::usageError,
                 "Unknown option '--debug-outptu'. Did you mean '--debug-output'?"},
        // Help wins over everything before "--".
        Rejected{{"-q", "x", "y", "-h"}, ParseExit::Kind::help, ""},
        Rejected{{"s", "-dh"}, ParseExit::Kind::help, ""},
        Rejected{
            {"-d", "--"}, ParseExit::Kind::usageError, "Missing expected argument '<sample-path>'"},
        // The first error from left to right wins over a missing or extra positional element.
        Rejected{{"-q", "-t", "x"}, ParseExit::Kind::usageError, "Unknown option '-q'"},
        Rejected{{"a", "b", "-t", "x"},
                 ParseExit::Kind::usageError,
                 "The value 'x' is invalid for '-t <timeout>'"}));

struct RunModeCase {
  const char* name;
  std::string runmode;
  // The expected switches: s for static analysis, a for aul collection, n for network capture, e
  // for esf collection.
  bool s, a, n, e;
  // The unknown characters; the test turns each one into its full warning line.
  std::vector<std::string> warnings;
};

void PrintTo(const RunModeCase& c, std::ostream* out) { *out << c.name; }

class RunMode : public ::testing::TestWithParam<RunModeCase> {};

TEST_P(RunMode, SetsSwitchesAndWarnsPerCharacter) {
  const RunModeCase& c = GetParam();
  // Collects the lines parseRunMode prints, which must be exactly one warning per unknown
  // character, in order.
  dhtest::CapturedLines captured;
  duskhollow::duskhollow record;
  record.parseRunMode(c.runmode);
  EXPECT_EQ(record.staticAnalysEnable, c.s);
  EXPECT_EQ(record.aulCollectionEnable, c.a);
  EXPECT_EQ(record.networkCaptureEnable, c.n);
  EXPECT_EQ(record.esfCollectionEnable, c.e);
  std::vector<std::string> expected;
  for (const std::string& character : c.warnings)
    expected.push_back("Warning: Unsupported run mode option '" + character + "'");
  EXPECT_EQ(captured.lines(), expected);
}

// Letters match exactly and in any order: SANE sets nothing and warns four times, nase sets all
// four, and ss sets s once with no warning. A character here is a whole user-perceived character.
// So the accented s, each emoji sequence and CR LF each give one warning, and a letter inside them
// sets nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, RunMode,
    ::testing::Values(
        RunModeCase{"sane", "sane", true, true, true, true, {}},
        RunModeCase{"empty", "", false, false, false, false, {}},
        RunModeCase{"sxn", "sxn", true, false, true, false, {"x"}},
        RunModeCase{"upper", "SANE", false, false, false, false, {"S", "A", "N", "E"}},
        RunModeCase{"repeated", "ss", true, false, false, false, {}},
        RunModeCase{"word", "nase", true, true, true, true, {}},
        // "s" with a combining acute accent is one character, and not "s".
        RunModeCase{"combining", "s\u0301e", false, false, false, true, {"s\u0301"}},
        // A thumbs-up with a skin-tone modifier; a family joined by zero-width joiners; a flag.
        RunModeCase{"modifier",
                    "\U0001F44D\U0001F3FDa",
                    false,
                    true,
                    false,
                    false,
                    {"\U0001F44D\U0001F3FD"}},
        RunModeCase{"zwj",
                    "\U0001F468\u200D\U0001F469\u200D\U0001F467",
                    false,
                    false,
                    false,
                    false,
                    {"\U0001F468\u200D\U0001F469\u200D\U0001F467"}},
        RunModeCase{
            "flag", "\U0001F1E9\U0001F1EAn", false, false, true, false, {"\U0001F1E9\U0001F1EA"}},
        RunModeCase{"crlf", "\r\ns", true, false, false, false, {"\r\n"}},
        // Ill-formed bytes show as U+FFFD, one per maximal ill-formed subsequence.
        RunModeCase{"invalid", "a\xE2\x82n\xFF", false, true, true, false, {"\uFFFD", "\uFFFD"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Run, ParsesTheRunModeAndFillsMainArgumentsInItsOrder) {
  dhtest::CapturedLines captured;
  // Resetting first means has_value proves that run() stored the arguments.
  duskhollow::mainArguments.reset();
  duskhollow::duskhollow record;
  record.samplePath = "/Applications/Notes.app";
  record.timeout = -4;
  record.runmode = "exq";
  record.debugOutput = true;
  record.run();
  ASSERT_TRUE(duskhollow::mainArguments.has_value());
  const duskhollow::MainArguments& handed = *duskhollow::mainArguments;
  EXPECT_EQ(handed.samplePath, "/Applications/Notes.app");
  EXPECT_EQ(handed.timeout, -4);
  EXPECT_FALSE(handed.staticAnalysEnable);
  EXPECT_FALSE(handed.aulCollectionEnable);
  EXPECT_FALSE(handed.networkCaptureEnable);
  EXPECT_TRUE(handed.esfCollectionEnable);
  EXPECT_TRUE(handed.debugOutput);
  EXPECT_FALSE(handed.autoExecSample);
  // From exq only e is known, so only the esf switch is on, and x then q warn in the order they
  // stand; the timeout of -4 and the sample path pass through unchanged.
  EXPECT_EQ(captured.lines(),
            (std::vector<std::string>{"Warning: Unsupported run mode option 'x'",
                                      "Warning: Unsupported run mode option 'q'"}));
}

class HelpScreen : public ::testing::TestWithParam<int> {};

TEST_P(HelpScreen, MatchesItsGoldenFile) {
  const int width = GetParam();
  const std::string golden = dhtest::readFile(std::string(DH_FIXTURES_DIR) + "/duskhollow/help_" +
                                              std::to_string(width) + ".txt");
  // Stops the test when the golden file reads as empty, so the comparison runs only against real
  // text.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(duskhollow::helpScreen(width), golden);
}

INSTANTIATE_TEST_SUITE_P(Widths, HelpScreen, ::testing::Values(80, 40));

TEST(HelpScreen, NeverWrapsTheUsageLineAndKeepsLongWordsWhole) {
  const std::vector<std::string> lines = testsupport::lines(duskhollow::helpScreen(10));
  // The usage line stays whole even though it is far longer than 10 columns.
  EXPECT_EQ(lines[0],
            "USAGE: duskhollow <sample-path> [--timeout <timeout>] [--runmode <runmode>] "
            "[--auto-exec-sample] [--debug-output]");
  // With no room left beside the names, every word stands on its own line at column 26.
  EXPECT_EQ(lines[3], "  <sample-path>           Path");
  EXPECT_EQ(lines[4], std::string(26, ' ') + "to");
}

struct WidthCase {
  const char* columns;  // nullptr: unset
  int expected;
};

void PrintTo(const WidthCase& c, std::ostream* out) {
  *out << (c.columns == nullptr ? "unset" : c.columns);
}

class HelpWidth : public ::testing::TestWithParam<WidthCase> {
 protected:
  // Clears COLUMNS whatever the case set, so later tests see it unset.
  void TearDown() override { unsetenv("COLUMNS"); }
};

TEST_P(HelpWidth, ComesFromColumnsElseTheTerminalElse80) {
  // On a terminal the terminal's own width would decide, so the table could not hold.
  if (isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard output is a terminal";
  if (GetParam().columns == nullptr) {
    unsetenv("COLUMNS");
  } else {
    setenv("COLUMNS", GetParam().columns, 1);
  }
  EXPECT_EQ(duskhollow::helpScreenWidth(), GetParam().expected);
}

// Only a whole positive number counts: empty, 0, -5, wide and 90x all fall back to 80, as an unset
// COLUMNS does.
INSTANTIATE_TEST_SUITE_P(Table, HelpWidth,
                         ::testing::Values(WidthCase{"120", 120}, WidthCase{"40", 40},
                                           WidthCase{nullptr, 80}, WidthCase{"", 80},
                                           WidthCase{"0", 80}, WidthCase{"-5", 80},
                                           WidthCase{"wide", 80}, WidthCase{"90x", 80}));

// A failure kind gives status 1 and only "Error: " plus the message on standard error, with no
// usage or help after it as a usage error would have.
TEST(ExitReport, OtherFailuresGoToStandardErrorWithStatus1) {
  const duskhollow::ExitReport report =
      duskhollow::exitReport(ParseExit{ParseExit::Kind::failure, "out of memory", {}, false}, 80);
  EXPECT_EQ(report.status, 1);
  EXPECT_EQ(report.standardOutput, "");
  EXPECT_EQ(report.standardError, "Error: out of memory\n");
}

}  // namespace
