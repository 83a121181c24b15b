// Payload records of directory-service changes to accounts, groups, passwords and attributes, in
// the directory-service frame. Plain values, built by reading JSON; no field constrains another.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tidewatch/model/enumerations.hpp"
#include "tidewatch/model/payloads/directory_groups.hpp"

namespace tidewatch {

struct ESEvent_od_create_user {
  TIDEWATCH_DIRECTORY_FIELDS((std::string, user_name));
};

struct ESEvent_od_delete_user {
  TIDEWATCH_DIRECTORY_FIELDS((std::string, user_name));
};

struct ESEvent_od_disable_user {
  TIDEWATCH_DIRECTORY_FIELDS((std::string, user_name));
};

struct ESEvent_od_enable_user {
  TIDEWATCH_DIRECTORY_FIELDS((std::string, user_name));
};

struct ESEvent_od_create_group {
  TIDEWATCH_DIRECTORY_FIELDS((std::string, group_name));
};

struct ESEvent_od_delete_group {
  TIDEWATCH_DIRECTORY_FIELDS((std::string, group_name));
};

struct ESEvent_od_modify_password {
  TIDEWATCH_DIRECTORY_FIELDS((ESODAccountType, account_type), (std::string, account_name));
};

struct ESEvent_od_attribute_value_add {
  TIDEWATCH_DIRECTORY_FIELDS((ESODRecordType, record_type), (std::string, record_name),
                             (std::string, attribute_name), (std::string, attribute_value));
};

struct ESEvent_od_attribute_value_remove {
  TIDEWATCH_DIRECTORY_FIELDS((ESODRecordType, record_type), (std::string, record_name),
                             (std::string, attribute_name), (std::string, attribute_value));
};

// An empty list is a value and is written back; only an absent or null list is left out.
struct ESEvent_od_attribute_set {
  TIDEWATCH_DIRECTORY_FIELDS((ESODRecordType, record_type), (std::string, record_name),
                             (std::string, attribute_name),
                             (std::optional<std::vector<std::string>>, attribute_values));
};

}  // namespace tidewatch
