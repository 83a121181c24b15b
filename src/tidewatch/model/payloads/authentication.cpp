/*
 * Coding for the authentication payload and its union of details.
 */
#include "tidewatch/model/payloads/authentication.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

// The details union is coded as a record of its own.
TIDEWATCH_CODING(ESEvent_authentication::authentication_inner)
TIDEWATCH_CODING(ESEvent_authentication)

}  // namespace tidewatch
