/*
 * Tests platform::ChildProcess, which runs a child through `/bin/sh -c` scripts, passes standard
 * output and standard error to chunk handlers on a delivery queue, and reports the exit status to
 * a termination handler after both streams end. Transcript wraps one child's handlers: it records
 * each call as a prefixed entry and notes whether any call ran off the child's queue or overlapped
 * another. Gate is a named pipe that a child script waits on until a handler writes to it, so a
 * test can force one chunk to be handled before the next is written. The runToCompletion tests
 * check collected output, failure messages, the output size bound and the time limit, with
 * AdoptedOrphans checking how the child and what it started ended.
 */
#include "platform/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/adopted_orphans.hpp"
#include "../support/files.hpp"
#include "../support/polling.hpp"
#include "../support/scratch_folder.hpp"

namespace {

using platform::ChildProcess;

// What the handlers of one child saw, in the order of the calls.
class Transcript {
 public:
  // Keeps the child only to ask, on each recorded call, whether that call runs on the child's
  // delivery queue; the child must outlive every handler call.
  explicit Transcript(ChildProcess& child) : child_(child) {}

  platform::ChunkHandler output() { return chunkHandler("out:"); }
  platform::ChunkHandler error() { return chunkHandler("err:"); }
  // A status of 5 is recorded as "exit:5", so termination sits in the same sequence as the chunks
  // and must come last.
  platform::TerminationHandler termination() {
    return [this](int status) { record("exit:" + std::to_string(status)); };
  }

  // Returns a copy taken under the lock, so a test can compare it while handlers may still be
  // running.
  std::vector<std::string> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  // Every handler call ran on the delivery queue and no two overlapped.
  bool calledOneAtATimeOnTheQueue() const { return !offQueue_ && !overlapped_; }

  // Blocks until `count` entries are recorded (generous bound: sanitizer builds are slow).
  bool awaitEntries(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate is checked under the lock, so a notify sent between checks is not lost; the
    // result is false only if 30 seconds pass first.
    return grew_.wait_for(lock, std::chrono::seconds(30), [&] { return entries_.size() >= count; });
  }

 private:
  platform::ChunkHandler chunkHandler(std::string prefix) {
    // The lambda captures this, so the Transcript must live until the child has made its last
    // handler call; prefix is copied into it.
    return [this, prefix](std::string_view chunk) { record(prefix + std::string(chunk)); };
  }
  void record(std::string entry) {
    // exchange returns the old value: true means another call was still inside record, which
    // counts as an overlap.
    if (inHandler_.exchange(true)) overlapped_ = true;
    // A call made on any thread other than the child's queue marks the whole transcript as off the
    // queue.
    if (!child_.queue().isCurrent()) offQueue_ = true;
    // onEntry runs while this handler call is still open, so a test that blocks in it holds back
    // the child's next delivery; this is how the ordering tests work.
    if (onEntry) onEntry(entry);
    {
      std::lock_guard lock(mutex_);
      entries_.push_back(std::move(entry));
    }
    // Notifies after the lock is released, so a woken awaitEntries can take the lock at once.
    grew_.notify_all();
    inHandler_ = false;
  }

  ChildProcess& child_;
  std::atomic<bool> inHandler_{false};
  std::atomic<bool> overlapped_{false};
  std::atomic<bool> offQueue_{false};
  std::mutex mutex_;
  std::condition_variable grew_;
  std::vector<std::string> entries_;

 public:
  // Runs inside the handler call, before the entry is recorded.
  std::function<void(const std::string&)> onEntry;
};

// A named pipe through which a test lets a child go on: a child script that starts with
// Gate::kScript blocks in `pass` until a handler opens the gate. A reader may meet the end of a
// previous writer instead of a new one; `pass` then opens the pipe again.
class Gate {
 public:
  // Defines the shell function pass, which reads a line from "$0", the gate path that each test
  // passes as the first argument after the script. If read meets end of file without a line, it
  // fails, and the loop opens the pipe again.
  static constexpr const char* kScript = "pass() { until read x < \"$0\"; do :; done; }; ";

