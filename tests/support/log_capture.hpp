// Takes the place of the default log handler for a test: collects every produced line as the
// default handler would write it, without the time stamp and the blank after it.
// Thread-safe: loggers may produce lines on many threads; mutex_ guards lines_.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/logging.hpp"

namespace dh_testing {

class LogCapture {
 public:
  LogCapture() {
    platform::setLogHandler([this](const platform::LogRecord& record) {
      std::string line = platform::formatLogLine(record);
      std::lock_guard lock(mutex_);
      lines_.push_back(line.substr(line.find(' ') + 1));
    });
  }
  ~LogCapture() { platform::setLogHandler(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace dh_testing
