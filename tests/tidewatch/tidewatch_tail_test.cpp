// The tail source with the host's own tail: following a file while it grows, its command and
// diagnostics, what tail's error output becomes, and start and stop.
#include "tidewatch/sources/tidewatch_tail.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../support/files.hpp"
#include "../support/log_capture.hpp"
#include "../support/scoped_current_folder.hpp"
#include "../support/scoped_variable.hpp"
#include "../support/scratch_folder.hpp"
#include "driver_test_support.hpp"

namespace {

using driver_test::DriverTranscript;
using driver_test::errorEntry;
using driver_test::eventLine;
using driver_test::messageEntry;
using platform::LogLevel;
using tidewatch::Tidewatch;
using tidewatch::TidewatchTail;
using Error = Tidewatch::Error;
using Strings = std::vector<std::string>;

constexpr const char* kLabel = "org.duskhollow.Tidewatch.Tidewatch";

// The transcript entry that a plain recorded event with this sequence number gives.
std::string message(std::int64_t globalSeqNum) { return messageEntry(eventLine(globalSeqNum)); }

// The source's handlers feed the transcript. followFile picks tail's -F, which follows the name,
// over -f, as CommandAndDiagnostics checks.
std::shared_ptr<TidewatchTail> tailOf(const std::string& path, DriverTranscript& transcript,
                                      bool followFile, LogLevel level = LogLevel::info) {
  return TidewatchTail::create(path, transcript.messages(), transcript.errors(), level,
                               platform::QualityOfService::defaultClass, followFile);
}

// One write at the end of the file, as another writer appends.
void append(const std::string& path, const std::string& bytes) {
  // O_APPEND puts the write at the file's end. O_CLOEXEC keeps the descriptor out of a tail
  // launched at the same moment.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // A short write would land the bytes in more pieces than the test means, so anything but the
  // full count fails.
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// What the driver has taken in so far: the data of its "Tidewatch input" lines, joined.
std::string takenIn(const Strings& lines) {
  // Only trace lines carry the input, shaped as "trace <label> : data=<bytes> [Tidewatch]
  // Tidewatch input". For data "ab", the line adds "ab".
  const std::string head = "trace " + std::string(kLabel) + " : data=";
  const std::string tail = " [Tidewatch] Tidewatch input";
  std::string bytes;
  for (const std::string& line : lines) {
    if (line.starts_with(head) && line.ends_with(tail)) {
      // Keeps what lies between head and tail. Joining in log order gives all bytes read so far,
      // in the order they came.
      bytes += line.substr(head.size(), line.size() - head.size() - tail.size());
    }
  }
  return bytes;
}

// The driver's own lines, without its label and without the line processor's.
Strings driverLines(const Strings& lines) {
  Strings own = driver_test::linesOf(lines, kLabel);
  // Drops the per-event lines, so the comparison covers only the command, launch, start and exit
  // lines.
  std::erase_if(own, [](const std::string& line) {
    return line.find("Event from Tidewatch") != std::string::npos;
  });
  return own;
}

TEST(TidewatchTailTest, FollowsAFileThatAnotherThreadAppendsToALineWrittenInTwoParts) {
  // An empty DUSKHOLLOW_TAIL makes the source run the host's tail, which the commands in
  // CommandAndDiagnostics show as /usr/bin/tail.
  dhtest::ScopedVariable defaultTail("DUSKHOLLOW_TAIL", "");
  dhtest::ScratchFolder scratch;
  const std::string path = scratch / "recording.jsonl";
  const std::string l1 = eventLine(1) + "\n", l2 = eventLine(2) + "\n";
  dhtest::writeFile(path, l1);
  dh_testing::LogCapture log;
  DriverTranscript transcript;
  // Trace level is needed for the input lines that takenIn reads.
  auto tail = tailOf(path, transcript, true, LogLevel::trace);
  EXPECT_FALSE(tail->isRunning());
  ASSERT_FALSE(tail->start().has_value());
  EXPECT_TRUE(tail->isRunning());
  // The first line must be handled before anything is appended, so the appended bytes reach tail
  // as growth of the file.
  ASSERT_TRUE(transcript.awaitEntries(1));

  bool firstPartTakenIn = false;
  // firstPartTakenIn is written only by the writer and read after join, which orders the two.
  std::thread writer([&] {
    append(path, l2.substr(0, 300));
    // The second part is written only once the driver holds the first: two chunks, one line.
    firstPartTakenIn = log.awaitLines(
        [&](const Strings& lines) { return takenIn(lines) == l1 + l2.substr(0, 300); });
    append(path, l2.substr(300));
  });
  writer.join();
  EXPECT_TRUE(firstPartTakenIn);
  // The second event comes only once both parts have been joined into one line.
  ASSERT_TRUE(transcript.awaitEntries(2));
  tail->stop();
  EXPECT_FALSE(tail->isRunning());
  EXPECT_EQ(transcript.entries(), (Strings{message(1), message(2)}));
  EXPECT_EQ(tail->eventsSeen(), 2);
  EXPECT_EQ(tail->eventsDropped(), 0);
  EXPECT_EQ(tail->lastGlobalSeqNum(), 2);
}

TEST(TidewatchTailTest, FollowingTheNameGoesOnWithAFileThatReplacesTheFirst) {
  dhtest::ScopedVariable defaultTail("DUSKHOLLOW_TAIL", "");
  // The C locale keeps tail's notice in the exact wording matched below.
  dhtest::ScopedVariable locale("LC_ALL", "C");
  dhtest::ScratchFolder scratch;
  const std::string path = scratch / "recording.jsonl";
  dhtest::writeFile(path, eventLine(1) + "\n");
  DriverTranscript transcript;
  auto tail = tailOf(path, transcript, true);
  ASSERT_FALSE(tail->start().has_value());
  ASSERT_TRUE(transcript.awaitEntries(1));
  dhtest::writeFile(scratch / "next.jsonl", eventLine(2) + "\n");
  // rename swaps the path to a new file. Following the name, tail reads that file from its start.
  std::filesystem::rename(scratch / "next.jsonl", path);
  // Three entries: both events and tail's notice of the replacement.
  ASSERT_TRUE(transcript.awaitEntries(3));
  tail->stop();
  // tail tells of the new file on its error output, a pipe of its own, so where that error
  // stands among the messages is not fixed.
  Strings entries = transcript.entries();
  const std::string replaced = errorEntry(Error::internalError(
      "/usr/bin/tail: '" + path + "' has been replaced;  following new file\n"));
  // The notice must come exactly once. Whatever remains must be the two events in order.
  EXPECT_EQ(std::erase(entries, replaced), 1u);
  EXPECT_EQ(entries, (Strings{message(1), message(2)}));
}

TEST(TidewatchTailTest, CommandAndDiagnostics) {
  dhtest::ScopedVariable defaultTail("DUSKHOLLOW_TAIL", "");
  dhtest::ScratchFolder scratch;
  const std::string path = scratch / "recording.jsonl";
  dhtest::writeFile(path, eventLine(1) + "\n");
  // Four runs: two levels times the two follow modes.
  for (LogLevel level : {LogLevel::debug, LogLevel::info}) {
    for (bool followFile : {true, false}) {
      SCOPED_TRACE(std::string(platform::logLevelName(level)) + (followFile ? " -F" : " -f"));
      dh_testing::LogCapture log;
      DriverTranscript transcript;
      auto tail = tailOf(path, transcript, followFile, level);
      ASSERT_FALSE(tail->start().has_value());
      ASSERT_TRUE(transcript.awaitEntries(1));
      // A second start while running returns no error and changes nothing but the debug line about
      // it.
      ASSERT_FALSE(tail->start().has_value());
      tail->stop();
      // At debug the driver logs four lines, in this order: the command, the launch, the ignored
      // second start and the exit.
      const Strings expected =
          level == LogLevel::info
              ? Strings{}
              : Strings{"debug command=[\"/usr/bin/tail\", \"-n\", \"+0\", \"" +
                            std::string(followFile ? "-F" : "-f") + "\", \"" + path +
                            "\"] [Tidewatch] Tail command",
                        "debug [Tidewatch] Executing tail",
                        "debug [Tidewatch] already running, returning without side-effect",
                        "debug [Tidewatch] tail exiting"};
      EXPECT_EQ(driverLines(log.lines()), expected);
      if (level == LogLevel::info) {
        // At info nothing is logged at all, not even by the line processor.
        EXPECT_EQ(log.lines(), Strings{});
      }
      EXPECT_EQ(transcript.entries(), Strings{message(1)});
    }
  }
}

TEST(TidewatchTailTest, APathThatBeginsWithADashIsAFileNotAnOption) {
  dhtest::ScopedVariable defaultTail("DUSKHOLLOW_TAIL", "");
  dhtest::ScratchFolder scratch;
  // The folder change makes the relative "-n" name the scratch file.
  dhtest::ScopedCurrentFolder current(scratch.path());
  dhtest::writeFile(scratch / "-n", eventLine(1) + "\n");
  dh_testing::LogCapture log;
  DriverTranscript transcript;
  auto tail = tailOf("-n", transcript, false, LogLevel::debug);
  ASSERT_FALSE(tail->start().has_value());
  ASSERT_TRUE(transcript.awaitEntries(1));
  tail->stop();
  EXPECT_EQ(transcript.entries(), Strings{message(1)});
  // The path reaches tail as "./-n", so tail reads it as a file, not as its -n option.
  EXPECT_EQ(driverLines(log.lines()).front(),
            "debug command=[\"/usr/bin/tail\", \"-n\", \"+0\", \"-f\", \"./-n\"] [Tidewatch] "
            "Tail command");
}

// directory: the path is a folder; unreadable: a file with mode 0; missing: nothing is created.
enum class Target { directory, unreadable, missing };

struct ErrorCase {
  std::string name;
  Target target;
  bool followFile;
  std::vector<Error> errors;  // what the handler receives; '%' stands for the file's path
};

// Matched on "Permission" and "Is a directory"; any other line is passed on as it is.
TEST(TidewatchTailTest, TailsErrorLinesBecomeErrorsReadingTheFileOrInternalErrors) {
  // "Permission" in tail's text gives this error.
  const Error denied = Error::errorReadingFromFile("Permission Denied");
  // "Is a directory" in tail's text gives this error.
  const Error directory = Error::errorReadingFromFile("reading from directory not a file");
  // tail with -f ends with this line once it has no file it can read.
  const Error noFilesRemaining = Error::internalError("/usr/bin/tail: no files remaining\n");
  const ErrorCase cases[] = {
      {"directoryByDescriptor", Target::directory, false, {directory}},
      {"directoryByName", Target::directory, true, {directory}},
      {"unreadableByDescriptor", Target::unreadable, false, {denied, noFilesRemaining}},
      // Following the name, tail waits for the file to become readable.
      {"unreadableByName", Target::unreadable, true, {denied}},
      {"missingByDescriptor",
       Target::missing,
       false,
       {Error::internalError(
            "/usr/bin/tail: cannot open '%' for reading: No such file or directory\n"),
        noFilesRemaining}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    dhtest::ScratchFolder scratch;
    // The C locale keeps tail's messages in the wording matched here.
    dhtest::ScopedVariable locale("LC_ALL", "C");
    dhtest::ScopedVariable defaultTail("DUSKHOLLOW_TAIL", "");
    const std::string path = scratch / "recording.jsonl";
    // Set only when the test runs as root, and scoped to this case.
    std::optional<dhtest::ScopedVariable> unprivilegedTail;
    switch (c.target) {
      case Target::directory:
        std::filesystem::create_directory(path);
        break;
      case Target::unreadable:
        dhtest::writeFile(path, eventLine(1) + "\n");
        ::chmod(path.c_str(), 0);
        if (::geteuid() == 0) {
          // Root reads any file, so tail runs as nobody, for whom the folder is open and the
          // file is not.
          ::chmod(scratch.path().c_str(), 0755);
          const std::string script = scratch / "tail";
          // The script runs tail as uid and gid 65534 with no extra groups, and passes on the
          // source's arguments.
          dhtest::writeScript(script,
                              "exec setpriv --reuid=65534 --regid=65534 --clear-groups "
                              "/usr/bin/tail \"$@\"");
          unprivilegedTail.emplace("DUSKHOLLOW_TAIL", script);
        }
        break;
      case Target::missing:
        break;
    }
    Strings expected;
    // Each error is a copy, so filling in the path leaves the case table as it is. Only the first
    // '%' is replaced.
    for (Error error : c.errors) {
      if (const std::size_t at = error.value.find('%'); at != std::string::npos) {
        error.value.replace(at, 1, path);
      }
      expected.push_back(errorEntry(error));
    }
    DriverTranscript transcript;
    auto tail = tailOf(path, transcript, c.followFile);
    ASSERT_FALSE(tail->start().has_value());
    // Waits for as many entries as expected, so a missing error fails here and not by a later
    // mismatch.
    ASSERT_TRUE(transcript.awaitEntries(expected.size()));
    tail->stop();
    EXPECT_EQ(transcript.entries(), expected);
    // No case yields an event, because no line is ever read.
    EXPECT_EQ(tail->eventsSeen(), 0);
  }
}

// A stand-in tail that cuts its error message inside "Permission", waits to be let go, then ends
// the line and leaves a last one unended.
TEST(TidewatchTailTest, ErrorTextReachesTheHandlerInWholeLinesWhateverItsChunks) {
  dhtest::ScratchFolder scratch;
  const std::string go = scratch / "go";
  // The script's read blocks on this FIFO until the test writes to it, which holds tail's output
  // mid-word.
  ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
  const std::string script = scratch / "tail";
  dhtest::writeScript(script,
                      "printf 'tail: cannot open x for reading: Permis' >&2\n"
                      "read -r line < " +
                          dhtest::shellQuoted(go) +
                          "\n"
                          "printf 'sion denied\\ntail: cut off' >&2");
  dhtest::ScopedVariable standIn("DUSKHOLLOW_TAIL", script);
  dh_testing::LogCapture log;
  DriverTranscript transcript;
  auto tail = tailOf(scratch / "recording.jsonl", transcript, false, LogLevel::debug);
  ASSERT_FALSE(tail->start().has_value());
  // The cut text is logged at debug as it arrives, which shows the first chunk reached the source
  // before the rest was written.
  EXPECT_TRUE(log.awaitLines([](const Strings& lines) {
    return std::find(lines.begin(), lines.end(),
                     "debug " + std::string(kLabel) +
                         " : error=tail: cannot open x for reading: Permis [Tidewatch] tail "
                         "stderr") != lines.end();
  }));
  // Opening the FIFO for writing and sending a line lets the script's read return and finish.
  std::ofstream(go) << "go\n";
  ASSERT_TRUE(transcript.awaitEntries(2));
  tail->stop();
  // The two chunks form one line, matched as "Permission" with this fixed value. The unended last
  // line is still delivered, whole.
  EXPECT_EQ(transcript.entries(),
            (Strings{errorEntry(Error::errorReadingFromFile("Permission Denied")),
                     errorEntry(Error::internalError("tail: cut off"))}));
}

TEST(TidewatchTailTest, StartFailsWithTheLaunchErrorWhenTailIsMissing) {
  // A launch path that cannot exist makes posix_spawn fail inside start.
  dhtest::ScopedVariable missing("DUSKHOLLOW_TAIL", "/nonexistent/tail");
  DriverTranscript transcript;
  auto tail = tailOf("/tmp/recording.jsonl", transcript, true);
  std::optional<platform::Error> failure = tail->start();
  ASSERT_TRUE(failure.has_value());
  // start returns the spawn error, naming the call and the path, with the system's message.
  EXPECT_EQ(failure->message(), "posix_spawn(/nonexistent/tail): No such file or directory");
  EXPECT_FALSE(tail->isRunning());
  // stop after a failed start gives no handler call.
  tail->stop();
  EXPECT_EQ(transcript.entries(), Strings{});
}

}  // namespace
