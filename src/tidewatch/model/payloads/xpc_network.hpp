// Payload records of xPC connection and network-flow events.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_xpc_connect {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_networkflow {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
