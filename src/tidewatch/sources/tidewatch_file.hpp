// TidewatchFile: a recorded file of eslogger JSON lines replayed through the driver's line
// processor, on the thread that calls start(), in place of a live eslogger.
//
// Threads: start() runs the replay, the line processor and both handlers on the caller's thread
// and returns when the replay has ended. stop() and isRunning may be called from any thread,
// a handler included. One replay at a time: start() must not run on two threads at once.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.hpp"
#include "platform/logging.hpp"
#include "tidewatch/driver/tidewatch.hpp"

namespace tidewatch {

class TidewatchFile : public Tidewatch {
 public:
  // Keeps the path; touches no file and cannot fail.
  static std::shared_ptr<TidewatchFile> create(std::string withFileURL, MessageHandler callHandler,
                                               ErrorHandler errorHandler,
                                               platform::LogLevel withLogLevel);

  // True when the file can be opened and read and its first byte is "{".
  static bool validFileHeader(const std::string& inFileURL);

  const std::string& fileURL() const { return fileURL_; }

  // True while a replay is in progress.
  bool isRunning() const override;
  // Replays the whole file, one line at a time, each whole line going to the line processor as
  // a child's output line does, and returns when the last line has been handled or stop() was
  // called. A line longer than kMaxLineBytes is never held whole: it goes to the processor in
  // parts as it is read, which gives it up and reports it as it does a child's overlong line.
  // A file that cannot be read or does not begin with "{" is reported once, as invalidDataInFile,
  // and nothing is replayed. Never fails; every call replays the file from its beginning.
  std::optional<platform::Error> start() override;
  // Ends the replay before its next line.
  void stop() override;

 private:
  TidewatchFile(std::string withFileURL, MessageHandler callHandler, ErrorHandler errorHandler,
                platform::LogLevel withLogLevel);

  const std::string fileURL_;
  std::atomic<bool> active_{false};
};

}  // namespace tidewatch
