// SIGINT and SIGTERM as calls on a thread of the watcher's own, where any code may run: the
// signal handlers only write the signal's number into a pipe, which is all a handler may safely
// do. The first signal calls `interrupt`; the second calls `abort` and then ends the process by
// that signal, as its default action would have. While it lives, the two signals are blocked in
// the thread that made it and in every thread that thread starts, so that only the watching thread
// takes them (a child process starts with no signal blocked). One watcher per process at a time;
// its members are called from the thread that made it.
#pragma once

#include <signal.h>

#include <functional>
#include <thread>

namespace platform {

class InterruptWatcher {
 public:
  using Handler = std::function<void(int signalNumber)>;

  // Installs the handlers for SIGINT and SIGTERM and starts the watching thread. Throws
  // std::system_error when the pipe or a handler cannot be set up, std::logic_error when another
  // watcher is installed.
  InterruptWatcher(Handler interrupt, Handler abort);
  // Puts the previous handlers back, then ends the watching thread; a signal that arrives from
  // then on meets the previous handling.
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

 private:
  void watch();

  Handler interrupt_;
  Handler abort_;
  int readEnd_ = -1;
  int writeEnd_ = -1;
  sigset_t callerMask_;  // the making thread's mask before, given back at the end
  std::thread thread_;
};

}  // namespace platform
