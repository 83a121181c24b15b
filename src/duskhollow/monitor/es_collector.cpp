#include "duskhollow/monitor/es_collector.hpp"

#include <charconv>
#include <string_view>
#include <utility>
#include <variant>

#include "duskhollow/output.hpp"
#include "duskhollow/utilities/result_files.hpp"
#include "platform/logging.hpp"
#include "tidewatch/driver/tidewatch.hpp"

namespace duskhollow {

namespace {

using tidewatch::ESMessage;
using tidewatch::Tidewatch;

// What an absent signing identifier is tested as; no noise list holds it.
constexpr std::string_view kUnsigned = "unsigned";

// syslogd's own writes to the system's log files. The executable's path (/usr/sbin/syslogd) never
// lies under the log folder, so it is the written file's path that tells them apart.
bool isSyslogWrite(const ESMessage& message) {
  const auto* write = std::get_if<tidewatch::ESEvent_write>(&message.event.payload());
  return write != nullptr && write->target.path.find("/private/var/log") != std::string::npos;
}

// A worker's place in the dispatch group: entered when made, left when the last holder lets go,
// so the worker leaves exactly once on whichever path it ends.
class GroupMembership {
 public:
  explicit GroupMembership(platform::DispatchGroup group) : group_(std::move(group)) {
    group_.enter();
  }
  ~GroupMembership() { group_.leave(); }
  GroupMembership(const GroupMembership&) = delete;
  GroupMembership& operator=(const GroupMembership&) = delete;

 private:
  platform::DispatchGroup group_;
};

void monitorEvents(const EventSet& events, NoiseLists noise, std::string resultPath,
                   Atomic<bool>& stopFlag, const EventMonitorTiming& timing,
                   const platform::EndRequest& end) {
  auto recorder =
      std::make_shared<EventRecorder>(events, std::move(noise), std::move(resultPath), end);
  auto created = Tidewatch::create(
      events, [recorder](const ESMessage& message) { recorder->handle(message); },
      [](const Tidewatch::Error& error) { printLine(error.description()); },
      platform::LogLevel::info, platform::QualityOfService::defaultClass);
  if (!created) {
    printLine("Failed to start Tidewatch: " + created.error().description());
    return;
  }
  const std::shared_ptr<Tidewatch> driver = std::move(created).value();
  driver->setChunkEndHandler([recorder] { recorder->endChunk(); });
  if (std::optional<platform::Error> failure = driver->start()) {
    driver->stop();
    printLine("Failed to start Tidewatch: " + failure->message());
    return;
  }
  while (!end.requested() && !stopFlag.value()) timing.pause(end);
  // Returns once eslogger has ended and its last messages have been handled.
  driver->stop();
}

}  // namespace

SelectedEventSet selectEventSet(std::int64_t eventSet) {
  switch (eventSet) {
    case 2:
      return {eventTypesRare(), "rare_esf"};
    case 1:
      return {eventTypesExtra(), "extra_esf"};
    default:
      return {eventTypesMain(), "main_esf"};
  }
}

bool keepsMessage(const ESMessage& message, const EventSet& events, const NoiseLists& noise) {
  const std::string& eventName = tidewatch::shortName(message.event_type);
  if (!events.contains(eventName)) return false;

  const std::string_view signingID =
      message.process.signing_id ? std::string_view(*message.process.signing_id) : kUnsigned;
  if (noise.ignoredSigningIDs.contains(signingID)) return false;

  const std::string& executablePath = message.process.executable.path;
  if (noise.ignoredExecutablePaths.contains(executablePath)) return false;

  if (signingID == "com.apple.fseventsd" &&
      (eventName == "lookup" || eventName == "stat" || eventName == "access")) {
    return false;
  }
  if (eventName == "proc_check" &&
      executablePath.find("/usr/sbin/distnoted") != std::string::npos) {
    return false;
  }
  if (signingID == "com.apple.syslogd" && eventName == "write" && isSyslogWrite(message)) {
    return false;
  }
  return true;
}

EventRecorder::EventRecorder(const EventSet& events, NoiseLists noise, std::string resultPath,
                             platform::EndRequest end)
    : events_(events),
      noise_(std::move(noise)),
      end_(std::move(end)),
      file_(std::move(resultPath)) {}

void EventRecorder::handle(const ESMessage& message) {
  // The run no longer waits for this worker: the archive may be in the making.
  if (end_.requested()) return;
  if (!keepsMessage(message, events_, noise_)) return;
  // The model's writer works in memory and has no failure of its own; a message with a text that
  // is not valid UTF-8 has no JSON text and is dropped.
  const std::optional<std::string_view> text = encoder_.encodeAsJSONString(message);
  if (!text) return;

  key_.assign(message.process.start_time);
  key_ += '_';
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, message.global_seq_num).ptr;
  key_.append(digits, end);
  file_.append(key_, *text);
}

void startEventMonitoring(std::shared_ptr<Atomic<bool>> stopFlag, std::int64_t eventSet,
                          platform::DispatchGroup dispatchGroup, const std::string& sampleHash,
                          const std::map<std::string, std::string>& resultPaths,
                          platform::WorkItemGroup& workItems, EventMonitorTiming timing) {
  static_cast<void>(sampleHash);
  const SelectedEventSet selected = selectEventSet(eventSet);
  const auto path = resultPaths.find(selected.resultKey);
  NoiseLists noise = makeNoiseLists();
  auto membership = std::make_shared<GroupMembership>(std::move(dispatchGroup));
  // The membership goes with the work item: the group is left once the item is over, and also
  // when it could not be started at all.
  workItems.start(
      std::string("Endpoint Security worker ") + selected.resultKey,
      [&events = selected.events,
       resultPath = path == resultPaths.end() ? std::string() : path->second,
       noise = std::move(noise), stopFlag = std::move(stopFlag), membership = std::move(membership),
       timing = std::move(timing)](const platform::EndRequest& end) mutable {
        monitorEvents(events, std::move(noise), std::move(resultPath), *stopFlag, timing, end);
      });
}

}  // namespace duskhollow
