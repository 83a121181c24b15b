// A whole run of the built command, as root, in a private network whose en0 carries traffic, with
// the stand-ins for eslogger and the unified log store: the archive holds the result files of all
// four collections.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "../support/log_store_file.hpp"
#include "../tidewatch/eslogger_standin.hpp"
#include "packet_capture_support.hpp"
#include "private_network.hpp"
#include "run_support.hpp"

namespace {

using ::testing::_;
using ::testing::Contains;
using ::testing::Each;
using ::testing::EndsWith;
using ::testing::Not;
using ::testing::Pair;
using ::testing::StartsWith;

// Enters the private network or skips the test with its reason. Naming the sample after the
// process id means the lookups in /tmp find only this run's result files and archives.
class RunOnEn0 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason = network_.enter();
    if (!reason.empty()) GTEST_SKIP() << reason;
    sampleName_ = "dh-en0-" + std::to_string(getpid());
  }
  void TearDown() override {
    // Removes what the run left in /tmp under the sample's name: first the loose result files,
    // then every archive whose listing names the sample.
    for (const std::string& name : testsupport::leftInTmp(sampleName_)) {
      std::filesystem::remove("/tmp/" + name);
    }
    for (const std::string& path : testsupport::archivesOf(sampleName_)) {
      std::filesystem::remove(path);
    }
  }

  dhtest::PrivateNetwork network_;
  dhtest::ScratchFolder folder_;
  std::string sampleName_;
};

