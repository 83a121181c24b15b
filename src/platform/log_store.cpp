/*
 * Reads the JSON-lines store file: each non-blank line is parsed with simdjson into a LogEntry,
 * filtered by date and search terms, and collected. The cursor-taking entries walks the file from
 * the cursor in fixed-size preads, splitting whole lines out of a pending buffer and advancing a
 * local copy of the cursor. That copy replaces the caller's cursor only after the whole read
 * succeeds.
 */
#include "platform/log_store.hpp"

#include <fcntl.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/own_file.hpp"

namespace platform {

namespace {

// Beyond this many seconds from 1970 a date no longer fits the clock's nanosecond count.
constexpr double kLatestSeconds = 9.0e9;
// How much of the store one read takes in.
constexpr std::size_t kReadSize = 1 << 20;

// Retries only on EINTR; any other failure returns -1 with errno left for the caller's Error.
int openForReading(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Reads at most `size` bytes at `offset`; 0 at the end of the file.
ssize_t readAt(int fd, char* into, std::size_t size, std::uint64_t offset) {
  ssize_t count;
  do count = ::pread(fd, into, size, static_cast<off_t>(offset));
  while (count < 0 && errno == EINTR);
  return count;
}

std::optional<LogEntryKind> kindNamed(std::string_view name) {
  if (name == "log") return LogEntryKind::log;
  if (name == "activity") return LogEntryKind::activity;
  if (name == "signpost") return LogEntryKind::signpost;
  if (name == "boundary") return LogEntryKind::boundary;
  return std::nullopt;
}

// Reads one line of the store; on failure returns why, in words.
std::optional<std::string> readEntry(simdjson::dom::parser& parser, std::string_view line,
                                     LogEntry& entry) {
  simdjson::dom::element root;
  if (auto error = parser.parse(line.data(), line.size()).get(root)) {
    return simdjson::error_message(error);
  }
  simdjson::dom::object object;
  if (root.get(object)) return "not an object";

  auto text = [&](const char* key, std::string& into) -> std::optional<std::string> {
    std::string_view value;
    // Absent keys and non-string values fail alike, with the key named in the message.
    if (object[key].get(value)) return std::string("\"") + key + "\" is missing or not a text";
    into.assign(value);
    return std::nullopt;
  };
  if (auto why = text("id", entry.identity)) return why;
  if (auto why = text("subsystem", entry.subsystem)) return why;
  if (auto why = text("category", entry.category)) return why;
  if (auto why = text("message", entry.composedMessage)) return why;

  double seconds;
  // Rejects NaN, infinities and magnitudes past kLatestSeconds before the duration_cast; dates
  // before 1970 within range are accepted.
  if (object["date"].get(seconds) || !std::isfinite(seconds) ||
      std::fabs(seconds) > kLatestSeconds) {
    return "\"date\" is missing or not a number of seconds since 1970";
  }
  // Fractions are kept to the clock's tick: 1.5 becomes one and a half seconds after 1970.
  entry.date = LogDate(
      std::chrono::duration_cast<LogDate::duration>(std::chrono::duration<double>(seconds)));

  std::string kindName;
  if (auto why = text("kind", kindName)) return why;
  auto kind = kindNamed(kindName);
  if (!kind) return "unknown \"kind\" \"" + kindName + "\"";
  entry.kind = *kind;
  return std::nullopt;
}

}  // namespace

bool LogMessageSearch::matches(std::string_view message) const {
  // An empty anyOf matches nothing, and so does a list of only empty terms: {"", "disk"} matches
  // "disk full" only through "disk".
  return std::any_of(anyOf.begin(), anyOf.end(), [&](const std::string& term) {
    return !term.empty() && message.find(term) != std::string_view::npos;
  });
}

Result<LogStore> LogStore::openSystemScope() {
  const char* path = std::getenv(kLogStoreVariable);
  if (path == nullptr || *path == '\0') {
    return Error{"open log store", std::string(kLogStoreVariable) + " is not set", 0};
  }
  // The file is opened here only to check that it can be; entries reopens it by path on each call.
  int fd = openForReading(path);
  if (fd < 0) return Error{"open", path, errno};
  ::close(fd);
  return LogStore(path);
}

Result<std::vector<LogEntry>> LogStore::entries(const LogPosition& from,
                                                const LogMessageSearch& search) const {
  LogCursor fromTheStart;
  return entries(from, search, fromTheStart);
}

Result<std::vector<LogEntry>> LogStore::entries(const LogPosition& from,
                                                const LogMessageSearch& search,
                                                LogCursor& cursor) const {
  FileDescriptor file(openForReading(path_));
  if (!file.valid()) return Error{"open", path_, errno};
  struct stat status;
  if (::fstat(file.get(), &status) != 0) return Error{"fstat", path_, errno};
  LogCursor next = cursor;
  // A different device or inode, or a file now shorter than the cursor's offset, restarts from
  // offset 0 with the line count reset.
  if (status.st_dev != next.device || status.st_ino != next.inode ||
      static_cast<std::uint64_t>(status.st_size) < next.offset) {
    next = LogCursor{status.st_dev, status.st_ino, 0, 0};
  }

  simdjson::dom::parser parser;
  std::vector<LogEntry> found;
  auto take = [&](std::string_view line, std::uint64_t lineNumber) -> std::optional<Error> {
    // Blank or whitespace-only lines yield nothing, yet the loop below still counts them as lines.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return std::nullopt;
    LogEntry entry;
    if (auto why = readEntry(parser, line, entry)) {
      return Error{"read log entry", path_ + ":" + std::to_string(lineNumber) + ": " + *why, 0};
    }
    // from.date is inclusive, so an entry dated exactly at the position is kept.
    if (entry.date >= from.date && search.matches(entry.composedMessage)) {
      found.push_back(std::move(entry));
    }
    return std::nullopt;
  };

  // Whole lines are taken as they come; `pending` holds the start of a line not ended yet.
  std::string pending;
  std::uint64_t readOffset = next.offset;
  auto buffer = std::make_unique_for_overwrite<char[]>(kReadSize);
  for (;;) {
    const ssize_t count = readAt(file.get(), buffer.get(), kReadSize, readOffset);
    if (count < 0) return Error{"read", path_, errno};
    if (count == 0) break;
    readOffset += static_cast<std::uint64_t>(count);
    pending.append(buffer.get(), static_cast<std::size_t>(count));
    std::size_t start = 0;
    // Each whole line advances offset by its length plus the newline: after "a\nb", offset is 2
    // and lines is 1, while "b" is taken from pending but read again next time.
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      // Line numbers are 1-based from the file's start, since next.lines already counts the lines
      // before the cursor.
      if (auto error = take(std::string_view(pending).substr(start, end - start), next.lines + 1)) {
        return *error;
      }
      ++next.lines;
      next.offset += end - start + 1;
    }
    pending.erase(0, start);
  }
  // A last line without its line end may still be being written: it counts now, and is read
  // again next time.
  if (auto error = take(pending, next.lines + 1)) return *error;

  // Reached only when every line was read and parsed, so any error return leaves the caller's
  // cursor untouched.
  cursor = next;
  // Stable, so entries with equal dates keep their order in the file.
  std::stable_sort(found.begin(), found.end(),
                   [](const LogEntry& a, const LogEntry& b) { return a.date < b.date; });
  return found;
}

}  // namespace platform
