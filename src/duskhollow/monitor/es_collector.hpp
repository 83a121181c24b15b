// The Endpoint Security workers: each runs eslogger through a Tidewatch driver for one event set
// until the stop flag is set, and stores every message that its filter keeps in the set's result
// file, under the acting process's start time, "_" and the message's global sequence number.
// A worker's handler runs on its driver's delivery queue, one message at a time; the worker itself
// only waits on its own thread. Failures are printed as the run's lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "duskhollow/flags.hpp"
#include "duskhollow/monitor/event_sets.hpp"
#include "duskhollow/utilities/result_files.hpp"
#include "platform/dispatch.hpp"
#include "tidewatch/model/json_coding.hpp"
#include "tidewatch/model/message.hpp"

namespace duskhollow {

// An event-set number's set and result key: 2 the rare set ("rare_esf"), 1 the extra set
// ("extra_esf"), any other number the main set ("main_esf").
struct SelectedEventSet {
  const EventSet& events;
  const char* resultKey;
};
SelectedEventSet selectEventSet(std::int64_t eventSet);

// Whether a worker for `events` stores the message: its event name is in the set, and the noise
// filter lets it through (neither its signing identifier nor its executable path is listed, and
// it is none of the event kinds dropped for a few system processes).
bool keepsMessage(const tidewatch::ESMessage& message, const EventSet& events,
                  const NoiseLists& noise);

// A worker's message handler: filters, writes the whole message as compact JSON and stores it as a
// text value in the result file; once `end` is requested it stores nothing more. The message is
// written straight into its stored form, a JSON string value. Keeps its buffers from one message
// to the next. Not thread-safe: one driver's delivery queue calls handle and endChunk.
class EventRecorder {
 public:
  EventRecorder(const EventSet& events, NoiseLists noise, std::string resultPath,
                platform::EndRequest end = {});
  void handle(const tidewatch::ESMessage& message);
  // The messages of one chunk of eslogger's output have been handled: the next store checks that
  // the result file is still the one it writes (see ResultFileWriter).
  void endChunk() { file_.endBurst(); }

 private:
  const EventSet& events_;
  const NoiseLists noise_;
  const platform::EndRequest end_;
  ResultFileWriter file_;
  tidewatch::JsonEncoder encoder_;
  std::string key_;
};

// The workers' waits; tests replace them so that a read of the stop flag needs no real second.
struct EventMonitorTiming {
  // Runs between two reads of the stop flag: one second, cut short once the work item's end is
  // requested.
  std::function<void(const platform::EndRequest& end)> pause = [](const platform::EndRequest& end) {
    end.sleepFor(std::chrono::seconds(1));
  };
};

// Selects the event set and takes its result path from `resultPaths` (the run's logPaths), enters
// the dispatch group and starts the worker as a work item of the group; returns at once. The
// worker creates and starts its driver, reads the stop flag once a second, stops the driver once
// the flag is set or its end is requested, and leaves the dispatch group, exactly once on every
// path. sampleHash plays no part in what is collected.
void startEventMonitoring(std::shared_ptr<Atomic<bool>> stopFlag, std::int64_t eventSet,
                          platform::DispatchGroup dispatchGroup, const std::string& sampleHash,
                          const std::map<std::string, std::string>& resultPaths,
                          platform::WorkItemGroup& workItems, EventMonitorTiming timing = {});

}  // namespace duskhollow
