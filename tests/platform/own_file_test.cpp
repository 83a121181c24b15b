/*
 * Tests openOwnFile and renameWithoutReplacing against whatever already stands at the target path,
 * using a parameter table. Each Case pairs a planted object with the errno each OwnFileMode must
 * fail with, or 0 when it must open. The open test rebuilds the path for every mode. It checks
 * that a failure leaves the path and the private "secret" file as they were, and that a success
 * yields a close-on-exec, read-write regular file with mode 0600. The rename test expects success
 * only onto a free name. Two further tests check the 0600 mode under several umasks and the error
 * text for a missing folder.
 */
#include "platform/own_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "../support/scratch_folder.hpp"

namespace {

using platform::OwnFileMode;

// Reads the file as raw bytes, and a file that cannot be opened yields an empty string.
std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// What is at the path before the call, made inside a scratch folder that also holds "secret", a
// private file of this user.
struct Existing {
  const char* name;
  void (*make)(const dhtest::ScratchFolder& folder, const std::string& path);
  int refusedWith;  // 0: a file of ours
  // Giving a file to another owner with chown needs root, so such cases are skipped for other
  // users.
  bool needsRoot = false;
};

// The outcome of each mode, as the errno it fails with (0: opened).
struct Case {
  Existing existing;
  int createNew;
  int openOrCreate;
  int openExisting;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.existing.name; }

class OwnFileTest : public testing::TestWithParam<Case> {
 protected:
  // After every call, "secret" must still read "private", so a call that wrote through a planted
  // link into it would be caught.
  void SetUp() override {
    writeText(folder_ / "secret", "private");
    ::chmod((folder_ / "secret").c_str(), 0600);
  }

