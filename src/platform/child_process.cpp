#include "platform/child_process.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <stdexcept>
#include <utility>

#include "platform/spawn.hpp"

namespace platform {

namespace {

// Chunks read but not yet handled. The bound makes a slow handler slow down the reading, and so
// the child, instead of letting its output pile up in memory.
constexpr int kChunksInFlight = 16;
// A reader held back by the bound is woken once the handler has worked the chunks in flight down
// to this many, not after every chunk: under a flood the handler is the bottleneck and the reader
// always waits, and a wake-up per chunk costs the handler's thread a system call each time.
constexpr int kResumeReadingAt = kChunksInFlight / 2;

std::string executableOf(const std::vector<std::string>& command) {
  return command.empty() ? std::string() : command.front();
}

}  // namespace

// One launched child. The handlers are touched only by the delivery queue while the child is
// delivered, then released by the delivery thread; the rest is guarded by `mutex`.
struct ChildProcess::Delivery {
  Delivery(pid_t childPid, ChunkHandler output, ChunkHandler error, TerminationHandler termination)
      : pid(childPid),
        onOutput(std::move(output)),
        onError(std::move(error)),
        onTermination(std::move(termination)) {}

  const pid_t pid;
  ChunkHandler onOutput;
  ChunkHandler onError;
  TerminationHandler onTermination;

  std::mutex mutex;
  std::condition_variable changed;
  int chunksInFlight = 0;
  bool reaped = false;  // once set, `pid` may name another process: never signal it again
  bool finished = false;

  bool running() {
    std::lock_guard lock(mutex);
    // Asked without reaping: the child is left to the delivery thread, which reaps it.
    return !reaped && !detail::hasExited(pid);
  }

  void signal(int signalNumber) {
    std::lock_guard lock(mutex);
    if (!reaped) ::kill(pid, signalNumber);
  }

  // A descriptor that becomes readable when the child exits, or -1 once it has been reaped (or
  // when the system has none to give). Holding it keeps `pid` from naming another process.
  int exitDescriptor() {
    std::lock_guard lock(mutex);
    return reaped ? -1 : detail::openExitDescriptor(pid);
  }

  bool isFinished() {
    std::lock_guard lock(mutex);
    return finished;
  }
};

std::string RunFailure::message() const {
  if (launchError) return launchError->message();
  if (passedBound == RunBound::outputSize) {
    return "output over " + std::to_string(limits.maxOutputBytes) + " bytes";
  }
  if (passedBound == RunBound::time) {
    const auto milliseconds = limits.timeLimit.count();
    return "no end within " + (milliseconds % 1000 == 0 ? std::to_string(milliseconds / 1000) + " s"
                                                        : std::to_string(milliseconds) + " ms");
  }
  return "exit status " + std::to_string(status) + ", output: " + output;
}

ChildProcess::ChildProcess(std::vector<std::string> command, QualityOfService qualityOfService)
    : command_(std::move(command)),
      qualityOfService_(qualityOfService),
      queue_(std::make_shared<SerialQueue>("platform.ChildProcess " + executableOf(command_))) {}

ChildProcess::~ChildProcess() {
  std::lock_guard lock(mutex_);
  if (deliveryThread_.joinable()) {
    // The delivery thread itself ends up here when releasing a handler drops the last owner.
    bool self = deliveryThread_.get_id() == std::this_thread::get_id();
    if (!self && current_->isFinished()) {
      deliveryThread_.join();
    } else {
      deliveryThread_.detach();
    }
  }
  // A queue cannot join its own thread: let its last reference go elsewhere.
  if (queue_->isCurrent()) dispatchGlobal([queue = std::move(queue_)] {});
}

Result<pid_t> ChildProcess::launch(std::optional<std::string> input, ChunkHandler onOutput,
                                   ChunkHandler onError, TerminationHandler onTermination) {
  const std::string executable = executableOf(command_);
  std::lock_guard lock(mutex_);
  if (current_) {
    if (!current_->isFinished()) return Error{"launch", executable, EBUSY};
    if (deliveryThread_.joinable()) deliveryThread_.join();
  }
  if (command_.empty()) return Error{"launch", executable, EINVAL};

  using detail::ChildStream;
  Result<detail::SpawnedChild> child =
      detail::spawnChild(executable, std::vector<std::string>(command_.begin() + 1, command_.end()),
                         input ? ChildStream::pipe : ChildStream::discard,
                         onOutput ? ChildStream::pipe : ChildStream::discard,
                         onError ? ChildStream::pipe : ChildStream::discard);
  if (!child) return child.error();

  const pid_t pid = child.value().pid;
  current_ = std::make_shared<Delivery>(pid, std::move(onOutput), std::move(onError),
                                        std::move(onTermination));
  deliveryThread_ =
      std::thread(&ChildProcess::deliver, queue_, current_, child.value(), std::move(input));
  return pid;
}

void ChildProcess::deliver(std::shared_ptr<SerialQueue> queue, std::shared_ptr<Delivery> delivery,
                           detail::SpawnedChild child, std::optional<std::string> input) {
  Delivery& d = *delivery;
  detail::pumpStreams(
      child, input ? std::string_view(*input) : std::string_view(),
      [&](detail::StreamId stream, std::string_view chunk) {
        {
          std::unique_lock lock(d.mutex);
          d.changed.wait(lock, [&] { return d.chunksInFlight < kChunksInFlight; });
          ++d.chunksInFlight;
        }
        queue->async([delivery, stream, bytes = std::string(chunk)] {
          // Only a stream with a handler has a pipe, so the handler is there.
          (stream == detail::StreamId::output ? delivery->onOutput : delivery->onError)(bytes);
          bool resume = false;
          {
            std::lock_guard lock(delivery->mutex);
            resume = --delivery->chunksInFlight == kResumeReadingAt;
          }
          if (resume) delivery->changed.notify_all();
        });
      });

  // Both streams have ended. Wait for the exit without reaping, so that isRunning() and kill()
  // never see a reaped pid as ours, then reap under the lock.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT) < 0 &&
         errno == EINTR) {
  }
  int status = -1;
  {
    std::lock_guard lock(d.mutex);
    int waitStatus = 0;
    if (detail::waitRetrying(child.pid, &waitStatus, 0) == child.pid) {
      status = detail::exitStatus(waitStatus);
    }
    d.reaped = true;
  }

