// ESMessage: one Endpoint Security message as one line of the event tool's output, with its
// envelope (versions, times, sequence numbers), thread, action and result, event kind, event
// payload and acting process. Plain values, built by reading JSON; fields in reading and writing
// order. No field constrains another: a message whose parts disagree is carried unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tidewatch/model/enumeration.hpp"
#include "tidewatch/model/event.hpp"
#include "tidewatch/model/event_type.hpp"
#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/process_records.hpp"

#define TIDEWATCH_CASES_ActionType(X) X(ES_ACTION_TYPE_AUTH, 0) X(ES_ACTION_TYPE_NOTIFY, 1)
#define TIDEWATCH_CASES_ESResultType(X) X(ES_RESULT_TYPE_AUTH, 0) X(ES_RESULT_TYPE_FLAGS, 1)
#define TIDEWATCH_CASES_ESAuthResultType(X) X(ES_AUTH_RESULT_ALLOW, 0) X(ES_AUTH_RESULT_DENY, 1)

namespace tidewatch {

TIDEWATCH_ENUM(ActionType);
TIDEWATCH_ENUM(ESResultType);
TIDEWATCH_ENUM(ESAuthResultType);

struct ESThread {
  TIDEWATCH_FIELDS((std::int64_t, thread_id));
};

// `result_type` does not decide which of `auth` and `flags` is present.
struct ESResult {
  struct result_inner {
    TIDEWATCH_FIELDS((std::optional<ESAuthResultType>, auth), (std::optional<std::int64_t>, flags));
  };
  TIDEWATCH_FIELDS((ESResultType, result_type), (result_inner, result));
};

struct ESMessage {
  struct action_inner {
    TIDEWATCH_FIELDS((std::optional<ESResult>, result));
  };
  TIDEWATCH_FIELDS((std::int64_t, schema_version), (std::int64_t, version), (std::string, time),
                   (std::int64_t, mach_time), (std::optional<ESThread>, thread),
                   (std::int64_t, seq_num), (std::int64_t, global_seq_num),
                   (ActionType, action_type), (action_inner, action),
                   (std::optional<std::int64_t>, deadline), (EventType, event_type),
                   (ESEvent, event), (ESProcess, process));
};

}  // namespace tidewatch
