/*
 * Creates, launches and stops the driver. The event creation checks the requested names against
 * eslogger's own list, keeps the supported ones and builds the child process from them. start then
 * launches that child with three handlers: output chunks go into the line processor, error-output
 * chunks go through the error-code table, and the end of the stream goes into processEndOfStream.
 * stop signals the child and, when called off the delivery queue, waits until that termination
 * handler has run.
 */
#include "tidewatch/driver/tidewatch.hpp"

#include <cerrno>
#include <csignal>
#include <utility>

#include "platform/tool_paths.hpp"
#include "tidewatch/diagnostics.hpp"
#include "tidewatch/text.hpp"
#include "tidewatch/valid_tidewatch_events.hpp"

namespace tidewatch {

using platform::LogMetadata;

namespace {

// eslogger's error codes, in the order they are tested: the first one a chunk holds decides.
struct ErrorCode {
  std::string_view code;
  TidewatchError::Case error;
};
// Searched top to bottom for each error-output chunk: a chunk holding both NOT_PRIVILEGED and
// TOO_MANY_CLIENTS gives needRootPermission.
constexpr ErrorCode kErrorCodes[] = {
    {"ES_NEW_CLIENT_RESULT_ERR_NOT_PERMITTED", TidewatchError::Case::needTCCFullDiskAccess},
    {"ES_NEW_CLIENT_RESULT_ERR_NOT_PRIVILEGED", TidewatchError::Case::needRootPermission},
    {"ES_NEW_CLIENT_RESULT_ERR_TOO_MANY_CLIENTS", TidewatchError::Case::tooManyConnections},
    {"ES_NEW_CLIENT_RESULT_ERR_INVALID_ARGUMENT", TidewatchError::Case::invalidArgument},
    {"ES_NEW_CLIENT_RESULT_ERR_NOT_ENTITLED", TidewatchError::Case::needEntitlement},
};

}  // namespace

// The logger's label is the prefix plus ".Tidewatch.Tidewatch", giving
// "org.duskhollow.Tidewatch.Tidewatch". process_ stays empty, so start fails with EINVAL unless a
// derived source sets a process.
Tidewatch::Tidewatch(MessageHandler callHandler, ErrorHandler errorHandler,
                     platform::LogLevel withLogLevel)
    : log_(std::string(kLogLabelPrefix) + ".Tidewatch.Tidewatch", std::string(kLogSource),
           withLogLevel),
      callback_(std::move(callHandler)),
      errCallback_(std::move(errorHandler)) {}

Tidewatch::~Tidewatch() = default;

std::shared_ptr<Tidewatch> Tidewatch::create(MessageHandler callHandler, ErrorHandler errorHandler,
                                             platform::LogLevel withLogLevel) {
  // Built with new because make_shared cannot reach the protected constructor; the shared_ptr
  // owner is what start's shared_from_this needs.
  return std::shared_ptr<Tidewatch>(
      new Tidewatch(std::move(callHandler), std::move(errorHandler), withLogLevel));
}

platform::Result<std::shared_ptr<Tidewatch>, TidewatchError> Tidewatch::create(
    const std::set<std::string>& forEvents, MessageHandler callHandler, ErrorHandler errorHandler,
    platform::LogLevel withLogLevel, platform::QualityOfService qos,
    platform::RunLimits listLimits) {
  std::shared_ptr<Tidewatch> driver =
      create(std::move(callHandler), std::move(errorHandler), withLogLevel);

  // A new lookup has nothing cached, so the tool is asked every time.
  std::optional<std::set<std::string>> supported =
      ValidTidewatchEvents(withLogLevel, listLimits).validEvents();
  if (!supported) return Error(Error::Case::cannotListTidewatchEvents);

  // A std::set is walked in sorted order, so the kept names and the command come out sorted and
  // without repeats. For example, {"open", "bogus", "exec"}, with bogus not listed, gives the
  // command eslogger exec open.
  for (const std::string& name : forEvents) {
    if (supported->count(name) > 0) driver->requestedEventNames_.push_back(name);
  }
  if (driver->requestedEventNames_.empty()) {
    driver->log_.debug("no valid requested events");
    return Error(Error::Case::noValidRequestedEvents);
  }

  // The override variable is read here once; changing it later does not alter this driver's
  // command.
  std::vector<std::string> command = {platform::toolPath(platform::Tool::eslogger)};
  command.insert(command.end(), driver->requestedEventNames_.begin(),
                 driver->requestedEventNames_.end());
  driver->log_.debug("Tidewatch command", [&] {
    return LogMetadata{{"command", quotedList(command)}};
  });
  driver->process_ = std::make_unique<platform::ChildProcess>(std::move(command), qos);
  return driver;
}

bool Tidewatch::isRunning() const { return process_ && process_->isRunning(); }

std::optional<platform::Error> Tidewatch::start() {
  if (isRunning()) {
    log_.debug("already running, returning without side-effect");
    return std::nullopt;
  }
  log_.debug("Executing Tidewatch");
  if (!process_) return platform::Error{"launch", "Tidewatch without a command", EINVAL};
  // The handlers hold the driver until the runner lets them go, after the termination handler.
  std::shared_ptr<Tidewatch> self = shared_from_this();
  platform::Result<pid_t> launched = process_->launch(
      std::nullopt, [self](std::string_view chunk) { self->processEvent(chunk); },
      [self](std::string_view chunk) { self->mapErrorOutput(chunk); },
      [self](int) {
        // Runs before the log line, so a last line without a line end still reaches the message
        // handler and the chunk-end handler runs once more.
        self->processEndOfStream();
        self->log_.debug("Tidewatch exiting");
      });
  if (!launched) return launched.error();
  return std::nullopt;
}

void Tidewatch::stop() {
  log_.trace("stopping Tidewatch");
  if (!process_) return;
  // Read before the kill; on the delivery queue both branches below return early and never reach a
  // wait.
  const bool onDeliveryQueue = process_->queue().isCurrent();
  if (isRunning()) {
    process_->kill();
    if (onDeliveryQueue) return;
    // False when kStopGrace passes before the child exits.
    if (!process_->waitForExit(kStopGrace)) {
      log_.debug("Tidewatch outlasted SIGTERM, sending SIGKILL");
      process_->kill(SIGKILL);
    }
  } else if (onDeliveryQueue) {
    return;
  }
  // Also when the child has ended by itself: what it wrote last may still be on its way through
  // the handlers, and the caller counts on having seen all of it.
  process_->waitForTermination();
}

void Tidewatch::mapErrorOutput(std::string_view chunk) {
  const std::string text = decodeUTF8Lossy(chunk);
  log_.debug("Tidewatch stderr", [&] { return LogMetadata{{"error", text}}; });
  Error error = Error::internalError(text);
  // Each chunk is matched on its own, so a code split between two chunks matches in neither, and
  // both halves arrive as internalError with their text.
  for (const ErrorCode& code : kErrorCodes) {
    if (text.find(code.code) != std::string::npos) {
      error = Error(code.error);
      break;
    }
  }
  if (errCallback_) errCallback_(error);
}

}  // namespace tidewatch
