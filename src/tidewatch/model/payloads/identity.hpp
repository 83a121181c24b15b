// Payload records of identity-change events.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_setuid {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_setgid {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_seteuid {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_setegid {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_setreuid {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_setregid {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
