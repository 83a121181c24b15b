/*
 * Tests a monitor that polls a log store file written by the fixture, keeps the entries matching
 * any search term, and stores them in a JSON result file keyed by the entry's second plus an index
 * within that second. The fixture builds each monitor with a clock of a fixed time plus a movable
 * offset and a pause that does nothing, so each fetchUnifiedLogs call is one poll and tests can
 * step time between polls. Other tests cover how search terms are built, stores that are missing
 * or unreadable, and the polling loop run on a thread, as a group work item, or ended by an end
 * request. Printed lines are captured and expected empty unless a failure is the point.
 */
#include "duskhollow/monitor/unified_log_monitor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <simdjson.h>
#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/log_store_file.hpp"
#include "duskhollow/output.hpp"
#include "scratch.hpp"

namespace {

using duskhollow::Atomic;
using duskhollow::LogAtomic;
using duskhollow::UnifiedLogMonitor;
using duskhollow::UnifiedLogTiming;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Pairs = std::map<std::string, std::string>;

constexpr double kNoon = 1772366400;  // 2026-03-01 12:00:00 UTC

platform::LogDate at(double seconds) {
  return platform::LogDate(std::chrono::duration_cast<platform::LogDate::duration>(
      std::chrono::duration<double>(seconds)));
}

class UnifiedLogTest : public ::testing::Test {
 protected:
  // The result file's pairs; empty when there is no file.
  Pairs stored() const {
    Pairs pairs;
    // A missing file yields no pairs rather than a failure, so tests can compare against an empty
    // map.
    if (!std::filesystem::exists(resultPath_)) return pairs;
    simdjson::dom::parser parser;
    simdjson::dom::object object;
    auto error = parser.load(resultPath_).get(object);
    EXPECT_FALSE(error) << simdjson::error_message(error);
    // A parse error has already failed the test above; returning empty keeps the comparison from
    // touching a half-read object.
    if (error) return pairs;
    for (auto [key, value] : object)
      pairs[std::string(key)] = std::string(value.get_string().value());
    return pairs;
  }

  UnifiedLogMonitor monitorAt(double now) {
    UnifiedLogTiming timing;
    // The lambda reads clockOffset_ through this at each call, so changing the offset after
    // construction moves the monitor's time: monitorAt(kNoon + 10) with an offset of 45.5 reads
    // kNoon + 55.5.
    timing.now = [this, now] { return at(now + clockOffset_); };
    timing.pause = [](const platform::EndRequest&) {};
    return UnifiedLogMonitor(resultPath_, timing);
  }

