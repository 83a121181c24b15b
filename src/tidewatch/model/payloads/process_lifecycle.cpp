/*
 * Coding for the exec, fork, exit and signal payloads.
 */
#include "tidewatch/model/payloads/process_lifecycle.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

// fork and signal each hold a whole ESProcess beside the message's acting process.
TIDEWATCH_CODING(ESEvent_exec)
TIDEWATCH_CODING(ESEvent_fork)
TIDEWATCH_CODING(ESEvent_exit)
TIDEWATCH_CODING(ESEvent_signal)

}  // namespace tidewatch
