// Payload records of launch items added to and removed from background task management.
// Plain values, built by reading JSON; fields in reading and writing order.
#pragma once

#include <optional>
#include <string>

#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/process_records.hpp"
#include "tidewatch/model/security_records.hpp"

namespace tidewatch {

struct ESEvent_btm_launch_item_add {
  TIDEWATCH_FIELDS((std::optional<ESProcess>, instigator), (std::optional<ESProcess>, app),
                   (ESBTMLaunchItem, item), (std::optional<std::string>, executable_path));
};

struct ESEvent_btm_launch_item_remove {
  TIDEWATCH_FIELDS((std::optional<ESProcess>, instigator), (std::optional<ESProcess>, app),
                   (ESBTMLaunchItem, item));
};

}  // namespace tidewatch
