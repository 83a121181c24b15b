#include "tidewatch/valid_tidewatch_events.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../support/limit_long_enough.hpp"
#include "../support/log_capture.hpp"
#include "eslogger_standin.hpp"
#include "platform/logging.hpp"

namespace {

using platform::LogLevel;
using Names = std::set<std::string>;
using dh_testing::LogCapture;
using tidewatch::ValidTidewatchEvents;
using tidewatch::testing::EsloggerStandIn;

struct AnswerCase {
  const char* name;
  std::string list;  // what the tool prints
  int exitStatus;
  std::optional<Names> expected;
};

// Parameterised fixture, so each AnswerCase runs as its own test.
class ValidEventsAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// Reads twice on one lookup so that the count of tool starts shows caching: an accepted answer
// costs one start, a rejected one costs a start per read.
TEST_P(ValidEventsAnswerTest, TakesEveryLineAsANameAndKeepsOnlyAPlausibleAnswer) {
  const AnswerCase& c = GetParam();
  EsloggerStandIn tool;
  tool.setList(c.list);
  if (c.exitStatus != 0) tool.set("ESLOGGER_STANDIN_EXIT", std::to_string(c.exitStatus));

  ValidTidewatchEvents lookup(LogLevel::info);
  EXPECT_EQ(lookup.validEvents(), c.expected);
  // A plausible answer is served from the cache; anything else asks the tool again.
  EXPECT_EQ(lookup.validEvents(), c.expected);
  // For example, "lineFeeds" is accepted and gives 1 start, while "empty" is rejected and gives 2.
  EXPECT_EQ(tool.calls().size(), c.expected ? 1u : 2u);
}

// The name lambda turns each row's name into the test's suffix, as in
// Table/ValidEventsAnswerTest.TakesEvery…/crLf.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidEventsAnswerTest,
    ::testing::Values(
        // The line feed that ends the last line leaves the empty name behind it.
        AnswerCase{"lineFeeds", "exec\nreaddir\nsetgid\nopen\n", 0,
                   Names{"exec", "readdir", "setgid", "open", ""}},
        AnswerCase{"noTrailingNewline", "setgid\nexec\nreaddir", 0,
                   Names{"exec", "readdir", "setgid"}},
        AnswerCase{"crLf", "exec\r\nreaddir\r\nsetgid\r\n", 0,
                   Names{"exec", "readdir", "setgid", ""}},
        AnswerCase{"duplicates", "exec\nexec\nreaddir\nsetgid", 0,
                   Names{"exec", "readdir", "setgid"}},
        AnswerCase{"unicodeNewlines",
                   "exec\xE2\x80\xA8readdir\xC2\x85setgid\xE2\x80\xA9"
                   "fork",
                   0, Names{"exec", "readdir", "setgid", "fork"}},
        AnswerCase{"invalidUtf8", "exec\nreaddir\nsetgid\nfo\xFFrk", 0,
                   Names{"exec", "readdir", "setgid", "fo\xEF\xBF\xBDrk"}},
        AnswerCase{"missingSetgid", "exec\nreaddir\nopen\n", 0, std::nullopt},
        AnswerCase{"trailingBlank", "exec \nreaddir\nsetgid\n", 0, std::nullopt},
        AnswerCase{"wrongCase", "Exec\nreaddir\nsetgid\n", 0, std::nullopt},
        AnswerCase{"empty", "", 0, std::nullopt},
        AnswerCase{"exitStatus1", "exec\nreaddir\nsetgid\n", 1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValidTidewatchEventsTest, TheStandInListsTheNamesOfAMacOS14Machine) {
  EsloggerStandIn tool;
  auto names = ValidTidewatchEvents(LogLevel::info).validEvents();
  ASSERT_TRUE(names.has_value());
  // 102 names and the empty name after the last line feed; networkflow is no tool event.
  EXPECT_EQ(names->size(), 103u);
  // A name from the table that is not one of the three required ones, showing the whole list is
  // kept.
  EXPECT_EQ(names->count("btm_launch_item_add"), 1u);
  EXPECT_EQ(names->count("networkflow"), 0u);
  // One start, with exactly the one argument --list-events.
  EXPECT_EQ(tool.calls(), (std::vector<std::string>{"--list-events"}));
}

// Shows that setValidEvents only drops the cache: the read after each assignment comes from the
// tool, not from the assigned value.
TEST(ValidTidewatchEventsTest, WritingEmptiesTheCacheSoTheNextReadAsksAgain) {
  EsloggerStandIn tool;
  tool.setList("exec\nreaddir\nsetgid\n");
  ValidTidewatchEvents lookup(LogLevel::info);
  ASSERT_TRUE(lookup.validEvents().has_value());
  tool.setList("exec\nreaddir\nsetgid\nfork\n");
  // The assigned value is dropped, whatever it is.
  lookup.setValidEvents(Names{"open"});
  // The tool's list changed after the first read, so fork shows up, along with the empty name
  // after the last line feed.
  EXPECT_EQ(lookup.validEvents(), (Names{"exec", "readdir", "setgid", "fork", ""}));
  lookup.setValidEvents(std::nullopt);
  tool.setList("exec\nreaddir\n");
  // Setting nullopt also empties the cache, and the new list lacks setgid, so it is rejected.
  EXPECT_EQ(lookup.validEvents(), std::nullopt);
  // Three starts: the first read and one read after each assignment.
  EXPECT_EQ(tool.calls().size(), 3u);
}

// A rejected first answer is not cached as nullopt, so a second read reaches the tool and takes
// its accepted answer.
TEST(ValidTidewatchEventsTest, AFailedAnswerLeavesTheCacheAsItWas) {
  EsloggerStandIn tool;
  tool.setList("exec\nreaddir\n");
  ValidTidewatchEvents lookup(LogLevel::info);
  EXPECT_EQ(lookup.validEvents(), std::nullopt);
  tool.setList("exec\nreaddir\nsetgid");
  EXPECT_EQ(lookup.validEvents(), (Names{"exec", "readdir", "setgid"}));
}

// A tool path that cannot be spawned gives nullopt, and at debug it logs the command and then the
// spawn error under the same message.
TEST(ValidTidewatchEventsTest, AToolThatCannotBeStartedGivesNone) {
  EsloggerStandIn tool;
  tool.set("DUSKHOLLOW_ESLOGGER", "/nonexistent/eslogger");
  LogCapture log;
  EXPECT_EQ(ValidTidewatchEvents(LogLevel::debug).validEvents(), std::nullopt);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "debug org.duskhollow.Tidewatch.ValidTidewatchEvents : "
                             "command=[\"/nonexistent/eslogger\", \"--list-events\"] [Tidewatch] "
                             "Locating valid events",
                             "debug org.duskhollow.Tidewatch.ValidTidewatchEvents : "
                             "error=posix_spawn(/nonexistent/eslogger): No such file or directory "
                             "[Tidewatch] Locating valid events"}));
}

