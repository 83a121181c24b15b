// The run's own files in a folder that others may write to, such as /tmp: result files, their
// temporary files, the capture file, the archive. What another user planted at a name the run
// predicts (a link, a pipe, a device, a hard link to some other file, a file of theirs) is never
// opened through, written, read or reused, and every file the run keeps is its user's alone.
// Thread-safe: each call is a few system calls on its own descriptors.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/error.hpp"

namespace platform {

// Owns one open file descriptor and closes it when it goes. Move-only.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset();

 private:
  int fd_;
};

enum class OwnFileMode {
  createNew,     // a new file; whatever is at the path already makes the call fail (EEXIST)
  openOrCreate,  // the file of ours at the path, else a new one
  openExisting,  // the file of ours at the path; ENOENT when nothing is there
};

struct OwnFile {
  FileDescriptor fd;  // for reading and writing, close-on-exec, at offset 0
  bool created = false;
};

// Opens the file at `path` under these rules:
// - A new file is made with O_CREAT | O_EXCL | O_NOFOLLOW and gets mode 0600 whatever the umask.
// - An existing file is "ours" when it is a regular file (not a symbolic link), its owner is the
//   effective user and it has exactly one link (a second link is a name for a file elsewhere,
//   whose contents would then be exposed or overwritten). It is opened with O_NOFOLLOW, checked
//   again on the open descriptor (so nothing can be swapped in between), and its mode is set to
//   0600 if it was another; its contents stay. A file an earlier process of the same user made
//   counts as ours.
// - Anything else at the path is refused, untouched and unopened (except in a lost race, where
//   it is opened but not used): a symbolic link with ELOOP, a folder with EISDIR, a pipe, socket
//   or device with EEXIST, another user's file with EPERM, a file with more links with EMLINK.
// Errors name the call "open" and the path, unless a later step failed ("fchmod", "fstat").
Result<OwnFile> openOwnFile(const std::string& path, OwnFileMode mode);

// Renames `from` to `to` only where nothing stands at `to`, in one step: whatever is there (a file,
// a link, a folder) is never replaced, and the call fails with EEXIST. A new name thus costs no
// file beyond the one renamed. On a file system that cannot rename so, the file is linked to `to`,
// which fails alike, and its old name removed. Errors name the call "rename" and both paths.
std::optional<Error> renameWithoutReplacing(const std::string& from, const std::string& to);

// Whether the path names a file of ours by the rules above, without opening it or following a
// link; false when nothing is there.
bool isOwnFile(const std::string& path);

}  // namespace platform
