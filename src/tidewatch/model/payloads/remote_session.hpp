// Payload records of remote sessions: screen-sharing viewers and logins through the SSH server.
// Plain values, built by reading JSON; `source_address_type` does not decide whether an address is
// present, and `success` is not checked against `result_type`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tidewatch/model/enumerations.hpp"
#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_screensharing_attach {
  TIDEWATCH_FIELDS((bool, success), (ESAddressType, source_address_type),
                   (std::optional<std::string>, source_address),
                   (std::optional<std::string>, viewer_appleid), (std::string, authentication_type),
                   (std::optional<std::string>, authentication_username),
                   (std::optional<std::string>, session_username), (bool, existing_session),
                   (std::int64_t, graphical_session_id));
};

struct ESEvent_screensharing_detach {
  TIDEWATCH_FIELDS((ESAddressType, source_address_type),
                   (std::optional<std::string>, source_address),
                   (std::optional<std::string>, viewer_appleid),
                   (std::int64_t, graphical_session_id));
};

struct ESEvent_openssh_login {
  TIDEWATCH_FIELDS((bool, success), (ESOpenSSHLoginResultType, result_type),
                   (ESAddressType, source_address_type), (std::string, source_address),
                   (std::string, username), (std::optional<std::int64_t>, uid));
};

// Unlike the detach record, both texts are required here.
struct ESEvent_openssh_logout {
  TIDEWATCH_FIELDS((ESAddressType, source_address_type), (std::string, source_address),
                   (std::string, username), (std::int64_t, uid));
};

}  // namespace tidewatch
