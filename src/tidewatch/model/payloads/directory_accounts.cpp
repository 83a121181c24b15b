/*
 * Coding for the directory-service payloads on users, groups, passwords and attributes.
 */
#include "tidewatch/model/payloads/directory_accounts.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

// Each record's keys run instigator, error_code, its own fields, then node_name and db_path, as
// TIDEWATCH_DIRECTORY_FIELDS lays them out.
TIDEWATCH_CODING(ESEvent_od_create_user)
TIDEWATCH_CODING(ESEvent_od_delete_user)
TIDEWATCH_CODING(ESEvent_od_disable_user)
TIDEWATCH_CODING(ESEvent_od_enable_user)
TIDEWATCH_CODING(ESEvent_od_create_group)
TIDEWATCH_CODING(ESEvent_od_delete_group)
TIDEWATCH_CODING(ESEvent_od_modify_password)
TIDEWATCH_CODING(ESEvent_od_attribute_value_add)
TIDEWATCH_CODING(ESEvent_od_attribute_value_remove)
TIDEWATCH_CODING(ESEvent_od_attribute_set)

}  // namespace tidewatch
