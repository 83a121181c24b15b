/*
 * Coding for the configuration profile add and remove payloads.
 */
#include "tidewatch/model/payloads/profile.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

// Only the add record carries is_update.
TIDEWATCH_CODING(ESEvent_profile_add)
TIDEWATCH_CODING(ESEvent_profile_remove)

}  // namespace tidewatch
