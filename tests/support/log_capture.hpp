// Takes the place of the default log handler for a test: collects every produced line as the
// default handler would write it, without the time stamp and the blank after it.
// Thread-safe: loggers may produce lines on many threads; mutex_ guards lines_.
#pragma once

#include <chrono>
#include <condition_variable>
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
      {
        std::lock_guard lock(mutex_);
        lines_.push_back(line.substr(line.find(' ') + 1));
      }
      grew_.notify_all();
    });
  }
  ~LogCapture() { platform::setLogHandler(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  // Blocks until `done(lines)` holds for the lines produced so far; the bound only guards against
  // a hang. `done` runs under the lock and must not log.
  template <class Done>
  bool awaitLines(Done done) {
    std::unique_lock lock(mutex_);
    return grew_.wait_for(lock, std::chrono::seconds(60), [&] { return done(lines_); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable grew_;
  std::vector<std::string> lines_;
};

}  // namespace dh_testing
