#include "platform/spawn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/bounded_lock.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace platform::detail {

namespace {

// The children started and not reaped yet. A child joins under the lock as it is spawned and
// leaves under it as it is reaped, so a pid found here still names that child (unreaped, it keeps
// its pid even once it has exited) and none is missed by endUnreapedChildren.
struct UnreapedChildren {
  struct Child {
    pid_t pid;
    bool leadsItsGroup;
  };
  std::mutex mutex;  // guards children
  std::vector<Child> children;
};

UnreapedChildren& unreapedChildren() {
  // Never destroyed: reapers on detached threads may still need it while the process ends.
  static auto* children = new UnreapedChildren;
  return *children;
}

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

// A pipe whose two ends are close-on-exec; the child gets its end through dup2, which clears
// the flag on the copy only.
struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    closeQuietly(read);
    closeQuietly(write);
  }
};

// Connects standard stream `target` of the child; for a pipe, `childEnd` is the end it gets.
int connectStream(posix_spawn_file_actions_t* actions, int target, ChildStream mode, int childEnd) {
  switch (mode) {
    case ChildStream::inherit:
      return 0;
    case ChildStream::discard:
      return posix_spawn_file_actions_addopen(actions, target, "/dev/null",
                                              target == 0 ? O_RDONLY : O_WRONLY, 0);
    case ChildStream::pipe:
    case ChildStream::descriptor:
      return posix_spawn_file_actions_adddup2(actions, childEnd, target);
  }
  return EINVAL;
}

