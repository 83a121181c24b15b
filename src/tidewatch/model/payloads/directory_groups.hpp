// Payload records of directory-service group membership events.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_od_group_add {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_od_group_remove {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_od_group_set {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
