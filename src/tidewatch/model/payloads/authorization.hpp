// Payload records of authorization events.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_authorization_petition {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_authorization_judgement {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