  // mkdtemp fills in the XXXXXX of pattern in place, giving each Gate its own directory; the FIFO
  // inside is readable and writable only by its owner.
  Gate() {
    char pattern[] = "/tmp/dh_child_process_XXXXXX";
    directory_ = ::mkdtemp(pattern);
    path_ = directory_ + "/gate";
    ::mkfifo(path_.c_str(), 0600);
  }
  // Removes the FIFO together with its directory.
  ~Gate() { std::filesystem::remove_all(directory_); }
  const std::string& path() const { return path_; }
  void open() const {
    // Opening a FIFO for writing blocks until a reader opens it, so this returns only once the
    // child is waiting in pass; the single newline is the line its read consumes.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    // An ASSERT here returns only from open, not from the calling test.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "\n", 1), 1);
    ::close(fd);
  }

 private:
  std::string directory_;
  std::string path_;
};

// Waits, with a generous bound, until the process with this pid has been reaped.
bool reaped(pid_t pid) {
  // At most 3000 tries, 10 ms apart: about 30 seconds in all.
  for (int i = 0; i < 3000; ++i) {
    siginfo_t info{};
    // WNOWAIT leaves the process to whoever reaps it; ECHILD means no such child of this process
    // remains, which is taken as reaped.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 &&
        errno == ECHILD) {
      return true;
    }
    ::usleep(10000);
  }
  return false;
}

// Polls until the child has ended; false once a bound has passed that only a hang reaches.
bool childEnds(const ChildProcess& child) {
  // Checks every millisecond until the child is no longer running or kHangGuard has passed.
  return dhtest::pollUntil([&] { return !child.isRunning(); }, dhtest::kHangGuard,
                           std::chrono::milliseconds(1));
}

// The handler for "first" opens the gate and then waits until the child has ended. By then
// "second" has been written, yet it must be delivered only after this call returns, and
// termination only after that.
TEST(ChildProcessTest, AHandlerThatBlocksHoldsBackTheNextChunk) {
  Gate gate;
  ChildProcess child({"/bin/sh", "-c",
                      std::string(Gate::kScript) + "printf first; pass; printf second",
                      gate.path()});
  Transcript transcript(child);
  transcript.onEntry = [&](const std::string& entry) {
    // Only the first chunk opens the gate; later calls pass straight through.
    if (entry != "out:first") return;
    gate.open();
    // "second" is written while this call still runs; it must wait behind it.
    EXPECT_TRUE(childEnds(child)) << "the child never ended";
  };
  ASSERT_TRUE(child.launch(std::nullopt, transcript.output(), nullptr, transcript.termination()));
  child.waitForTermination();
  EXPECT_EQ(transcript.entries(), (std::vector<std::string>{"out:first", "out:second", "exit:0"}));
  EXPECT_TRUE(transcript.calledOneAtATimeOnTheQueue());
}

// The script has three pass calls, one after each of the first three chunks, so each write waits
// until the one before it has been handled. That fixes the order across the two streams.
TEST(ChildProcessTest, OutputAndErrorInterleaveAsRead) {
  Gate gate;
  ChildProcess child({"/bin/sh", "-c",
                      std::string(Gate::kScript) +
                          "printf o1; pass; printf e1 >&2; pass; printf o2; pass; printf e2 >&2",
                      gate.path()});
  Transcript transcript(child);
  int chunks = 0;
  transcript.onEntry = [&](const std::string& entry) {
    // Entries 1, 2 and 3 each open the gate once (++chunks < 4); the fourth chunk and the exit
    // entry do not, matching the three pass calls.
    if (entry.rfind("exit:", 0) != 0 && ++chunks < 4) gate.open();
  };
  ASSERT_TRUE(child.launch(std::nullopt, transcript.output(), transcript.error(),
                           transcript.termination()));
  child.waitForTermination();
  EXPECT_EQ(transcript.entries(),
            (std::vector<std::string>{"out:o1", "err:e1", "out:o2", "err:e2", "exit:0"}));
  EXPECT_TRUE(transcript.calledOneAtATimeOnTheQueue());
}

