// Test helper: tells how the processes a test's child started have ended. While an object lives,
// this process adopts the orphans of its descendants (a child subreaper), so a grandchild's end is
// waited for and seen here rather than guessed from outside. Not thread-safe: the setting and the
// children are the process's.
#pragma once

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "limit_long_enough.hpp"

namespace dhtest {

class AdoptedOrphans {
 public:
  AdoptedOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~AdoptedOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  AdoptedOrphans(const AdoptedOrphans&) = delete;
  AdoptedOrphans& operator=(const AdoptedOrphans&) = delete;

  // How the process has ended: "reaped by its parent" when it is gone and was no orphan of ours,
  // "signal N" or "status N" when it was our orphan, reaped here; "running" when it has not ended
  // within a bound that only guards against a hang.
  static std::string awaitEnd(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      siginfo_t info{};
      int result;
      do {
        result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG);
      } while (result < 0 && errno == EINTR);
      if (result < 0 && errno == ECHILD) {
        // Any process left of our descendants would be our child by now.
        return ::kill(pid, 0) < 0 && errno == ESRCH ? "reaped by its parent" : "not ours";
      }
      if (result == 0 && info.si_pid == pid) {
        return (info.si_code == CLD_EXITED ? "status " : "signal ") +
               std::to_string(info.si_status);
      }
      if (std::chrono::steady_clock::now() > deadline) return "running";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // awaitEnd of every pid that the file lists, one per line, in order; none without the file.
  static std::vector<std::string> awaitEnds(const std::string& pidFile) {
    std::vector<std::string> ends;
    for (pid_t pid : pidsIn(pidFile)) ends.push_back(awaitEnd(pid));
    return ends;
  }

  static std::vector<pid_t> pidsIn(const std::string& pidFile) {
    std::vector<pid_t> pids;
    std::ifstream file(pidFile);
    for (pid_t pid; file >> pid;) pids.push_back(pid);
    return pids;
  }

  // withLimitLongEnough until the child has listed `count` pids in the file by the end of the run.
  template <class Run>
  static std::chrono::milliseconds withLimitLongEnough(const std::string& pidFile,
                                                       std::size_t count, Run run) {
    return dhtest::withLimitLongEnough(
        [&](std::chrono::milliseconds limit) {
          std::filesystem::remove(pidFile);
          run(limit);
        },
        [&] {
          if (pidsIn(pidFile).size() >= count) return true;
          // The processes of a run that proved nothing end like the others before the next.
          awaitEnds(pidFile);
          return false;
        });
  }
};

}  // namespace dhtest
