#include "platform/process.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "platform/dispatch.hpp"
#include "platform/spawn.hpp"

namespace platform {

namespace {

using detail::ChildStream;
using detail::waitRetrying;

ChildStream childStream(StreamMode mode) {
  switch (mode) {
    case StreamMode::inherit:
      return ChildStream::inherit;
    case StreamMode::discard:
      return ChildStream::discard;
    case StreamMode::descriptor:
      return ChildStream::descriptor;
  }
  return ChildStream::discard;
}

// Runs `work`, then waits until the child has exited, without reaping it; a stop request meanwhile
// kills the child's group. Until the callback is gone the group id must stay the child's and never
// name a process that took the pid over, hence no reaping here.
template <class Work>
void untilExitKillingGroupOnStop(pid_t pid, const std::stop_token& stop, Work&& work) {
  std::stop_callback killGroup(stop, [pid] { ::kill(-pid, SIGKILL); });
  work();
  siginfo_t exited{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &exited, WEXITED | WNOWAIT) < 0 &&
         errno == EINTR) {
  }
}

}  // namespace

Result<std::unique_ptr<Process>> Process::launch(const LaunchOptions& options) {
  if (options.input == StreamMode::descriptor || options.error == StreamMode::descriptor) {
    return Error{"launch", options.executable, EINVAL};
  }
  Result<detail::SpawnedChild> child = detail::spawnChild(
      options.executable, options.arguments, childStream(options.input),
      childStream(options.output), childStream(options.error),
      options.ownProcessGroup ? detail::ProcessGroup::own : detail::ProcessGroup::ours,
      options.outputDescriptor);
  if (!child) return child.error();
  return std::unique_ptr<Process>(new Process(child.value().pid));
}

Process::~Process() {
  if (!isRunning()) return;
  // Never block the owner; a child still running is reaped when it exits.
  pid_t pid = pid_;
  std::thread([pid] {
    int status = 0;
    waitRetrying(pid, &status, 0);
  }).detach();
}

bool Process::isRunning() {
  if (reaped_) return false;
  int status = 0;
  pid_t result = waitRetrying(pid_, &status, WNOHANG);
  if (result == 0) return true;
  reaped_ = true;
  status_ = status;
  return false;
}

void Process::terminate() {
  if (!isRunning()) return;
  ::kill(pid_, SIGTERM);
}

int Process::wait(std::stop_token stop) {
  if (!reaped_) untilExitKillingGroupOnStop(pid_, stop, [] {});
  return wait();
}

int Process::wait() {
  if (!reaped_) {
    int status = 0;
    if (waitRetrying(pid_, &status, 0) == pid_) status_ = status;
    reaped_ = true;
  }
  return status_;
}

Result<ToolOutput> runTool(const std::string& executable, const std::vector<std::string>& arguments,
                           std::stop_token stop) {
  Result<detail::SpawnedChild> child = detail::spawnChild(
      executable, arguments, ChildStream::discard, ChildStream::pipe, ChildStream::pipe,
      stop.stop_possible() ? detail::ProcessGroup::own : detail::ProcessGroup::ours);
  if (!child) return child.error();
  const pid_t pid = child.value().pid;

  ToolOutput output;
  untilExitKillingGroupOnStop(pid, stop, [&] {
    // Drain both pipes while the tool runs, so that a tool filling one pipe never blocks.
    detail::pumpStreams(child.value(), {}, [&](detail::StreamId stream, std::string_view chunk) {
      (stream == detail::StreamId::output ? output.standardOutput : output.standardError)
          .append(chunk);
    });
  });
  int status = 0;
  if (waitRetrying(pid, &status, 0) < 0) return Error{"waitpid", executable, errno};
  output.status = detail::exitStatus(status);
  return output;
}

Result<ToolOutput> runTool(const std::string& executable, const std::vector<std::string>& arguments,
                           std::chrono::duration<double> timeLimit, std::stop_token stop) {
  const auto deadline = dispatchTimeFromNow(timeLimit.count());
  std::stop_source expiry;
  std::stop_callback stopped(stop, [&expiry] { expiry.request_stop(); });
  // Stopped (and joined) when it goes out of scope, after the tool has been reaped.
  std::jthread timer([&expiry, deadline](std::stop_token cancelled) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    if (!wake.wait_until(lock, cancelled, deadline, [] { return false; }) &&
        !cancelled.stop_requested()) {
      expiry.request_stop();
    }
  });
  return runTool(executable, arguments, expiry.get_token());
}

}  // namespace platform
