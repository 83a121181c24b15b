// Payload records of configuration profiles installed, updated and removed.
// Plain values, built by reading JSON; fields in reading and writing order.
#pragma once

#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/process_records.hpp"
#include "tidewatch/model/security_records.hpp"

namespace tidewatch {

struct ESEvent_profile_add {
  TIDEWATCH_FIELDS((ESProcess, instigator), (bool, is_update), (ESProfile, profile));
};

struct ESEvent_profile_remove {
  TIDEWATCH_FIELDS((ESProcess, instigator), (ESProfile, profile));
};

}  // namespace tidewatch