  dhtest::ScratchFolder folder_;
  std::string path_ = folder_ / "1718000000123_tool_sa.json";
};

TEST_P(OwnFileTest, OpensOnlyAFileOfOursAndNeverThroughWhatWasPlanted) {
  const Case& c = GetParam();
  if (c.existing.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  // Each mode starts from a freshly removed and rebuilt path, so the outcome of one mode cannot
  // affect the next.
  for (auto [mode, expected] : {std::pair{OwnFileMode::createNew, c.createNew},
                                std::pair{OwnFileMode::openOrCreate, c.openOrCreate},
                                std::pair{OwnFileMode::openExisting, c.openExisting}}) {
    std::filesystem::remove_all(path_);
    if (c.existing.make) c.existing.make(folder_, path_);
    struct stat before {};
    // lstat, not stat, records the link itself, so a dangling link still counts as existing and
    // its own inode is what gets compared.
    const bool existed = ::lstat(path_.c_str(), &before) == 0;

    auto opened = platform::openOwnFile(path_, mode);

    SCOPED_TRACE(static_cast<int>(mode));
    EXPECT_EQ(contentsOf(folder_ / "secret"), "private");
    // A dangling link points at "nowhere", so an open or rename that followed it would create this
    // file.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "nowhere"));
    if (expected != 0) {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error().code, expected) << opened.error().message();
      EXPECT_EQ(opened.error().call, "open");
      EXPECT_EQ(opened.error().subject, path_);
      struct stat after {};
      // A refusal must neither create nor remove the path, and something that existed must keep
      // the same inode and mode.
      ASSERT_EQ(::lstat(path_.c_str(), &after) == 0, existed);
      if (existed) {
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
      }
      continue;
    }
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(opened.value().created, !existed);
    struct stat status {};
    ASSERT_EQ(::fstat(opened.value().fd.get(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // The planted file of ours is 0644, yet a success on it must report 0600 on the same inode, so
    // opening an existing file sets its mode rather than keeping it.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(fcntl(opened.value().fd.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    // The mask keeps the access mode and O_NONBLOCK, so equality with O_RDWR means read-write and
    // blocking.
    EXPECT_EQ(fcntl(opened.value().fd.get(), F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_RDWR);
    if (existed) {
      EXPECT_EQ(status.st_ino, before.st_ino);
      // The earlier content survives, so opening an existing file does not truncate it.
      EXPECT_EQ(contentsOf(path_), "earlier");
    }
  }
}

// A file of ours goes to a name only where nothing stands; whatever stands there stays as it was,
// and so does the file, under its old name.
TEST_P(OwnFileTest, RenamesOntoAFreeNameOnlyAndNeverReplacesWhatWasPlanted) {
  const Case& c = GetParam();
  if (c.existing.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  if (c.existing.make) c.existing.make(folder_, path_);
  struct stat before {};
  const bool existed = ::lstat(path_.c_str(), &before) == 0;
  const std::string moved = folder_ / "moved";
  writeText(moved, "moved");

  // An empty optional means the rename succeeded, and otherwise the Error names the call, both
  // paths and the errno text.
  std::optional<platform::Error> failed = platform::renameWithoutReplacing(moved, path_);

  EXPECT_EQ(contentsOf(folder_ / "secret"), "private");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "nowhere"));
  if (!existed) {
    EXPECT_EQ(failed, std::nullopt) << failed->message();
    EXPECT_EQ(contentsOf(path_), "moved");
    EXPECT_FALSE(std::filesystem::exists(moved));
    return;
  }
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message(), "rename(" + moved + ", " + path_ + "): File exists");
  struct stat after {};
  ASSERT_EQ(::lstat(path_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  // On refusal the source keeps its name and content.
  EXPECT_EQ(contentsOf(moved), "moved");
}

void symlinkTo(const std::string& target, const std::string& path) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << std::strerror(errno);
}

const Existing kNothing{"Nothing", nullptr, 0};
const Existing kOurFile{"OurFileOfAnotherMode",
                        [](const dhtest::ScratchFolder&, const std::string& path) {
                          writeText(path, "earlier");
                          ::chmod(path.c_str(), 0644);
                        },
                        0};
const Existing kLinkToOurFile{"LinkToAFileOfOurs",
                              [](const dhtest::ScratchFolder& folder, const std::string& path) {
                                symlinkTo(folder / "secret", path);
                              },
                              ELOOP};
const Existing kLinkToNothing{"LinkToNothing",
                              [](const dhtest::ScratchFolder& folder, const std::string& path) {
                                symlinkTo(folder / "nowhere", path);
                              },
                              ELOOP};
const Existing kFolder{
    "Folder",
    [](const dhtest::ScratchFolder&, const std::string& path) { ::mkdir(path.c_str(), 0700); },
    EISDIR};
const Existing kFifo{
    "Fifo",
    [](const dhtest::ScratchFolder&, const std::string& path) { ::mkfifo(path.c_str(), 0600); },
    EEXIST};
// bind leaves a socket file at the path even after the descriptor is closed.
const Existing kSocket{"Socket",
                       [](const dhtest::ScratchFolder&, const std::string& path) {
                         int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                         sockaddr_un address{};
                         address.sun_family = AF_UNIX;
                         std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
                         ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
                         ::close(fd);
                       },
                       EEXIST};
// A second hard link to "secret" is refused with EMLINK by the opening modes.
const Existing kHardLink{"SecondLinkToAFileOfOurs",
                         [](const dhtest::ScratchFolder& folder, const std::string& path) {
                           ::link((folder / "secret").c_str(), path.c_str());
                         },
                         EMLINK};
const Existing kOthers{"AnotherUsersFile",
                       [](const dhtest::ScratchFolder&, const std::string& path) {
                         writeText(path, "theirs");
                         // The return value is discarded on purpose, since the case is skipped
                         // anyway unless running as root.
                         [[maybe_unused]] int ignored = ::chown(path.c_str(), 65534, 65534);
                       },
                       EPERM, true};

// createNew fails with EEXIST for anything already present, and openExisting fails with ENOENT
// when nothing is there.
INSTANTIATE_TEST_SUITE_P(Table, OwnFileTest,
                         testing::Values(Case{kNothing, 0, 0, ENOENT}, Case{kOurFile, EEXIST, 0, 0},
                                         Case{kLinkToOurFile, EEXIST, ELOOP, ELOOP},
                                         Case{kLinkToNothing, EEXIST, ELOOP, ELOOP},
                                         Case{kFolder, EEXIST, EISDIR, EISDIR},
                                         Case{kFifo, EEXIST, EEXIST, EEXIST},
                                         Case{kSocket, EEXIST, EEXIST, EEXIST},
                                         Case{kHardLink, EEXIST, EMLINK, EMLINK},
                                         Case{kOthers, EEXIST, EPERM, EPERM}),
                         [](const auto& info) { return std::string(info.param.existing.name); });

// A plain create asking for 0600 would end as 0400 under umask 0277, because 0600 with the 0277
// bits cleared is 0400. The expected 0600 therefore shows the mode is set independently of the
// umask.
TEST(OwnFileCreationTest, ANewFileIsExactly0600WhateverTheUmask) {
  dhtest::ScratchFolder folder;
  for (mode_t mask : {0000, 0022, 0277}) {
    const std::string path = folder / ("new" + std::to_string(mask));
    // The umask is process-wide, so it is restored right after the call, before any assertion can
    // return early.
    const mode_t previous = ::umask(mask);
    auto opened = platform::openOwnFile(path, OwnFileMode::createNew);
    ::umask(previous);
    ASSERT_TRUE(opened) << opened.error().message();
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u) << "umask " << mask;
    // A one-byte write succeeding confirms the descriptor is writable even when created under the
    // most restrictive mask.
    EXPECT_EQ(::write(opened.value().fd.get(), "x", 1), 1);
  }
}

// With no such folder, openOrCreate cannot create the file, and the message names the whole path
// with the ENOENT text.
TEST(OwnFileCreationTest, AMissingFolderIsNamedInTheError) {
  auto opened = platform::openOwnFile("/nonexistent-dh/x.json", OwnFileMode::openOrCreate);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(), "open(/nonexistent-dh/x.json): No such file or directory");
}

}  // namespace
