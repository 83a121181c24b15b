// Helpers for the tests of the event-stream driver: a transcript of a driver's handler calls,
// message lines made from the recorded fixtures, and the driver's own log lines.
// DriverTranscript is thread-safe: a live driver calls it on its delivery queue while the test
// reads it; mutex_ guards entries_.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model_test_support.hpp"
#include "platform/logging.hpp"
#include "tidewatch/driver/tidewatch.hpp"
#include "tidewatch/model/json_coding.hpp"
#include "tidewatch/model/message.hpp"

namespace driver_test {

using tidewatch::ESMessage;
using tidewatch::Tidewatch;

// A message as the model's writer writes it, which is how a transcript names it.
inline std::string messageEntry(const ESMessage& message) {
  tidewatch::JsonEncoder encoder;
  return "message " + std::string(encoder.encode(message));
}

// The entry that reading `line` as a message gives; throws when the line does not read.
inline std::string messageEntry(const std::string& line) {
  tidewatch::JsonDecoder decoder;
  auto message = decoder.decode<ESMessage>(line);
  if (!message) throw std::runtime_error("not a message: " + message.error().text());
  return messageEntry(message.value());
}

inline std::string errorEntry(const Tidewatch::Error& error) {
  return "error " + error.description();
}

// What a line that is no JSON at all, or too long to be read, is reported as.
inline const std::string kUnreadable = "error jsonInvalidValue(valueName: \"\")";

// Every handler call of a driver, in order: "message <JSON>" or "error <printed form>".
class DriverTranscript {
 public:
  Tidewatch::MessageHandler messages() {
    return [this](const ESMessage& message) { record(messageEntry(message)); };
  }
  Tidewatch::ErrorHandler errors() {
    return [this](const Tidewatch::Error& error) { record(errorEntry(error)); };
  }

  std::vector<std::string> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  // Blocks until `count` entries are recorded; the bound only guards against a hang.
  bool awaitEntries(std::size_t count) {
    std::unique_lock lock(mutex_);
    return grew_.wait_for(lock, std::chrono::seconds(60), [&] { return entries_.size() >= count; });
  }

 private:
  void record(std::string entry) {
    {
      std::lock_guard lock(mutex_);
      entries_.push_back(std::move(entry));
    }
    grew_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable grew_;
  std::vector<std::string> entries_;
};

// The captured log lines of one logger label, without the label.
inline std::vector<std::string> linesOf(const std::vector<std::string>& lines,
                                        const std::string& label) {
  std::vector<std::string> own;
  for (const std::string& line : lines) {
    const std::size_t at = line.find(" " + label + " : ");
    if (at != std::string::npos) {
      own.push_back(line.substr(0, at) + line.substr(at + label.size() + 3));
    }
  }
  return own;
}

// What came of feeding a driver: its handler calls and final counters.
struct Outcome {
  std::vector<std::string> calls;
  std::int64_t seen;
  std::int64_t dropped;
  std::int64_t last;
  bool operator==(const Outcome&) const = default;
};

inline void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "seen " << o.seen << ", dropped " << o.dropped << ", last " << o.last << ", calls:";
  for (const std::string& call : o.calls) *out << "\n  " << call.substr(0, 160);
}

// Feeds the chunks, empty ones included, to the processEvent of a fresh driver without a child,
// and ends the stream as the child's termination does.
inline Outcome feed(const std::vector<std::string>& chunks,
                    platform::LogLevel level = platform::LogLevel::info,
                    void (*configure)(Tidewatch&) = nullptr) {
  DriverTranscript transcript;
  auto driver = Tidewatch::create(transcript.messages(), transcript.errors(), level);
  if (configure) configure(*driver);
  for (const std::string& chunk : chunks) driver->processEvent(chunk);
  driver->processEndOfStream();
  return {transcript.entries(), driver->eventsSeen(), driver->eventsDropped(),
          driver->lastGlobalSeqNum()};
}

// The stream cut into chunks whose sizes cycle through `sizes`.
inline std::vector<std::string> chunksOf(std::string_view stream,
                                         const std::vector<std::size_t>& sizes) {
  std::vector<std::string> chunks;
  std::size_t next = 0;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t size = sizes[next++ % sizes.size()];
    chunks.emplace_back(stream.substr(at, size));
    at += size;
  }
  return chunks;
}

// A recorded settime message with the given global_seq_num, changed by the edits, as one line.
inline std::string eventLine(std::int64_t globalSeqNum, std::vector<model_test::Edit> edits = {}) {
  edits.insert(edits.begin(), model_test::set("/global_seq_num", std::to_string(globalSeqNum)));
  return model_test::applyEdits(model_test::readEventFixture("settime").front(), edits);
}

}  // namespace driver_test