// Covers an accepted answer, one lacking names and a failing exit status, all at info, and none of
// them writes a log line.
TEST(ValidTidewatchEventsTest, AtInfoTheLookupWritesNoDiagnostic) {
  EsloggerStandIn tool;
  LogCapture log;
  for (const char* list : {"exec\nreaddir\nsetgid\n", "exec\n"}) {
    tool.setList(list);
    ValidTidewatchEvents(LogLevel::info).validEvents();
  }
  tool.set("ESLOGGER_STANDIN_EXIT", "1");
  ValidTidewatchEvents(LogLevel::info).validEvents();
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// At trace the raw output is logged as well, and a rejected answer lists its names in set order,
// with the empty name first.
TEST(ValidTidewatchEventsTest, DebugAndTraceDiagnosticsNameTheCommandOutputAndFailure) {
  EsloggerStandIn tool;
  const std::string label = "org.duskhollow.Tidewatch.ValidTidewatchEvents : ";
  const std::string command = "command=[\"" + tool.path() + "\", \"--list-events\"] ";
  {
    LogCapture log;
    tool.setList("exec\nsetgid\n");
    ValidTidewatchEvents(LogLevel::trace).validEvents();
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "debug " + label + command + "[Tidewatch] Locating valid events",
                  "trace " + label + "output=exec\nsetgid\n [Tidewatch] Output from eslogger",
                  "debug " + label + "ProposedEventNames=[\"\", \"exec\", \"setgid\"] " +
                      "[Tidewatch] Invalid reponse from Tidewatch"}));
  }
  {
    // The tool object is still alive, so its list is still the one set above; a nonzero exit logs
    // its status together with that output.
    LogCapture log;
    tool.set("ESLOGGER_STANDIN_EXIT", "2");
    ValidTidewatchEvents(LogLevel::debug).validEvents();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "debug " + label + command + "[Tidewatch] Locating valid events",
                               "debug " + label + "error=exit status 2, output: exec\nsetgid\n" +
                                   " [Tidewatch] Locating valid events"}));
  }
}

