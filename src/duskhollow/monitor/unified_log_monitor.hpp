// Unified-log collection: one work item polls the log store once a second for entries whose
// message mentions the sample and stores each such entry once in the "aul" result file.
// A UnifiedLogMonitor is used by one thread at a time; the flags are the only state it shares.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "duskhollow/flags.hpp"
#include "platform/dispatch.hpp"
#include "platform/log_store.hpp"

namespace duskhollow {

// The run's timings; tests replace them so that polls need no real seconds.
struct UnifiedLogTiming {
  // Runs between two polls: one second, cut short once the work item's end is requested.
  std::function<void(const platform::EndRequest& end)> pause = [](const platform::EndRequest& end) {
    end.sleepFor(std::chrono::seconds(1));
  };
  // The "now" from which each poll looks back.
  std::function<platform::LogDate()> now = [] { return std::chrono::system_clock::now(); };
};

// The search for the sample: its last path component and, when not empty, the second term (the
// code-directory hash in the run).
platform::LogMessageSearch unifiedLogSearch(const std::string& samplePath,
                                            const std::string& bundleIdentifier);

class UnifiedLogMonitor {
 public:
  // Writes to the result file at logPath. Once `end` is requested the monitor stores nothing more.
  explicit UnifiedLogMonitor(std::string logPath, UnifiedLogTiming timing = {},
                             platform::EndRequest end = {});

  // One poll: the entries of the last 50 seconds that match and were not stored before are stored,
  // each under the key its date text and a count per date text give it. Reads no entry while the
  // logging flag is unset. Failures are printed; the next poll tries again.
  // The store is read on from where the last poll that read it ended, and the monitor remembers
  // only the stored entries that a later poll could meet again (those dated at or after this
  // poll's position), so its memory follows one poll window, not the run.
  void fetchUnifiedLogs(const platform::LogMessageSearch& predicate, LogAtomic<bool>& loggingFlag);

  // How many stored entries the monitor still remembers.
  std::size_t rememberedEntries() const { return stored_.size(); }

  // The work item: polls, pausing between polls, and returns at its first check of the stop flag
  // after the flag is set, or as soon as its end is requested.
  void pollUntilStopped(const platform::LogMessageSearch& predicate, Atomic<bool>& stopFlag,
                        LogAtomic<bool>& loggingFlag);

 private:
  void store(const platform::LogEntry& entry);

  UnifiedLogTiming timing_;
  std::string logPath_;
  platform::EndRequest end_;
  void forgetBefore(platform::LogDate position);

  platform::LogCursor cursor_;
  // Identity -> date of the stored entries dated at or after the last poll's position.
  std::unordered_map<std::string, platform::LogDate> stored_;
  // Second since 1970 -> entries stored with its date text, for the seconds from the last poll's
  // position on.
  std::map<std::int64_t, std::uint64_t> perSecond_;
};

// Starts the polling work item, which stores into the result file at logPath, as a work item of
// the group, and returns at once.
void startAUL(const std::string& samplePath, const std::string& bundleIdentifier,
              std::shared_ptr<Atomic<bool>> stopFlag, std::shared_ptr<LogAtomic<bool>> loggingFlag,
              std::string logPath, platform::WorkItemGroup& workItems,
              UnifiedLogTiming timing = {});

}  // namespace duskhollow
