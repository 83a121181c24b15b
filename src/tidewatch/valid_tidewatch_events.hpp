// The event names that eslogger supports on this machine, as it lists them with --list-events,
// kept in a cache once an answer looks plausible. Not thread-safe: one object serves one caller.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "platform/logging.hpp"

namespace tidewatch {

class ValidTidewatchEvents {
 public:
  explicit ValidTidewatchEvents(platform::LogLevel logLevel);

  // The cached names, or else the tool's answer (cached when plausible), or none when the tool
  // cannot be run, fails, or lists not all of "readdir", "exec" and "setgid". Blocks while the
  // tool runs.
  std::optional<std::set<std::string>> validEvents();
  // Drops whatever is assigned and empties the cache, so that the next read asks the tool again.
  void setValidEvents(const std::optional<std::set<std::string>>& assigned);

 private:
  std::optional<std::set<std::string>> gatherValidEventNames();

  platform::Logger log_;
  std::set<std::string> events_;  // empty: nothing cached
};

}  // namespace tidewatch