TEST_F(RunOnEn0, SaneRunArchivesTheResultFilesOfAllFourCollections) {
  // The static-analysis stand-ins first on PATH, where the run's which finds them.
  const char* path = std::getenv("PATH");
  dhtest::ScopedVariable tools("PATH", std::string(DH_TOOLS_DIR) + ":" + (path ? path : ""));
  const std::string sample = folder_ / sampleName_;
  testsupport::writeScript(sample, "exit 0");
  tidewatch::testing::EsloggerStandIn eslogger;
  eslogger.set("ESLOGGER_STANDIN_RECORDING", testsupport::allEventRecordings());
  testsupport::HeldWallClock clock;
  dhtest::LogStoreFile logStore;
  // The one log-store entry is stamped at the held clock's second, inside the run's window. Its
  // message names the sample path, which the unified-log result must echo.
  logStore.write({{"1", static_cast<double>(clock.startSecond()), "exec " + sample}});
  // The only traffic on en0, so every captured packet must equal this frame byte for byte, and
  // every listed packet shares its addresses and ports.
  const dhtest::Bytes frame = dhtest::ipv4Frame(17, {{192, 0, 2, 1}}, {{198, 51, 100, 7}}, {},
                                                dhtest::udpSegment(5353, 53, 32));

  // Traffic for the whole run; the capture sees what arrives while it is open. The run's wall
  // clock, held, reaches the deadline only once every collector has something to show: each
  // eslogger its whole playback, the unified log its entry and the capture a listed packet.
  dhtest::SteadyTraffic traffic(network_, frame);
  // The two-second timeout runs out only after the clock is let go. That happens once three
  // playbacks exist, one per recording, and both the unified-log and per-packet result files are
  // non-empty.
  const platform::ToolOutput output = clock.run({sample, "-r", "sane", "-t", "2"}, [&] {
    return eslogger.playbacksWritten().size() >= 3 &&
           testsupport::holdsResults(sampleName_, "_aul.json") &&
           testsupport::holdsResults(sampleName_, "_nw.json");
  });
  // stop() gives an empty text when the traffic ran without trouble. It is asserted first so that
  // a traffic failure is not read as a fault of the run.
  ASSERT_EQ(traffic.stop(), "");
  EXPECT_EQ(output.status, 0);
  const std::vector<std::string> lines = testsupport::lines(output.standardOutput);
  EXPECT_THAT(lines, Contains("Started packet capture"));
  EXPECT_THAT(lines, Not(Contains(StartsWith("Error opening"))));
  EXPECT_THAT(lines, Not(Contains(StartsWith("Packet capture lost"))));

  const std::vector<std::string> archives = testsupport::archivesOf(sampleName_);
  ASSERT_EQ(archives.size(), 1u) << output.standardOutput;
  auto listing = platform::runTool("/usr/bin/unzip", {"-Z1", archives[0]});
  ASSERT_TRUE(listing) << listing.error().message();
  const std::vector<std::string> entries = testsupport::lines(listing.value().standardOutput);
  // Returns the first entry with that suffix, or an empty text when none has it. The ASSERT_NE
  // checks below turn an empty text into a failure.
  const auto entryEndingWith = [&](const std::string& suffix) {
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const std::string& entry) { return entry.ends_with(suffix); });
    return found == entries.end() ? std::string() : *found;
  };
  // Static analysis, capture, per-packet list and unified log, plus the three event results, main,
  // extra and rare: 4 + 3 = 7.
  EXPECT_EQ(entries.size(), 7u) << listing.value().standardOutput;
  const std::string staticAnalysis = entryEndingWith("_" + sampleName_ + "_sa.json");
  const std::string captureFile = entryEndingWith("_" + sampleName_ + "_packet.pcap");
  const std::string list = entryEndingWith("_" + sampleName_ + "_nw.json");
  const std::string unifiedLog = entryEndingWith("_" + sampleName_ + "_aul.json");
  ASSERT_NE(staticAnalysis, "") << listing.value().standardOutput;
  ASSERT_NE(captureFile, "") << listing.value().standardOutput;
  ASSERT_NE(list, "") << listing.value().standardOutput;
  ASSERT_NE(unifiedLog, "") << listing.value().standardOutput;

  auto unzipped =
      platform::runTool("/usr/bin/unzip", {"-q", archives[0], "-d", folder_ / "unzipped"});
  ASSERT_TRUE(unzipped && unzipped.value().status == 0);
  const std::string unzippedFolder = folder_ / "unzipped";

  auto analysis = dhtest::readList(unzippedFolder + "/" + staticAnalysis);
  ASSERT_TRUE(analysis) << "the static-analysis file is not an object of texts";
  EXPECT_FALSE(analysis->empty());

  std::string error;
  auto capture = dhtest::readCaptureFile(unzippedFolder + "/" + captureFile, &error);
  ASSERT_TRUE(capture) << error;
  ASSERT_FALSE(capture->packets.empty());
  for (const auto& packet : capture->packets) EXPECT_EQ(packet.bytes, frame);

  auto logged = dhtest::readList(unzippedFolder + "/" + unifiedLog);
  ASSERT_TRUE(logged) << "the unified-log file is not an object of texts";
  // The stored value is prefixed with the subsystem and category, so the log entry's message alone
  // would not match.
  EXPECT_THAT(*logged, Each(Pair(_, "com.example.agent: general - exec " + sample)));
  EXPECT_EQ(logged->size(), 1u);

  // Each event result must equal what recordedEventPairs derives from the same recording by
  // filtering and re-encoding it.
  for (const testsupport::EventRecording& recording : testsupport::kEventRecordings) {
    const std::string events = entryEndingWith("_" + sampleName_ + recording.resultSuffix);
    ASSERT_NE(events, "") << listing.value().standardOutput;
    EXPECT_EQ(dhtest::readList(unzippedFolder + "/" + events),
              testsupport::recordedEventPairs(recording))
        << recording.resultSuffix;
  }

  auto listed = dhtest::readList(unzippedFolder + "/" + list);
  ASSERT_TRUE(listed) << "the per-packet list is not an object of texts";
  // One list entry per captured packet, each keyed by a text ending in the frame's endpoints,
  // ports and a length.
  EXPECT_EQ(listed->size(), capture->packets.size());
  EXPECT_THAT(*listed, Each(Pair(EndsWith("-192.0.2.1-198.51.100.7-5353-53-74"),
                                 "192.0.2.1:5353->198.51.100.7:53")));
}

}  // namespace
