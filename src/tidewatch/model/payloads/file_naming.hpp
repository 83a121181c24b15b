// Payload records of file creation and naming events.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_create {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_rename {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_link {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_clone {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_copyfile {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_exchangedata {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_unlink {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
