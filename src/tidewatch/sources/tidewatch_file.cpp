#include "tidewatch/sources/tidewatch_file.hpp"

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

namespace tidewatch {

namespace {

constexpr int kHeader = '{';

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// A stream of our own ("e": close-on-exec, so that a child started meanwhile by another thread
// never holds the file), never the process's standard input: taking that over would leave the
// program without its input and the next replay without a stream to reopen.
File openForReading(const std::string& path) { return File(std::fopen(path.c_str(), "re")); }

// Reads the first byte and puts it back, so the stream still starts at the file's beginning.
bool beginsWithHeader(std::FILE* file) {
  const int first = std::getc(file);
  if (first != kHeader) return false;
  return std::ungetc(first, file) == first;
}

// getline's buffer, which it grows with realloc; reused from line to line.
struct LineBuffer {
  char* data = nullptr;
  std::size_t capacity = 0;
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer() { std::free(data); }
};

}  // namespace

TidewatchFile::TidewatchFile(std::string withFileURL, MessageHandler callHandler,
                             ErrorHandler errorHandler, platform::LogLevel withLogLevel)
    : Tidewatch(std::move(callHandler), std::move(errorHandler), withLogLevel),
      fileURL_(std::move(withFileURL)) {}

std::shared_ptr<TidewatchFile> TidewatchFile::create(std::string withFileURL,
                                                     MessageHandler callHandler,
                                                     ErrorHandler errorHandler,
                                                     platform::LogLevel withLogLevel) {
  return std::shared_ptr<TidewatchFile>(new TidewatchFile(
      std::move(withFileURL), std::move(callHandler), std::move(errorHandler), withLogLevel));
}

bool TidewatchFile::validFileHeader(const std::string& inFileURL) {
  File file = openForReading(inFileURL);
  return file && beginsWithHeader(file.get());
}

bool TidewatchFile::isRunning() const { return active_.load(std::memory_order_relaxed); }

void TidewatchFile::stop() { active_.store(false, std::memory_order_relaxed); }

std::optional<platform::Error> TidewatchFile::start() {
  active_.store(true, std::memory_order_relaxed);
  // One opening serves the header test and the replay, so the file tested is the file replayed.
  File file = openForReading(fileURL_);
  if (!file || !beginsWithHeader(file.get())) {
    reportError(Error(Error::Case::invalidDataInFile));
    active_.store(false, std::memory_order_relaxed);
    return std::nullopt;
  }

  // The lines read are whole, so they go through the framing as a live child's output does (line
  // end included): a line that does not read is given up at once rather than held for the next.
  LineBuffer line;
  while (isRunning()) {
    const ssize_t length = ::getline(&line.data, &line.capacity, file.get());
    if (length < 0) break;
    processEvent(std::string_view(line.data, static_cast<std::size_t>(length)));
  }
  // A last line without a line end is whole too.
  processEndOfStream();
  active_.store(false, std::memory_order_relaxed);
  return std::nullopt;
}

}  // namespace tidewatch