TEST(ValidTidewatchEventsTest, AToolPastABoundOfTheListGivesNoneAndSaysWhich) {
  const std::string label = "org.duskhollow.Tidewatch.ValidTidewatchEvents : ";
  // The two debug lines expected for any failure, with only the error text varying.
  const auto diagnostics = [&](const std::string& error) {
    return std::vector<std::string>{
        "debug " + label + "command=[\"" + EsloggerStandIn::path() +
            "\", \"--list-events\"] [Tidewatch] Locating valid events",
        "debug " + label + "error=" + error + " [Tidewatch] Locating valid events"};
  };
  // The lookup's answer, none, and its diagnostics; without limits, within the lookup's own.
  const auto lookUp = [](std::optional<platform::RunLimits> limits) {
    LogCapture log;
    // Picks the constructor with explicit limits when given, otherwise the one with the lookup's
    // default limits.
    ValidTidewatchEvents lookup = limits ? ValidTidewatchEvents(LogLevel::debug, *limits)
                                         : ValidTidewatchEvents(LogLevel::debug);
    EXPECT_EQ(lookup.validEvents(), std::nullopt);
    return log.lines();
  };
  {
    SCOPED_TRACE("without end, within the lookup's own limits");
    EsloggerStandIn tool;
    tool.set("ESLOGGER_STANDIN_LIST_ENDLESS", "1");
    // Output that never ends is cut off by the byte bound of the default limits, after a single
    // start.
    EXPECT_EQ(lookUp(std::nullopt), diagnostics("output over 1048576 bytes"));
    EXPECT_EQ(tool.calls(), (std::vector<std::string>{"--list-events"}));
  }
  {
    // Only a tool that was given up after it had started is one that never ended.
    SCOPED_TRACE("never ending");
    EsloggerStandIn tool;
    tool.set("ESLOGGER_STANDIN_LIST_HANG", "1");
    std::vector<std::string> lines;
    // The helper tries a run with a time limit it passes in, and the predicate tells it whether
    // the tool really started in that try; the limit it returns is the one to expect in the
    // message.
    const auto limit = dhtest::withLimitLongEnough(
        [&](std::chrono::milliseconds limit) {
          // Cleared before each try so the predicate judges that try's start alone.
          tool.forgetCalls();
          lines = lookUp(platform::RunLimits{ValidTidewatchEvents::kMaxListBytes, limit});
        },
        [&] { return !tool.calls().empty(); });
    // The error names the time limit in milliseconds, as returned by the helper.
    EXPECT_EQ(lines, diagnostics("no end within " + std::to_string(limit.count()) + " ms"));
    EXPECT_EQ(tool.calls(), (std::vector<std::string>{"--list-events"}));
  }
}

}  // namespace