// Chunk boundaries depend on how reads fall, so only the joined text and the final exit entry are
// compared.
TEST(ChildProcessTest, ManyChunksArriveInOrderOneAtATime) {
  ChildProcess child({"/bin/sh", "-c", "i=0; while [ $i -lt 2000 ]; do echo $i; i=$((i+1)); done"});
  std::string expected;
  for (int i = 0; i < 2000; ++i) expected += std::to_string(i) + "\n";
  Transcript transcript(child);
  ASSERT_TRUE(child.launch(std::nullopt, transcript.output(), nullptr, transcript.termination()));
  child.waitForTermination();
  std::vector<std::string> entries = transcript.entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back(), "exit:0");
  std::string joined;
  // Every entry except the last is an output chunk; substr(4) drops its "out:" prefix.
  for (std::size_t i = 0; i + 1 < entries.size(); ++i) joined += entries[i].substr(4);
  EXPECT_EQ(joined, expected);
  EXPECT_TRUE(transcript.calledOneAtATimeOnTheQueue());
}

// The grandchild inherits both pipes, so the child's exit status is known well before the streams
// end; termination must still come only after "out:late".
TEST(ChildProcessTest, TerminationComesAfterBothStreamsEndEvenWhenTheChildExitsFirst) {
  // The child exits at once; a grandchild keeps both streams open until the gate opens.
  Gate gate;
  ChildProcess child({"/bin/sh", "-c",
                      std::string(Gate::kScript) + "(pass; printf late) & printf early >&2; exit 5",
                      gate.path()});
  Transcript transcript(child);
  transcript.onEntry = [&](const std::string& entry) {
    if (entry != "err:early") return;
    // Waits inside the handler until the child has ended, then releases the grandchild, so the
    // exit happens before the last output is written.
    EXPECT_TRUE(childEnds(child)) << "the child never ended";
    gate.open();
  };
  ASSERT_TRUE(child.launch(std::nullopt, transcript.output(), transcript.error(),
                           transcript.termination()));
  child.waitForTermination();
  EXPECT_EQ(transcript.entries(), (std::vector<std::string>{"err:early", "out:late", "exit:5"}));
}

TEST(ChildProcessTest, KillEndsARunningChildAndWaitReturnsOnceAllIsHandled) {
  // exec makes sleep take over the shell's pid, so the signal from kill reaches the sleeping
  // process itself.
  ChildProcess child({"/bin/sh", "-c", "printf ready; exec sleep 60"});
  Transcript transcript(child);
  ASSERT_TRUE(child.launch(std::nullopt, transcript.output(), nullptr, transcript.termination()));
  // Once "ready" has been delivered, the shell is known to be past printf and in sleep.
  ASSERT_TRUE(transcript.awaitEntries(1));
  EXPECT_TRUE(child.isRunning());
  child.kill();
  child.waitForTermination();
  EXPECT_FALSE(child.isRunning());
  EXPECT_EQ(transcript.entries(),
            (std::vector<std::string>{"out:ready", "exit:" + std::to_string(128 + SIGTERM)}));
  child.kill();  // after reaping: must not signal a recycled pid
}