// The child should not inherit a blocked signal or an ignored SIGPIPE from whichever of our
// threads started it: the tools are ended with SIGTERM and expect the usual SIGPIPE.
int prepareAttributes(posix_spawnattr_t* attributes, ProcessGroup group) {
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  int error = posix_spawnattr_setsigmask(attributes, &none);
  if (error == 0) error = posix_spawnattr_setsigdefault(attributes, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (group == ProcessGroup::own) {
    flags |= POSIX_SPAWN_SETPGROUP;
    if (error == 0) error = posix_spawnattr_setpgroup(attributes, 0);
  }
  if (error == 0) error = posix_spawnattr_setflags(attributes, flags);
  return error;
}

// Blocks SIGPIPE on this thread while it feeds a child's input, so that a child which stops
// reading gives EPIPE instead of ending our process.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigemptyset(&pipeSignal_);
    sigaddset(&pipeSignal_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previous_);
  }
  ~SigpipeBlocked() {
    if (raised_ && !sigismember(&previous_, SIGPIPE)) {
      // Consume the signal that the failed write left pending before unblocking it.
      timespec now{};
      while (sigtimedwait(&pipeSignal_, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  void raised() { raised_ = true; }

 private:
  sigset_t pipeSignal_;
  sigset_t previous_;
  bool raised_ = false;
};

}  // namespace

void closeQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

pid_t waitRetrying(pid_t pid, int* status, int options) {
  if ((options & WNOHANG) == 0) {
    // Wait for the exit without reaping, so that the reap below stays short enough to hold the
    // lock of the unreaped children.
    siginfo_t exited{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &exited, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
  }
  UnreapedChildren& unreaped = unreapedChildren();
  std::lock_guard lock(unreaped.mutex);
  for (;;) {
    pid_t result = ::waitpid(pid, status, options);
    if (result < 0 && errno == EINTR) continue;
    if (result == pid) {
      std::erase_if(unreaped.children, [pid](const auto& child) { return child.pid == pid; });
    }
    return result;
  }
}

int exitStatus(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return waitStatus;
}

Result<SpawnedChild> spawnChild(const std::string& executable,
                                const std::vector<std::string>& arguments, ChildStream input,
                                ChildStream output, ChildStream error, ProcessGroup group,
                                int outputDescriptor) {
  Pipe pipes[3];
  const ChildStream modes[3] = {input, output, error};
  for (Pipe& pipe : pipes) {
    if (modes[&pipe - pipes] != ChildStream::pipe) continue;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return Error{"pipe", executable, errno};
    pipe.read = ends[0];
    pipe.write = ends[1];
  }

  FileActions files;
  SpawnAttributes attributes;
  int failure = prepareAttributes(&attributes.attributes, group);
  if (failure == 0) failure = connectStream(&files.actions, 0, input, pipes[0].read);
  if (failure == 0) {
    const int outputEnd = output == ChildStream::descriptor ? outputDescriptor : pipes[1].write;
    failure = connectStream(&files.actions, 1, output, outputEnd);
  }
  if (failure == 0) failure = connectStream(&files.actions, 2, error, pipes[2].write);
  if (failure != 0) return Error{"posix_spawn_file_actions", executable, failure};

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(executable.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  SpawnedChild child;
  {
    UnreapedChildren& unreaped = unreapedChildren();
    std::lock_guard lock(unreaped.mutex);
    unreaped.children.reserve(unreaped.children.size() + 1);
    failure = posix_spawn(&child.pid, executable.c_str(), &files.actions, &attributes.attributes,
                          argv.data(), environ);
    if (failure != 0) return Error{"posix_spawn", executable, failure};
    unreaped.children.push_back({child.pid, group == ProcessGroup::own});
  }
  // The child's ends close with `pipes`; ours are handed over.
  child.input = std::exchange(pipes[0].write, -1);
  child.output = std::exchange(pipes[1].read, -1);
  child.error = std::exchange(pipes[2].read, -1);
  return child;
}

PumpEnd pumpStreams(SpawnedChild& child, std::string_view input, const ChunkSink& sink,
                    const PumpBounds& bounds) {
  std::optional<SigpipeBlocked> sigpipe;
  if (child.input >= 0) {
    if (input.empty()) {
      closeQuietly(child.input);
      child.input = -1;
    } else {
      sigpipe.emplace();
      // Non-blocking, so that a child that reads slowly never keeps its output unread.
      ::fcntl(child.input, F_SETFL, ::fcntl(child.input, F_GETFL) | O_NONBLOCK);
    }
  }

  enum { kInput, kOutput, kError };
  pollfd fds[3] = {{child.input, POLLOUT, 0}, {child.output, POLLIN, 0}, {child.error, POLLIN, 0}};
  auto finish = [&](int index) {
    closeQuietly(fds[index].fd);
    fds[index].fd = -1;
  };
  PumpEnd end = PumpEnd::streamsEnded;
  std::size_t outputBytes = 0;
  char buffer[65536];
  while (end == PumpEnd::streamsEnded &&
         (fds[kInput].fd >= 0 || fds[kOutput].fd >= 0 || fds[kError].fd >= 0)) {
    int timeout = -1;
    if (bounds.deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *bounds.deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        end = PumpEnd::deadline;
        break;
      }
      timeout = static_cast<int>(
          std::min<std::chrono::milliseconds::rep>(left.count(), std::numeric_limits<int>::max()));
    }
    const int ready = ::poll(fds, 3, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) continue;  // the deadline is tested above
    if (fds[kInput].fd >= 0 && fds[kInput].revents != 0) {
      ssize_t written = ::write(fds[kInput].fd, input.data(), input.size());
      if (written > 0) input.remove_prefix(static_cast<std::size_t>(written));
      if (written < 0 && errno == EPIPE) sigpipe->raised();
      bool retry = written < 0 && (errno == EINTR || errno == EAGAIN);
      if (input.empty() || (written < 0 && !retry)) finish(kInput);
    }
    for (int index : {kOutput, kError}) {
      if (fds[index].fd < 0 || fds[index].revents == 0) continue;
      ssize_t count = ::read(fds[index].fd, buffer, sizeof buffer);
      if (count > 0) {
        const auto size = static_cast<std::size_t>(count);
        if (index == kOutput) {
          if (size > bounds.maxOutputBytes - outputBytes) {
            end = PumpEnd::outputBound;
            break;
          }
          outputBytes += size;
        }
        sink(index == kOutput ? StreamId::output : StreamId::error, std::string_view(buffer, size));
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        finish(index);
      }
    }
  }
  for (pollfd& fd : fds) closeQuietly(fd.fd);
  child.input = child.output = child.error = -1;
  return end;
}

bool hasExited(pid_t pid) {
  siginfo_t info{};
  int result;
  do {
    result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (result < 0 && errno == EINTR);
  return result < 0 || info.si_pid != 0;
}

int openExitDescriptor(pid_t pid) {
  // Through syscall(): this C library's declaration of pidfd_open cannot be linked from C++.
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool awaitExit(int exitDescriptor, std::chrono::steady_clock::time_point deadline,
               const std::function<bool()>& exited) {
  if (exitDescriptor < 0) {
    while (!exited()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      ::usleep(5000);
    }
    return true;
  }
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd exit{exitDescriptor, POLLIN, 0};
    const int ready = ::poll(&exit, 1,
                             static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
                                 left.count(), 0, std::numeric_limits<int>::max())));
    if (ready < 0 && errno == EINTR) continue;
    closeQuietly(exitDescriptor);
    return ready > 0 || exited();
  }
}

}  // namespace platform::detail

namespace platform {

void endUnreapedChildren() {
  detail::UnreapedChildren& unreaped = detail::unreapedChildren();
  // The process ends all the same: a lock held past its bound leaves the children as they are.
  if (!lockWithin(unreaped.mutex)) return;
  std::lock_guard lock(unreaped.mutex, std::adopt_lock);
  for (const auto& child : unreaped.children) {
    if (child.leadsItsGroup) {
      ::kill(-child.pid, SIGKILL);
    } else {
      ::kill(child.pid, SIGTERM);
    }
  }
}

}  // namespace platform
