#include "platform/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <stop_token>
#include <string>

#include "../support/adopted_orphans.hpp"
#include "../support/polling.hpp"
#include "../support/scratch_folder.hpp"

namespace {

using platform::LaunchOptions;
using platform::Process;
using platform::StreamMode;

TEST(RunToolTest, CollectsBothStreamsAndTheExitStatus) {
  auto result = platform::runTool("/bin/sh", {"-c", "printf out; printf err >&2; exit 3"});
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(result.value().standardOutput, "out");
  EXPECT_EQ(result.value().standardError, "err");
  EXPECT_EQ(result.value().status, 3);
}

TEST(RunToolTest, DrainsLargeOutputOnBothStreamsWithoutBlocking) {
  // Far beyond a pipe's buffer on each stream: a runner that reads one stream at a time hangs.
  auto result = platform::runTool(
      "/bin/sh", {"-c", "head -c 1000000 /dev/zero >&2; head -c 1000000 /dev/zero; echo done"});
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(result.value().standardOutput.size(), 1000005u);
  EXPECT_EQ(result.value().standardError.size(), 1000000u);
}

TEST(RunToolTest, PassesArgumentsVerbatimWithoutAShell) {
  auto result = platform::runTool("/bin/echo", {"a b", "$HOME", "; true", "*"});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().standardOutput, "a b $HOME ; true *\n");
}

TEST(RunToolTest, GivesTheToolNoInput) {
  auto result = platform::runTool("/bin/cat", {});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().standardOutput, "");
  EXPECT_EQ(result.value().status, 0);
}

TEST(RunToolTest, ReportsAKilledToolAs128PlusTheSignal) {
  auto result = platform::runTool("/bin/sh", {"-c", "kill -TERM $$"});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().status, 128 + SIGTERM);
}

