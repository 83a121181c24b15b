/*
 * Coding for ESMessage and the records and enumerations it nests.
 */
#include "tidewatch/model/message.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

// The cases and their numbers come from the TIDEWATCH_CASES lists in message.hpp, such as
// ES_ACTION_TYPE_NOTIFY at 1.
TIDEWATCH_ENUM_TABLE(ActionType)
TIDEWATCH_ENUM_TABLE(ESResultType)
TIDEWATCH_ENUM_TABLE(ESAuthResultType)

TIDEWATCH_CODING(ESThread)
TIDEWATCH_CODING(ESResult::result_inner)
TIDEWATCH_CODING(ESResult)
TIDEWATCH_CODING(ESMessage::action_inner)
TIDEWATCH_CODING(ESMessage)

}  // namespace tidewatch
