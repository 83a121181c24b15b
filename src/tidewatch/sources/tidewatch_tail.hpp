// TidewatchTail: /usr/bin/tail following a file of eslogger JSON lines, whose output the driver
// treats as it treats a live eslogger's; tail's error output becomes errors of the driver.
//
// Threads: as the driver's. Every handler call runs on the delivery queue of tail's child-process
// object, one at a time; start() and stop() (the driver's) belong to the thread that owns it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/child_process.hpp"
#include "platform/error.hpp"
#include "platform/logging.hpp"
#include "tidewatch/driver/tidewatch.hpp"

namespace tidewatch {

class TidewatchTail : public Tidewatch {
 public:
  // Prepares, without starting it, the command `tail -n +0 -F <path>` (with followFile false,
  // -f in place of -F), tail's path coming from the tool-path table. Looks at no file and cannot
  // fail.
  static std::shared_ptr<TidewatchTail> create(std::string withFileURL, MessageHandler callHandler,
                                               ErrorHandler errorHandler,
                                               platform::LogLevel withLogLevel,
                                               platform::QualityOfService qos, bool followFile);

  // Launches tail and returns at once; does nothing when it runs already. Its output goes to the
  // line processor, its error output, line by line, to the error handler: a line that holds
  // "Permission" as errorReadingFromFile("Permission Denied"), one that holds "Is a directory" as
  // errorReadingFromFile("reading from directory not a file"), any other as internalError with
  // the line. Fails only when tail cannot be launched, with the runner's error.
  std::optional<platform::Error> start() override;

 private:
  TidewatchTail(const std::string& withFileURL, MessageHandler callHandler,
                ErrorHandler errorHandler, platform::LogLevel withLogLevel,
                platform::QualityOfService qos, bool followFile);

  void takeErrorOutput(std::string_view chunk);
  void endErrorOutput();
  void mapErrorLine(std::string_view text) const;

  // Error text after the last line feed, waiting for the rest of its line. Delivery queue only.
  std::string errorLine_;
};

}  // namespace tidewatch
