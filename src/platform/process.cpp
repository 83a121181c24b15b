#include "platform/process.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/spawn.hpp"

namespace platform {

namespace {

using detail::ChildStream;
using detail::waitRetrying;

ChildStream childStream(StreamMode mode) {
  return mode == StreamMode::inherit ? ChildStream::inherit : ChildStream::discard;
}

}  // namespace

Result<std::unique_ptr<Process>> Process::launch(const LaunchOptions& options) {
  Result<detail::SpawnedChild> child =
      detail::spawnChild(options.executable, options.arguments, childStream(options.input),
                         childStream(options.output), childStream(options.error));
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

int Process::wait() {
  if (!reaped_) {
    int status = 0;
    if (waitRetrying(pid_, &status, 0) == pid_) status_ = status;
    reaped_ = true;
  }
  return status_;
}

Result<ToolOutput> runTool(const std::string& executable,
                           const std::vector<std::string>& arguments) {
  Result<detail::SpawnedChild> child = detail::spawnChild(
      executable, arguments, ChildStream::discard, ChildStream::pipe, ChildStream::pipe);
  if (!child) return child.error();

  // Drain both pipes while the tool runs, so that a tool filling one pipe never blocks.
  ToolOutput output;
  detail::pumpStreams(child.value(), {}, [&](detail::StreamId stream, std::string_view chunk) {
    (stream == detail::StreamId::output ? output.standardOutput : output.standardError)
        .append(chunk);
  });

  int status = 0;
  if (waitRetrying(child.value().pid, &status, 0) < 0) return Error{"waitpid", executable, errno};
  output.status = detail::exitStatus(status);
  return output;
}

}  // namespace platform
