// The event names that eslogger supports on this machine, as it lists them with --list-events,
// kept in a cache once an answer looks plausible. Not thread-safe: one object serves one caller.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <string>

#include "platform/child_process.hpp"
#include "platform/logging.hpp"

namespace tidewatch {

class ValidTidewatchEvents {
 public:
  // The real list is a few kilobytes, written at once: a tool far past either bound is broken.
  static constexpr std::size_t kMaxListBytes = std::size_t{1} << 20;
  static constexpr std::chrono::seconds kListTimeLimit{10};
  static constexpr platform::RunLimits kListLimits{kMaxListBytes, kListTimeLimit};

  explicit ValidTidewatchEvents(platform::LogLevel logLevel,
                                platform::RunLimits listLimits = kListLimits);

  // The cached names, or else the tool's answer (cached when plausible), or none when the tool
  // cannot be run, fails, passes a bound of the list limits (it is then killed with whatever it
  // started), or lists not all of "readdir", "exec" and "setgid". Blocks while the tool runs, at
  // most for the time limit.
  std::optional<std::set<std::string>> validEvents();
  // Drops whatever is assigned and empties the cache, so that the next read asks the tool again.
  void setValidEvents(const std::optional<std::set<std::string>>& assigned);

 private:
  std::optional<std::set<std::string>> gatherValidEventNames();

  platform::Logger log_;
  const platform::RunLimits listLimits_;
  std::set<std::string> events_;  // empty: nothing cached
};

}  // namespace tidewatch
