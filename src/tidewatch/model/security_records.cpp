/*
 * Expands the record-coding macro once for each of the ten authentication, launch-item,
 * authorization, profile, sudo and directory-member records.
 */
#include "tidewatch/model/security_records.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

TIDEWATCH_CODING(ESAuthenticationOd)
TIDEWATCH_CODING(ESAuthenticationTouchId)
TIDEWATCH_CODING(ESAuthenticationToken)
TIDEWATCH_CODING(ESAuthenticationAutoUnlock)
TIDEWATCH_CODING(ESBTMLaunchItem)
TIDEWATCH_CODING(ESAuthResult)
TIDEWATCH_CODING(ESProfile)
TIDEWATCH_CODING(ESSudoRejectInfo)
TIDEWATCH_CODING(ESODMemberID)
TIDEWATCH_CODING(ESODMemberIDArray)

}  // namespace tidewatch
