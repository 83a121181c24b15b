// Launching the system's tools: an executable with an argument vector (never a shell), standard
// streams inherited or piped, wait, is-running and SIGTERM. Not thread-safe per object.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace platform {

// `descriptor` is for standard output only: a copy of LaunchOptions::outputDescriptor.
enum class StreamMode { inherit, discard, descriptor };

struct LaunchOptions {
  std::string executable;              // absolute path, run as is
  std::vector<std::string> arguments;  // without the program name
  StreamMode input = StreamMode::inherit;
  StreamMode output = StreamMode::inherit;
  StreamMode error = StreamMode::inherit;
  int outputDescriptor = -1;  // stays the caller's; the child gets a copy
  // The child leads a process group of its own, which an interrupt typed at the terminal does not
  // reach; endUnreapedChildren kills that whole group.
  bool ownProcessGroup = false;
};

// A launched child. The destructor never blocks and never kills: a child still running then is
// reaped in the background when it exits.
class Process {
 public:
  static Result<std::unique_ptr<Process>> launch(const LaunchOptions& options);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  bool isRunning();
  // Sends SIGTERM; does nothing once the child has been reaped.
  void terminate();
  // Blocks until the child has exited; returns its wait status as waitpid reports it.
  int wait();
  // The same, but a stop requested before the child has exited kills its whole process group with
  // SIGKILL, which ends even a stopped child. For a child that leads its own group.
  int wait(std::stop_token stop);

 private:
  explicit Process(pid_t pid) : pid_(pid) {}
  pid_t pid_;
  bool reaped_ = false;
  int status_ = 0;
};

struct ToolOutput {
  int status = 0;  // exit status, or 128 + signal number when killed
  std::string standardOutput;
  std::string standardError;
};

// Runs the tool with both output pipes drained while it runs (so a chatty tool never blocks),
// standard input from /dev/null, and waits for it to exit. When `stop` can be stopped, the tool
// leads a process group of its own, and a stop request kills that group with SIGKILL (the tool and
// the helpers it started, so that none outlives it or keeps its pipes open); what the tool printed
// until then is returned as usual, with the status 128 + SIGKILL.
Result<ToolOutput> runTool(const std::string& executable, const std::vector<std::string>& arguments,
                           std::stop_token stop = {});

// The same with a time limit: once it has passed, or once `stop` is requested, the tool is stopped
// as above. A limit beyond about 292 years means none.
Result<ToolOutput> runTool(const std::string& executable, const std::vector<std::string>& arguments,
                           std::chrono::duration<double> timeLimit, std::stop_token stop = {});

// Ends every child this process started and has not reaped yet, each as its owner would stop it:
// SIGKILL to the whole group of one that leads its own (a tool, the archiver, a run to
// completion), SIGTERM to any other (the sample's launcher, an event-stream child). Returns
// without waiting. For a process about to end at once: when the record of the children stays
// locked past kEndingLockBound, it ends none. Thread-safe.
void endUnreapedChildren();

}  // namespace platform
