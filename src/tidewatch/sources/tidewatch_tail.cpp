#include "tidewatch/sources/tidewatch_tail.hpp"

#include <utility>
#include <vector>

#include "platform/tool_paths.hpp"
#include "tidewatch/diagnostics.hpp"
#include "tidewatch/text.hpp"

namespace tidewatch {

using platform::LogMetadata;

namespace {

// A relative path that begins with '-' would be read by tail as an option ("-" alone as its
// standard input), so it is handed over as "./" and the path, which names the same file.
std::string fileOperand(const std::string& path) {
  return path.starts_with('-') ? "./" + path : path;
}

}  // namespace

TidewatchTail::TidewatchTail(const std::string& withFileURL, MessageHandler callHandler,
                             ErrorHandler errorHandler, platform::LogLevel withLogLevel,
                             platform::QualityOfService qos, bool followFile)
    : Tidewatch(std::move(callHandler), std::move(errorHandler), withLogLevel) {
  std::vector<std::string> command = {platform::toolPath(platform::Tool::tail), "-n", "+0",
                                      followFile ? "-F" : "-f", fileOperand(withFileURL)};
  log().debug("Tail command", [&] { return LogMetadata{{"command", quotedList(command)}}; });
  setProcess(std::make_unique<platform::ChildProcess>(std::move(command), qos));
}

std::shared_ptr<TidewatchTail> TidewatchTail::create(
    std::string withFileURL, MessageHandler callHandler, ErrorHandler errorHandler,
    platform::LogLevel withLogLevel, platform::QualityOfService qos, bool followFile) {
  return std::shared_ptr<TidewatchTail>(new TidewatchTail(
      withFileURL, std::move(callHandler), std::move(errorHandler), withLogLevel, qos, followFile));
}

std::optional<platform::Error> TidewatchTail::start() {
  if (isRunning()) {
    log().debug("already running, returning without side-effect");
    return std::nullopt;
  }
  log().debug("Executing tail");
  // The handlers hold the source until the runner lets them go, after the termination handler.
  auto self = std::static_pointer_cast<TidewatchTail>(shared_from_this());
  platform::Result<pid_t> launched = process()->launch(
      std::nullopt, [self](std::string_view chunk) { self->processEvent(chunk); },
      [self](std::string_view chunk) { self->takeErrorOutput(chunk); },
      [self](int) {
        self->processEndOfStream();
        self->endErrorOutput();
        self->log().debug("tail exiting");
      });
  if (!launched) return launched.error();
  return std::nullopt;
}

// tail writes one message in several writes ("tail: ", the message, ": " and the reason, the line
// feed), and a read of the pipe may end between any two of them. Mapping each chunk would turn
// the pieces into errors of their own, differently from run to run; so the chunks are logged as
// they come, and the error handler gets whole lines.
void TidewatchTail::takeErrorOutput(std::string_view chunk) {
  const std::string text = decodeUTF8Lossy(chunk);
  log().debug("tail stderr", [&] { return LogMetadata{{"error", text}}; });
  std::string_view rest = text;
  for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
    errorLine_.append(rest.substr(0, end + 1));
    mapErrorLine(errorLine_);
    errorLine_.clear();
    rest.remove_prefix(end + 1);
  }
  errorLine_.append(rest);
  // Error text that never ends its line is not kept without bound.
  if (errorLine_.size() >= kMaxLineBytes) endErrorOutput();
}

void TidewatchTail::endErrorOutput() {
  if (errorLine_.empty()) return;
  mapErrorLine(errorLine_);
  errorLine_.clear();
}

void TidewatchTail::mapErrorLine(std::string_view text) const {
  if (text.find("Permission") != std::string_view::npos) {
    reportError(Error::errorReadingFromFile("Permission Denied"));
  } else if (text.find("Is a directory") != std::string_view::npos) {
    reportError(Error::errorReadingFromFile("reading from directory not a file"));
  } else {
    reportError(Error::internalError(std::string(text)));
  }
}

}  // namespace tidewatch
