/*
 * Coding for the payloads that change a group's members.
 */
#include "tidewatch/model/payloads/directory_groups.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

// group_set holds a member array, while add and remove hold one member.
TIDEWATCH_CODING(ESEvent_od_group_add)
TIDEWATCH_CODING(ESEvent_od_group_remove)
TIDEWATCH_CODING(ESEvent_od_group_set)

}  // namespace tidewatch
