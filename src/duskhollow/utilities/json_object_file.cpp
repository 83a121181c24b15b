#include "duskhollow/utilities/json_object_file.hpp"

#include <fcntl.h>
#include <rapidjson/reader.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "duskhollow/utilities/generic_utilities.hpp"
#include "duskhollow/utilities/json_string.hpp"
#include "duskhollow/utilities/path_components.hpp"

namespace duskhollow::detail {

namespace {

// Spaces are worth a rewrite only once they outweigh the members and this floor, so the rewrite's
// cost is paid for by the replacements that made them.
constexpr std::uint64_t kCompactionFloor = 64 * 1024;
constexpr std::size_t kCopyBuffer = 1 << 20;
// How many names ending in ".corrupt" (then ".corrupt.2", ".corrupt.3", ...) are tried.
constexpr int kAsideNames = 1000;

// Whether a write of these bytes may be cut short by a kill: the kernel checks for a fatal signal
// before each page it copies, never within one.
bool spansPages(MemberSpan span) {
  static const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return span.offset / page != (span.offset + span.length - 1) / page;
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

// For a file to be made new at the path: that something stands there already (EEXIST, a dangling
// link too), else why nothing can be seen there (ENOENT: nothing does).
platform::Error whatStandsAt(const std::string& path) {
  struct stat status;
  return platform::Error{"open", path, ::lstat(path.c_str(), &status) == 0 ? EEXIST : errno};
}

// `path` with its file name replaced by `name`.
std::string besideFile(const std::string& path, const std::string& name) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

std::string fileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new file beside the target, renamed over it once complete and removed if never committed.
// Its name is the target's with a suffix, the target's name cut to make room where it must.
class TempFile {
 public:
  static platform::Result<TempFile> create(const std::string& target) {
    static std::atomic<unsigned long> counter{0};
    for (;;) {
      const std::string suffix =
          ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
      std::string path = besideFile(target, fittingFileName(fileName(target), suffix));
      auto opened = platform::openOwnFile(path, platform::OwnFileMode::createNew);
      if (opened) return TempFile(std::move(opened.value().fd), std::move(path));
      if (opened.error().code != EEXIST) return opened.error();
    }
  }
  TempFile(TempFile&& other) noexcept
      : fd_(std::move(other.fd_)), path_(std::exchange(other.path_, {})) {}
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }

  // Renames the file over the target and hands over its descriptor.
  platform::Result<platform::FileDescriptor> commit(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      return platform::Error{"rename", path_ + ", " + target, errno};
    }
    path_.clear();
    return std::move(fd_);
  }

  // The same where nothing stands at the target: a target taken is the error that it exists.
  platform::Result<platform::FileDescriptor> commitAsNew(const std::string& target) {
    if (std::optional<platform::Error> error = platform::renameWithoutReplacing(path_, target)) {
      if (error->code == EEXIST) return platform::Error{"open", target, EEXIST};
      return *std::move(error);
    }
    path_.clear();
    return std::move(fd_);
  }

 private:
  TempFile(platform::FileDescriptor fd, std::string path)
      : fd_(std::move(fd)), path_(std::move(path)) {}
  platform::FileDescriptor fd_;
  std::string path_;  // empty once committed
};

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

// Frames one member at a time into memory that stays for the next, so that storing a pair
// allocates nothing once the largest member so far has been seen.
class JsonObjectFile::MemberBuffer {
 public:
  // Nothing when the pair cannot be written as JSON (text that is not UTF-8) or is too long for
  // the index, which keeps a record's length in 32 bits.
  std::optional<Member> frame(std::string_view key, std::string_view value) {
    if (!isValidUTF8(value)) return std::nullopt;
    return frameWith(key, quotedJSONStringBound(value.size()),
                     [&](char* out) { return writeQuotedJSONString(out, value); });
  }
  // The same for a value already written as a JSON string value, copied as it stands.
  std::optional<Member> frameQuoted(std::string_view key, std::string_view quotedValue) {
    return frameWith(key, quotedValue.size(), [&](char* out) {
      std::memcpy(out, quotedValue.data(), quotedValue.size());
      return out + quotedValue.size();
    });
  }

