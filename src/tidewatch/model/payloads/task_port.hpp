// Payload records of task-port and process-inspection events.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_get_task {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_get_task_read {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_get_task_inspect {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_get_task_name {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_proc_check {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_proc_suspend_resume {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_remote_thread_create {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_trace {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
