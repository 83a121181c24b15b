// The system's unified log store, reduced to what the collector reads: open at system scope, a
// position for a time, and the entries from a position whose message contains one of the search
// terms. On this host the store is a JSON-lines file named by DUSKHOLLOW_LOG_STORE
// (tools/README.md). Errors come back as platform::Error values. A LogStore is a value with no
// shared state.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace platform {

// The environment variable that names the stand-in store's file.
inline constexpr const char* kLogStoreVariable = "DUSKHOLLOW_LOG_STORE";

using LogDate = std::chrono::system_clock::time_point;

enum class LogEntryKind { log, activity, signpost, boundary };

struct LogEntry {
  // Unique within the store and the same each time the entry is read.
  std::string identity;
  LogDate date;
  std::string subsystem;
  std::string category;
  std::string composedMessage;
  LogEntryKind kind = LogEntryKind::log;
};

// Matches an entry whose message contains any of the terms: a case-sensitive substring test on the
// bytes. The terms are plain values: no character in them has a meaning of its own, and an empty
// term matches nothing.
struct LogMessageSearch {
  std::vector<std::string> anyOf;

  bool matches(std::string_view message) const;
};

struct LogPosition {
  LogDate date;
};

// Where a reader's last read of the store ended, so that its next read takes up only what was
// added since. For the stand-in: the file it read, and the offset and number of the whole lines
// it has read (a last line without its line end is read again next time). A file that was
// replaced or became shorter is read from its start again.
struct LogCursor {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t offset = 0;
  std::uint64_t lines = 0;
};

class LogStore {
 public:
  // Fails when the host has no store: the variable is unset or empty, or its file cannot be opened.
  static Result<LogStore> openSystemScope();

  LogPosition position(LogDate date) const { return LogPosition{date}; }

  // The matching entries dated at or after the position, oldest first (entries of one date in the
  // order the store holds them). Fails when the store cannot be read or holds a malformed entry.
  Result<std::vector<LogEntry>> entries(const LogPosition& from,
                                        const LogMessageSearch& search) const;
  // The same among the entries added since the cursor, which moves on past them; a failure leaves
  // it where it was. Memory is bounded by what was added, not by the store.
  Result<std::vector<LogEntry>> entries(const LogPosition& from, const LogMessageSearch& search,
                                        LogCursor& cursor) const;

 private:
  explicit LogStore(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace platform
