// Payload records of file access events.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_open {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_close {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_write {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_truncate {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_dup {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_fcntl {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_lookup {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_access {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_stat {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_chdir {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_chroot {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_readlink {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_readdir {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_fsgetpath {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