// Under `trap '' TERM` the shell ignores SIGTERM, and the exec'd sleep inherits that ignored
// disposition, so plain kill() has no effect.
TEST(ChildProcessTest, AChildThatIgnoresSigtermOutlastsABoundedWaitAndYieldsToSigkill) {
  ChildProcess child({"/bin/sh", "-c", "trap '' TERM; printf ready; exec sleep 60"});
  // With nothing launched, waitForExit reports the exit at once.
  EXPECT_TRUE(child.waitForExit(std::chrono::milliseconds(0)));  // nothing launched
  Transcript transcript(child);
  ASSERT_TRUE(child.launch(std::nullopt, transcript.output(), nullptr, transcript.termination()));
  ASSERT_TRUE(transcript.awaitEntries(1));
  child.kill();
  // The ignored SIGTERM leaves the child running, so a 100 ms wait runs out and returns false.
  EXPECT_FALSE(child.waitForExit(std::chrono::milliseconds(100)));
  EXPECT_TRUE(child.isRunning());
  child.kill(SIGKILL);
  EXPECT_TRUE(child.waitForExit(std::chrono::seconds(30)));
  child.waitForTermination();
  EXPECT_TRUE(child.waitForExit(std::chrono::milliseconds(0)));  // reaped
  EXPECT_EQ(transcript.entries(),
            (std::vector<std::string>{"out:ready", "exit:" + std::to_string(128 + SIGKILL)}));
}

TEST(ChildProcessTest, AMissingExecutableFailsTheLaunchNamingIt) {
  ChildProcess child({"/nonexistent/eslogger", "--list-events"});
  auto launched = child.launch(
      std::nullopt, [](std::string_view) {}, nullptr, nullptr);
  ASSERT_FALSE(launched.ok());
  // The launch error names the call and the executable path, followed by the system's text for the
  // error.
  EXPECT_EQ(launched.error().message(),
            "posix_spawn(/nonexistent/eslogger): No such file or directory");
  EXPECT_FALSE(child.isRunning());
  child.waitForTermination();  // nothing launched: returns at once
}

TEST(ChildProcessTest, InputReachesStandardInputAndNoInputMeansEndOfFile) {
  struct Case {
    std::optional<std::string> input;
    std::string expected;
  };
  // Larger than a pipe's buffer, so that feeding it must go on while output is read.
  std::string big(300000, 'x');
  // No input and empty input both give the child end of file at once, so cat prints nothing. The
  // 300000-byte case can finish only if writing to standard input and reading standard output go
  // on together.
  for (const Case& c : {Case{std::nullopt, ""}, Case{"", ""}, Case{"abc", "abc"}, Case{big, big}}) {
    ChildProcess child({"/bin/cat"});
    std::string output;
    ASSERT_TRUE(child.launch(
        c.input, [&](std::string_view chunk) { output.append(chunk); }, nullptr, nullptr));
    child.waitForTermination();
    EXPECT_EQ(output.size(), c.expected.size());
    EXPECT_EQ(output, c.expected);
  }
}

TEST(ChildProcessTest, AChildThatStopsReadingItsInputDoesNotHurtTheParent) {
  // The child closes its standard input before the parent has fed the 1 MiB, so the parent's
  // writes to that pipe fail; the run must still finish with the output and status 0.
  ChildProcess child({"/bin/sh", "-c", "exec 0<&-; printf closed"});
  std::string output;
  int status = -1;
  ASSERT_TRUE(child.launch(
      std::string(1 << 20, 'x'), [&](std::string_view chunk) { output.append(chunk); }, nullptr,
      [&](int exitStatus) { status = exitStatus; }));
  child.waitForTermination();
  EXPECT_EQ(output, "closed");
  EXPECT_EQ(status, 0);
}

TEST(ChildProcessTest, AStreamWithoutAHandlerIsDiscardedNotLeftToFill) {
  // Megabytes on standard error with no handler for it: a pipe nobody reads would block the child.
  ChildProcess child({"/bin/sh", "-c", "head -c 4000000 /dev/zero >&2; printf done"});
  std::string output;
  ASSERT_TRUE(child.launch(
      std::nullopt, [&](std::string_view chunk) { output.append(chunk); }, nullptr, nullptr));
  child.waitForTermination();
  EXPECT_EQ(output, "done");
}

