// The child-process runner: a command run as a child (no shell) whose standard output and error
// reach handlers as chunks, one read per chunk, one handler call at a time on the object's serial
// queue, followed by a termination call once the child has exited and both streams have ended.
// All members are thread-safe; waitForTermination must not be called from the delivery queue.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dispatch.hpp"
#include "platform/error.hpp"

namespace platform {

namespace detail {
struct SpawnedChild;
}

// The system's quality-of-service classes, by name only: this host has no such classes, so the
// class is kept with the object and changes nothing about how its delivery queue runs.
enum class QualityOfService { background, utility, defaultClass, userInitiated, userInteractive };

// One chunk: exactly the bytes that one read of the pipe returned.
using ChunkHandler = std::function<void(std::string_view chunk)>;
// The exit status, or 128 + the signal number for a child ended by a signal.
using TerminationHandler = std::function<void(int status)>;

// What a run to completion may take: past either bound the child is given up.
struct RunLimits {
  std::size_t maxOutputBytes;           // standard output beyond this many bytes fails the run
  std::chrono::milliseconds timeLimit;  // to exit and end standard output, from the launch
};

enum class RunBound { outputSize, time };

// Why a run to completion gave no output: the child could not be started (launchError), it
// passed a bound of its limits (passedBound; nothing it wrote is kept, and status says how the
// child ended: 128 + SIGKILL, or SIGPIPE when its next write came first), or it ended with a
// status other than 0 (status, with what it wrote on standard output).
struct RunFailure {
  std::optional<Error> launchError{};
  int status = 0;
  std::string output{};
  std::optional<RunBound> passedBound{};
  RunLimits limits{};  // those of the run, for the message

  // "posix_spawn(/usr/bin/eslogger): No such file or directory", "output over 1048576 bytes",
  // "no end within 10 s" (or "... within 250 ms"), or "exit status 1, output: <output>".
  std::string message() const;
};

class ChildProcess {
 public:
  // command[0] is the executable's path, the rest its arguments, passed as they are. The child
  // inherits the environment and the working directory.
  explicit ChildProcess(std::vector<std::string> command,
                        QualityOfService qualityOfService = QualityOfService::defaultClass);
  // Never blocks and never signals: a child still running keeps its handlers, which go on being
  // called until its streams end, and is reaped when it exits.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  const std::vector<std::string>& command() const { return command_; }
  QualityOfService qualityOfService() const { return qualityOfService_; }
  // The delivery queue, on which every handler of this object runs.
  SerialQueue& queue() { return *queue_; }

  // Starts the child and returns its pid at once. Standard input is `input`, or /dev/null
  // without one; a stream without a handler goes to /dev/null. Handlers are released, on the
  // delivery thread, once the termination handler has run. Fails with
  // "posix_spawn(<path>): <errno text>" when the executable cannot be started, and with
  // "launch(<path>): Device or resource busy" while an earlier child is still being delivered.
  Result<pid_t> launch(std::optional<std::string> input, ChunkHandler onOutput,
                       ChunkHandler onError, TerminationHandler onTermination);

  // True from a successful launch until the child has exited.
  bool isRunning() const;
  // Sends the signal (SIGTERM unless told otherwise) to the child; does nothing when there is
  // none or it has been reaped.
  void kill(int signalNumber = SIGTERM);
  // Blocks until the child has exited or the timeout has passed, whichever comes first; true when
  // no child runs any more (none was launched, or it has exited). Its streams may still be open.
  bool waitForExit(std::chrono::milliseconds timeout);
  // Blocks until the child has exited, both streams have ended and every handler call, the
  // termination handler's included, has returned. Returns at once when nothing was launched.
  // Throws std::logic_error when called on the delivery queue, where it could never return.
  void waitForTermination();

  // Runs the command with its standard output collected (standard error discarded, no input)
  // and returns that output when the child exits with status 0. Blocks the caller meanwhile, at
  // most for the time limit (and the moment a killed child takes to die). The child leads a
  // process group of its own; once it passes a bound, that whole group (the child and whatever it
  // started) is killed with SIGKILL, its output pipe is closed unread rather than drained, and the
  // child is reaped. The quality of service changes nothing on this host.
  static Result<std::string, RunFailure> runToCompletion(
      std::vector<std::string> command, RunLimits limits,
      QualityOfService qualityOfService = QualityOfService::defaultClass);

 private:
  struct Delivery;
  static void deliver(std::shared_ptr<SerialQueue> queue, std::shared_ptr<Delivery> delivery,
                      detail::SpawnedChild child, std::optional<std::string> input);

  std::vector<std::string> command_;
  QualityOfService qualityOfService_;
  // Shared with the delivery thread, which may outlive this object.
  std::shared_ptr<SerialQueue> queue_;
  mutable std::mutex mutex_;  // guards current_ and deliveryThread_
  std::shared_ptr<Delivery> current_;
  std::thread deliveryThread_;
};

}  // namespace platform
