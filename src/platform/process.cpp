#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

extern char** environ;

namespace platform {

namespace {

int closeQuietly(int fd) { return fd >= 0 ? ::close(fd) : 0; }

pid_t waitRetrying(pid_t pid, int* status, int options) {
  for (;;) {
    pid_t result = ::waitpid(pid, status, options);
    if (result >= 0 || errno != EINTR) return result;
  }
}

int exitStatus(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return waitStatus;
}

// File actions that connect one standard stream: inherit it, or point it at /dev/null.
int connectStream(posix_spawn_file_actions_t* actions, int fd, StreamMode mode) {
  if (mode == StreamMode::inherit) return 0;
  return posix_spawn_file_actions_addopen(actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                          0);
}

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

Result<pid_t> spawn(const std::string& executable, const std::vector<std::string>& arguments,
                    posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(executable.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int error = posix_spawn(&pid, executable.c_str(), actions, nullptr, argv.data(), environ);
  if (error != 0) return Error{"posix_spawn", executable, error};
  return pid;
}

}  // namespace

Result<std::unique_ptr<Process>> Process::launch(const LaunchOptions& options) {
  FileActions files;
  int error = connectStream(&files.actions, 0, options.input);
  if (error == 0) error = connectStream(&files.actions, 1, options.output);
  if (error == 0) error = connectStream(&files.actions, 2, options.error);
  if (error != 0) return Error{"posix_spawn_file_actions", options.executable, error};
  Result<pid_t> pid = spawn(options.executable, options.arguments, &files.actions);
  if (!pid) return pid.error();
  return std::unique_ptr<Process>(new Process(pid.value()));
}

Process::~Process() {
  if (reaped_ || isRunning() == false) return;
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
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return Error{"pipe", executable, errno};
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    int code = errno;
    closeQuietly(outPipe[0]);
    closeQuietly(outPipe[1]);
    return Error{"pipe", executable, code};
  }

  Result<pid_t> pid = [&]() -> Result<pid_t> {
    FileActions files;
    int error = posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    if (error == 0) error = posix_spawn_file_actions_adddup2(&files.actions, outPipe[1], 1);
    if (error == 0) error = posix_spawn_file_actions_adddup2(&files.actions, errPipe[1], 2);
    if (error != 0) return Error{"posix_spawn_file_actions", executable, error};
    return spawn(executable, arguments, &files.actions);
  }();
  closeQuietly(outPipe[1]);
  closeQuietly(errPipe[1]);
  if (!pid) {
    closeQuietly(outPipe[0]);
    closeQuietly(errPipe[0]);
    return pid.error();
  }

  // Drain both pipes while the tool runs, so that a tool filling one pipe never blocks.
  ToolOutput output;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&output.standardOutput, &output.standardError};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        closeQuietly(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& fd : fds) closeQuietly(fd.fd);

  int status = 0;
  if (waitRetrying(pid.value(), &status, 0) < 0) return Error{"waitpid", executable, errno};
  output.status = exitStatus(status);
  return output;
}

}  // namespace platform
