#include "platform/log_store.hpp"

#include <fcntl.h>
#include <simdjson.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace platform {

namespace {

// Beyond this many seconds from 1970 a date no longer fits the clock's nanosecond count.
constexpr double kLatestSeconds = 9.0e9;

int openForReading(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

Result<std::string> readWholeFile(const std::string& path) {
  int fd = openForReading(path);
  if (fd < 0) return Error{"open", path, errno};
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      Error error{"read", path, errno};
      ::close(fd);
      return error;
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return bytes;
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
    if (object[key].get(value)) return std::string("\"") + key + "\" is missing or not a text";
    into.assign(value);
    return std::nullopt;
  };
  if (auto why = text("id", entry.identity)) return why;
  if (auto why = text("subsystem", entry.subsystem)) return why;
  if (auto why = text("category", entry.category)) return why;
  if (auto why = text("message", entry.composedMessage)) return why;

  double seconds;
  if (object["date"].get(seconds) || !std::isfinite(seconds) ||
      std::fabs(seconds) > kLatestSeconds) {
    return "\"date\" is missing or not a number of seconds since 1970";
  }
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
  return std::any_of(anyOf.begin(), anyOf.end(), [&](const std::string& term) {
    return !term.empty() && message.find(term) != std::string_view::npos;
  });
}

Result<LogStore> LogStore::openSystemScope() {
  const char* path = std::getenv(kLogStoreVariable);
  if (path == nullptr || *path == '\0') {
    return Error{"open log store", std::string(kLogStoreVariable) + " is not set", 0};
  }
  int fd = openForReading(path);
  if (fd < 0) return Error{"open", path, errno};
  ::close(fd);
  return LogStore(path);
}

Result<std::vector<LogEntry>> LogStore::entries(const LogPosition& from,
                                                const LogMessageSearch& search) const {
  auto bytes = readWholeFile(path_);
  if (!bytes) return bytes.error();
  const std::string& text = bytes.value();

  simdjson::dom::parser parser;
  std::vector<LogEntry> found;
  std::size_t lineNumber = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++lineNumber;
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;

    LogEntry entry;
    if (auto why = readEntry(parser, line, entry)) {
      return Error{"read log entry", path_ + ":" + std::to_string(lineNumber) + ": " + *why, 0};
    }
    if (entry.date >= from.date && search.matches(entry.composedMessage)) {
      found.push_back(std::move(entry));
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const LogEntry& a, const LogEntry& b) { return a.date < b.date; });
  return found;
}

}  // namespace platform
