// Payload records of configuration-profile events.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_profile_add {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_profile_remove {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
