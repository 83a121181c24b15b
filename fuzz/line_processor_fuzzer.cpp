// Fuzzes the line processor with arbitrary output cut into arbitrary chunks. Beyond crashes and
// sanitizer reports it checks that the chunks change nothing: the stream in one chunk and in the
// chunks the input asks for give the same handler calls and the same counters; and so does the
// stream replayed from a file, when the file begins with "{".
//
// Each chunk, and the text, is handed over in a heap block of its own, exactly its size, so that
// AddressSanitizer sees a read past its end: lines are parsed where they stand in their chunk.
//
// Input: the stream, followed by a few bytes (read from the end) that choose the chunk sizes, the
// log level and printJSON; so a recorded JSON-lines file is a seed as it stands.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/logging.hpp"
#include "tidewatch/driver/tidewatch.hpp"
#include "tidewatch/model/json_coding.hpp"
#include "tidewatch/sources/tidewatch_file.hpp"

namespace {

using tidewatch::Tidewatch;

struct Outcome {
  std::vector<std::string> calls;
  std::int64_t seen = 0;
  std::int64_t dropped = 0;
  std::int64_t last = 0;
  bool operator==(const Outcome&) const = default;
};

enum class Feed { chunks, text, file };

// The file that a replay reads, rewritten for every input. It lives in memory: rewriting a file
// on disk for every input would make the disk, not the code, set the pace.
int recordingFile = -1;
std::string recordingPath;

void record(std::string_view stream) {
  if (::ftruncate(recordingFile, 0) != 0 || ::pwrite(recordingFile, stream.data(), stream.size(),
                                                     0) != static_cast<ssize_t>(stream.size())) {
    std::abort();
  }
}

// The bytes in a heap block of exactly their size: a read past their end is then a read past the
// block, which AddressSanitizer reports, where in the stream it would land in the bytes that
// follow.
std::unique_ptr<char[]> onTheirOwn(std::string_view bytes) {
  auto copy = std::make_unique_for_overwrite<char[]>(bytes.size());
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  return copy;
}

Outcome run(std::string_view stream, Feed feed, const std::vector<std::size_t>& sizes,
            platform::LogLevel level, bool printJSON) {
  Outcome outcome;
  tidewatch::JsonEncoder encoder;
  auto callHandler = [&](const tidewatch::ESMessage& message) {
    outcome.calls.emplace_back(encoder.encode(message));
  };
  auto errorHandler = [&](const Tidewatch::Error& error) {
    outcome.calls.push_back(error.description());
  };
  std::shared_ptr<Tidewatch> driver =
      feed == Feed::file
          ? tidewatch::TidewatchFile::create(recordingPath, callHandler, errorHandler, level)
          : Tidewatch::create(callHandler, errorHandler, level);
  driver->setPrintJSON(printJSON);
  driver->setOnlyJSON(false);
  if (feed == Feed::file) {
    record(stream);
    driver->start();
  } else if (feed == Feed::text) {
    const auto text = onTheirOwn(stream);
    driver->processEventFromString(std::string_view(text.get(), stream.size()));
  } else {
    std::size_t next = 0;
    for (std::size_t at = 0; at < stream.size();) {
      const std::string_view bytes = stream.substr(at, sizes[next++ % sizes.size()]);
      const auto chunk = onTheirOwn(bytes);
      driver->processEvent(std::string_view(chunk.get(), bytes.size()));
      at += bytes.size();
    }
    driver->processEndOfStream();
  }
  outcome.seen = driver->eventsSeen();
  outcome.dropped = driver->eventsDropped();
  outcome.last = driver->lastGlobalSeqNum();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Diagnostics are built and handed over, but not written.
  platform::setLogHandler([](const platform::LogRecord&) {});
  recordingFile = ::memfd_create("recording", MFD_CLOEXEC);
  if (recordingFile < 0) std::abort();
  recordingPath = "/proc/self/fd/" + std::to_string(recordingFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::size_t> sizes(input.ConsumeIntegralInRange<std::size_t>(1, 4));
  for (std::size_t& chunk : sizes) chunk = input.ConsumeIntegralInRange<std::size_t>(1, 300);
  const auto level = input.ConsumeBool() ? platform::LogLevel::trace : platform::LogLevel::info;
  const bool printJSON = input.ConsumeBool();
  const std::string stream = input.ConsumeRemainingBytesAsString();

  const Outcome whole = run(stream, Feed::chunks, {stream.size() + 1}, level, printJSON);
  if (run(stream, Feed::chunks, sizes, level, printJSON) != whole) std::abort();
  // Text handed over whole holds what does not read and joins it with what follows, unlike whole
  // lines; it is run for what the sanitizers find.
  run(stream, Feed::text, {}, level, printJSON);
  // A file is replayed line by line; one that does not begin with a brace is reported alone.
  const Outcome rejected{{"invalidDataInFile"}, 0, 0, -1};
  const bool header = stream.starts_with('{');
  if (run(stream, Feed::file, {}, level, printJSON) != (header ? whole : rejected)) std::abort();
  return 0;
}
