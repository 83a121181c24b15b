// Test helpers: a poll with a hang guard, and a process's state as /proc shows it. A test that
// polls for what a child does ends the poll, with a failure that says why, once the child can no
// longer do it (it has ended) or a bound has passed that only a hang reaches: never spins for ever.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace dhtest {

// A bound that a poll for a child reaches only when something hangs, even on a busy machine under
// a sanitizer.
inline constexpr std::chrono::seconds kHangGuard{60};

// Polls until the predicate holds: true then, false once the guard has passed without it.
template <class Predicate>
bool pollUntil(Predicate predicate, std::chrono::steady_clock::duration guard = kHangGuard,
               std::chrono::milliseconds interval = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(interval);
  }
  return true;
}

// The state letter that /proc/<pid>/stat gives the process: 'R', 'S', 'D', 'T' (stopped), 'Z'
// (ended, not yet reaped), ...; nothing once it is gone.
inline std::optional<char> processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name in parentheses may hold anything, ")" too: the state follows the last ")" and a blank.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return std::nullopt;
  return line[close + 2];
}

// Whether the process has ended: gone, or a zombie that nobody has reaped yet.
inline bool hasEnded(pid_t pid) {
  const std::optional<char> state = processState(pid);
  return !state || *state == 'Z' || *state == 'X';
}

// Succeeds once the process has stopped (state 'T', as after SIGSTOP); fails at once when it has
// ended instead, and once the guard has passed while it neither stopped nor ended.
inline ::testing::AssertionResult becomesStopped(
    pid_t pid, std::chrono::steady_clock::duration guard = kHangGuard) {
  std::optional<char> state;
  const bool settled = pollUntil(
      [&] {
        state = processState(pid);
        return !state || *state == 'T' || *state == 'Z' || *state == 'X';
      },
      guard, std::chrono::milliseconds(1));
  if (settled && state == 'T') return ::testing::AssertionSuccess();
  if (settled) {
    return ::testing::AssertionFailure()
           << "process " << pid << " ended instead of stopping"
           << (state ? std::string(" (state ") + *state + ")" : std::string(" (gone)"));
  }
  return ::testing::AssertionFailure()
         << "process " << pid << " neither stopped nor ended within "
         << std::chrono::duration_cast<std::chrono::seconds>(guard).count() << " s; last state "
         << (state ? std::string(1, *state) : std::string("unknown"));
}

}  // namespace dhtest
