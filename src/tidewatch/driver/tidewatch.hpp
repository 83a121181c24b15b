// Tidewatch, the event-stream driver: runs eslogger for a set of event names, rejoins its output
// into lines, reads each line as an ESMessage and hands messages and errors to two handlers,
// counting events seen and lost on the way.
//
// Threads: every handler call of one driver (the line processor with the message and error
// handlers, the error-output mapping) runs on the delivery queue of its child, one at a time.
// The counters may be read on any thread; printJSON and onlyJSON may be set on any thread. The
// line processor itself is for one caller at a time: the delivery queue, or the thread that feeds
// a driver without a child. start() and stop() belong to the thread that owns the driver.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/error.hpp"
#include "platform/logging.hpp"
#include "tidewatch/driver/tidewatch_error.hpp"
#include "tidewatch/model/json_coding.hpp"
#include "tidewatch/model/message.hpp"
#include "tidewatch/valid_tidewatch_events.hpp"

namespace tidewatch {

class Tidewatch : public std::enable_shared_from_this<Tidewatch> {
 public:
  using Error = TidewatchError;
  // Receives the driver's own message, which the next line is read into: it is valid only during
  // the call, so a handler copies whatever it keeps.
  using MessageHandler = std::function<void(const ESMessage& message)>;
  using ErrorHandler = std::function<void(const Error& error)>;

  // The longest line kept, and the longest held fragment. eslogger's lines are kilobytes; a line
  // that grows past this is given up (and counted as one lost event) rather than held in memory.
  static constexpr std::size_t kMaxLineBytes = std::size_t{4} << 20;
  // How long stop() lets the child take over SIGTERM before it sends SIGKILL.
  static constexpr std::chrono::milliseconds kStopGrace{3000};

  // Creation for events: asks eslogger which names it supports (blocking while it answers, within
  // `listLimits`), keeps the requested ones it lists, and prepares, without starting it, the
  // command of eslogger with those names. Fails with cannotListTidewatchEvents when the tool gives
  // no plausible list within the limits, and with noValidRequestedEvents when it lists none of
  // the requested names.
  static platform::Result<std::shared_ptr<Tidewatch>, Error> create(
      const std::set<std::string>& forEvents, MessageHandler callHandler, ErrorHandler errorHandler,
      platform::LogLevel withLogLevel,
      platform::QualityOfService qos = platform::QualityOfService::defaultClass,
      platform::RunLimits listLimits = ValidTidewatchEvents::kListLimits);
  // Creation without events: a driver with no child, fed only through its line processor; what
  // the recorded-file and tail sources build on. Runs nothing and cannot fail.
  static std::shared_ptr<Tidewatch> create(MessageHandler callHandler, ErrorHandler errorHandler,
                                           platform::LogLevel withLogLevel);

  // Releases the handlers and the child-process object; never signals or waits for the child.
  // While the child is delivered its handlers hold the driver, so this runs only after that.
  virtual ~Tidewatch();
  Tidewatch(const Tidewatch&) = delete;
  Tidewatch& operator=(const Tidewatch&) = delete;

  // global_seq_num of the last message read; -1 while none has been.
  std::int64_t lastGlobalSeqNum() const {
    return lastGlobalSeqNum_.load(std::memory_order_relaxed);
  }
  // Events taken to be lost: lines given up (records rejected, lines that do not read, overlong
  // lines), held fragments given up, and the sizes of the gaps in global_seq_num. Stops at the
  // largest signed 64-bit value.
  std::int64_t eventsDropped() const { return eventsDropped_.load(std::memory_order_relaxed); }
  // Non-empty pieces of lines taken in, whatever became of them. Stops at the same value.
  std::int64_t eventsSeen() const { return eventsSeen_.load(std::memory_order_relaxed); }
  // The requested names that eslogger supports, in the order of its command line.
  const std::vector<std::string>& requestedEventNames() const { return requestedEventNames_; }

  // Log every piece at info ("Event received"); with onlyJSON too, read none of them.
  bool printJSON() const { return printJSON_.load(std::memory_order_relaxed); }
  void setPrintJSON(bool on) { printJSON_.store(on, std::memory_order_relaxed); }
  bool onlyJSON() const { return onlyJSON_.load(std::memory_order_relaxed); }
  void setOnlyJSON(bool on) { onlyJSON_.store(on, std::memory_order_relaxed); }

