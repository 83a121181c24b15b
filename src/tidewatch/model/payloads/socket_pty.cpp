/*
 * Expands the record-coding macro once for each UNIX-socket and pseudo-terminal payload record of
 * the header.
 */
#include "tidewatch/model/payloads/socket_pty.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

TIDEWATCH_CODING(ESEvent_uipc_bind)
TIDEWATCH_CODING(ESEvent_uipc_connect)
TIDEWATCH_CODING(ESEvent_pty_grant)
TIDEWATCH_CODING(ESEvent_pty_close)

}  // namespace tidewatch
