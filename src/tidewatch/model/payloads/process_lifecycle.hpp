// Payload records of process lifecycle events: exec, fork, exit and signal.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_exec {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_fork {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_exit {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_signal {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
