/*
 * Expands the record-coding macro for the audit-token, stat, file and process records.
 */
#include "tidewatch/model/process_records.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

TIDEWATCH_CODING(AuditToken)
TIDEWATCH_CODING(Stat)
TIDEWATCH_CODING(ESFile)
TIDEWATCH_CODING(ESProcess)

}  // namespace tidewatch
