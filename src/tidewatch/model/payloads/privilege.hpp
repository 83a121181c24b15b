// Payload records of privilege-change events: sudo and su.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_sudo {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_su {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
