// Payload records of changes to a group's members in a directory-service node, and the frame that
// every directory-service payload shares. Plain values, built by reading JSON; a failed change
// (non-zero `error_code`) is carried like a successful one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/process_records.hpp"
#include "tidewatch/model/security_records.hpp"

// The directory-service frame: who asked and how it ended come first, the node last; what is
// particular to the event stands between. Each payload stays a record of its own.
#define TIDEWATCH_DIRECTORY_FIELDS(...)                                              \
  TIDEWATCH_FIELDS((ESProcess, instigator), (std::int64_t, error_code), __VA_ARGS__, \
                   (std::string, node_name), (std::optional<std::string>, db_path))

namespace tidewatch {

struct ESEvent_od_group_add {
  TIDEWATCH_DIRECTORY_FIELDS((std::string, group_name), (ESODMemberID, member));
};

struct ESEvent_od_group_remove {
  TIDEWATCH_DIRECTORY_FIELDS((std::string, group_name), (ESODMemberID, member));
};

struct ESEvent_od_group_set {
  TIDEWATCH_DIRECTORY_FIELDS((std::string, group_name), (ESODMemberIDArray, members));
};

}  // namespace tidewatch
