#include "platform/own_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

namespace {

constexpr mode_t kPrivateMode = 0600;

int openRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// 0 when the status describes a file of ours, else the errno that refuses it.
int refusal(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) return ELOOP;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (!S_ISREG(status.st_mode)) return EEXIST;
  if (status.st_uid != ::geteuid()) return EPERM;
  if (status.st_nlink != 1) return EMLINK;
  return 0;
}

Result<OwnFile> createNew(const std::string& path) {
  FileDescriptor fd(openRetrying(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, kPrivateMode));
  if (!fd.valid()) return Error{"open", path, errno};
  // The umask may have taken bits away; the run's files are exactly 0600.
  if (::fchmod(fd.get(), kPrivateMode) != 0) {
    const int code = errno;
    ::unlink(path.c_str());
    return Error{"fchmod", path, code};
  }
  return OwnFile{std::move(fd), true};
}

Result<OwnFile> openExisting(const std::string& path) {
  struct stat before;
  if (::lstat(path.c_str(), &before) != 0) return Error{"open", path, errno};
  if (int code = refusal(before)) return Error{"open", path, code};
  // O_NONBLOCK and O_NOCTTY keep a pipe or terminal swapped in after the check from blocking the
  // open or becoming ours; the check on the descriptor then refuses it.
  FileDescriptor fd(openRetrying(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return Error{"open", path, errno};
  struct stat after;
  if (::fstat(fd.get(), &after) != 0) return Error{"fstat", path, errno};
  if (int code = refusal(after)) return Error{"open", path, code};
  if (after.st_dev != before.st_dev || after.st_ino != before.st_ino) {
    return Error{"open", path, EEXIST};
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return Error{"fcntl", path, errno};
  }
  if ((after.st_mode & 07777) != kPrivateMode && ::fchmod(fd.get(), kPrivateMode) != 0) {
    return Error{"fchmod", path, errno};
  }
  return OwnFile{std::move(fd), false};
}

}  // namespace

bool isOwnFile(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 && refusal(status) == 0;
}

std::optional<Error> renameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return std::nullopt;
  }
  if (errno != EINVAL && errno != ENOSYS) return Error{"rename", from + ", " + to, errno};
  // A link never replaces what it lands on either, but leaves the old name to go: a file with a
  // second name is no file of ours, so the new name goes again when the old one cannot.
  if (::link(from.c_str(), to.c_str()) != 0) return Error{"rename", from + ", " + to, errno};
  if (::unlink(from.c_str()) == 0) return std::nullopt;
  const int code = errno;
  ::unlink(to.c_str());
  return Error{"unlink", from, code};
}

void FileDescriptor::reset() {
  // close is not retried: after EINTR the descriptor is gone all the same.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<OwnFile> openOwnFile(const std::string& path, OwnFileMode mode) {
  if (mode == OwnFileMode::createNew) return createNew(path);
  if (mode == OwnFileMode::openExisting) return openExisting(path);
  // Something may come or go between the two attempts; a few rounds settle any honest race.
  constexpr int kAttempts = 4;
  Result<OwnFile> opened = Error{"open", path, ENOENT};
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    opened = openExisting(path);
    if (opened || opened.error().code != ENOENT) return opened;
    opened = createNew(path);
    if (opened || opened.error().code != EEXIST) return opened;
  }
  return opened;
}

}  // namespace platform