TEST(RunToolTest, AMissingExecutableFailsNamingIt) {
  auto result = platform::runTool("/nonexistent/tool", {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "posix_spawn(/nonexistent/tool): No such file or directory");
}

TEST(RunToolTest, AStopKillsTheToolAndItsHelpersAndKeepsWhatTheyPrinted) {
  dhtest::ScratchFolder folder;
  const std::string printed = folder / "printed";
  ASSERT_EQ(::mkfifo(printed.c_str(), 0600), 0);
  std::stop_source stop;
  // The shell waits for a helper that holds both pipes and never ends: only a kill of the whole
  // group ends the pipes.
  auto running = std::async(std::launch::async, [&] {
    return platform::runTool(
        "/bin/sh",
        {"-c", "printf out; printf err >&2; echo >\"$0\"; sleep infinity; true", printed},
        stop.get_token());
  });
  // Opening blocks until the tool opens the other end, after its two printf.
  int fd = ::open(printed.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char byte = 0;
  EXPECT_EQ(::read(fd, &byte, 1), 1);
  ::close(fd);

  stop.request_stop();
  auto result = running.get();

  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(result.value().standardOutput, "out");
  EXPECT_EQ(result.value().standardError, "err");
  EXPECT_EQ(result.value().status, 128 + SIGKILL);
}

TEST(RunToolTest, TimeLimitKillsOnlyAToolThatOutlivesIt) {
  using std::chrono::duration;
  struct Row {
    const char* name;
    const char* script;
    duration<double> limit;
    int status;
    const char* output;
  };
  // Limits that a finishing tool could reach would make the outcome a race; those here are met
  // only by tools that never end.
  const Row rows[] = {
      {"helper holds the pipes", "sleep infinity; true", std::chrono::milliseconds(20),
       128 + SIGKILL, ""},
      {"outputs closed", "exec >&- 2>&-; sleep infinity; true", std::chrono::milliseconds(20),
       128 + SIGKILL, ""},
      {"ends within the limit", "printf out; exit 3", std::chrono::hours(1), 3, "out"},
      {"limit beyond the clock", "printf out; exit 3", duration<double>(1e300), 3, "out"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto result = platform::runTool("/bin/sh", {"-c", row.script}, row.limit);
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result.value().status, row.status);
    EXPECT_EQ(result.value().standardOutput, row.output);
    EXPECT_EQ(result.value().standardError, "");
  }
}

TEST(ProcessTest, TerminateEndsARunningChildWithSigterm) {
  auto launched = Process::launch({"/bin/sleep", {"30"}});
  ASSERT_TRUE(launched.ok()) << launched.error().message();
  Process& child = *launched.value();
  EXPECT_TRUE(child.isRunning());
  child.terminate();
  int status = child.wait();
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_FALSE(child.isRunning());
  child.terminate();  // after reaping: must not signal a recycled pid
}

TEST(ProcessTest, WaitReturnsTheExitStatusAndIsRunningTurnsFalse) {
  LaunchOptions options{"/bin/sh", {"-c", "exit 7"}};
  options.output = StreamMode::discard;
  auto launched = Process::launch(options);
  ASSERT_TRUE(launched.ok());
  int status = launched.value()->wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_FALSE(launched.value()->isRunning());
}

// A stopped child and a helper it started, in its own group: a stop request ends both, which
// SIGTERM alone would not do to a stopped child. A child that ends first is reaped as usual.
TEST(ProcessTest, AStopEndsAWaitByKillingTheChildsWholeGroup) {
  dhtest::AdoptedOrphans orphans;
  dhtest::ScratchFolder folder;
  const std::string helper = folder / "helper";
  LaunchOptions options{"/bin/sh",
                        {"-c",
                         "sleep infinity & echo $! > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"; "
                         "kill -STOP $$",
                         helper}};
  options.ownProcessGroup = true;
  auto launched = Process::launch(options);
  ASSERT_TRUE(launched.ok()) << launched.error().message();
  Process& child = *launched.value();
  std::stop_source stop;
  auto waited = std::async(std::launch::async, [&] { return child.wait(stop.get_token()); });
  // Once the child has stopped itself, it can neither end nor reap its helper on its own. One
  // that ends instead, or never gets that far, fails the test; the stop ends the wait either way.
  const ::testing::AssertionResult stopped = dhtest::becomesStopped(child.pid());
  stop.request_stop();
  const int status = waited.get();
  if (!stopped) ::kill(-child.pid(), SIGKILL);  // what is left of its group, the helper
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(dhtest::AdoptedOrphans::awaitEnds(helper),
            std::vector<std::string>{"signal " + std::to_string(SIGKILL)});

  LaunchOptions quick{"/bin/sh", {"-c", "exit 5"}};
  quick.ownProcessGroup = true;
  auto ended = Process::launch(quick);
  ASSERT_TRUE(ended.ok());
  std::stop_source never;
  const int exitStatus = ended.value()->wait(never.get_token());
  EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 5) << exitStatus;
}

TEST(ProcessTest, AMissingExecutableFailsTheLaunch) {
  auto launched = Process::launch({"/nonexistent/open", {"x"}});
  ASSERT_FALSE(launched.ok());
  EXPECT_EQ(launched.error().message(),
            "posix_spawn(/nonexistent/open): No such file or directory");
}

TEST(ProcessTest, DroppingARunningChildNeitherBlocksNorKillsItAndItIsReaped) {
  dhtest::ScratchFolder folder;
  const std::string gate = folder / "gate";
  const std::string passed = folder / "passed";
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  pid_t pid = 0;
  {
    // Waits at the gate, so it still runs when the owner lets go; once through, it says so.
    auto launched = Process::launch(
        {"/bin/sh", {"-c", "read -r word < \"$0\" && echo \"$word\" > \"$1\"", gate, passed}});
    ASSERT_TRUE(launched.ok());
    pid = launched.value()->pid();
  }
  EXPECT_EQ(::kill(pid, 0), 0);  // still there: the owner let go without killing it
  // Opened for reading too, so that the open waits for no reader and the word stays in the pipe
  // until the child has read it.
  const int fd = ::open(gate.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "on\n", 3), 3);
  // Once it exits, the background reaper collects it and no zombie remains.
  bool reaped = false;
  for (int i = 0; i < 3000 && !reaped; ++i) {
    siginfo_t info{};
    reaped = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 &&
             errno == ECHILD;
    if (!reaped) ::usleep(10000);
  }
  ::close(fd);
  EXPECT_TRUE(reaped);
  std::string word;
  std::getline(std::ifstream(passed), word);
  EXPECT_EQ(word, "on");  // it went on to its own end
}

}  // namespace
