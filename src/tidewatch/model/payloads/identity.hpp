// Payload records of the events in which a process changes its user or group identity. The
// identifiers are the ones the process asked for, carried as read.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_setuid {
  TIDEWATCH_FIELDS((std::int64_t, uid));
};

struct ESEvent_setgid {
  TIDEWATCH_FIELDS((std::int64_t, gid));
};

struct ESEvent_seteuid {
  TIDEWATCH_FIELDS((std::int64_t, euid));
};

struct ESEvent_setegid {
  TIDEWATCH_FIELDS((std::int64_t, egid));
};

struct ESEvent_setreuid {
  TIDEWATCH_FIELDS((std::int64_t, ruid), (std::int64_t, euid));
};

struct ESEvent_setregid {
  TIDEWATCH_FIELDS((std::int64_t, rgid), (std::int64_t, egid));
};

}  // namespace tidewatch
