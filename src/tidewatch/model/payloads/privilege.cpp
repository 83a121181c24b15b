/*
 * Coding for the sudo and su payloads.
 */
#include "tidewatch/model/payloads/privilege.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

// Most sudo fields are optional, while su requires from_uid and from_username.
TIDEWATCH_CODING(ESEvent_sudo)
TIDEWATCH_CODING(ESEvent_su)

}  // namespace tidewatch