  // Behind every chunk on the queue.
  queue->sync([&] {
    if (d.onTermination) d.onTermination(status);
  });

  {
    // Released here rather than on the queue: a handler may own the last reference to this
    // object's owner, whose destruction must not run on the queue it would have to join.
    ChunkHandler output = std::exchange(d.onOutput, nullptr);
    ChunkHandler error = std::exchange(d.onError, nullptr);
    TerminationHandler termination = std::exchange(d.onTermination, nullptr);
  }
  {
    std::lock_guard lock(d.mutex);
    d.finished = true;
  }
  d.changed.notify_all();
}

bool ChildProcess::isRunning() const {
  std::shared_ptr<Delivery> delivery;
  {
    std::lock_guard lock(mutex_);
    delivery = current_;
  }
  return delivery && delivery->running();
}

void ChildProcess::kill(int signalNumber) {
  std::shared_ptr<Delivery> delivery;
  {
    std::lock_guard lock(mutex_);
    delivery = current_;
  }
  if (delivery) delivery->signal(signalNumber);
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  std::shared_ptr<Delivery> delivery;
  {
    std::lock_guard lock(mutex_);
    delivery = current_;
  }
  if (!delivery) return true;
  // Without a descriptor (reaped already, or none to be had) the delivery is asked instead.
  return detail::awaitExit(delivery->exitDescriptor(), std::chrono::steady_clock::now() + timeout,
                           [&delivery] { return !delivery->running(); });
}

void ChildProcess::waitForTermination() {
  if (queue_->isCurrent()) {
    throw std::logic_error("waitForTermination on the delivery queue of " + queue_->label());
  }
  std::shared_ptr<Delivery> delivery;
  std::thread::id deliveryThread;
  {
    std::lock_guard lock(mutex_);
    delivery = current_;
    deliveryThread = deliveryThread_.get_id();
  }
  if (!delivery) return;
  if (deliveryThread == std::this_thread::get_id()) {
    throw std::logic_error("waitForTermination on the delivery thread of " + queue_->label());
  }
  {
    std::unique_lock lock(delivery->mutex);
    delivery->changed.wait(lock, [&] { return delivery->finished; });
  }
  std::lock_guard lock(mutex_);
  if (current_ == delivery && deliveryThread_.joinable()) deliveryThread_.join();
}

Result<std::string, RunFailure> ChildProcess::runToCompletion(
    std::vector<std::string> command, RunLimits limits,
    [[maybe_unused]] QualityOfService qualityOfService) {
  const std::string executable = executableOf(command);
  if (command.empty()) return RunFailure{.launchError = Error{"launch", executable, EINVAL}};
  // Straight on the spawn layer rather than through a delivery thread: nothing here is handed to
  // a queue, and a run given up must be able to stop reading at once.
  using detail::ChildStream;
  Result<detail::SpawnedChild> child = detail::spawnChild(
      executable, std::vector<std::string>(command.begin() + 1, command.end()),
      ChildStream::discard, ChildStream::pipe, ChildStream::discard, detail::ProcessGroup::own);
  if (!child) return RunFailure{.launchError = child.error()};
  const pid_t pid = child.value().pid;
  const auto deadline = std::chrono::steady_clock::now() + limits.timeLimit;

  std::string output;
  const detail::PumpEnd end = detail::pumpStreams(
      child.value(), {},
      [&output](detail::StreamId, std::string_view chunk) { output.append(chunk); },
      {limits.maxOutputBytes, deadline});
  std::optional<RunBound> passed;
  if (end == detail::PumpEnd::outputBound) {
    passed = RunBound::outputSize;
  } else if (end == detail::PumpEnd::deadline ||
             // Only this call reaps the child, so its pid stays its own meanwhile.
             !detail::awaitExit(detail::openExitDescriptor(pid), deadline,
                                [pid] { return detail::hasExited(pid); })) {
    passed = RunBound::time;
  }
  // Unreaped, the child keeps its pid and so its group's id from being taken by anyone else.
  if (passed) ::kill(-pid, SIGKILL);
  int waitStatus = 0;
  const int status =
      detail::waitRetrying(pid, &waitStatus, 0) == pid ? detail::exitStatus(waitStatus) : -1;
  if (passed) return RunFailure{.status = status, .passedBound = passed, .limits = limits};
  if (status != 0) return RunFailure{.status = status, .output = std::move(output)};
  return output;
}

}  // namespace platform
