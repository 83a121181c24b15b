// Payload records of login-window sessions and of logins through the command-line login program.
// Plain values, built by reading JSON; fields in reading and writing order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_lw_session_login {
  TIDEWATCH_FIELDS((std::string, username), (std::int64_t, graphical_session_id));
};

struct ESEvent_lw_session_logout {
  TIDEWATCH_FIELDS((std::string, username), (std::int64_t, graphical_session_id));
};

struct ESEvent_lw_session_lock {
  TIDEWATCH_FIELDS((std::string, username), (std::int64_t, graphical_session_id));
};

struct ESEvent_lw_session_unlock {
  TIDEWATCH_FIELDS((std::string, username), (std::int64_t, graphical_session_id));
};

// `failure_message` is carried beside `success` whatever the two say.
struct ESEvent_login_login {
  TIDEWATCH_FIELDS((bool, success), (std::optional<std::string>, failure_message),
                   (std::string, username), (std::optional<std::int64_t>, uid));
};

struct ESEvent_login_logout {
  TIDEWATCH_FIELDS((std::string, username), (std::int64_t, uid));
};

}  // namespace tidewatch
