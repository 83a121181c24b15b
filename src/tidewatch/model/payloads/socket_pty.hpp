// Payload records of socket and pseudo-terminal events.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_uipc_bind {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_uipc_connect {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_pty_grant {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_pty_close {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
