// Payload records of file provider events.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_file_provider_update {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_file_provider_materialize {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
