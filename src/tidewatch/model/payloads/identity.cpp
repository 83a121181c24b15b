/*
 * Coding for the payloads in which a process changes its user or group identity.
 */
#include "tidewatch/model/payloads/identity.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

// Each record holds only 64-bit identifiers; setreuid and setregid each hold two.
TIDEWATCH_CODING(ESEvent_setuid)
TIDEWATCH_CODING(ESEvent_setgid)
TIDEWATCH_CODING(ESEvent_seteuid)
TIDEWATCH_CODING(ESEvent_setegid)
TIDEWATCH_CODING(ESEvent_setreuid)
TIDEWATCH_CODING(ESEvent_setregid)

}  // namespace tidewatch
