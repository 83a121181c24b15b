// Payload records of remote session events: screen sharing and SSH.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_screensharing_attach {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_screensharing_detach {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_openssh_login {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_openssh_logout {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
