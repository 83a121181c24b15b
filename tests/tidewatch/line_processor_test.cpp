// The line processor: chunks framed into lines, lines read as messages, rejected records reported,
// unreadable lines held, and the three counters, with their exact values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../support/log_capture.hpp"
#include "driver_test_support.hpp"
#include "model_test_support.hpp"
#include "platform/logging.hpp"
#include "tidewatch/driver/tidewatch.hpp"

namespace {

using driver_test::DriverTranscript;
using driver_test::eventLine;
using driver_test::feed;
using driver_test::kUnreadable;
using driver_test::messageEntry;
using driver_test::Outcome;
using model_test::remove;
using model_test::set;
using platform::LogLevel;
using tidewatch::Tidewatch;
using Strings = std::vector<std::string>;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

std::string message(std::int64_t globalSeqNum) { return messageEntry(eventLine(globalSeqNum)); }

struct StreamCase {
  std::string name;
  Strings chunks;
  Outcome outcome;
};

TEST(LineProcessorTest, ChunksGiveTheseCallsAndCounters) {
  const std::string l1 = eventLine(1), l2 = eventLine(2), l3 = eventLine(3);
  const std::size_t innerBrace = l1.find("{\"result\"");
  ASSERT_NE(innerBrace, std::string::npos);
  const std::string accent =
      eventLine(4, {set("/time", "\"2024-03-01T10:15:23 \xC3\xA9t\xC3\xA9\"")});
  const std::size_t accentAt = accent.find("\xC3\xA9");
  const std::string unicodeNewlines = eventLine(5, {set("/time",
                                                        "\"a\xE2\x80\xA8"
                                                        "b\xC2\x85"
                                                        "c\xE2\x80\xA9"
                                                        "d\"")});
  const StreamCase cases[] = {
      {"twoLinesInOneChunk", {l1 + "\n" + l2 + "\n"}, {{message(1), message(2)}, 2, 0, 2}},
      {"lineCutInsideTheObject",
       {l1.substr(0, 100), l1.substr(100) + "\n"},
       {{message(1)}, 1, 0, 1}},
      {"lineCutInThree",
       {l1.substr(0, 7), l1.substr(7, 500), l1.substr(507) + "\n"},
       {{message(1)}, 1, 0, 1}},
      // Once given up as a lost event and then held in turn; now one line, one message.
      {"lineCutInFrontOfAnInnerBrace",
       {l1.substr(0, innerBrace), l1.substr(innerBrace) + "\n"},
       {{message(1)}, 1, 0, 1}},
      {"characterCutAtAChunkBorder",
       {accent.substr(0, accentAt + 1), accent.substr(accentAt + 1) + "\n"},
       {{messageEntry(accent)}, 1, 0, 4}},
      // JSON allows them raw inside a string: they end no line.
      {"rawUnicodeNewlinesInsideAString",
       {unicodeNewlines + "\n"},
       {{messageEntry(unicodeNewlines)}, 1, 0, 5}},
      {"crLfLineEndsLeaveEmptyPiecesUncounted",
       {l1 + "\r\n" + l2 + "\r\n"},
       {{message(1), message(2)}, 2, 0, 2}},
      {"emptyTextAndLineEndsAloneChangeNothing", {"", "\n\r\n\x0B\x0C", ""}, {{}, 0, 0, -1}},
      {"lastLineWithoutLineEndIsReadAtTheEnd",
       {l1 + "\n" + l2},
       {{message(1), message(2)}, 2, 0, 2}},
      // A whole line that does not read is given up at once: never held, never joined.
      {"unreadableLineGivenUpBeforeABrace",
       {"{\"global_seq_num\":\n" + l2 + "\n"},
       {{kUnreadable, message(2)}, 2, 1, 2}},
      {"unreadableLinesAreNotJoined",
       {"{\"schema_version\":\n1}\n"},
       {{kUnreadable, kUnreadable}, 2, 2, -1}},
      {"halvesOfAMessageOnTwoLinesAreNotJoined",
       {l1.substr(0, 40) + "\n" + l1.substr(40) + "\n"},
       {{kUnreadable, kUnreadable}, 2, 2, -1}},
      // The rejected record is counted once more in the gap before the next message.
      {"unknownEventTypeIsReportedAndCountedTwice",
       {l1 + "\n" + eventLine(2, {set("/event_type", "9999")}) + "\n" + l3 + "\n"},
       {{message(1), "error jsonInvalidValue(valueName: \"event_type\")", message(3)}, 3, 2, 3}},
      {"missingGlobalSeqNum",
       {l1 + "\n" + eventLine(2, {remove("/global_seq_num")}) + "\n"},
       {{message(1), "error jsonMissingKey(keyName: \"global_seq_num\")"}, 2, 1, 1}},
      {"globalSeqNumOfTheWrongTypeOrNull",
       {eventLine(1, {set("/global_seq_num", "\"7\"")}) + "\n" +
        eventLine(1, {set("/global_seq_num", "null")}) + "\n"},
       {{"error jsonInvalidValue(valueName: \"global_seq_num\")",
         "error jsonInvalidValue(valueName: \"global_seq_num\")"},
        2,
        2,
        -1}},
      {"rejectedRecordBetweenTwoMessagesCountsTwice",
       {l1 + "\n" + eventLine(2, {remove("/process")}) + "\n" + l3 + "\n"},
       {{message(1), "error jsonMissingKey(keyName: \"process\")", message(3)}, 3, 2, 3}},
      {"validJsonButNoObject",
       {"null\n5\n[]\n"},
       {{"error jsonInvalidValue(valueName: \"\")", "error jsonInvalidValue(valueName: \"\")",
         "error jsonInvalidValue(valueName: \"\")"},
        3,
        3,
        -1}},
      {"gapsInTheSequence",
       {eventLine(100) + "\n" + eventLine(101) + "\n" + eventLine(105) + "\n"},
       {{message(100), message(101), message(105)}, 3, 3, 105}},
      {"sequenceNumbersThatDoNotGrowCountNoGap",
       {eventLine(100) + "\n" + eventLine(100) + "\n" + eventLine(50) + "\n" + eventLine(52) +
        "\n"},
       {{message(100), message(100), message(50), message(52)}, 4, 1, 52}},
      {"gapsSaturateInsteadOfOverflowing",
       {l1 + "\n" + eventLine(kMax) + "\n" + l1 + "\n" + eventLine(kMax) + "\n" + "null\n"},
       {{message(1), message(kMax), message(1), message(kMax),
         "error jsonInvalidValue(valueName: \"\")"},
        5,
        kMax,
        kMax}},
      {"gapFromANegativeNumberSaturates",
       {eventLine(-5) + "\n" + eventLine(kMax) + "\n"},
       {{message(-5), message(kMax)}, 2, kMax, kMax}},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(feed(c.chunks), c.outcome);
  }
}

// A whole line that does not read can never be mended by what follows it: it is given up where
// it stands, reported once and counted once, whether other lines follow or it is the last one.
TEST(LineProcessorTest, AWholeLineThatDoesNotReadIsGivenUpAtOnce) {
  struct Row {
    std::string name;
    std::string line;
    std::string error;
  };
  const Row rows[] = {
      {"unknownEventType", eventLine(2, {set("/event_type", "147")}),
       "error jsonInvalidValue(valueName: \"event_type\")"},
      {"unknownEnumerationValueInAPayload",
       model_test::applyEdits(
           model_test::readEventFixture("uipc_connect").front(),
           {set("/global_seq_num", "2"), set("/event/uipc_connect/domain", "12345")}),
       "error jsonInvalidValue(valueName: \"domain\")"},
      {"noJson", "not json", kUnreadable},
      // Begins with a brace, so it would once have given up a held fragment and been held itself.
      {"brokenObject", "{\"global_seq_num\": 2, \"process\": {", kUnreadable},
      {"overlong", "{" + std::string(Tidewatch::kMaxLineBytes, ' ') + "}", kUnreadable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Between two messages: one count for the line and one for the sequence number it took along.
    EXPECT_EQ(feed({eventLine(1) + "\n" + row.line + "\n" + eventLine(3) + "\n"}),
              (Outcome{{message(1), row.error, message(3)}, 3, 2, 3}));
    // Followed by a line that is no JSON either: each goes alone.
    EXPECT_EQ(feed({row.line + "\nx\n"}), (Outcome{{row.error, kUnreadable}, 2, 2, -1}));
    // The last line of the stream, with and without its line end.
    for (const std::string end : {"\n", ""}) {
      EXPECT_EQ(feed({eventLine(1) + "\n" + row.line + end}),
                (Outcome{{message(1), row.error}, 2, 1, 1}));
    }
  }
}

// Each line goes to the reader once: garbage costs work in proportion to its length, however many
// lines it spans. Every piece handed to the reader is logged at debug as it goes.
TEST(LineProcessorTest, GarbageLineAfterLineIsReadOnceEach) {
  constexpr int kGarbageLines = 5000;
  std::string stream = "{\"broken\": [\n";
  for (int i = 0; i < kGarbageLines; ++i) stream += "x\n";
  stream += eventLine(1) + "\n";

  dh_testing::LogCapture log;
  const Outcome outcome = feed(driver_test::chunksOf(stream, {4096}), LogLevel::debug);
  const std::string opening = "string=", closing = " [Tidewatch] Event from Tidewatch";
  std::size_t handedToTheReader = 0;
  for (const std::string& line : log.lines()) {
    if (!line.ends_with(closing)) continue;
    const std::size_t at = line.find(opening);
    ASSERT_NE(at, std::string::npos);
    handedToTheReader += line.size() - closing.size() - at - opening.size();
  }
  EXPECT_LE(handedToTheReader, 2 * stream.size());
  EXPECT_GE(handedToTheReader, stream.size() - 2 * (kGarbageLines + 2));

  Strings calls(kGarbageLines + 1, kUnreadable);
  calls.push_back(message(1));
  EXPECT_EQ(outcome, (Outcome{calls, kGarbageLines + 2, kGarbageLines + 1, 1}));
}

// A handler that works in bursts hears where each call's handler calls end: after the messages
// and errors of every chunk, of the end of the stream and of every text.
TEST(LineProcessorTest, EachCallOfTheLineProcessorEndsWithTheChunkEnd) {
  Strings calls;
  auto driver = Tidewatch::create(
      [&](const tidewatch::ESMessage& m) { calls.push_back(driver_test::messageEntry(m)); },
      [&](const Tidewatch::Error& e) { calls.push_back(driver_test::errorEntry(e)); },
      LogLevel::info);
  driver->setChunkEndHandler([&] { calls.push_back("chunk end"); });
  const std::string l2 = eventLine(2);
  for (const std::string& chunk : {eventLine(1) + "\n" + l2.substr(0, 50),
                                   l2.substr(50) + "\nnot json\n", std::string(), eventLine(3)}) {
    driver->processEvent(chunk);
  }
  driver->processEndOfStream();
  driver->processEventFromString(eventLine(4));
  EXPECT_EQ(calls,
            (Strings{message(1), "chunk end", message(2), kUnreadable, "chunk end", "chunk end",
                     "chunk end", message(3), "chunk end", message(4), "chunk end"}));
}

// A line is parsed where it stands in its chunk when the bytes after it are enough for the parser
// to read past its end, else from a copy. Each chunk here is a buffer of exactly its size, so that
// a read past its end is caught under AddressSanitizer.
TEST(LineProcessorTest, ALineIsReadInItsChunkOnlyWithRoomAfterIt) {
  const std::string line = eventLine(1);
  for (std::size_t after :
       {std::size_t{0}, std::size_t{1}, tidewatch::JsonDecoder::kPadding - 2,
        tidewatch::JsonDecoder::kPadding - 1, tidewatch::JsonDecoder::kPadding, std::size_t{500}}) {
    SCOPED_TRACE(after);
    // The line, its end, and the start of a next line that the chunk does not finish.
    const std::string bytes = line + "\n" + std::string(after, 'x');
    auto chunk = std::make_unique<char[]>(bytes.size());
    std::memcpy(chunk.get(), bytes.data(), bytes.size());
    DriverTranscript transcript;
    auto driver = Tidewatch::create(transcript.messages(), transcript.errors(), LogLevel::info);
    driver->processEvent(std::string_view(chunk.get(), bytes.size()));
    EXPECT_EQ(transcript.entries(), Strings{message(1)});
  }
}

TEST(LineProcessorTest, WholeLinesFromACallerAreProcessedAsTheyCome) {
  DriverTranscript transcript;
  auto driver = Tidewatch::create(transcript.messages(), transcript.errors(), LogLevel::info);
  const std::string l1 = eventLine(1);
  // A text's end is no line border: a fragment held there is joined with the next text.
  driver->processEventFromString(l1.substr(0, 300));
  driver->processEventFromString(l1.substr(300));
  // Line ends inside a text split it; U+2028 does not.
  driver->processEventFromString(eventLine(2) + "\r\n" + eventLine(3));
  driver->processEventFromString(std::string("\xFF"));  // invalid UTF-8: one U+FFFD, held
  driver->processEventFromString(eventLine(4));
  EXPECT_EQ(transcript.entries(), (Strings{message(1), message(2), message(3), message(4)}));
  EXPECT_EQ(driver->eventsSeen(), 6);
  EXPECT_EQ(driver->eventsDropped(), 1);
  EXPECT_EQ(driver->lastGlobalSeqNum(), 4);
}

TEST(LineProcessorTest, PrintJsonLogsEveryPieceAtInfoAndOnlyJsonSkipsTheReading) {
  const std::string l1 = eventLine(1);
  {
    dh_testing::LogCapture log;
    Outcome outcome = feed({l1 + "\nnull\n"}, LogLevel::info,
                           [](Tidewatch& driver) { driver.setPrintJSON(true); });
    EXPECT_EQ(outcome, (Outcome{{}, 2, 0, -1}));
    EXPECT_EQ(log.lines(),
              (Strings{"info org.duskhollow.Tidewatch.Tidewatch : EventAsString=" + l1 +
                           " [Tidewatch] Event received",
                       "info org.duskhollow.Tidewatch.Tidewatch : EventAsString=null [Tidewatch] "
                       "Event received"}));
  }
  {
    dh_testing::LogCapture log;
    Outcome outcome = feed({l1 + "\n"}, LogLevel::info, [](Tidewatch& driver) {
      driver.setPrintJSON(true);
      driver.setOnlyJSON(false);
    });
    EXPECT_EQ(outcome, (Outcome{{message(1)}, 1, 0, 1}));
    EXPECT_EQ(log.lines().size(), 1u);
  }
}

// A line or a held fragment may not grow without end: past the bound it is given up and counted
// once, and the rest of that line is skipped, however the chunks fall.
TEST(LineProcessorTest, OverlongLinesAreGivenUpOnceWhateverTheChunks) {
  const std::size_t limit = Tidewatch::kMaxLineBytes;
  const std::string l1 = eventLine(1), l2 = eventLine(2);
  const std::string overlong = "{" + std::string(limit, 'x');
  const std::string atTheLimit = "{" + std::string(limit - 1, 'x');
  const std::string garbage = "not json";
  const std::string threeMiB(3 << 20, 'y'), twoMiB(2 << 20, 'z');
  const StreamCase cases[] = {
      {"overlongBetweenMessages",
       {l1 + "\n" + overlong + "\n" + l2 + "\n"},
       {{message(1), kUnreadable, message(2)}, 3, 1, 2}},
      {"overlongAtTheEndOfTheStream", {l1 + "\n" + overlong}, {{message(1), kUnreadable}, 2, 1, 1}},
      // Not over the bound: read, and given up as any line that does not read.
      {"lineAtTheLimitIsReadAndGivenUp",
       {atTheLimit + "\n" + l2 + "\n"},
       {{kUnreadable, message(2)}, 2, 1, 2}},
      {"garbageThenOverlongAreEachGivenUpOnce",
       {garbage + "\n" + std::string(limit + 1, 'x') + "\n" + l2 + "\n"},
       {{kUnreadable, kUnreadable, message(2)}, 3, 2, 2}},
      {"garbageThenAnOverlongObjectAreEachGivenUpOnce",
       {garbage + "\n" + overlong + "\n" + l2 + "\n"},
       {{kUnreadable, kUnreadable, message(2)}, 3, 2, 2}},
      // Together past the bound, but never joined.
      {"twoLongLinesAreGivenUpOneByOne",
       {threeMiB + "\n" + twoMiB + "\n" + l2 + "\n"},
       {{kUnreadable, kUnreadable, message(2)}, 3, 2, 2}},
  };
  for (const StreamCase& c : cases) {
    std::string stream;
    for (const std::string& chunk : c.chunks) stream += chunk;
    for (std::size_t size :
         {stream.size(), std::size_t{1} << 20, std::size_t{4096}, std::size_t{999}}) {
      SCOPED_TRACE(c.name + " in chunks of " + std::to_string(size));
      Strings chunks;
      for (std::size_t at = 0; at < stream.size(); at += size)
        chunks.push_back(stream.substr(at, size));
      EXPECT_EQ(feed(chunks), c.outcome);
    }
  }
}

TEST(LineProcessorTest, AWholeTextPastTheBoundIsGivenUpToo) {
  DriverTranscript transcript;
  auto driver = Tidewatch::create(transcript.messages(), transcript.errors(), LogLevel::info);
  driver->processEventFromString("{" + std::string(Tidewatch::kMaxLineBytes, ' ') + "}");
  driver->processEventFromString(eventLine(1));
  EXPECT_EQ(transcript.entries(), (Strings{kUnreadable, message(1)}));
  EXPECT_EQ(driver->eventsSeen(), 2);
  EXPECT_EQ(driver->eventsDropped(), 1);
}

}  // namespace

namespace {

// The failure that reading `line` as a message gives, for the diagnostics that quote it.
tidewatch::ReadingFailure failureOf(const std::string& line) {
  tidewatch::JsonDecoder decoder;
  auto read = decoder.decode<tidewatch::ESMessage>(line);
  EXPECT_FALSE(read.ok());
  return read.ok() ? tidewatch::ReadingFailure{} : read.error();
}

TEST(LineProcessorTest, DiagnosticsAtTraceNameEveryStepAndAtInfoThereAreNone) {
  const std::string typeMismatch = "{\"schema_version\":\"x\"}";
  const std::string valueNotFound = "{\"schema_version\":null}";
  const std::string corrupt = "{\"schema_version\":";
  const std::string missingKey = "{\"schema_version\":1}";
  const std::string l1 = eventLine(1), l3 = eventLine(3);
  const Strings chunks = {corrupt, "\"x\"}\n" + valueNotFound + "\r\n" + corrupt + "\n" +
                                       missingKey + "\n" + l1 + "\n" + l3 + "\n"};
  // Text from a caller may be part of a line: what does not read is held and joined.
  auto run = [&](LogLevel level) {
    auto driver = Tidewatch::create(nullptr, nullptr, level);
    for (const std::string& chunk : chunks) driver->processEvent(chunk);
    driver->processEndOfStream();
    driver->processEventFromString(corrupt);
    driver->processEventFromString("1}");
  };
  {
    dh_testing::LogCapture log;
    run(LogLevel::info);
    EXPECT_EQ(log.lines(), Strings{});
  }
  dh_testing::LogCapture log;
  run(LogLevel::trace);
  const std::string label = "org.duskhollow.Tidewatch.Tidewatch : ";
  auto line = [&](const std::string& level, const std::string& metadata,
                  const std::string& message) {
    return level + " " + label + (metadata.empty() ? "" : metadata + " ") + "[Tidewatch] " +
           message;
  };
  const tidewatch::ReadingFailure mismatch = failureOf(typeMismatch);
  const tidewatch::ReadingFailure null = failureOf(valueNotFound);
  tidewatch::JsonDecoder decoder;
  tidewatch::JsonEncoder encoder;
  auto decoded = [&](const std::string& text) {
    return "event=" +
           std::string(encoder.encode(decoder.decode<tidewatch::ESMessage>(text).value()));
  };
  EXPECT_EQ(
      log.lines(),
      (Strings{
          line("trace", "data=" + chunks[0], "Tidewatch input"),
          line("trace", "data=" + chunks[1], "Tidewatch input"),
          line("debug", "string=" + typeMismatch, "Event from Tidewatch"),
          line("debug",
               "context=" + mismatch.pathText() + ": " + mismatch.description +
                   " expectedType=integer",
               "Dropping event, JSON invalid value type"),
          line("debug", "string=" + valueNotFound, "Event from Tidewatch"),
          line("debug",
               "context=" + null.pathText() + ": " + null.description + " expectedType=integer",
               "Dropping event, JSON invalid value"),
          line("trace", "", "Skipping empty string"),
          line("debug", "string=" + corrupt, "Event from Tidewatch"),
          line("debug", "error=" + failureOf(corrupt).text(), "JSON decode error"),
          line("debug", "string=" + missingKey, "Event from Tidewatch"),
          line("debug", "key=version", "Dropping event, JSON missing key"),
          line("debug", "string=" + l1, "Event from Tidewatch"),
          line("trace", decoded(l1), "Decoded JSON"),
          line("debug", "string=" + l3, "Event from Tidewatch"),
          line("trace", decoded(l3), "Decoded JSON"),
          line("debug", "", "kernel dropped events for us - event: 3 last: 1"),
          line("trace", "data=" + corrupt, "Tidewatch input"),
          line("debug", "string=" + corrupt, "Event from Tidewatch"),
          line("debug", "error=" + failureOf(corrupt).text(), "JSON decode error"),
          line("trace", "data=1}", "Tidewatch input"),
          line("debug", "newstring=1}",
               "Combining events due to previous decode error - appending"),
          line("debug", "string=" + missingKey, "Event from Tidewatch"),
          line("debug", "key=version", "Dropping event, JSON missing key"),
      }));
}

}  // namespace