 private:
  template <class WriteValue>
  std::optional<Member> frameWith(std::string_view key, std::size_t valueBound,
                                  const WriteValue& writeValue) {
    if (!isValidUTF8(key)) return std::nullopt;
    const std::size_t bound =
        quotedJSONStringBound(key.size()) + valueBound + sizeof(",\n    : \n}");
    char* const start = reserve(bound);
    char* out = start;
    std::memcpy(out, ",\n    ", 6);
    out = writeQuotedJSONString(out + 6, key);
    const auto keyLength = static_cast<std::size_t>(out - start - 6);
    std::memcpy(out, ": ", 2);
    out = writeValue(out + 2);
    std::memcpy(out, "\n}", 2);
    Member member{std::string_view(start, static_cast<std::size_t>(out + 2 - start)), keyLength};
    if (member.text().size() + 6 > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return member;
  }

  char* reserve(std::size_t size) {
    if (size > capacity_) {
      data_ = std::make_unique_for_overwrite<char[]>(size);
      capacity_ = size;
    }
    return data_.get();
  }

  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
};

JsonObjectFile::JsonObjectFile(std::string path)
    : path_(std::move(path)), buffer_(std::make_unique<MemberBuffer>()) {}

JsonObjectFile::~JsonObjectFile() = default;

std::vector<std::string> JsonObjectFile::store(std::string_view key, std::string_view value) {
  std::optional<Member> member = buffer_->frame(key, value);
  if (!member) return {"Failed to convert dictionary to JSON"};
  return storeMembers(&*member, 1);
}

std::vector<std::string> JsonObjectFile::storeQuoted(std::string_view key,
                                                     std::string_view quotedValue, bool& checked) {
  std::optional<Member> member = buffer_->frameQuoted(key, quotedValue);
  if (!member) return {"Failed to convert dictionary to JSON"};
  const bool checkIdentity = !checked;
  checked = true;
  return storeMembers(&*member, 1, checkIdentity);
}

std::vector<std::string> JsonObjectFile::store(const std::map<std::string, std::string>& pairs) {
  std::vector<std::string> framed;
  std::vector<Member> members;
  framed.reserve(pairs.size());
  members.reserve(pairs.size());
  for (const auto& [key, value] : pairs) {
    std::optional<Member> member = buffer_->frame(key, value);
    if (!member) return {"Failed to convert dictionary to JSON"};
    framed.emplace_back(member->framed);
    members.push_back(Member{framed.back(), member->keyLength});
  }
  return storeMembers(members.data(), members.size());
}

std::vector<std::string> JsonObjectFile::storeMembers(const Member* members, std::size_t count,
                                                      bool checkIdentity) {
  std::vector<std::string> printed;
  const bool current = checkIdentity ? isCurrent() : known_;
  std::optional<platform::Error> error =
      current ? storeInPlace(members, count) : rebuild(members, count, printed);
  if (error) printed.push_back("Failed to write JSON data to file: " + error->message());
  return printed;
}

// Whether the path still names the file we hold, as we left it: a file that was replaced,
// removed, linked, or made longer or shorter by someone else is read anew. This one lstat is
// the whole check; a rewrite by someone else that keeps the size is not noticed. Nobody else can
// write the file (it is the run's, mode 0600), and file times would not tell reliably either,
// as they tick more coarsely than writes come on some systems.
bool JsonObjectFile::isCurrent() const {
  if (!known_) return false;
  struct stat status;
  return ::lstat(path_.c_str(), &status) == 0 && identityOf(status) == identity_ &&
         static_cast<std::uint64_t>(status.st_size) == size_;
}

bool JsonObjectFile::recordIdentity() {
  struct stat status;
  if (::fstat(file_.get(), &status) != 0) return false;
  identity_ = identityOf(status);
  return true;
}

JsonObjectFile::Identity JsonObjectFile::identityOf(const struct stat& status) {
  return Identity{status.st_dev, status.st_ino, status.st_nlink};
}

void JsonObjectFile::forget() {
  known_ = false;
  file_.reset();
  index_.clear();
  replaced_.clear();
  size_ = liveBytes_ = garbageBytes_ = retryCompactionAt_ = 0;
}

std::optional<platform::Error> JsonObjectFile::storeInPlace(const Member* members,
                                                            std::size_t count) {
  std::optional<platform::Error> error;
  for (std::size_t i = 0; i < count && !error; ++i) {
    error = storeMember({file_.get(), path_, true}, members[i]);
  }
  if (!replaced_.empty()) {
    std::optional<platform::Error> dropped = dropReplaced();
    if (!error) error = std::move(dropped);
  }
  if (known_ && !error) compactIfDue();
  return error;
}

std::optional<platform::Error> JsonObjectFile::rebuild(const Member* members, std::size_t count,
                                                       std::vector<std::string>& printed) {
  // The file is new to us, or changed behind our back: validate it once, rewrite it in our
  // layout beside itself, and build the index on the way.
  forget();
  platform::Result<platform::OwnFile> existing =
      createNew_ ? whatStandsAt(path_)
                 : platform::openOwnFile(path_, platform::OwnFileMode::openExisting);
  if (!existing && existing.error().code != ENOENT) return existing.error();
  platform::Result<TempFile> temp = TempFile::create(path_);
  if (!temp) return temp.error();
  Target target{temp.value().fd(), temp.value().path(), false};
  if (std::optional<platform::Error> error = startEmpty(target)) return error;

  bool unreadable = false;
  if (existing) {
    const int source = existing.value().fd.get();
    bool valid = false;
    if (std::optional<platform::Error> error = importMembers(source, target, valid)) {
      forget();
      return error;
    }
    if (!valid) {
      forget();
      if (::ftruncate(target.fd, 0) != 0) return platform::Error{"ftruncate", target.path, errno};
      if (std::optional<platform::Error> error = startEmpty(target)) return error;
      // An empty file is started afresh, as a missing one; anything else is kept aside.
      struct stat status;
      if (::fstat(source, &status) != 0) return platform::Error{"fstat", path_, errno};
      unreadable = status.st_size > 0;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (std::optional<platform::Error> error = storeMember(target, members[i])) {
      forget();
      return error;
    }
  }

  std::string aside;
  if (unreadable) {
    platform::Result<std::string> moved = moveAside();
    if (!moved) {
      forget();
      return moved.error();
    }
    aside = std::move(moved).value();
  }
  platform::Result<platform::FileDescriptor> committed =
      createNew_ ? temp.value().commitAsNew(path_) : temp.value().commit(path_);
  if (!committed) {
    // Put the old file back where it was rather than leave the name empty.
    if (unreadable) ::rename(aside.c_str(), path_.c_str());
    forget();
    return committed.error();
  }
  createNew_ = false;
  file_ = std::move(committed).value();
  known_ = recordIdentity();
  if (!known_) forget();
  if (unreadable) {
    printed.push_back("Moved " + path_ + " aside to " + aside +
                      ": it did not hold a JSON object of texts; a new file was started");
  }
  return std::nullopt;
}

// Renames the file at path_ to the first free name of "<name>.corrupt", "<name>.corrupt.2", ...
// in its folder. The name is first taken with a new empty file of ours, so that the rename,
// which replaces what it lands on, can never land on anything else.
platform::Result<std::string> JsonObjectFile::moveAside() {
  for (int n = 1; n <= kAsideNames; ++n) {
    const std::string suffix = n == 1 ? ".corrupt" : ".corrupt." + std::to_string(n);
    std::string aside = besideFile(path_, fittingFileName(fileName(path_), suffix));
    auto reserved = platform::openOwnFile(aside, platform::OwnFileMode::createNew);
    if (!reserved) {
      if (reserved.error().code == EEXIST) continue;
      return reserved.error();
    }
    if (::rename(path_.c_str(), aside.c_str()) != 0) {
      const int code = errno;
      ::unlink(aside.c_str());
      return platform::Error{"rename", path_ + ", " + aside, code};
    }
    return aside;
  }
  return platform::Error{"rename", path_ + ", " + path_ + ".corrupt", EEXIST};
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
  MemberBuffer buffer;  // not buffer_: it holds the member the caller is storing
  std::optional<platform::Error> writeError;
  auto onMember = [&](std::string_view key, std::string_view value) {
    std::optional<Member> member = buffer.frame(key, value);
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
  const std::uint32_t print = MemberIndex::fingerprint(member.key());
  // A fingerprint match is confirmed against the file; the whole old record is kept for undoing
  // its blanking.
  std::string oldRecord;
  int readError = 0;
  std::optional<MemberIndex::Slot> existing = index_.find(print, [&](MemberSpan span) {
    const std::size_t head = 5 + member.key().size() + 1;  // "\n    ", the key, ":"
    if (span.length < head || readError != 0) return false;
    oldRecord.clear();
    readError = readExactly(target.fd, oldRecord, span.length, span.offset);
    return readError == 0 && oldRecord.compare(0, 5, "\n    ") == 0 &&
           oldRecord.compare(5, member.key().size(), member.key()) == 0 &&
           oldRecord[head - 1] == ':';
  });
  if (readError != 0) return platform::Error{"pread", target.path, readError};

  // One write replaces the closing bytes with the new record and closing bytes of its own. A
  // failure half-way is undone by cutting the file back and closing it again.
  const std::uint64_t oldSize = size_;
  const bool wasEmpty = oldSize == 2;  // "{}"
  const std::uint64_t writeAt = wasEmpty ? 1 : oldSize - 2;
  const std::string_view closing = wasEmpty ? "}" : "\n}";
  const std::string_view written = wasEmpty ? member.framed.substr(1) : member.framed;
  // Leaves the file as it was; when that fails too, the index is dropped and the file read anew.
  auto undo = [&] {
    bool undone = ::ftruncate(target.fd, static_cast<off_t>(oldSize)) == 0 &&
                  !writeAll(target.fd, closing, writeAt, target.path);
    if (!undone) forget();
  };
  if (std::optional<platform::Error> error = writeAll(target.fd, written, writeAt, target.path)) {
    undo();
    return error;
  }
  const MemberSpan span{wasEmpty ? 1 : oldSize - 1,
                        static_cast<std::uint32_t>(member.text().size() + 6)};

  if (!existing) {
    index_.insert(print, span);
    size_ = writeAt + written.size();
    liveBytes_ += span.length;
    return std::nullopt;
  }
  // The old record is not the last one any more, so turning it into spaces, comma included,
  // leaves a valid object that holds the key once. Spaces over a page boundary could be cut
  // short, so such a record is dropped with a rewrite before the call returns.
  const MemberSpan old = index_.span(*existing);
  if (target.live && spansPages(old)) {
    replaced_.push_back(old);
  } else if (std::optional<platform::Error> error =
                 writeAll(target.fd, std::string(old.length, ' '), old.offset, target.path)) {
    if (writeAll(target.fd, oldRecord, old.offset, target.path)) {
      forget();
    } else {
      undo();
    }
    return error;
  }
  index_.update(*existing, span);
  size_ = writeAt + written.size();
  garbageBytes_ += old.length;
  liveBytes_ = liveBytes_ - old.length + span.length;
  return std::nullopt;
}

// Rewrites the file without the replaced records. When that fails, they are blanked in place
// after all, as the key must not stay twice; when that fails too, the file is read anew next time,
// which keeps the later of the two.
std::optional<platform::Error> JsonObjectFile::dropReplaced() {
  std::vector<MemberSpan> replaced = std::move(replaced_);
  replaced_.clear();
  if (compact()) return std::nullopt;
  if (!known_) return std::nullopt;
  for (MemberSpan old : replaced) {
    if (std::optional<platform::Error> error =
            writeAll(file_.get(), std::string(old.length, ' '), old.offset, path_)) {
      forget();
      return error;
    }
  }
  return std::nullopt;
}

void JsonObjectFile::compactIfDue() {
  if (garbageBytes_ <= std::max(kCompactionFloor, liveBytes_)) return;
  if (garbageBytes_ < retryCompactionAt_) return;
  // A failed rewrite (a full disk, say) leaves the file valid; try again once the spaces doubled.
  if (!compact()) retryCompactionAt_ = garbageBytes_ * 2;
}

bool JsonObjectFile::compact() {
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
    if (readExactly(file_.get(), buffer, span.length - 1, span.offset) != 0) return false;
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
  platform::Result<platform::FileDescriptor> committed = temp.value().commit(path_);
  if (!committed) return false;

  file_ = std::move(committed).value();
  for (std::size_t i = 0; i < order.size(); ++i) {
    index_.update(order[i], MemberSpan{offsets[i], index_.span(order[i]).length});
  }
  size_ = flushed + buffer.size();
  garbageBytes_ = 0;
  retryCompactionAt_ = 0;
  if (!recordIdentity()) forget();
  return true;
}

}  // namespace duskhollow::detail
