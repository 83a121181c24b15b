/*
 * Expands the record-coding macro once for each screen-sharing and SSH login payload record
 * declared in the header.
 */
#include "tidewatch/model/payloads/remote_session.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

TIDEWATCH_CODING(ESEvent_screensharing_attach)
TIDEWATCH_CODING(ESEvent_screensharing_detach)
TIDEWATCH_CODING(ESEvent_openssh_login)
TIDEWATCH_CODING(ESEvent_openssh_logout)

}  // namespace tidewatch
