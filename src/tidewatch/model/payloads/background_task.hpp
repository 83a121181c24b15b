// Payload records of background task events.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_btm_launch_item_add {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_btm_launch_item_remove {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
