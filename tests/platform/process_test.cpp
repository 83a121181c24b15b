#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>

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

TEST(ProcessTest, AMissingExecutableFailsTheLaunch) {
  auto launched = Process::launch({"/nonexistent/open", {"x"}});
  ASSERT_FALSE(launched.ok());
  EXPECT_EQ(launched.error().message(),
            "posix_spawn(/nonexistent/open): No such file or directory");
}

TEST(ProcessTest, DroppingARunningChildNeitherBlocksNorKillsItAndItIsReaped) {
  pid_t pid = 0;
  {
    auto launched = Process::launch({"/bin/sleep", {"0.2"}});
    ASSERT_TRUE(launched.ok());
    pid = launched.value()->pid();
  }
  EXPECT_EQ(::kill(pid, 0), 0);  // still there: the owner let go without killing it
  // Once it exits, the background reaper collects it and no zombie remains.
  for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) ::usleep(50000);
  EXPECT_NE(::kill(pid, 0), 0);
}

}  // namespace
