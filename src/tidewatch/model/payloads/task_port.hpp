// Payload records of the events in which the acting process reaches into another one: task ports,
// process information, suspend and resume, remote threads, tracing. Plain values, read from JSON.
#pragma once

#include <cstdint>
#include <optional>

#include "tidewatch/model/enumerations.hpp"
#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/file_system_records.hpp"
#include "tidewatch/model/process_records.hpp"

namespace tidewatch {

// The four task-port records share one shape; the event name alone says which port was obtained.
struct ESEvent_get_task {
  TIDEWATCH_FIELDS((ESProcess, target), (ESGetTaskType, type));
};

struct ESEvent_get_task_read {
  TIDEWATCH_FIELDS((ESProcess, target), (ESGetTaskType, type));
};

struct ESEvent_get_task_inspect {
  TIDEWATCH_FIELDS((ESProcess, target), (ESGetTaskType, type));
};

struct ESEvent_get_task_name {
  TIDEWATCH_FIELDS((ESProcess, target), (ESGetTaskType, type));
};

// `target` is empty when the call names no process; `flavor` is carried as read.
struct ESEvent_proc_check {
  TIDEWATCH_FIELDS((std::optional<ESProcess>, target), (ESProcCheckType, type),
                   (std::int64_t, flavor));
};

struct ESEvent_proc_suspend_resume {
  TIDEWATCH_FIELDS((std::optional<ESProcess>, target), (ESProcSuspendResumeType, type));
};

struct ESEvent_remote_thread_create {
  TIDEWATCH_FIELDS((ESProcess, target), (std::optional<ESThreadState>, thread_state));
};

struct ESEvent_trace {
  TIDEWATCH_FIELDS((ESProcess, target));
};

}  // namespace tidewatch
