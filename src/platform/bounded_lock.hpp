// A lock taken within a bound, for a process about to end at once (a second interrupt): whatever
// it waits on must let it go in time, since a holder may be stuck for good (in a write to a pipe
// nobody reads, say) and the process must end all the same.
#pragma once

#include <chrono>
#include <mutex>
#include <thread>

namespace platform {

// The time every such lock is tried for. Every other holder gives its lock back within a few
// system calls; a second is a holder that will not.
inline constexpr std::chrono::milliseconds kEndingLockBound{1000};

// Takes the mutex and returns true, or returns false once the bound has passed without it.
template <class Mutex>
bool lockWithin(Mutex& mutex, std::chrono::steady_clock::duration bound = kEndingLockBound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!mutex.try_lock()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace platform
