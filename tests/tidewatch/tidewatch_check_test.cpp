// tidewatch-check, run as a program: its two output formats and its usage errors.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../support/scratch_folder.hpp"
#include "driver_test_support.hpp"
#include "platform/child_process.hpp"

namespace {

using driver_test::eventLine;
using model_test::remove;
using model_test::set;

// Path of the built checker. DH_BUILD_TOOLS_DIR must be a string literal, since it is joined to
// the suffix at compile time.
const std::string kChecker = DH_BUILD_TOOLS_DIR "/tidewatch-check";

// What one run left behind: the exit status, plus standard output and standard error, each read in
// full.
struct CheckerRun {
  int status;
  std::string output;
  std::string error;
};

// Runs the checker with the arguments and, given one, this standard input.
CheckerRun check(std::vector<std::string> arguments,
                 std::optional<std::string> input = std::nullopt) {
  // The checker's path goes in front of the caller's arguments, so an empty list runs it with no
  // arguments.
  arguments.insert(arguments.begin(), kChecker);
  platform::ChildProcess child(arguments);
  CheckerRun run{-1, "", ""};  // written on the delivery queue, read after the wait
  auto launched = child.launch(
      std::move(input), [&](std::string_view chunk) { run.output.append(chunk); },
      [&](std::string_view chunk) { run.error.append(chunk); },
      [&](int status) { run.status = status; });
  EXPECT_TRUE(launched.ok());
  // The callbacks hold references to run, so it is returned only after the child has ended.
  child.waitForTermination();
  return run;
}

// The message as the model writes it.
std::string written(const std::string& line) {
  // Drops the "message " prefix from the entry driver_test::messageEntry builds, leaving the JSON
  // the model writes for the line.
  return driver_test::messageEntry(line).substr(std::string("message ").size());
}

class TidewatchCheckTest : public ::testing::Test {
 protected:
  // Writes the bytes unchanged, CR included, to lines.jsonl in the scratch folder. The stream is a
  // temporary, so it is closed before the path is returned.
  std::string file(const std::string& bytes) {
    const std::string path = folder_ / "lines.jsonl";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  dhtest::ScratchFolder folder_;
};

TEST_F(TidewatchCheckTest, LineModeReadsEachLineAsOneMessage) {
  const std::string l1 = eventLine(1);
  // The CR before an LF adds no result, so seven lines give seven results. The empty line gives
  // dataCorrupted, the line null gives valueNotFound at the root, and the first 50 bytes of l1 are
  // still read, with no newline after them, and give dataCorrupted.
  const std::string input = l1 + "\n" + eventLine(2, {remove("/process")}) + "\r\n" +
                            eventLine(3, {set("/time", "5")}) + "\n" +
                            eventLine(4, {set("/thread", "{\"thread_id\":null}")}) + "\n\nnull\n" +
                            l1.substr(0, 50);
  const std::string expected =
      "{\"ok\":true,\"message\":" + written(l1) +
      "}\n"
      "{\"ok\":false,\"kind\":\"keyNotFound\",\"path\":[],\"key\":\"process\"}\n"
      "{\"ok\":false,\"kind\":\"typeMismatch\",\"path\":[\"time\"]}\n"
      "{\"ok\":false,\"kind\":\"valueNotFound\",\"path\":[\"thread\","
      "\"thread_id\"]}\n"
      "{\"ok\":false,\"kind\":\"dataCorrupted\",\"path\":[]}\n"
      "{\"ok\":false,\"kind\":\"valueNotFound\",\"path\":[]}\n"
      "{\"ok\":false,\"kind\":\"dataCorrupted\",\"path\":[]}\n";
  // A named file, standard input with no argument, and standard input named - must all give the
  // same output.
  CheckerRun fromFile = check({file(input)});
  EXPECT_EQ(fromFile.status, 0);
  EXPECT_EQ(fromFile.output, expected);
  CheckerRun fromInput = check({}, input);
  EXPECT_EQ(fromInput.status, 0);
  EXPECT_EQ(fromInput.output, expected);
  EXPECT_EQ(check({"-"}, input).output, expected);
}

TEST_F(TidewatchCheckTest, StreamModePrintsEveryHandlerCallThenTheCounters) {
  const std::string input = eventLine(1) + "\n" + eventLine(2, {remove("/global_seq_num")}) +
                            "\r\n" + eventLine(3, {set("/global_seq_num", "\"3\"")}) +
                            "\nnot json\n" + eventLine(7);
  const std::string path = file(input);
  // eventsSeen counts all five lines, including the three that fail.
  const std::string expected = "{\"message\":" + written(eventLine(1)) +
                               "}\n"
                               "{\"error\":\"jsonMissingKey\",\"name\":\"global_seq_num\"}\n"
                               "{\"error\":\"jsonInvalidValue\",\"name\":\"global_seq_num\"}\n"
                               "{\"error\":\"jsonInvalidValue\",\"name\":\"\"}\n"
                               "{\"message\":" +
                               written(eventLine(7)) +
                               "}\n"
                               "{\"eventsSeen\":5,\"eventsDropped\":8,\"lastGlobalSeqNum\":7}\n";
  // SIZES sets how the file is cut into chunks. The output must be identical for every choice,
  // one-byte pieces included, so a line split across chunks is still read whole.
  for (const char* sizes : {"1,7,4096", "1", "100000", "13"}) {
    SCOPED_TRACE(sizes);
    CheckerRun run = check({"--stream", sizes, path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, expected);
  }
}

TEST_F(TidewatchCheckTest, UsageErrorsAndUnreadableFiles) {
  const std::string path = file("null\n");
  const std::string usage =
      "usage: tidewatch-check [FILE]\n"
      "       tidewatch-check --stream SIZES FILE\n";
  // Missing SIZES or FILE, a size of 0, an empty item, a non-number, a negative size, an unknown
  // option and a second file each exit 64. Each prints the usage text on standard error and
  // nothing on standard output.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--stream"},
                                             {"--stream", "1,7"},
                                             {"--stream", "0", path},
                                             {"--stream", "1,,2", path},
                                             {"--stream", "1,x", path},
                                             {"--stream", "-1", path},
                                             {"--lines", path},
                                             {path, path}}) {
    CheckerRun run = check(arguments);
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.error, usage);
    EXPECT_EQ(run.output, "");
  }
  const std::string missing = folder_ / "missing.jsonl";
  // A file that cannot be read exits 66, naming the path together with the system's error text.
  CheckerRun run = check({"--stream", "1", missing});
  EXPECT_EQ(run.status, 66);
  EXPECT_EQ(run.error, "tidewatch-check: cannot read " + missing + ": No such file or directory\n");
}

}  // namespace
