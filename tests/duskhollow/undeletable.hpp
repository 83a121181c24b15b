// Test helper: a file that cannot be removed while the helper lives.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace dhtest {

// Makes the file impossible to remove: immutable for root, else a folder without write access.
class Undeletable {
 public:
  Undeletable(const std::filesystem::path& folder, const std::filesystem::path& file)
      : folder_(folder), file_(file) {
    if (::geteuid() != 0) {
      std::filesystem::permissions(
          folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      expectedError_ = std::strerror(EACCES);
    } else if (setImmutable(true)) {
      expectedError_ = std::strerror(EPERM);
    }
  }
  ~Undeletable() {
    if (::geteuid() == 0) setImmutable(false);
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
  }
  // Empty when this file system offers no way.
  const std::string& expectedError() const { return expectedError_; }

 private:
  bool setImmutable(bool on) {
    int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }

  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::string expectedError_;
};

}  // namespace dhtest
