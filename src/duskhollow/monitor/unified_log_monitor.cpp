#include "duskhollow/monitor/unified_log_monitor.hpp"

#include <ctime>
#include <map>

#include "duskhollow/output.hpp"
#include "duskhollow/utilities/path_components.hpp"
#include "duskhollow/utilities/result_files.hpp"
#include "platform/dispatch.hpp"

namespace duskhollow {

namespace {

constexpr std::chrono::seconds kLookBack{50};

std::int64_t secondOf(platform::LogDate date) {
  return std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
}

// "2026-03-01 12:00:05 +0000": UTC, to the second.
std::string dateText(std::int64_t seconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (gmtime_r(&time, &parts) == nullptr) return std::to_string(seconds);
  char text[64];
  std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
  return std::string(text, length);
}

}  // namespace

platform::LogMessageSearch unifiedLogSearch(const std::string& samplePath,
                                            const std::string& bundleIdentifier) {
  platform::LogMessageSearch search;
  search.anyOf.push_back(lastPathComponent(samplePath));
  if (!bundleIdentifier.empty()) search.anyOf.push_back(bundleIdentifier);
  return search;
}

UnifiedLogMonitor::UnifiedLogMonitor(std::string logPath, UnifiedLogTiming timing,
                                     platform::EndRequest end)
    : timing_(std::move(timing)), logPath_(std::move(logPath)), end_(std::move(end)) {}

void UnifiedLogMonitor::fetchUnifiedLogs(const platform::LogMessageSearch& predicate,
                                         LogAtomic<bool>& loggingFlag) {
  auto logStore = platform::LogStore::openSystemScope();
  if (!logStore) {
    printLine("Failed to create log store");
    return;
  }
  auto position = logStore.value().position(timing_.now() - kLookBack);
  if (!loggingFlag.value()) return;

  forgetBefore(position.date);
  auto entries = logStore.value().entries(position, predicate, cursor_);
  if (!entries) {
    printLine("Failed to get log entries: " + entries.error().message());
    return;
  }
  for (const platform::LogEntry& entry : entries.value()) {
    // The run no longer waits: whatever this poll has not stored by now stays out.
    if (end_.requested()) return;
    if (entry.kind != platform::LogEntryKind::log) continue;
    // Each poll looks back over the same window: an entry it has stored before keeps its one pair.
    if (stored_.contains(entry.identity)) continue;
    store(entry);
  }
}

// An entry dated before the position is never delivered again, as long as the clock does not go
// back, and no entry of an earlier second either.
void UnifiedLogMonitor::forgetBefore(platform::LogDate position) {
  std::erase_if(stored_, [position](const auto& entry) { return entry.second < position; });
  perSecond_.erase(perSecond_.begin(), perSecond_.lower_bound(secondOf(position)));
}

void UnifiedLogMonitor::store(const platform::LogEntry& entry) {
  // The count per date text, in the order the run first stores entries, gives every entry a key
  // that no later poll changes and no other entry of the same second takes over.
  const std::int64_t second = secondOf(entry.date);
  std::string key = dateText(second) + "_" + std::to_string(perSecond_[second]++);
  std::string value = entry.subsystem + ": " + entry.category + " - " + entry.composedMessage;
  stored_.emplace(entry.identity, entry.date);
  appendToJSONFile({{key, value}}, logPath_);
}

void UnifiedLogMonitor::pollUntilStopped(const platform::LogMessageSearch& predicate,
                                         Atomic<bool>& stopFlag, LogAtomic<bool>& loggingFlag) {
  while (!end_.requested() && !stopFlag.value()) {
    fetchUnifiedLogs(predicate, loggingFlag);
    timing_.pause(end_);
  }
}

void startAUL(const std::string& samplePath, const std::string& bundleIdentifier,
              std::shared_ptr<Atomic<bool>> stopFlag, std::shared_ptr<LogAtomic<bool>> loggingFlag,
              std::string logPath, platform::WorkItemGroup& workItems, UnifiedLogTiming timing) {
  workItems.start(
      "unified-log collection",
      [predicate = unifiedLogSearch(samplePath, bundleIdentifier), stopFlag = std::move(stopFlag),
       loggingFlag = std::move(loggingFlag), logPath = std::move(logPath),
       timing = std::move(timing)](const platform::EndRequest& end) mutable {
        UnifiedLogMonitor monitor(std::move(logPath), std::move(timing), end);
        monitor.pollUntilStopped(predicate, *stopFlag, *loggingFlag);
      });
}

}  // namespace duskhollow
