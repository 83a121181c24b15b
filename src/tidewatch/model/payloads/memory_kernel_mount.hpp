// Payload records of memory-mapping, kernel-extension, I/O Kit and mount events. Plain values,
// read from JSON; bits, addresses and identifiers are carried as read, never interpreted.
#pragma once

#include <cstdint>
#include <string>

#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/file_system_records.hpp"
#include "tidewatch/model/process_records.hpp"

namespace tidewatch {

struct ESEvent_mmap {
  TIDEWATCH_FIELDS((std::int64_t, protection), (std::int64_t, max_protection),
                   (std::int64_t, flags), (std::int64_t, file_pos), (ESFile, source));
};

struct ESEvent_mprotect {
  TIDEWATCH_FIELDS((std::int64_t, protection), (std::int64_t, address), (std::int64_t, size));
};

// `identifier` is the extension's signing identifier.
struct ESEvent_kextload {
  TIDEWATCH_FIELDS((std::string, identifier));
};

struct ESEvent_kextunload {
  TIDEWATCH_FIELDS((std::string, identifier));
};

struct ESEvent_iokit_open {
  TIDEWATCH_FIELDS((std::int64_t, user_client_type), (std::string, user_client_class));
};

struct ESEvent_mount {
  TIDEWATCH_FIELDS((Statfs, statfs));
};

struct ESEvent_unmount {
  TIDEWATCH_FIELDS((Statfs, statfs));
};

struct ESEvent_remount {
  TIDEWATCH_FIELDS((Statfs, statfs));
};

}  // namespace tidewatch