// The handler calls waitForTermination on the delivery queue, which could not return while that
// queue is busy in this call; it throws std::logic_error instead.
TEST(ChildProcessTest, WaitOnTheDeliveryQueueFailsLoudlyInsteadOfDeadlocking) {
  ChildProcess child({"/bin/sh", "-c", "printf x"});
  std::string failure;
  ASSERT_TRUE(child.launch(
      std::nullopt,
      [&](std::string_view) {
        try {
          child.waitForTermination();
        } catch (const std::logic_error& error) {
          failure = error.what();
        }
      },
      nullptr, nullptr));
  child.waitForTermination();
  // The message names the queue, whose label here is "platform.ChildProcess " followed by the
  // program path.
  EXPECT_EQ(failure, "waitForTermination on the delivery queue of platform.ChildProcess /bin/sh");
}

TEST(ChildProcessTest, HandlersAreReleasedOnceTheTerminationHandlerHasRun) {
  // Each of the three handlers holds a copy of token; a use count of 1 after the wait shows that
  // all three were destroyed.
  auto token = std::make_shared<int>(0);
  ChildProcess child({"/bin/sh", "-c", "printf x; printf y >&2"});
  ASSERT_TRUE(child.launch(
      std::nullopt, [token](std::string_view) {}, [token](std::string_view) {}, [token](int) {}));
  child.waitForTermination();
  EXPECT_EQ(token.use_count(), 1);
}

// The handlers run on another thread while this test waits, so output and status are guarded by
// mutex; status -1 means termination has not been reported yet.
TEST(ChildProcessTest, AChildNeverWaitedForIsStillDeliveredAndReaped) {
  std::mutex mutex;
  std::condition_variable ended;
  std::string output;
  int status = -1;
  pid_t pid = 0;
  Gate gate;
  {
    // Held at the gate until the owner has let go.
    ChildProcess child(
        {"/bin/sh", "-c", std::string(Gate::kScript) + "pass; printf after", gate.path()});
    auto launched = child.launch(
        std::nullopt,
        [&](std::string_view chunk) {
          std::lock_guard lock(mutex);
          output.append(chunk);
        },
        nullptr,
        [&](int exitStatus) {
          std::lock_guard lock(mutex);
          status = exitStatus;
          ended.notify_all();
        });
    ASSERT_TRUE(launched.ok());
    // On success, launch yields the child's pid, kept so that reaping can be checked after the
    // object is gone.
    pid = launched.value();
  }  // the owner lets go while the child runs: no signal, no wait
  // Opening the gate only after the object is destroyed shows that output and termination still
  // reach the handlers.
  gate.open();
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(ended.wait_for(lock, std::chrono::seconds(30), [&] { return status != -1; }));
    EXPECT_EQ(output, "after");
    EXPECT_EQ(status, 0);
  }
  EXPECT_TRUE(reaped(pid));
}

// The second launch succeeds because waitForTermination has finished everything for the first run.
TEST(ChildProcessTest, AnObjectCanBeLaunchedAgainOnceItsChildHasEnded) {
  ChildProcess child({"/bin/sh", "-c", "printf run"});
  std::string output;
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(child.launch(
        std::nullopt, [&](std::string_view chunk) { output.append(chunk); }, nullptr, nullptr));
    child.waitForTermination();
  }
  EXPECT_EQ(output, "runrun");
}

TEST(ChildProcessTest, LaunchingWhileAChildIsStillDeliveredFails) {
  // Handlers may all be null: the child's output is not delivered anywhere.
  ChildProcess child({"/bin/sleep", "60"});
  ASSERT_TRUE(child.launch(std::nullopt, nullptr, nullptr, nullptr));
  auto again = child.launch(std::nullopt, nullptr, nullptr, nullptr);
  ASSERT_FALSE(again.ok());
  // While the first child is still being delivered, a second launch fails with EBUSY's text.
  EXPECT_EQ(again.error().message(), "launch(/bin/sleep): Device or resource busy");
  // Kill and wait so that no sleeping child is left after the test.
  child.kill();
  child.waitForTermination();
}

// Limits that the runs of these tests never come near.
constexpr platform::RunLimits kGenerous{std::size_t{1} << 30, std::chrono::seconds(60)};

