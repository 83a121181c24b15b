// The line processor of Tidewatch: output chunks framed into lines, lines read as messages, and
// the counters. Runs on one thread at a time (the delivery queue for a live child).
#include <cstdint>
#include <limits>
#include <string>

#include "tidewatch/diagnostics.hpp"
#include "tidewatch/driver/tidewatch.hpp"
#include "tidewatch/text.hpp"

namespace tidewatch {

using platform::LogMetadata;

namespace {

constexpr std::int64_t kMaxCount = std::numeric_limits<std::int64_t>::max();

// The bytes that may be read after a text held in `buffer`: its spare room.
std::size_t roomAfter(const std::string& buffer) { return buffer.capacity() - buffer.size(); }

// Only the line processor writes the counters, so a load and a store make no lost update; the
// atomics are for readers on other threads. A counter stays at the largest value once there.
void add(std::atomic<std::int64_t>& counter, std::uint64_t amount) {
  const std::int64_t now = counter.load(std::memory_order_relaxed);
  const std::uint64_t room = static_cast<std::uint64_t>(kMaxCount - now);
  counter.store(amount >= room ? kMaxCount : now + static_cast<std::int64_t>(amount),
                std::memory_order_relaxed);
}

}  // namespace

void Tidewatch::processEvent(std::string_view chunk) {
  log_.trace("Tidewatch input", [&] { return LogMetadata{{"data", decodeUTF8Lossy(chunk)}}; });
  frameChunk(chunk);
  endChunk();
}

void Tidewatch::endChunk() {
  if (chunkEnd_) chunkEnd_();
}

void Tidewatch::frameChunk(std::string_view chunk) {
  std::size_t start = 0;
  if (skippingLine_ || !unfinishedLine_.empty()) {
    const std::size_t end = findLineEnd(chunk);
    if (end == std::string_view::npos) {
      keepUnfinished(chunk);
      return;
    }
    if (skippingLine_) {
      skippingLine_ = false;
    } else if (unfinishedLine_.size() + end > kMaxLineBytes) {
      processPiece(std::string_view(unfinishedLine_).substr(0, 1), Piece::overlong);
      unfinishedLine_.clear();
    } else {
      unfinishedLine_.append(chunk.substr(0, end));
      processLine(unfinishedLine_, roomAfter(unfinishedLine_));
      unfinishedLine_.clear();
    }
    start = end + 1;
  }
  // Whole lines inside the chunk are read where they stand, without a copy.
  for (std::size_t end = findLineEnd(chunk, start); end != std::string_view::npos;
       end = findLineEnd(chunk, start)) {
    processLine(chunk.substr(start, end - start), chunk.size() - end);
    start = end + 1;
  }
  keepUnfinished(chunk.substr(start));
}

void Tidewatch::keepUnfinished(std::string_view bytes) {
  if (skippingLine_ || bytes.empty()) return;
  if (unfinishedLine_.size() + bytes.size() <= kMaxLineBytes) {
    unfinishedLine_.append(bytes);
    return;
  }
  const char first = unfinishedLine_.empty() ? bytes.front() : unfinishedLine_.front();
  std::string().swap(unfinishedLine_);  // give the memory back, too
  skippingLine_ = true;
  processPiece(std::string_view(&first, 1), Piece::overlong);
}

void Tidewatch::processEndOfStream() {
  if (skippingLine_) {
    skippingLine_ = false;
  } else if (!unfinishedLine_.empty()) {
    processLine(unfinishedLine_, roomAfter(unfinishedLine_));
    unfinishedLine_.clear();
  }
  endChunk();
}

void Tidewatch::processEventFromString(std::string_view text) {
  log_.trace("Tidewatch input", [&] { return LogMetadata{{"data", std::string(text)}}; });
  std::string storage;
  text = decodeUTF8Lossy(text, storage);
  std::size_t start = 0;
  for (std::size_t end = findLineEnd(text); end != std::string_view::npos;
       end = findLineEnd(text, start)) {
    processPiece(text.substr(start, end - start), Piece::text);
    start = end + 1;
  }
  processPiece(text.substr(start), Piece::text);
  endChunk();
}

void Tidewatch::processLine(std::string_view bytes, std::size_t readableAfter) {
  if (bytes.size() > kMaxLineBytes) {
    processPiece(bytes.substr(0, 1), Piece::overlong);
    return;
  }
  const std::string_view text = decodeUTF8Lossy(bytes, decoded_);
  processPiece(text, Piece::line,
               text.data() == bytes.data() ? readableAfter : roomAfter(decoded_));
}

// An overlong piece is passed by its first character alone: it counts and gives up a held
// fragment like any piece, and is then given up itself.
void Tidewatch::processPiece(std::string_view piece, Piece kind, std::size_t readableAfter) {
  if (piece.empty()) {
    log_.trace("Skipping empty string");
    return;
  }
  add(eventsSeen_, 1);

  bool joined = false;
  if (!previousEventJSONDecodeError_.empty()) {
    if (piece.front() == '{') {
      add(eventsDropped_, 1);
      previousEventJSONDecodeError_.clear();
    } else if (kind == Piece::overlong ||
               previousEventJSONDecodeError_.size() + piece.size() > kMaxLineBytes) {
      kind = Piece::overlong;
      previousEventJSONDecodeError_.clear();
    } else {
      log_.debug("Combining events due to previous decode error - appending", [&] {
        return LogMetadata{{"newstring", std::string(piece)}};
      });
      joined_.swap(previousEventJSONDecodeError_);
      joined_.append(piece);
      previousEventJSONDecodeError_.clear();
      piece = joined_;
      readableAfter = roomAfter(joined_);
      joined = true;
    }
  }

  if (kind == Piece::overlong || piece.size() > kMaxLineBytes) {
    log_.debug("Dropping event, line too long", [&] {
      return LogMetadata{{"limit", std::to_string(kMaxLineBytes)}};
    });
    reject(Error::jsonInvalidValue(""));
    return;
  }

  if (printJSON()) {
    log_.info("Event received", [&] { return LogMetadata{{"EventAsString", std::string(piece)}}; });
    if (onlyJSON()) return;
  } else {
    log_.debug("Event from Tidewatch", [&] { return LogMetadata{{"string", std::string(piece)}}; });
  }
  readPiece(piece, kind, joined, readableAfter);
}

// The error handler hears of a given-up record before the count grows, as for every rejection.
void Tidewatch::reject(const Error& error) {
  if (errCallback_) errCallback_(error);
  add(eventsDropped_, 1);
}

void Tidewatch::readPiece(std::string_view piece, Piece kind, bool joined,
                          std::size_t readableAfter) {
  std::optional<ReadingFailure> failure = decoder_.decodeInto(piece, message_, readableAfter);
  if (failure) {
    using Kind = ReadingFailure::Kind;
    switch (failure->kind) {
      case Kind::typeMismatch:
      case Kind::valueNotFound:
        log_.debug(failure->kind == Kind::typeMismatch ? "Dropping event, JSON invalid value type"
                                                       : "Dropping event, JSON invalid value",
                   [&] {
                     return LogMetadata{
                         {"expectedType", failure->expectedType},
                         {"context", failure->pathText() + ": " + failure->description}};
                   });
        reject(Error::jsonInvalidValue(failure->lastPathText()));
        return;
      case Kind::keyNotFound:
        log_.debug("Dropping event, JSON missing key", [&] {
          return LogMetadata{{"key", failure->key}};
        });
        reject(Error::jsonMissingKey(failure->key));
        return;
      case Kind::dataCorrupted:
        log_.debug("JSON decode error", [&] { return LogMetadata{{"error", failure->text()}}; });
        // A whole line that does not read never becomes readable by what follows it: no message
        // holds a raw line end. Holding it would lose it without a word, and joining garbage line
        // after line would read it again each time.
        if (kind == Piece::line) {
          reject(Error::jsonInvalidValue(failure->lastPathText()));
        } else if (joined) {
          previousEventJSONDecodeError_.swap(joined_);
        } else {
          previousEventJSONDecodeError_.assign(piece);
        }
        return;
    }
  }

  const std::int64_t number = message_.global_seq_num;
  log_.trace("Decoded JSON", [&] {
    JsonEncoder encoder;
    return LogMetadata{{"event", std::string(encoder.encode(message_))}};
  });
  const std::int64_t last = lastGlobalSeqNum();
  // last + 1 < number, without overflow: the gap is at most 2^64 - 2 and fits unsigned.
  if (last != -1 && last < number) {
    const std::uint64_t gap =
        static_cast<std::uint64_t>(number) - static_cast<std::uint64_t>(last) - 1;
    if (gap > 0) {
      if (log_.produces(platform::LogLevel::debug)) {
        log_.debug("kernel dropped events for us - event: " + std::to_string(number) +
                   " last: " + std::to_string(last));
      }
      add(eventsDropped_, gap);
    }
  }
  lastGlobalSeqNum_.store(number, std::memory_order_relaxed);
  if (callback_) callback_(message_);
}

}  // namespace tidewatch
