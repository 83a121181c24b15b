/*
 * Routes every produced message either to the handler installed by setLogHandler or, when none is
 * set, to a formatted line on standard error. The handler lives in a shared pointer guarded by a
 * mutex; emit copies the pointer out under the lock and calls it without holding the lock.
 */
#include "platform/logging.hpp"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>

namespace platform {

namespace {

void writeToStandardError(const LogRecord& record) {
  std::string line = formatLogLine(record);
  line += '\n';
  // One write per line, so that lines of concurrent loggers never interleave.
  const char* data = line.data();
  std::size_t left = line.size();
  // Loops because write may take only part of the line; EINTR retries, and any other error drops
  // the rest.
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

std::mutex handlerMutex;  // guards handler
std::shared_ptr<const LogHandler> handler;

// The returned copy keeps the handler alive for the call even if setLogHandler replaces it
// meanwhile.
std::shared_ptr<const LogHandler> currentHandler() {
  std::lock_guard lock(handlerMutex);
  return handler;
}

}  // namespace

const char* logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::trace:
      return "trace";
    case LogLevel::debug:
      return "debug";
    case LogLevel::info:
      return "info";
    case LogLevel::notice:
      return "notice";
    case LogLevel::warning:
      return "warning";
    case LogLevel::error:
      return "error";
    case LogLevel::critical:
      return "critical";
  }
  // Reached only for a value outside the enumerators, which prints as an empty name.
  return "";
}

std::string formatLogLine(const LogRecord& record) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(record.time);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[64];
  // strftime returns 0 when the stamp does not fit, leaving the line to start with the space.
  std::size_t stampLength = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);

  std::string line(stamp, stampLength);
  line += ' ';
  line += logLevelName(record.level);
  line += ' ';
  line += record.label;
  line += " :";
  if (record.metadata != nullptr && !record.metadata->empty()) {
    for (const auto& [key, value] : *record.metadata) {
      line += ' ';
      line += key;
      line += '=';
      line += value;
    }
  }
  line += " [";
  line += record.source;
  line += "] ";
  line += record.message;
  return line;
}

void setLogHandler(LogHandler replacement) {
  std::shared_ptr<const LogHandler> next;
  // An empty function leaves next null, which emit treats as no handler.
  if (replacement) next = std::make_shared<const LogHandler>(std::move(replacement));
  std::lock_guard lock(handlerMutex);
  handler.swap(next);
  // The previous handler is released outside the lock, as `next` leaves scope.
}

Logger::Logger(std::string label, std::string source, LogLevel level)
    : label_(std::move(label)), source_(std::move(source)), level_(level) {}

void Logger::emit(LogLevel level, std::string_view message, const LogMetadata* metadata) const {
  LogRecord record{std::chrono::system_clock::now(), level, label_, source_, message, metadata};
  if (auto custom = currentHandler()) {
    (*custom)(record);
  } else {
    writeToStandardError(record);
  }
}

}  // namespace platform
