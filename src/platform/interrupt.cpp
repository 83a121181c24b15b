#include "platform/interrupt.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace platform {

namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM};
// Written by the destructor: no signal has the number 0.
constexpr unsigned char kShutDown = 0;

// The pipe's write end for the handler; -1 while no watcher is installed. Lock-free, so the
// handler may read it.
std::atomic<int> signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction previousActions[std::size(kWatchedSignals)];

extern "C" void onSignal(int signalNumber) {
  const int savedErrno = errno;
  const int fd = signalPipe.load();
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(signalNumber);
    // The pipe does not block; should it ever be full, the watcher has enough signals to act on.
    [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

[[noreturn]] void endBySignal(int signalNumber) {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(signalNumber, &defaultAction, nullptr);
  sigset_t signal;
  sigemptyset(&signal);
  sigaddset(&signal, signalNumber);
  ::pthread_sigmask(SIG_UNBLOCK, &signal, nullptr);
  ::raise(signalNumber);
  // Only when something keeps the signal from ending the process.
  std::_Exit(128 + signalNumber);
}

}  // namespace

InterruptWatcher::InterruptWatcher(Handler interrupt, Handler abort)
    : interrupt_(std::move(interrupt)), abort_(std::move(abort)) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
  int none = -1;
  if (!signalPipe.compare_exchange_strong(none, writeEnd_)) {
    ::close(readEnd_);
    ::close(writeEnd_);
    throw std::logic_error("another InterruptWatcher is installed");
  }
  // Only the watching thread takes the signals: blocked here, they stay blocked in every thread
  // started from this one while the watcher lives. A signal the kernel handed to some other
  // thread could wait there (a sanitizer's runtime holds it until that thread makes a call it
  // watches), and a thread blocked for good, in a wait for a child, say, would never let it act.
  sigset_t watched;
  sigemptyset(&watched);
  for (int signalNumber : kWatchedSignals) sigaddset(&watched, signalNumber);
  ::pthread_sigmask(SIG_BLOCK, &watched, &callerMask_);
  thread_ = std::thread([this, watched] {
    ::pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
    watch();
  });
  for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Calls interrupted by the handler go on where the system can restart them.
    action.sa_flags = SA_RESTART;
    ::sigaction(kWatchedSignals[i], &action, &previousActions[i]);
  }
}

InterruptWatcher::~InterruptWatcher() {
  for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i) {
    ::sigaction(kWatchedSignals[i], &previousActions[i], nullptr);
  }
  signalPipe.store(-1);
  const unsigned char byte = kShutDown;
  // A full pipe empties as the watcher reads it.
  while (::write(writeEnd_, &byte, 1) < 0 && (errno == EINTR || errno == EAGAIN)) {
  }
  thread_.join();
  ::close(readEnd_);
  ::close(writeEnd_);
  ::pthread_sigmask(SIG_SETMASK, &callerMask_, nullptr);
}

void InterruptWatcher::watch() {
  int received = 0;
  for (;;) {
    pollfd readable{readEnd_, POLLIN, 0};
    if (::poll(&readable, 1, -1) < 0) {
      if (errno == EINTR) continue;  // a signal's handler ran on this thread
      return;
    }
    unsigned char bytes[16];
    const ssize_t count = ::read(readEnd_, bytes, sizeof bytes);
    for (ssize_t i = 0; i < count; ++i) {
      if (bytes[i] == kShutDown) return;
      if (++received == 1) {
        interrupt_(bytes[i]);
      } else {
        abort_(bytes[i]);
        endBySignal(bytes[i]);
      }
    }
  }
}

}  // namespace platform
