// The logging facade: loggers with a label, a source and a level, messages with metadata pairs,
// and one process-wide handler (by default one line per message on standard error).
// A Logger may be used from many threads at once; setLevel must not race with logging.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// In rising order of severity; a logger produces the messages at its level and above.
enum class LogLevel { trace, debug, info, notice, warning, error, critical };

// "trace", "debug", "info", "notice", "warning", "error", "critical".
const char* logLevelName(LogLevel level);

// Metadata pairs, kept sorted by key (the default line lists them in key order).
using LogMetadata = std::map<std::string, std::string>;

// One produced message, as the handler receives it.
struct LogRecord {
  std::chrono::system_clock::time_point time;
  LogLevel level = LogLevel::info;
  std::string_view label;
  std::string_view source;
  std::string_view message;
  const LogMetadata* metadata = nullptr;  // null when the message has none
};

using LogHandler = std::function<void(const LogRecord&)>;

// The default handler's line, without its line feed:
// "2024-03-01T12:00:00+0100 debug org.example.Label : key=value [Source] message".
// The time is local, in the form "%Y-%m-%dT%H:%M:%S%z".
std::string formatLogLine(const LogRecord& record);

// Replaces the process-wide handler; an empty function restores the default (standard error).
// The handler may be called from many threads at once and must not log itself.
void setLogHandler(LogHandler handler);

class Logger {
 public:
  Logger(std::string label, std::string source, LogLevel level = LogLevel::info);

  const std::string& label() const { return label_; }
  LogLevel level() const { return level_; }
  void setLevel(LogLevel level) { level_ = level; }
  bool produces(LogLevel level) const { return level >= level_; }

  void log(LogLevel level, std::string_view message) const {
    if (produces(level)) emit(level, message, nullptr);
  }

  // makeMetadata (returning LogMetadata) is called only when the level is produced, so that
  // no metadata is built for a message that nobody sees.
  template <class MakeMetadata>
  void log(LogLevel level, std::string_view message, MakeMetadata&& makeMetadata) const {
    if (!produces(level)) return;
    const LogMetadata metadata = std::forward<MakeMetadata>(makeMetadata)();
    emit(level, message, &metadata);
  }

  template <class... Metadata>
  void trace(std::string_view message, Metadata&&... metadata) const {
    log(LogLevel::trace, message, std::forward<Metadata>(metadata)...);
  }
  template <class... Metadata>
  void debug(std::string_view message, Metadata&&... metadata) const {
    log(LogLevel::debug, message, std::forward<Metadata>(metadata)...);
  }
  template <class... Metadata>
  void info(std::string_view message, Metadata&&... metadata) const {
    log(LogLevel::info, message, std::forward<Metadata>(metadata)...);
  }

 private:
  void emit(LogLevel level, std::string_view message, const LogMetadata* metadata) const;

  std::string label_;
  std::string source_;
  LogLevel level_;
};

}  // namespace platform