  dhtest::ScratchFolder results_;
  // Nothing creates this file until a poll stores an entry, which is how tests see that a poll
  // stored nothing.
  std::string resultPath_ = results_ / "1718000000123_tool_aul.json";
  dhtest::LogStoreFile store_;
  dhtest::CapturedLines output_;
  double clockOffset_ = 0;
  // On by default so fetches store at once; tests that need the flag off use a local one.
  LogAtomic<bool> logging_{true};
};

TEST_F(UnifiedLogTest, PollsBeforeTheLoggingFlagStoreNothing) {
  store_.write({{"1", kNoon + 5, "spawned tool"}});
  LogAtomic<bool> logging(false);
  UnifiedLogMonitor monitor = monitorAt(kNoon + 10);
  monitor.fetchUnifiedLogs({{"tool"}}, logging);
  monitor.fetchUnifiedLogs({{"tool"}}, logging);
  EXPECT_FALSE(std::filesystem::exists(resultPath_));

  // The third poll stores the entry the first two already read, so entries seen while the flag was
  // off are not taken as stored.
  logging.setValue(true);
  monitor.fetchUnifiedLogs({{"tool"}}, logging);
  EXPECT_EQ(stored(),
            (Pairs{{"2026-03-01 12:00:05 +0000_0", "com.example.agent: general - spawned tool"}}));
  EXPECT_THAT(output_.lines(), IsEmpty());
}

TEST_F(UnifiedLogTest, AnEntrySeenByManyPollsIsStoredOnceUnderOneKey) {
  UnifiedLogMonitor monitor = monitorAt(kNoon + 10);
  // The activity entry is left out, and "b" brings its own subsystem and category, stored as
  // "subsystem: category - message".
  store_.write({
      {"a", kNoon + 5.1, "tool a"},
      {"act", kNoon + 5.2, "tool activity", "activity"},
      {"b", kNoon + 5.9, "tool b", "log", "com.example.b", "io"},
  });
  monitor.fetchUnifiedLogs({{"tool"}}, logging_);
  Pairs first{{"2026-03-01 12:00:05 +0000_0", "com.example.agent: general - tool a"},
              {"2026-03-01 12:00:05 +0000_1", "com.example.b: io - tool b"}};
  EXPECT_EQ(stored(), first);

  // 50 seconds on, "a" has left the window while "b" is still in it, beside a newcomer of the
  // same second: "b" keeps its key and the newcomer takes none that was given before.
  clockOffset_ = 45.5;
  // Now is kNoon + 55.5; with a 50-second window, "a" at 5.1 has dropped out and "b" at 5.9 is
  // still in, so "c" at 5.95 gets index 2, not the 0 that "a" had.
  store_.append({"c", kNoon + 5.95, "tool c"});
  // The signpost is not stored, and "d" is the first stored entry of second 06, so its index
  // starts again at 0.
  store_.append({"sign", kNoon + 6, "tool signpost", "signpost"});
  store_.append({"d", kNoon + 6.5, "tool d"});
  monitor.fetchUnifiedLogs({{"tool"}}, logging_);
  Pairs second = first;
  second["2026-03-01 12:00:05 +0000_2"] = "com.example.agent: general - tool c";
  second["2026-03-01 12:00:06 +0000_0"] = "com.example.agent: general - tool d";
  EXPECT_EQ(stored(), second);

  // Nothing new: a poll that stored again would bring the removed file back.
  std::filesystem::remove(resultPath_);
  monitor.fetchUnifiedLogs({{"tool"}}, logging_);
  // No file means the poll found nothing it had not already stored.
  EXPECT_FALSE(std::filesystem::exists(resultPath_));
  EXPECT_THAT(output_.lines(), IsEmpty());
}

// A long run at a steady flow of entries: every entry is stored once, while the monitor
// remembers no more of them than one poll window holds.
TEST_F(UnifiedLogTest, RemembersOnlyTheEntriesOfOnePollWindow) {
  constexpr int kPolls = 40;
  constexpr int kPerPoll = 5;
  constexpr double kSecondsApart = 10;  // one poll window, 50 seconds, spans five polls
  UnifiedLogMonitor monitor = monitorAt(kNoon);
  store_.write({});
  std::size_t mostRemembered = 0;
  for (int poll = 0; poll < kPolls; ++poll) {
    clockOffset_ = poll * kSecondsApart;
    for (int entry = 0; entry < kPerPoll; ++entry) {
      const std::string id = std::to_string(poll) + "." + std::to_string(entry);
      // Each poll's five entries reach back from now by 0 to 4 seconds, so the windows of
      // neighbouring polls overlap.
      store_.append({id, kNoon + clockOffset_ - entry, "tool " + id});
    }
    monitor.fetchUnifiedLogs({{"tool"}}, logging_);
    mostRemembered = std::max(mostRemembered, monitor.rememberedEntries());
  }
  // Forty polls of five entries make 200 keys, one each, so no entry was lost or stored twice
  // across the overlaps.
  EXPECT_EQ(stored().size(), static_cast<std::size_t>(kPolls * kPerPoll));
  // At 10-second spacing a 50-second window reaches the current poll's entries and those of about
  // five earlier polls; six polls' worth, 30, is the ceiling.
  EXPECT_LE(mostRemembered, static_cast<std::size_t>(kPerPoll * 6));
  EXPECT_THAT(output_.lines(), IsEmpty());
}

TEST_F(UnifiedLogTest, AnEntryHoldingBothTermsIsStoredOnce) {
  store_.write({
      {"both", kNoon + 1, "tool cdhash 4f2a"},
      {"name", kNoon + 1, "tool only"},
      {"hash", kNoon + 2, "cdhash 4f2a only"},
      {"neither", kNoon + 2, "something else"},
  });
  UnifiedLogMonitor monitor = monitorAt(kNoon + 10);
  // The path gives the term "tool" and the hash adds "4f2a"; "both" matches each term yet gets one
  // key, and "neither" matches none.
  monitor.fetchUnifiedLogs(duskhollow::unifiedLogSearch("/Users/a/tool", "4f2a"), logging_);
  EXPECT_EQ(
      stored(),
      (Pairs{{"2026-03-01 12:00:01 +0000_0", "com.example.agent: general - tool cdhash 4f2a"},
             {"2026-03-01 12:00:01 +0000_1", "com.example.agent: general - tool only"},
             {"2026-03-01 12:00:02 +0000_0", "com.example.agent: general - cdhash 4f2a only"}}));
}

struct LiteralCase {
  const char* name;
  const char* samplePath;
  const char* literal;  // a message that holds the file name as it is
  const char* decoy;    // a message that a name read as predicate syntax would match
};

// Lets gtest print a case by its name instead of its raw fields.
void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.name; }