// name becomes the test's suffix. output is the value returned on success, or the output carried
// by the failure otherwise.
struct CompletionCase {
  const char* name;
  const char* script;
  bool succeeds;
  std::string output;
  int status;
  std::string message;
};

class RunToCompletionTest : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(RunToCompletionTest, ReturnsOutputOnStatusZeroAndFailsWithStatusAndOutputOtherwise) {
  const CompletionCase& c = GetParam();
  auto result = ChildProcess::runToCompletion({"/bin/sh", "-c", c.script}, kGenerous);
  ASSERT_EQ(result.ok(), c.succeeds);
  if (c.succeeds) {
    EXPECT_EQ(result.value(), c.output);
    return;
  }
  // No launchError means the child did run, and the failure is about its status.
  EXPECT_FALSE(result.error().launchError.has_value());
  EXPECT_EQ(result.error().status, c.status);
  EXPECT_EQ(result.error().output, c.output);
  EXPECT_EQ(result.error().message(), c.message);
}

// The "killed" case dies by its own SIGTERM, so its status is 128 + 15 = 143.
INSTANTIATE_TEST_SUITE_P(Table, RunToCompletionTest,
                         ::testing::Values(
                             // Standard error is discarded; only standard output is collected.
                             CompletionCase{"status0", "printf 'exec\\nfork\\n'; printf noise >&2",
                                            true, "exec\nfork\n", 0, ""},
                             CompletionCase{"status1", "printf 'exec\\n'; exit 1", false, "exec\n",
                                            1, "exit status 1, output: exec\n"},
                             CompletionCase{"killed", "printf partial; kill -TERM $$", false,
                                            "partial", 143, "exit status 143, output: partial"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunToCompletionTest, AMissingExecutableFailsWithTheLaunchError) {
  auto result =
      ChildProcess::runToCompletion({"/nonexistent/eslogger", "--list-events"}, kGenerous);
  ASSERT_FALSE(result.ok());
  ASSERT_TRUE(result.error().launchError.has_value());
  EXPECT_EQ(result.error().message(),
            "posix_spawn(/nonexistent/eslogger): No such file or directory");
}

// Bounds of 99999 and 100000 bytes succeed, but 100001 fails with passedBound outputSize and keeps
// none of the output.
TEST(RunToCompletionTest, OutputUpToTheBoundIsReturnedAndOneByteMoreFailsWithNothingKept) {
  // More than one read's worth, so that the bound is met across reads.
  constexpr std::size_t kBound = 100000;
  const struct {
    std::size_t bytes;
    bool succeeds;
  } cases[] = {{kBound - 1, true}, {kBound, true}, {kBound + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto result = ChildProcess::runToCompletion(
        {"/bin/sh", "-c", "head -c " + std::to_string(c.bytes) + " /dev/zero"},
        {kBound, std::chrono::seconds(60)});
    ASSERT_EQ(result.ok(), c.succeeds);
    if (c.succeeds) {
      EXPECT_EQ(result.value(), std::string(c.bytes, '\0'));
      continue;
    }
    EXPECT_EQ(result.error().message(), "output over 100000 bytes");
    EXPECT_EQ(result.error().passedBound, platform::RunBound::outputSize);
    EXPECT_EQ(result.error().output, "");
  }
}

// The child records its pid and that of a sleeper it starts, which holds the output pipe too.
std::string recordingSleeper(const std::string& pidFile, const std::string& then) {
  return "echo $$ > " + dhtest::shellQuoted(pidFile) + "; sleep 600 & echo $! >> " +
         dhtest::shellQuoted(pidFile) + "; " + then;
}

// yes writes without end, so the 4096-byte bound is passed. The pid file lists the shell first and
// the sleeper second, matching the order of the expected ends.
TEST(RunToCompletionTest, PastTheSizeBoundTheChildAndWhatItStartedAreKilled) {
  dhtest::ScratchFolder folder;
  dhtest::AdoptedOrphans orphans;
  const std::string pids = folder / "pids";
  auto result = ChildProcess::runToCompletion({"/bin/sh", "-c", recordingSleeper(pids, "exec yes")},
                                              {4096, std::chrono::seconds(60)});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "output over 4096 bytes");
  EXPECT_EQ(orphans.awaitEnds(pids),
            (std::vector<std::string>{"reaped by its parent", "signal 9"}));
}

TEST(RunToCompletionTest, PastTheTimeLimitTheChildAndWhatItStartedAreKilled) {
  dhtest::ScratchFolder folder;
  dhtest::AdoptedOrphans orphans;
  const std::string pids = folder / "pids";
  std::string message;
  // The helper chooses the limit passed to the lambda and returns it, so the message below can be
  // checked against the same number.
  const auto limit = orphans.withLimitLongEnough(pids, 2, [&](std::chrono::milliseconds limit) {
    auto result = ChildProcess::runToCompletion(
        {"/bin/sh", "-c", recordingSleeper(pids, "printf exec; exec sleep 600")},
        {std::size_t{1} << 20, limit});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().passedBound, platform::RunBound::time);
    EXPECT_EQ(result.error().status, 128 + SIGKILL);
    // The child printed "exec", but a failure at the time bound keeps no output.
    EXPECT_EQ(result.error().output, "");
    message = result.error().message();
  });
  EXPECT_EQ(message, "no end within " + std::to_string(limit.count()) + " ms");
  EXPECT_EQ(orphans.awaitEnds(pids),
            (std::vector<std::string>{"reaped by its parent", "signal 9"}));
}

// A process that left the child's group is beyond the kill, and may hold the pipe open for good:
// the call returns all the same, at its time limit, without waiting for the end of the output.
TEST(RunToCompletionTest, AnOutputHeldOpenFromOutsideTheGroupEndsTheRunAtItsTimeLimit) {
  // The sleeper started with setsid has left the child's group, so the kill on the time limit does
  // not reach it while it keeps the output pipe open.
  dhtest::ScratchFolder folder;
  dhtest::AdoptedOrphans orphans;
  const std::string pids = folder / "pids";
  orphans.withLimitLongEnough(pids, 1, [&](std::chrono::milliseconds limit) {
    auto result = ChildProcess::runToCompletion(
        {"/bin/sh", "-c",
         "setsid sleep 600 & echo $! > " + dhtest::shellQuoted(pids) + "; printf exec"},
        {std::size_t{1} << 20, limit});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().passedBound, platform::RunBound::time);
    // kill with signal 0 only checks that the pid still exists; the test then kills the holder
    // itself so nothing is left running.
    for (pid_t pid : orphans.pidsIn(pids)) {
      EXPECT_EQ(::kill(pid, 0), 0) << "the holder is still there";
      ::kill(pid, SIGKILL);
    }
  });
  EXPECT_EQ(orphans.awaitEnds(pids), (std::vector<std::string>{"signal 9"}));
}

// A limit in whole seconds is shown in seconds (10 s), otherwise in milliseconds (1500 ms); a
// failure with no passed bound shows the status and the output.
TEST(RunToCompletionTest, TheFailureSaysWhichBoundWasPassed) {
  using platform::RunBound;
  using platform::RunFailure;
  const platform::RunLimits limits{1048576, std::chrono::seconds(10)};
  const struct {
    RunFailure failure;
    std::string message;
  } cases[] = {
      {{.status = 137, .passedBound = RunBound::outputSize, .limits = limits},
       "output over 1048576 bytes"},
      {{.status = 137, .passedBound = RunBound::time, .limits = limits}, "no end within 10 s"},
      {{.status = 137,
        .passedBound = RunBound::time,
        .limits = {1, std::chrono::milliseconds(1500)}},
       "no end within 1500 ms"},
      {{.status = 2, .output = "exec\n"}, "exit status 2, output: exec\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.failure.message(), c.message);
}

}  // namespace
