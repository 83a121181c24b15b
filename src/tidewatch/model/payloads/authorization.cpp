/*
 * Coding for the authorization petition and judgement payloads.
 */
#include "tidewatch/model/payloads/authorization.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

// Both have instigator and petitioner keys but remain separate records.
TIDEWATCH_CODING(ESEvent_authorization_petition)
TIDEWATCH_CODING(ESEvent_authorization_judgement)

}  // namespace tidewatch