class UnifiedLogLiteralTest : public UnifiedLogTest,
                              public ::testing::WithParamInterface<LiteralCase> {};

TEST_P(UnifiedLogLiteralTest, TheFileNameIsSearchedForLiterally) {
  const LiteralCase& c = GetParam();
  store_.write({{"literal", kNoon + 1, c.literal}, {"decoy", kNoon + 2, c.decoy}});
  UnifiedLogMonitor monitor = monitorAt(kNoon + 10);
  // An empty second term adds no term, so the file name is the only term searched.
  monitor.fetchUnifiedLogs(duskhollow::unifiedLogSearch(c.samplePath, ""), logging_);
  // The second poll must not store the literal entry again under a new key.
  monitor.fetchUnifiedLogs(duskhollow::unifiedLogSearch(c.samplePath, ""), logging_);
  EXPECT_EQ(stored(), (Pairs{{"2026-03-01 12:00:01 +0000_0",
                              std::string("com.example.agent: general - ") + c.literal}}));
  EXPECT_THAT(output_.lines(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnifiedLogLiteralTest,
    ::testing::Values(
        LiteralCase{"SingleQuote", "/Users/a/it's.app/", "launch it's.app", "launch its.app"},
        LiteralCase{"DoubleQuote", "/tmp/a\" OR \"\" == \"", "saw a\" OR \"\" == \"", "saw a"},
        LiteralCase{"PercentPlaceholder", "/tmp/%@", "open /tmp/%@", "open /tmp/x"},
        LiteralCase{"Percent", "/tmp/100%.bin", "read 100%.bin", "read 100.bin"},
        LiteralCase{"Wildcards", "/tmp/*ool?", "ran *ool?", "ran tools"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnifiedLogSearch, FileNameAndTheSecondTermWhenGiven) {
  using Terms = std::vector<std::string>;
  EXPECT_EQ(duskhollow::unifiedLogSearch("/x/My.Tool.app/", "").anyOf, Terms{"My.Tool.app"});
  EXPECT_EQ(duskhollow::unifiedLogSearch("/x/tool", "cafe01").anyOf, (Terms{"tool", "cafe01"}));
  EXPECT_EQ(duskhollow::unifiedLogSearch("tool", "").anyOf, Terms{"tool"});
  // The term is the last path component with any trailing slash dropped; a path of slashes alone
  // yields "/".
  EXPECT_EQ(duskhollow::unifiedLogSearch("//", "").anyOf, Terms{"/"});
}

TEST_F(UnifiedLogTest, EntriesThatCannotBeReadAreReportedEveryPoll) {
  std::string fixture = std::string(DH_FIXTURES_DIR) + "/log_store/missing_message.jsonl";
  // The fixture store has an entry whose message is missing or not text, for the monitor to
  // report.
  dhtest::ScopedVariable storeFile(platform::kLogStoreVariable, fixture);
  UnifiedLogMonitor monitor = monitorAt(kNoon + 10);
  monitor.fetchUnifiedLogs({{"tool"}}, logging_);
  monitor.fetchUnifiedLogs({{"tool"}}, logging_);
  std::string line = "Failed to get log entries: read log entry(" + fixture +
                     ":1: \"message\" is missing or not a text)";
  // The failure is not remembered between polls, so each poll prints it once again.
  EXPECT_THAT(output_.lines(), ElementsAre(line, line));
}

TEST_F(UnifiedLogTest, WithoutAStoreEveryPollSaysSoEvenBeforeTheLoggingFlag) {
  // An empty path and a path to no file both fail to create the store; two polls each, one with
  // the flag off, make four lines.
  for (const char* path : {"", "/nonexistent/duskhollow/store.jsonl"}) {
    dhtest::ScopedVariable storeFile(platform::kLogStoreVariable, path);
    LogAtomic<bool> logging(false);
    UnifiedLogMonitor monitor = monitorAt(kNoon);
    monitor.fetchUnifiedLogs({{"tool"}}, logging);
    logging.setValue(true);
    monitor.fetchUnifiedLogs({{"tool"}}, logging);
  }
  EXPECT_THAT(output_.lines(),
              ElementsAre("Failed to create log store", "Failed to create log store",
                          "Failed to create log store", "Failed to create log store"));
  EXPECT_FALSE(std::filesystem::exists(resultPath_));
}

// The work item runs on other threads than the test: these are the tests to run under TSan.
TEST(UnifiedLogWorkItem, EndsAtItsFirstCheckAfterTheStopFlag) {
  unsetenv(platform::kLogStoreVariable);  // every poll prints one line: the lines count the polls
  // With stopAfter 0 the flag is set before the loop starts, so no poll runs and nothing is
  // printed; 1 and 3 give that many polls.
  for (int stopAfter : {0, 1, 3}) {
    dhtest::CapturedLines output;
    Atomic<bool> stop(stopAfter == 0);
    LogAtomic<bool> logging(true);
    int pauses = 0;
    UnifiedLogTiming timing;
    timing.pause = [&](const platform::EndRequest&) {
      // Setting stop inside the nth pause ends the loop at its next check, after exactly n polls.
      if (++pauses == stopAfter) stop.setValue(true);
    };
    UnifiedLogMonitor monitor("/nonexistent/duskhollow/aul.json", timing);
    std::thread worker([&] { monitor.pollUntilStopped({{"tool"}}, stop, logging); });
    worker.join();
    EXPECT_EQ(output.lines(), std::vector<std::string>(stopAfter, "Failed to create log store"))
        << "stop after " << stopAfter << " polls";
  }
}

TEST_F(UnifiedLogTest, StartAULPollsAsAWorkItemOfTheGroupUntilStopped) {
  store_.write({
      {"name", kNoon + 1, "exec /Applications/My Tool.app/Contents/MacOS/My Tool"},
      {"hash", kNoon + 2, "cdhash 9c01 rejected"},
      {"other", kNoon + 3, "nothing to see"},
  });
  // Shared so the work item that startAUL starts can hold the flags after this scope.
  auto stop = std::make_shared<Atomic<bool>>(false);
  auto logging = std::make_shared<LogAtomic<bool>>(true);

  std::mutex mutex;
  std::condition_variable changed;
  int pauses = 0;
  bool resume = false;
  UnifiedLogTiming timing;
  timing.now = [] { return at(kNoon + 10); };
  // Holds the worker after its first poll until the test releases it, so the result file is read
  // while the item is still running.
  timing.pause = [&](const platform::EndRequest&) {
    std::unique_lock lock(mutex);
    ++pauses;
    changed.notify_all();
    changed.wait(lock, [&] { return resume; });
  };
  platform::WorkItemGroup workItems;
  duskhollow::startAUL("/Applications/My Tool.app/", "9c01", stop, logging, resultPath_, workItems,
                       std::move(timing));

  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return pauses == 1; });
  }
  EXPECT_EQ(
      stored(),
      (Pairs{
          {"2026-03-01 12:00:01 +0000_0",
           "com.example.agent: general - exec /Applications/My Tool.app/Contents/MacOS/My Tool"},
          {"2026-03-01 12:00:02 +0000_0", "com.example.agent: general - cdhash 9c01 rejected"}}));
  // A deadline of now returns at once with the names of items not yet finished.
  EXPECT_THAT(workItems.wait(std::chrono::steady_clock::now()),
              ElementsAre("unified-log collection"));
  // Stop is set before the pause is released, so the loop ends without a second poll.
  stop->setValue(true);
  {
    std::lock_guard lock(mutex);
    resume = true;
    changed.notify_all();
  }
  EXPECT_THAT(workItems.wait(platform::dispatchTimeFromNow(60)), IsEmpty());
  // One pause confirms the loop ran a single poll.
  EXPECT_EQ(pauses, 1);
  EXPECT_THAT(output_.lines(), IsEmpty());
}

// Asked to end while a poll is under way, the monitor stores nothing more, though the entry was
// read, and polls no more, though the stop flag was never set; what it stored before stays.
TEST_F(UnifiedLogTest, AnEndRequestedDuringAPollStopsTheStoringAndThePolling) {
  store_.write({{"a", kNoon + 1, "tool a"}});
  platform::EndRequest end;
  Atomic<bool> stop(false);
  int polls = 0;
  int pauses = 0;
  UnifiedLogTiming timing;
  timing.now = [&] {
    // Each poll asks for the time first, before it reads the entries.
    if (++polls == 2) end.request();
    return at(kNoon + 10);
  };
  timing.pause = [&](const platform::EndRequest&) {
    if (++pauses == 1) store_.append({"b", kNoon + 2, "tool b"});
  };
  // The monitor is given the end request, which it checks alongside the stop flag.
  UnifiedLogMonitor monitor(resultPath_, timing, end);
  monitor.pollUntilStopped({{"tool"}}, stop, logging_);

  // Two polls with stop never set show the end request alone ended the loop.
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(stored(),
            (Pairs{{"2026-03-01 12:00:01 +0000_0", "com.example.agent: general - tool a"}}));
  EXPECT_THAT(output_.lines(), IsEmpty());
}

}  // namespace
