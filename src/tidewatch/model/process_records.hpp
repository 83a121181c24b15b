// The process and file records that almost every message holds: ESProcess, ESFile, Stat and
// AuditToken. Plain values, built by reading JSON; fields in reading and writing order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tidewatch/model/code_signing_flags.hpp"
#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct AuditToken {
  TIDEWATCH_FIELDS((std::int64_t, asid), (std::int64_t, pidversion), (std::int64_t, ruid),
                   (std::int64_t, euid), (std::int64_t, rgid), (std::int64_t, auid),
                   (std::int64_t, egid), (std::int64_t, pid));
};

// The status of a file with the names of the BSD structure; times are the text as written.
struct Stat {
  TIDEWATCH_FIELDS((std::int64_t, st_blocks), (std::int64_t, st_blksize), (std::int64_t, st_rdev),
                   (std::int64_t, st_dev), (std::int64_t, st_uid), (std::int64_t, st_gid),
                   (std::int64_t, st_ino), (std::string, st_birthtimespec),
                   (std::int64_t, st_flags), (std::int64_t, st_nlink), (std::string, st_mtimespec),
                   (std::string, st_ctimespec), (std::int64_t, st_size), (std::int64_t, st_gen),
                   (std::int64_t, st_mode), (std::string, st_atimespec));
};

struct ESFile {
  TIDEWATCH_FIELDS((std::string, path), (Stat, stat), (bool, path_truncated));
};

struct ESProcess {
  TIDEWATCH_FIELDS((AuditToken, audit_token), (std::int64_t, ppid), (std::int64_t, original_ppid),
                   (std::int64_t, group_id), (std::int64_t, session_id),
                   (CodeSigningFlags, codesigning_flags), (bool, is_platform_binary),
                   (bool, is_es_client), (std::string, cdhash),
                   (std::optional<std::string>, signing_id), (std::optional<std::string>, team_id),
                   (ESFile, executable), (std::optional<ESFile>, tty), (std::string, start_time),
                   (AuditToken, responsible_audit_token), (AuditToken, parent_audit_token));
};

}  // namespace tidewatch
