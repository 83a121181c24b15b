/*
 * Coding for the background task launch-item add and remove payloads.
 */
#include "tidewatch/model/payloads/background_task.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

// Only the add record has executable_path.
TIDEWATCH_CODING(ESEvent_btm_launch_item_add)
TIDEWATCH_CODING(ESEvent_btm_launch_item_remove)

}  // namespace tidewatch
