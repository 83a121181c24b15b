#include "duskhollow/utilities/json_object_file.hpp"

#include <fcntl.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <utility>

#include "duskhollow/utilities/generic_utilities.hpp"

namespace duskhollow::detail {

namespace {

// Spaces are worth a rewrite only once they outweigh the members and this floor, so the rewrite's
// cost is paid for by the replacements that made them.
constexpr std::uint64_t kCompactionFloor = 64 * 1024;
constexpr std::size_t kCopyBuffer = 1 << 20;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// New files get the usual 0666 less the umask, as any other tool's output would.
int openFile(const std::string& path, int flags) {
  int fd;
  do fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

std::optional<platform::Error> writeAll(int fd, std::string_view data, std::uint64_t offset,
                                        const std::string& path) {
  while (!data.empty()) {
    ssize_t written = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return platform::Error{"pwrite", path, errno};
    }
    data.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return std::nullopt;
}

// Reads exactly `length` bytes at `offset`, appended to `into`. Returns 0 or the errno (EIO for
// a file that ends early).
int readExactly(int fd, std::string& into, std::size_t length, std::uint64_t offset) {
  std::size_t start = into.size();
  into.resize(start + length);
  std::size_t done = 0;
  while (done < length) {
    ssize_t got =
        ::pread(fd, into.data() + start + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return EIO;
    done += static_cast<std::size_t>(got);
  }
  return 0;
}

// A file beside the target, renamed over it once complete and removed if never committed.
class TempFile {
 public:
  static platform::Result<TempFile> create(const std::string& target) {
    static std::atomic<unsigned long> counter{0};
    for (;;) {
      std::string path = target + ".tmp-" + std::to_string(::getpid()) + "-" +
                         std::to_string(counter.fetch_add(1));
      int fd = openFile(path, O_RDWR | O_CREAT | O_EXCL);
      if (fd >= 0) return TempFile(FileDescriptor(fd), std::move(path));
      if (errno != EEXIST) return platform::Error{"open", path, errno};
    }
  }
  TempFile(TempFile&& other) noexcept
      : fd_(std::move(other.fd_)), path_(std::exchange(other.path_, {})) {}
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }

  std::optional<platform::Error> commit(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      return platform::Error{"rename", path_ + ", " + target, errno};
    }
    path_.clear();
    return std::nullopt;
  }

 private:
  TempFile(FileDescriptor fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  FileDescriptor fd_;
  std::string path_;  // empty once committed
};

// The escaping of the JSON writer the pretty printer is built on. Text that is not UTF-8 cannot be
// written as JSON; checking it up front lets the writer copy the bytes without checking each.
std::optional<std::string> quoted(std::string_view text) {
  if (text.size() > std::numeric_limits<rapidjson::SizeType>::max()) return std::nullopt;
  if (!isValidUTF8(text)) return std::nullopt;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return std::string(buffer.GetString(), buffer.GetSize());
}

// A buffered byte stream over a file for the JSON reader, so that a file is never read whole.
class FileStream {
 public:
  using Ch = char;
  explicit FileStream(int fd) : fd_(fd) { fill(); }

  Ch Peek() const { return next_ < end_ ? buffer_[next_] : '\0'; }
  Ch Take() {
    if (next_ >= end_) return '\0';
    Ch c = buffer_[next_++];
    if (next_ == end_) fill();
    return c;
  }
  std::size_t Tell() const { return consumed_ + next_; }
  bool failed() const { return failed_; }
  // The reader writes into its input only when parsing in place, which this stream never asks.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

 private:
  void fill() {
    consumed_ += end_;
    next_ = end_ = 0;
    ssize_t got;
    do got = ::read(fd_, buffer_, sizeof buffer_);
    while (got < 0 && errno == EINTR);
    if (got < 0) failed_ = true;
    if (got > 0) end_ = static_cast<std::size_t>(got);
  }

  int fd_;
  char buffer_[64 * 1024];
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  std::size_t consumed_ = 0;
  bool failed_ = false;
};

// Accepts only an object whose values are all texts, and hands each member on as it is read.
template <class OnMember>
class ObjectOfTexts
    : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ObjectOfTexts<OnMember>> {
 public:
  explicit ObjectOfTexts(OnMember onMember) : onMember_(std::move(onMember)) {}
  bool Default() { return false; }
  bool StartObject() { return depth_++ == 0; }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    key_.assign(text, length);
    return true;
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return depth_ == 1 && onMember_(std::string_view(key_), std::string_view(text, length));
  }
  bool EndObject(rapidjson::SizeType) {
    --depth_;
    return true;
  }

 private:
  OnMember onMember_;
  std::string key_;
  int depth_ = 0;
};

}  // namespace

std::optional<std::string> JsonObjectFile::store(const std::map<std::string, std::string>& pairs) {
  std::vector<Member> members;
  members.reserve(pairs.size());
  for (const auto& [key, value] : pairs) {
    std::optional<Member> member = makeMember(key, value);
    if (!member) return std::string("Failed to convert dictionary to JSON");
    members.push_back(std::move(*member));
  }

  FileDescriptor file(openFile(path_, O_RDWR));
  std::optional<platform::Error> error;
  if (file.get() >= 0 && known_ && identityOf(file.get()) == identity_) {
    error = storeInPlace(file.get(), members);
  } else {
    error = rebuild(file.get(), members);
  }
  if (error) return "Failed to write JSON data to file: " + error->message();
  return std::nullopt;
}

std::optional<JsonObjectFile::Member> JsonObjectFile::makeMember(std::string_view key,
                                                                 std::string_view value) {
  std::optional<std::string> quotedKey = quoted(key);
  std::optional<std::string> quotedValue = quoted(value);
  if (!quotedKey || !quotedValue) return std::nullopt;
  Member member{*quotedKey, *quotedKey + ": " + *quotedValue};
  // The index keeps a record's length in 32 bits.
  if (member.text.size() + 6 > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return member;
}

std::optional<JsonObjectFile::Identity> JsonObjectFile::identityOf(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return Identity{status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec,
                  status.st_mtim.tv_nsec};
}

void JsonObjectFile::forget() {
  known_ = false;
  index_.clear();
  size_ = liveBytes_ = garbageBytes_ = retryCompactionAt_ = 0;
}

std::optional<platform::Error> JsonObjectFile::storeInPlace(int fd,
                                                            const std::vector<Member>& members) {
  std::optional<platform::Error> error;
  for (const Member& member : members) {
    if ((error = storeMember({fd, path_}, member))) break;
  }
  // Even an undone write changes the file's time.
  std::optional<Identity> identity = identityOf(fd);
  if (!identity) forget();
  if (!known_) return error;
  identity_ = *identity;
  if (!error) compactIfDue(fd);
  return error;
}

std::optional<platform::Error> JsonObjectFile::rebuild(int existing,
                                                       const std::vector<Member>& members) {
  // The file is new to us, or changed behind our back: validate it once, rewrite it in our
  // layout beside itself, and build the index on the way.
  forget();
  platform::Result<TempFile> temp = TempFile::create(path_);
  if (!temp) return temp.error();
  Target target{temp.value().fd(), temp.value().path()};
  if (std::optional<platform::Error> error = startEmpty(target)) return error;

  FileDescriptor readOnly;
  if (existing < 0) {
    readOnly = FileDescriptor(openFile(path_, O_RDONLY));
    existing = readOnly.get();
  }
  if (existing >= 0) {
    bool valid = false;
    if (std::optional<platform::Error> error = importMembers(existing, target, valid)) {
      forget();
      return error;
    }
    if (!valid) {
      // Not an object of texts, or unreadable: start afresh, as with a missing file.
      forget();
      if (::ftruncate(target.fd, 0) != 0) return platform::Error{"ftruncate", target.path, errno};
      if (std::optional<platform::Error> error = startEmpty(target)) return error;
    }
  }
  for (const Member& member : members) {
    if (std::optional<platform::Error> error = storeMember(target, member)) {
      forget();
      return error;
    }
  }
  std::optional<Identity> identity = identityOf(target.fd);
  if (std::optional<platform::Error> error = temp.value().commit(path_)) {
    forget();
    return error;
  }
  if (identity) {
    identity_ = *identity;
    known_ = true;
  } else {
    forget();
  }
  return std::nullopt;
}

std::optional<platform::Error> JsonObjectFile::startEmpty(Target target) {
  if (std::optional<platform::Error> error = writeAll(target.fd, "{}", 0, target.path)) {
    return error;
  }
  size_ = 2;
  return std::nullopt;
}

std::optional<platform::Error> JsonObjectFile::importMembers(int source, Target target,
                                                             bool& valid) {
  std::optional<platform::Error> writeError;
  auto onMember = [&](std::string_view key, std::string_view value) {
    std::optional<Member> member = makeMember(key, value);
    if (!member) return false;
    writeError = storeMember(target, *member);
    return !writeError;
  };
  FileStream stream(source);
  ObjectOfTexts<decltype(onMember)> handler(onMember);
  rapidjson::Reader reader;
  rapidjson::ParseResult parsed =
      reader.Parse<rapidjson::kParseValidateEncodingFlag>(stream, handler);
  valid = parsed && !stream.failed();
  return writeError;
}

std::optional<platform::Error> JsonObjectFile::storeMember(Target target, const Member& member) {
  std::uint32_t print = MemberIndex::fingerprint(member.key);
  std::string expected = "\n    " + member.key + ":";
  int readError = 0;
  std::optional<MemberIndex::Slot> existing = index_.find(print, [&](MemberSpan span) {
    std::string found;
    if (span.length < expected.size() || readError != 0) return false;
    readError = readExactly(target.fd, found, expected.size(), span.offset);
    return readError == 0 && found == expected;
  });
  if (readError != 0) return platform::Error{"pread", target.path, readError};

  // The new member goes past the end first and the closing bytes are replaced last, so a failure
  // at either step is undone by cutting the file back to its old size.
  const std::uint64_t oldSize = size_;
  const bool wasEmpty = oldSize == 2;  // "{}"
  const std::uint64_t headAt = wasEmpty ? 1 : oldSize - 2;
  const std::string_view head = wasEmpty ? "\n" : ",\n";
  const std::string_view closing = wasEmpty ? "}" : "\n}";
  std::string body;
  body.reserve(member.text.size() + 6);
  body.append("    ").append(member.text).append("\n}");
  // Leaves the file as it was; when that fails too, the index is dropped and the file read anew.
  auto undo = [&] {
    bool undone = ::ftruncate(target.fd, static_cast<off_t>(oldSize)) == 0 &&
                  !writeAll(target.fd, closing, headAt, target.path);
    if (!undone) forget();
  };
  if (std::optional<platform::Error> error = writeAll(target.fd, body, oldSize, target.path)) {
    undo();
    return error;
  }
  if (std::optional<platform::Error> error = writeAll(target.fd, head, headAt, target.path)) {
    undo();
    return error;
  }
  MemberSpan span{headAt + head.size() - 1, static_cast<std::uint32_t>(member.text.size() + 6)};
  size_ = oldSize + body.size();

  if (!existing) {
    index_.insert(print, span);
    liveBytes_ += span.length;
    return std::nullopt;
  }
  // The old record is not the last one any more, so turning it into spaces, comma included,
  // leaves a valid object that holds the key once.
  MemberSpan old = index_.span(*existing);
  if (std::optional<platform::Error> error =
          writeAll(target.fd, std::string(old.length, ' '), old.offset, target.path)) {
    // Part of the old record may be spaces already: nothing short of reading the file again
    // tells what it holds.
    undo();
    forget();
    return error;
  }
  index_.update(*existing, span);
  garbageBytes_ += old.length;
  liveBytes_ = liveBytes_ - old.length + span.length;
  return std::nullopt;
}

void JsonObjectFile::compactIfDue(int fd) {
  if (garbageBytes_ <= std::max(kCompactionFloor, liveBytes_)) return;
  if (garbageBytes_ < retryCompactionAt_) return;
  // A failed rewrite (a full disk, say) leaves the file valid; try again once the spaces doubled.
  if (!compact(fd)) retryCompactionAt_ = garbageBytes_ * 2;
}

bool JsonObjectFile::compact(int fd) {
  platform::Result<TempFile> temp = TempFile::create(path_);
  if (!temp) return false;
  std::vector<MemberIndex::Slot> order = index_.slotsInFileOrder();
  std::vector<std::uint64_t> offsets(order.size());
  std::string buffer = "{";
  std::uint64_t flushed = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    MemberSpan span = index_.span(order[i]);
    if (i > 0) buffer += ',';
    offsets[i] = flushed + buffer.size();
    std::size_t start = buffer.size();
    // The record without its comma: the last one has none.
    if (readExactly(fd, buffer, span.length - 1, span.offset) != 0) return false;
    if (buffer.compare(start, 6, "\n    \"") != 0) {
      // The file is not what the index says: someone else wrote to it.
      forget();
      return false;
    }
    if (buffer.size() >= kCopyBuffer) {
      if (writeAll(temp.value().fd(), buffer, flushed, temp.value().path())) return false;
      flushed += buffer.size();
      buffer.clear();
    }
  }
  buffer += "\n}";
  if (writeAll(temp.value().fd(), buffer, flushed, temp.value().path())) return false;
  std::optional<Identity> identity = identityOf(temp.value().fd());
  if (!identity || temp.value().commit(path_)) return false;

  for (std::size_t i = 0; i < order.size(); ++i) {
    index_.update(order[i], MemberSpan{offsets[i], index_.span(order[i]).length});
  }
  identity_ = *identity;
  size_ = flushed + buffer.size();
  garbageBytes_ = 0;
  retryCompactionAt_ = 0;
  return true;
}

}  // namespace duskhollow::detail
