// Payload records of the events in which a process works with files and directories: open, close,
// write, truncate, dup, fcntl, lookup, access, stat, chdir, chroot, readlink, readdir, fsgetpath.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/process_records.hpp"

namespace tidewatch {

// Many of these records have the same keys (eight hold nothing but "target"); only the event name
// decides which one reads a payload. Flags, modes and commands are carried as read.

struct ESEvent_open {
  TIDEWATCH_FIELDS((std::int64_t, fflag), (ESFile, file));
};

struct ESEvent_close {
  TIDEWATCH_FIELDS((bool, modified), (ESFile, target), (std::optional<bool>, was_mapped_writable));
};

struct ESEvent_write {
  TIDEWATCH_FIELDS((ESFile, target));
};

struct ESEvent_truncate {
  TIDEWATCH_FIELDS((ESFile, target));
};

struct ESEvent_dup {
  TIDEWATCH_FIELDS((ESFile, target));
};

struct ESEvent_fcntl {
  TIDEWATCH_FIELDS((ESFile, target), (std::int64_t, cmd));
};

struct ESEvent_lookup {
  TIDEWATCH_FIELDS((ESFile, source_dir), (std::string, relative_target));
};

struct ESEvent_access {
  TIDEWATCH_FIELDS((std::int64_t, mode), (ESFile, target));
};

struct ESEvent_stat {
  TIDEWATCH_FIELDS((ESFile, target));
};

struct ESEvent_chdir {
  TIDEWATCH_FIELDS((ESFile, target));
};

struct ESEvent_chroot {
  TIDEWATCH_FIELDS((ESFile, target));
};

// The link being resolved is keyed "source", unlike the other one-file records.
struct ESEvent_readlink {
  TIDEWATCH_FIELDS((ESFile, source));
};

struct ESEvent_readdir {
  TIDEWATCH_FIELDS((ESFile, target));
};

struct ESEvent_fsgetpath {
  TIDEWATCH_FIELDS((ESFile, target));
};

}  // namespace tidewatch
