/*
 * Expands the record-coding macro for the XPC-connect and network-flow payload records.
 */
#include "tidewatch/model/payloads/xpc_network.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

TIDEWATCH_CODING(ESEvent_xpc_connect)
TIDEWATCH_CODING(ESEvent_networkflow)

}  // namespace tidewatch
