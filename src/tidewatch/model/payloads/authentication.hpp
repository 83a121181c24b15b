// Payload record of authentication events: the outcome, the kind, and the details of that kind.
// Plain values, built by reading JSON; `type` chooses no member of `data`, which is kept as read.
#pragma once

#include <optional>

#include "tidewatch/model/enumerations.hpp"
#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/security_records.hpp"

namespace tidewatch {

struct ESEvent_authentication {
  // The event's union of details, one member per kind. Newer systems may fill another member than
  // `type` names, or several; each is carried as it came.
  struct authentication_inner {
    TIDEWATCH_FIELDS((std::optional<ESAuthenticationOd>, od),
                     (std::optional<ESAuthenticationTouchId>, touchid),
                     (std::optional<ESAuthenticationToken>, token),
                     (std::optional<ESAuthenticationAutoUnlock>, auto_unlock));
  };
  TIDEWATCH_FIELDS((bool, success), (ESAuthenticationType, type), (authentication_inner, data));
};

}  // namespace tidewatch
