// Payload records of login-window and login events.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_lw_session_login {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_lw_session_logout {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_lw_session_lock {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_lw_session_unlock {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_login_login {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_login_logout {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
