/*
 * Gives the event names eslogger lists with --list-events, and caches them once the answer holds
 * three known names. validEvents answers from the cache when it is non-empty, and otherwise runs
 * the tool through gatherValidEventNames. That function decodes the output, splits it into a set
 * of names and stores the set only when it is plausible. setValidEvents does nothing but empty
 * that cache.
 */
#include "tidewatch/valid_tidewatch_events.hpp"

#include <vector>

#include "platform/child_process.hpp"
#include "platform/tool_paths.hpp"
#include "tidewatch/diagnostics.hpp"
#include "tidewatch/text.hpp"

namespace tidewatch {

using platform::LogMetadata;

ValidTidewatchEvents::ValidTidewatchEvents(platform::LogLevel logLevel,
                                           platform::RunLimits listLimits)
    : log_(std::string(kLogLabelPrefix) + ".Tidewatch.ValidTidewatchEvents",
           std::string(kLogSource), logLevel),
      listLimits_(listLimits) {}

std::optional<std::set<std::string>> ValidTidewatchEvents::validEvents() {
  // An empty set means nothing is cached, so after a failed or implausible answer every later call
  // runs the tool again.
  if (!events_.empty()) return events_;
  return gatherValidEventNames();
}

void ValidTidewatchEvents::setValidEvents(const std::optional<std::set<std::string>>&) {
  // The argument is ignored: clearing alone makes the next validEvents ask the tool again.
  events_.clear();
}

std::optional<std::set<std::string>> ValidTidewatchEvents::gatherValidEventNames() {
  const std::vector<std::string> command = {platform::toolPath(platform::Tool::eslogger),
                                            "--list-events"};
  log_.debug("Locating valid events", [&] {
    return LogMetadata{{"command", quotedList(command)}};
  });

  auto run = platform::ChildProcess::runToCompletion(command, listLimits_);
  if (!run) {
    log_.debug("Locating valid events", [&] {
      return LogMetadata{{"error", run.error().message()}};
    });
    return std::nullopt;
  }

  const std::string output = decodeUTF8Lossy(run.value());
  log_.trace("Output from eslogger", [&] { return LogMetadata{{"output", output}}; });

  std::set<std::string> names;
  for (std::string_view name : splitAtNewlines(output, Newlines::all)) names.emplace(name);
  // All three names must appear; output missing any of them is logged and left uncached.
  if (names.count("readdir") > 0 && names.count("exec") > 0 && names.count("setgid") > 0) {
    events_ = names;
    return names;
  }
  log_.debug("Invalid reponse from Tidewatch", [&] {
    return LogMetadata{{"ProposedEventNames", quotedList(names)}};
  });
  return std::nullopt;
}

}  // namespace tidewatch
