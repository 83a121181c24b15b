// The stand-in eslogger is what the lookup and the driver are tested against: these tests pin
// down the modes that tools/README.md promises.
#include "eslogger_standin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"

namespace {

using platform::ChildProcess;
using tidewatch::testing::EsloggerStandIn;

const std::string kExec = R"({"global_seq_num":7,"event":{"exec":{"args":["/bin/ls"]}}})";
const std::string kFork = R"({"global_seq_num":8,"event": { "fork":{}},"time":"t"})";
const std::string kOpen = R"({"event":{"open":{"fflag":1}},"global_seq_num":9})";
const std::string kBroken = R"({"global_seq_num":10,"event":{"ex)";

// Runs the stand-in for the given event names and collects what it writes.
class StandInRun {
 public:
  explicit StandInRun(std::vector<std::string> events) : child_(command(std::move(events))) {
    auto launched = child_.launch(
        std::nullopt, [this](std::string_view chunk) { append(output_, chunk); },
        [this](std::string_view chunk) { append(error_, chunk); },
        [this](int status) {
          std::lock_guard lock(mutex_);
          status_ = status;
        });
    EXPECT_TRUE(launched.ok()) << launched.error().message();
  }

  ChildProcess& child() { return child_; }
  // Waits (generously) until standard output holds `size` bytes; returns what it holds.
  std::string awaitOutput(std::size_t size) {
    std::unique_lock lock(mutex_);
    grew_.wait_for(lock, std::chrono::seconds(30), [&] { return output_.size() >= size; });
    return output_;
  }
  // Ends the child if it still runs, waits, and returns its status.
  int finish(bool kill) {
    if (kill) child_.kill();
    child_.waitForTermination();
    std::lock_guard lock(mutex_);
    return status_;
  }
  std::string output() {
    std::lock_guard lock(mutex_);
    return output_;
  }
  std::string error() {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  static std::vector<std::string> command(std::vector<std::string> events) {
    events.insert(events.begin(), EsloggerStandIn::path());
    return events;
  }
  void append(std::string& to, std::string_view chunk) {
    {
      std::lock_guard lock(mutex_);
      to.append(chunk);
    }
    grew_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable grew_;
  std::string output_;
  std::string error_;
  int status_ = -1;
  ChildProcess child_;
};

TEST(EsloggerStandInTest, PlaysBackTheLinesOfTheRequestedEventsAndRunsUntilSigterm) {
  EsloggerStandIn tool;
  // No line feed after the last line: the stand-in ends every line it writes.
  tool.setRecording(kExec + "\n" + kFork + "\n" + kOpen + "\n" + kBroken);
  tool.set("ESLOGGER_STANDIN_CHUNK", "5");
  StandInRun run({"fork", "exec"});
  // Lines without a recognisable event object pass whatever was requested.
  const std::string expected = kExec + "\n" + kFork + "\n" + kBroken + "\n";
  EXPECT_EQ(run.awaitOutput(expected.size()), expected);
  EXPECT_TRUE(run.child().isRunning());
  EXPECT_EQ(run.finish(true), 128 + SIGTERM);
  EXPECT_EQ(run.output(), expected);
  EXPECT_EQ(run.error(), "");
  EXPECT_EQ(tool.calls(), (std::vector<std::string>{"fork exec"}));
}

TEST(EsloggerStandInTest, PlaysSeveralRecordingsOneAfterTheOtherAndSaysWhenAllIsWritten) {
  EsloggerStandIn tool;
  tool.setRecording(kOpen + "\n" + kExec + "\n");
  const std::string second = tool.directory() + "/second.jsonl";
  std::ofstream(second) << kFork + "\n" + kOpen + "\n";
  tool.set("ESLOGGER_STANDIN_RECORDING", tool.directory() + "/recording.jsonl:" + second);
  StandInRun run({"open", "fork"});
  const std::string expected = kOpen + "\n" + kFork + "\n" + kOpen + "\n";
  EXPECT_TRUE(tool.awaitPlaybacks(1));
  EXPECT_EQ(tool.playbacksWritten(), (std::vector<std::string>{"open fork"}));
  // Everything is in the pipe by then, though the child still runs.
  EXPECT_EQ(run.awaitOutput(expected.size()), expected);
  EXPECT_TRUE(run.child().isRunning());
  EXPECT_EQ(run.finish(true), 128 + SIGTERM);
  EXPECT_EQ(run.output(), expected);
}

// SIGTERM sent as soon as the start is on record, long before the playback (some 300 KB in 7-byte
// writes) is written, ends the tool only once it is: nothing of it is lost.
TEST(EsloggerStandInTest, SigtermDuringAPlaybackEndsItOnceTheWholePlaybackIsWritten) {
  EsloggerStandIn tool;
  std::string recording;
  while (recording.size() < 300000) recording += kExec + "\n";
  tool.setRecording(recording);
  tool.set("ESLOGGER_STANDIN_CHUNK", "7");
  StandInRun run({"exec"});
  const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (tool.calls().empty() && std::chrono::steady_clock::now() < hangGuard) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(run.finish(true), 128 + SIGTERM);
  EXPECT_EQ(run.output(), recording);
  EXPECT_EQ(tool.playbacksWritten(), (std::vector<std::string>{"exec"}));
}

TEST(EsloggerStandInTest, WritesTheErrorTextAndExitsWithTheStatusAskedFor) {
  EsloggerStandIn tool;
  tool.set("ESLOGGER_STANDIN_STDERR", "ES_NEW_CLIENT_RESULT_ERR_NOT_PRIVILEGED\n");
  tool.set("ESLOGGER_STANDIN_EXIT", "78");
  StandInRun run({"exec"});
  EXPECT_EQ(run.finish(false), 78);
  EXPECT_EQ(run.error(), "ES_NEW_CLIENT_RESULT_ERR_NOT_PRIVILEGED\n");
  EXPECT_EQ(run.output(), "");
}

TEST(EsloggerStandInTest, FloodingRepeatsTheLinesWithGlobalSequenceNumbersCountingUp) {
  EsloggerStandIn tool;
  tool.setRecording(kExec + "\n" + kOpen + "\n" + kFork + "\n");
  tool.set("ESLOGGER_STANDIN_FLOOD", "1");
  tool.set("ESLOGGER_STANDIN_COUNT", "5000");
  tool.set("ESLOGGER_STANDIN_EXIT", "0");
  StandInRun run({"exec", "open"});
  EXPECT_EQ(run.finish(false), 0);

  std::string expected;
  for (int i = 1; i <= 5000; ++i) {
    std::string number = std::to_string(i);
    expected += i % 2 == 1 ? R"({"global_seq_num":)" + number +
                                 R"(,"event":{"exec":{"args":["/bin/ls"]}}})"
                                 "\n"
                           : R"({"event":{"open":{"fflag":1}},"global_seq_num":)" + number + "}\n";
  }
  EXPECT_EQ(run.output(), expected);
}

TEST(EsloggerStandInTest, IgnoringSigtermItEndsOnlyBySigkill) {
  EsloggerStandIn tool;
  tool.setRecording(kExec + "\n");
  tool.set("ESLOGGER_STANDIN_IGNORE_TERM", "1");
  StandInRun run({"exec"});
  run.awaitOutput(kExec.size() + 1);  // by then SIGTERM is ignored
  run.child().kill();
  EXPECT_FALSE(run.child().waitForExit(std::chrono::milliseconds(200)));
  run.child().kill(SIGKILL);
  EXPECT_EQ(run.finish(false), 128 + SIGKILL);
}

TEST(EsloggerStandInTest, WithoutArgumentsItPrintsItsUsage) {
  EsloggerStandIn tool;
  StandInRun run({});
  EXPECT_EQ(run.finish(false), 64);
  EXPECT_EQ(run.error(), "usage: eslogger --list-events | eslogger <event>...\n");
}

}  // namespace
