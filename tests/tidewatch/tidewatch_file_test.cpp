// The recorded-file source: which files it replays, the calls and counters a replay gives (the
// same as the live driver and tail give for the same bytes), lines past the bound and the memory
// they take, stop() from a handler, and a replay that leaves the process's standard input alone.
#include "tidewatch/sources/tidewatch_file.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../support/files.hpp"
#include "../support/scoped_variable.hpp"
#include "../support/scratch_folder.hpp"
#include "driver_test_support.hpp"
#include "eslogger_standin.hpp"
#include "model_test_support.hpp"
#include "tidewatch/driver/tidewatch.hpp"
#include "tidewatch/sources/tidewatch_tail.hpp"

namespace {

using driver_test::DriverTranscript;
using driver_test::errorEntry;
using driver_test::eventLine;
using driver_test::kUnreadable;
using driver_test::messageEntry;
using driver_test::Outcome;
using model_test::remove;
using model_test::set;
using platform::LogLevel;
using tidewatch::Tidewatch;
using tidewatch::TidewatchFile;
using tidewatch::TidewatchTail;
using Strings = std::vector<std::string>;

std::string message(std::int64_t globalSeqNum) { return messageEntry(eventLine(globalSeqNum)); }

const std::string kInvalidData =
    errorEntry(Tidewatch::Error(Tidewatch::Error::Case::invalidDataInFile));

Outcome outcomeOf(DriverTranscript& transcript, const Tidewatch& driver) {
  return {transcript.entries(), driver.eventsSeen(), driver.eventsDropped(),
          driver.lastGlobalSeqNum()};
}

Outcome replay(const std::string& path) {
  DriverTranscript transcript;
  auto source =
      TidewatchFile::create(path, transcript.messages(), transcript.errors(), LogLevel::info);
  EXPECT_FALSE(source->start().has_value());
  EXPECT_FALSE(source->isRunning());
  return outcomeOf(transcript, *source);
}

struct ReplayCase {
  std::string name;
  std::optional<std::string> bytes;  // none: no such file; "/": a directory
  bool validHeader;
  Outcome outcome;
};

TEST(TidewatchFileTest, ReplaysFilesThatBeginWithABraceAndReportsAnyOtherOnce) {
  const std::string l1 = eventLine(1), l2 = eventLine(2), l3 = eventLine(3);
  const Outcome invalid{{kInvalidData}, 0, 0, -1};
  const ReplayCase cases[] = {
      {"threeLinesInFileOrder",
       l1 + "\n" + l2 + "\n" + l3 + "\n",
       true,
       {{message(1), message(2), message(3)}, 3, 0, 3}},
      {"crLfLineEndsAndALastLineWithoutOne",
       l1 + "\r\n" + l2,
       true,
       {{message(1), message(2)}, 2, 0, 2}},
      // The end of the file ends its last line: what does not read there is reported.
      {"lastLineCutOffIsReported",
       l1 + "\n" + l2.substr(0, 100),
       true,
       {{message(1), kUnreadable}, 2, 1, 1}},
      // Only the first byte is tested: the line goes to the line processor, which gives it up.
      {"braceThenGarbage",
       "{ this is not JSON\n" + l1 + "\n",
       true,
       {{kUnreadable, message(1)}, 2, 1, 1}},
      {"empty", "", false, invalid},
      {"missing", std::nullopt, false, invalid},
      {"directory", "/", false, invalid},
      {"blankFirst", " " + l1 + "\n", false, invalid},
      {"lineFeedFirst", "\n" + l1 + "\n", false, invalid},
      {"byteOrderMark", "\xEF\xBB\xBF" + l1 + "\n", false, invalid},
      {"bracketFirst", "[" + l1 + "]\n", false, invalid},
  };
  for (const ReplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    dhtest::ScratchFolder scratch;
    const std::string path = scratch / "recording.jsonl";
    if (c.bytes == "/") {
      std::filesystem::create_directory(path);
    } else if (c.bytes) {
      dhtest::writeFile(path, *c.bytes);
    }
    EXPECT_EQ(TidewatchFile::validFileHeader(path), c.validHeader);
    EXPECT_EQ(replay(path), c.outcome);
  }
}

// The recorded line with blanks after its opening brace, `size` bytes long: it reads as the line
// does, unless it is given up for its length.
std::string padded(const std::string& line, std::size_t size) {
  return "{" + std::string(size - line.size(), ' ') + line.substr(1);
}

// Wherever a line past the bound stands, it is given up, reported and counted once, as the line
// processor gives up a child's; a line at the bound is read.
TEST(TidewatchFileTest, ALinePastTheBoundIsGivenUpOnceWhereverItStands) {
  const std::size_t limit = Tidewatch::kMaxLineBytes;
  const std::string l1 = eventLine(1), l2 = eventLine(2), l3 = eventLine(3);
  const std::string overlong = padded(eventLine(9), limit + 1);
  const std::string atTheLimit = padded(l2, limit);
  struct Case {
    std::string name;
    std::string bytes;
    Outcome outcome;
  };
  const Case cases[] = {
      {"betweenLines",
       l1 + "\n" + overlong + "\n" + l2 + "\n",
       {{message(1), kUnreadable, message(2)}, 3, 1, 2}},
      {"first", overlong + "\n" + l2 + "\n", {{kUnreadable, message(2)}, 2, 1, 2}},
      {"lastWithItsLineEnd", l1 + "\n" + overlong + "\n", {{message(1), kUnreadable}, 2, 1, 1}},
      {"lastWithoutALineEnd", l1 + "\n" + overlong, {{message(1), kUnreadable}, 2, 1, 1}},
      {"twoInARow",
       l1 + "\n" + overlong + "\n" + overlong + "\r\n" + l2 + "\n",
       {{message(1), kUnreadable, kUnreadable, message(2)}, 4, 2, 2}},
      // A CR ends the line for the line processor, though not for the reading.
      {"endedByACarriageReturn",
       l1 + "\n" + overlong + "\r" + l2 + "\n",
       {{message(1), kUnreadable, message(2)}, 3, 1, 2}},
      {"threeTimesTheBound",
       l1 + "\n" + padded(eventLine(9), 3 * limit + 5) + "\n" + l2 + "\n",
       {{message(1), kUnreadable, message(2)}, 3, 1, 2}},
      {"atTheLimitIsRead",
       l1 + "\n" + atTheLimit + "\n" + l3 + "\n",
       {{message(1), message(2), message(3)}, 3, 0, 3}},
      {"atTheLimitLastWithoutALineEnd",
       l1 + "\n" + atTheLimit,
       {{message(1), message(2)}, 2, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dhtest::ScratchFolder scratch;
    const std::string path = scratch / "recording.jsonl";
    dhtest::writeFile(path, c.bytes);
    EXPECT_EQ(replay(path), c.outcome);
    // What a child's output in chunks gives.
    EXPECT_EQ(driver_test::feed(driver_test::chunksOf(c.bytes, {4096})), c.outcome);
  }
}

// The heap's bytes in use: the sanitizer's count where its allocator serves the heap, else the C
// library's.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
std::size_t heapInUse() {
  if (__sanitizer_get_current_allocated_bytes != nullptr) {
    return __sanitizer_get_current_allocated_bytes();
  }
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

// An allocation that the gauge must see; global, so that the compiler cannot leave it out.
std::unique_ptr<char[]> gaugeProbe;

// A line six times the bound is never held whole: at the end of every call of the line processor
// the heap holds less than twice the bound beyond what it held before the replay.
TEST(TidewatchFileTest, ALineSeveralTimesTheBoundIsNeverHeldWhole) {
  const std::size_t limit = Tidewatch::kMaxLineBytes;
  const std::size_t empty = heapInUse();
  gaugeProbe = std::make_unique<char[]>(limit);
  ASSERT_GE(heapInUse(), empty + limit) << "the gauge does not see the heap";
  gaugeProbe.reset();

  dhtest::ScratchFolder scratch;
  const std::string path = scratch / "recording.jsonl";
  {
    std::ofstream out(path, std::ios::binary);
    out << eventLine(1) << "\n{";
    const std::string blanks(limit, ' ');
    for (int i = 0; i < 6; ++i) out << blanks;
    out << eventLine(9).substr(1) << "\n" << eventLine(2) << "\n";
  }
  DriverTranscript transcript;
  auto source =
      TidewatchFile::create(path, transcript.messages(), transcript.errors(), LogLevel::info);
  std::size_t most = 0;
  source->setChunkEndHandler([&] { most = std::max(most, heapInUse()); });
  const std::size_t before = heapInUse();
  EXPECT_FALSE(source->start().has_value());
  EXPECT_EQ(outcomeOf(transcript, *source),
            (Outcome{{message(1), kUnreadable, message(2)}, 3, 1, 2}));
  EXPECT_LT(most, before + 2 * limit) << "held " << most - std::min(most, before) << " bytes";
}

TEST(TidewatchFileTest, AHandlerThatCallsStopEndsTheReplayAfterItsLine) {
  dhtest::ScratchFolder scratch;
  const std::string path = scratch / "recording.jsonl";
  dhtest::writeFile(path, eventLine(1) + "\n" + eventLine(2) + "\n" + eventLine(3) + "\n");
  std::shared_ptr<TidewatchFile> source;
  Strings calls;
  source = TidewatchFile::create(
      path,
      [&](const tidewatch::ESMessage& m) {
        calls.push_back(messageEntry(m));
        calls.push_back(source->isRunning() ? "running" : "not running");
        source->stop();
      },
      [&](const Tidewatch::Error& e) { calls.push_back(errorEntry(e)); }, LogLevel::info);
  EXPECT_FALSE(source->isRunning());
  EXPECT_FALSE(source->start().has_value());
  EXPECT_FALSE(source->isRunning());
  EXPECT_EQ(calls, (Strings{message(1), "running"}));
  EXPECT_EQ(source->eventsSeen(), 1);
  EXPECT_EQ(source->lastGlobalSeqNum(), 1);
}

// Standard input's identity, or none while it is closed.
std::optional<std::pair<dev_t, ino_t>> standardInput() {
  struct stat status;
  if (::fstat(STDIN_FILENO, &status) != 0) return std::nullopt;
  return std::pair(status.st_dev, status.st_ino);
}

TEST(TidewatchFileTest, EveryStartReplaysTheFileAgainAndStandardInputIsLeftAlone) {
  dhtest::ScratchFolder scratch;
  const std::string path = scratch / "recording.jsonl";
  dhtest::writeFile(path, eventLine(1) + "\n" + eventLine(2) + "\n");
  const auto input = standardInput();
  DriverTranscript transcript;
  auto source =
      TidewatchFile::create(path, transcript.messages(), transcript.errors(), LogLevel::info);
  EXPECT_FALSE(source->start().has_value());
  EXPECT_EQ(standardInput(), input);
  EXPECT_FALSE(source->start().has_value());
  EXPECT_EQ(standardInput(), input);
  // The counters go on from where the first replay left them; going back to 1 is no gap.
  EXPECT_EQ(outcomeOf(transcript, *source),
            (Outcome{{message(1), message(2), message(1), message(2)}, 4, 0, 2}));
}

// A recording with what recordings hold besides good lines, every line ended by a line feed, and
// the handler calls and counters it gives.
struct Recording {
  std::string bytes;
  Outcome outcome;
};

Recording recording() {
  const std::string exec = model_test::readEventFixture("exec").front();  // 3000
  const std::string fork = model_test::readEventFixture("fork").front();  // 3051
  // A lone CR inside a line ends it there: each half is given up by itself.
  const std::string cut = eventLine(3052);
  const std::size_t cutAt = 100;
  EXPECT_NE(cut[cutAt], '{');
  std::string invalidUTF8 = eventLine(3053, {set("/time", "\"2024-03-01 @\"")});
  std::string decoded = invalidUTF8;
  invalidUTF8.replace(invalidUTF8.find('@'), 1, "\xFF");
  decoded.replace(decoded.find('@'), 1, "\xEF\xBF\xBD");
  Recording r;
  r.bytes = eventLine(2999) + "\n" + exec + "\n" + eventLine(3001) + "\r\n" + "\n" +
            eventLine(3002, {remove("/global_seq_num")}) + "\n" +
            eventLine(3003, {set("/global_seq_num", "\"3003\"")}) + "\n" +
            eventLine(3004, {set("/event_type", "9999")}) + "\n" + fork + "\n" +
            cut.substr(0, cutAt) + "\r" + cut.substr(cutAt) + "\n" + invalidUTF8 + "\n" +
            "not JSON at all\n" + eventLine(3054) + "\n";
  r.outcome.calls = {message(2999),
                     messageEntry(exec),
                     message(3001),
                     errorEntry(Tidewatch::Error::jsonMissingKey("global_seq_num")),
                     errorEntry(Tidewatch::Error::jsonInvalidValue("global_seq_num")),
                     errorEntry(Tidewatch::Error::jsonInvalidValue("event_type")),
                     messageEntry(fork),
                     kUnreadable,
                     kUnreadable,
                     messageEntry(decoded),
                     kUnreadable,
                     message(3054)};
  // Two pieces for the cut line; none for the empty line and the CR LF's empty piece.
  r.outcome.seen = 12;
  // The six lines given up (two rejected records, the unknown event type, the two halves of the
  // cut line and "not JSON at all"), the 49 sequence numbers between 3001 and 3051, and 3052.
  r.outcome.dropped = 6 + 49 + 1;
  r.outcome.last = 3054;
  return r;
}

TEST(TidewatchFileTest, AReplayGivesTheCallsOfTheLiveDriverAndOfTailForTheSameBytes) {
  const Recording r = recording();
  dhtest::ScratchFolder scratch;
  const std::string path = scratch / "recording.jsonl";
  dhtest::writeFile(path, r.bytes);
  EXPECT_EQ(replay(path), r.outcome);

  {
    SCOPED_TRACE("eslogger");
    tidewatch::testing::EsloggerStandIn tool;
    tool.setRecording(r.bytes);
    tool.set("ESLOGGER_STANDIN_CHUNK", "7");
    DriverTranscript transcript;
    auto created = Tidewatch::create({"settime", "exec", "fork"}, transcript.messages(),
                                     transcript.errors(), LogLevel::info);
    ASSERT_TRUE(created.ok());
    auto driver = created.value();
    ASSERT_FALSE(driver->start().has_value());
    // The last line gives the last call, so every line before it has been handled by then.
    ASSERT_TRUE(transcript.awaitEntries(r.outcome.calls.size()));
    driver->stop();
    EXPECT_EQ(outcomeOf(transcript, *driver), r.outcome);
  }
  {
    SCOPED_TRACE("tail");
    dhtest::ScopedVariable defaultTail("DUSKHOLLOW_TAIL", "");
    DriverTranscript transcript;
    auto tail =
        TidewatchTail::create(path, transcript.messages(), transcript.errors(), LogLevel::info,
                              platform::QualityOfService::defaultClass, false);
    ASSERT_FALSE(tail->start().has_value());
    ASSERT_TRUE(transcript.awaitEntries(r.outcome.calls.size()));
    tail->stop();
    EXPECT_EQ(outcomeOf(transcript, *tail), r.outcome);
  }
}

}  // namespace
