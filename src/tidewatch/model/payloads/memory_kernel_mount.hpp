// Payload records of memory, kernel-extension and mount events.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_mmap {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_mprotect {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_kextload {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_kextunload {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_iokit_open {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_mount {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_unmount {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_remount {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