  // Called after each call of the line processor, once the handlers have had every message and
  // error of its chunk or text: where a handler that works in bursts ends one. Set before start();
  // runs where the line processor runs.
  void setChunkEndHandler(std::function<void()> handler) { chunkEnd_ = std::move(handler); }

  // False without a child, else whether it runs.
  virtual bool isRunning() const;
  // Launches eslogger and returns at once; does nothing when it runs already. Fails only when the
  // child cannot be launched, with the runner's error.
  virtual std::optional<platform::Error> start();
  // Ends the child (SIGTERM; SIGKILL when it outlasts kStopGrace) and waits until it has exited
  // and all its output has been handled. Never fails. Called from a handler, it only signals,
  // since the wait would be for that very handler.
  virtual void stop();

  // The line processor. processEvent takes one chunk of output bytes: a chunk's borders need not
  // be line borders, the bytes after its last line end wait for the next chunk. The line ends are
  // U+000A to U+000D. A whole line that does not read as a message is given up at once: counted
  // once in eventsDropped and reported once (jsonMissingKey, or jsonInvalidValue naming the last
  // key of the failure's path, "" for none or for a line past kMaxLineBytes).
  // processEventFromString takes text that may hold several lines or part of one: a piece of it
  // that is no complete JSON is held and joined with the next piece unless that begins with "{".
  // processEndOfStream processes what waits of an unfinished line as a last, whole line.
  // All three call the handlers synchronously, on the caller's thread.
  void processEvent(std::string_view chunk);
  void processEventFromString(std::string_view text);
  void processEndOfStream();

 protected:
  // Creation without events, for the sources that derive from the driver.
  Tidewatch(MessageHandler callHandler, ErrorHandler errorHandler, platform::LogLevel withLogLevel);

  const platform::Logger& log() const { return log_; }

  // For a source that runs another tool in eslogger's place and launches it with handlers of its
  // own: the child-process object (none until one is given), and the error handler.
  void setProcess(std::unique_ptr<platform::ChildProcess> process) {
    process_ = std::move(process);
  }
  platform::ChildProcess* process() const { return process_.get(); }
  void reportError(const Error& error) const {
    if (errCallback_) errCallback_(error);
  }

 private:
  // What a piece handed to the reader is: a piece of a caller's text, which may be part of a line
  // and is held when it does not read; a whole line, given up at once when it does not; or a
  // whole line past kMaxLineBytes, given up unread.
  enum class Piece { text, line, overlong };

  void frameChunk(std::string_view chunk);
  void endChunk();
  // `readableAfter`: how many bytes after a piece may be read, so that the reader can parse it
  // where it stands (JsonDecoder::decodeInto).
  void processLine(std::string_view bytes, std::size_t readableAfter);
  void processPiece(std::string_view piece, Piece kind, std::size_t readableAfter = 0);
  void readPiece(std::string_view piece, Piece kind, bool joined, std::size_t readableAfter);
  void reject(const Error& error);
  void mapErrorOutput(std::string_view chunk);
  void keepUnfinished(std::string_view bytes);

  platform::Logger log_;
  std::unique_ptr<platform::ChildProcess> process_;
  const MessageHandler callback_;
  const ErrorHandler errCallback_;
  std::function<void()> chunkEnd_;
  std::atomic<std::int64_t> lastGlobalSeqNum_{-1};
  // The held fragment: the last piece, joined or not, that did not read as JSON.
  std::string previousEventJSONDecodeError_;
  std::vector<std::string> requestedEventNames_;
  std::atomic<std::int64_t> eventsDropped_{0};
  std::atomic<std::int64_t> eventsSeen_{0};
  std::atomic<bool> printJSON_{false};
  std::atomic<bool> onlyJSON_{true};

  // Touched by the line processor only.
  std::string unfinishedLine_;  // bytes after the last line end, waiting for the rest of the line
  bool skippingLine_ = false;   // the line in hand grew too long: skip to its end
  std::string decoded_;         // a line whose bytes were not valid UTF-8, decoded
  std::string joined_;          // the held fragment with the piece that follows it
  JsonDecoder decoder_;
  ESMessage message_;
};

}  // namespace tidewatch
