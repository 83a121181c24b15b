#include "tidewatch/sources/tidewatch_file.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// The file's lines, read a block at a time. A line goes to the line processor whole with its line
// feed, as getline cut it, so that a handler's stop() ends the replay between two lines and each
// line is one call of the processor. A line longer than kMaxLineBytes goes in parts as it is
// read, each but the last past the bound: the processor gives it up at its first part, as it does
// a child's, and the buffer never holds more than the bound and one block.
class LineReader {
 public:
  explicit LineReader(std::FILE* file) : file_(file) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Hands the next line to the driver's processEvent, in one call or more; the file's last line
  // may come without a line end. False once the file has no line left; a read error ends it too.
  bool handOnLine(Tidewatch& driver) {
    for (;;) {
      const void* feed =
          scanned_ < size_ ? std::memchr(data_.get() + scanned_, '\n', size_ - scanned_) : nullptr;
      if (feed != nullptr) {
        const auto end = static_cast<std::size_t>(static_cast<const char*>(feed) - data_.get()) + 1;
        driver.processEvent(std::string_view(data_.get() + begin_, end - begin_));
        begin_ = scanned_ = end;
        return true;
      }
      scanned_ = size_;
      if (atEnd_) {
        if (begin_ < size_) {
          driver.processEvent(std::string_view(data_.get() + begin_, size_ - begin_));
        }
        begin_ = size_;
        return false;
      }
      if (size_ - begin_ > Tidewatch::kMaxLineBytes) {
        driver.processEvent(std::string_view(data_.get() + begin_, size_ - begin_));
        begin_ = size_;
      }
      readBlock();
    }
  }

 private:
  static constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
  static constexpr std::size_t kMostBytes = Tidewatch::kMaxLineBytes + kBlockBytes;

  // Moves the line in hand, at most kMaxLineBytes, to the front and reads one block after it.
  void readBlock() {
    if (begin_ > 0) {
      std::memmove(data_.get(), data_.get() + begin_, size_ - begin_);
      size_ -= begin_;
      scanned_ -= begin_;
      begin_ = 0;
    }
    if (capacity_ - size_ < kBlockBytes) {
      const std::size_t capacity =
          std::max(size_ + kBlockBytes, std::min(2 * capacity_, kMostBytes));
      auto data = std::make_unique_for_overwrite<char[]>(capacity);
      if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
      data_ = std::move(data);
      capacity_ = capacity;
    }
    const std::size_t read = std::fread(data_.get() + size_, 1, kBlockBytes, file_);
    size_ += read;
    atEnd_ = read < kBlockBytes;
  }

  std::FILE* const file_;
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;     // bytes read into data_
  std::size_t begin_ = 0;    // where the line in hand begins: the bytes before it were handed on
  std::size_t scanned_ = 0;  // bytes searched for a line feed
  bool atEnd_ = false;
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

  // The lines go through the framing as a live child's output does (line end included): a line
  // that does not read is given up at once rather than held for the next.
  LineReader lines(file.get());
  while (isRunning() && lines.handOnLine(*this)) {
  }
  // A last line without a line end is whole too.
  processEndOfStream();
  active_.store(false, std::memory_order_relaxed);
  return std::nullopt;
}

}  // namespace tidewatch
