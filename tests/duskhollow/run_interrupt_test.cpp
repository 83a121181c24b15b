// A whole run of the built command interrupted by signals, as root, in a private network whose en0
// carries traffic: a first SIGINT or SIGTERM ends the run as its deadline would, a second one ends
// it at once with the capture file written out.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "packet_capture_support.hpp"
#include "platform/own_file.hpp"
#include "private_network.hpp"
#include "run_support.hpp"

namespace {

using namespace testsupport::progress;
using ::testing::Contains;
using ::testing::Not;

using testsupport::waitUntil;

struct InterruptCase {
  const char* name;
  // Sent together, once the capture has listed a packet; two differ, since a second one of the
  // same number may merge with the first.
  std::vector<int> signals;
  bool archived;  // else the result files stay in /tmp
};

void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.name; }

class InterruptedRun : public ::testing::TestWithParam<InterruptCase> {
 protected:
  void SetUp() override {
    std::string reason = network_.enter();
    if (!reason.empty()) GTEST_SKIP() << reason;
    sampleName_ = "dh-int-" + std::to_string(getpid()) + "-" + GetParam().name;
  }
  void TearDown() override {
    for (const std::string& name : testsupport::leftInTmp(sampleName_)) {
      std::filesystem::remove("/tmp/" + name);
    }
    for (const std::string& path : testsupport::archivesOf(sampleName_)) {
      std::filesystem::remove(path);
    }
  }

  // The path in /tmp of the run's result file with this suffix; empty while there is none.
  std::string resultFile(const std::string& suffix) const {
    for (const std::string& name : testsupport::leftInTmp(sampleName_)) {
      if (name.ends_with("_" + sampleName_ + suffix)) return "/tmp/" + name;
    }
    return {};
  }

  dhtest::PrivateNetwork network_;
  dhtest::ScratchFolder folder_;
  std::string sampleName_;
};

TEST_P(InterruptedRun, EndsTheRunAndKeepsWhatWasCaptured) {
  const InterruptCase& c = GetParam();
  setenv("DUSKHOLLOW_OPEN", (std::string(DH_TOOLS_DIR) + "/open").c_str(), 1);
  const std::string sample = folder_ / sampleName_;
  const std::string samplePid = folder_ / "sample.pid";
  // The open stand-in becomes the sample, which becomes sleep: one pid throughout.
  testsupport::writeScript(sample, "echo $$ > " + dhtest::shellQuoted(samplePid + ".tmp") +
                                       " && mv " + dhtest::shellQuoted(samplePid + ".tmp") + " " +
                                       dhtest::shellQuoted(samplePid) + "\nexec sleep 60");
  const dhtest::Bytes frame = dhtest::ipv4Frame(17, {{192, 0, 2, 1}}, {{198, 51, 100, 7}}, {},
                                                dhtest::udpSegment(5353, 53, 32));
  dhtest::SteadyTraffic traffic(network_, frame);

  const std::string outputPath = folder_ / "output";
  auto output = platform::openOwnFile(outputPath, platform::OwnFileMode::createNew);
  ASSERT_TRUE(output) << output.error().message();
  // The deadline is far off: only the signals end the run.
  auto launched = testsupport::startDuskhollow({sample, "-r", "n", "-t", "60", "-a", "-d"},
                                               output.value().fd.get());
  ASSERT_TRUE(launched) << launched.error().message();
  const std::unique_ptr<platform::Process> run = std::move(launched).value();

  // The sample runs and a packet is listed, so the capture file has packets to lose. The list is
  // there, empty, from the run's start on: it is listed into once it holds something.
  const bool observing = waitUntil([&] {
    const std::string list = resultFile("_nw.json");
    std::error_code error;
    return std::filesystem::exists(samplePid) && !list.empty() &&
           std::filesystem::file_size(list, error) > 0 && !error;
  });
  if (observing) {
    for (int signal : c.signals) ::kill(run->pid(), signal);
  } else {
    run->terminate();
  }
  const int status = run->wait();
  const std::string sendFailure = traffic.stop();
  unsetenv("DUSKHOLLOW_OPEN");
  ASSERT_TRUE(observing) << "the run did not start observing: " << dhtest::readFile(outputPath);
  ASSERT_EQ(sendFailure, "");

  const pid_t sampleProcess = std::stoi(dhtest::readFile(samplePid));
  EXPECT_TRUE(testsupport::waitUntilGone(sampleProcess)) << "the sample still runs";
  const std::vector<std::string> lines = testsupport::lines(dhtest::readFile(outputPath));
  std::string captureFile;
  if (c.archived) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The deadline's way out, line by line.
    const std::vector<std::string> ending = {kTerminate, kGrace, kWaiting, kFinished, kCompressing};
    auto at = std::search(lines.begin(), lines.end(), ending.begin(), ending.end());
    EXPECT_NE(at, lines.end()) << ::testing::PrintToString(lines);
    EXPECT_EQ(testsupport::leftInTmp(sampleName_), std::vector<std::string>{});
    const std::vector<std::string> archives = testsupport::archivesOf(sampleName_);
    ASSERT_EQ(archives.size(), 1u);
    const std::string unzipped = folder_ / "unzipped";
    auto unzip = platform::runTool("/usr/bin/unzip", {"-q", archives[0], "-d", unzipped});
    ASSERT_TRUE(unzip && unzip.value().status == 0);
    for (const auto& entry : std::filesystem::directory_iterator(unzipped)) {
      if (entry.path().string().ends_with("_packet.pcap")) captureFile = entry.path();
    }
  } else {
    // Ended by the signal that came second; two sent at once may arrive in either order.
    EXPECT_TRUE(WIFSIGNALED(status) &&
                std::find(c.signals.begin(), c.signals.end(), WTERMSIG(status)) != c.signals.end())
        << status;
    EXPECT_THAT(lines, Not(Contains(kCompressing)));
    EXPECT_EQ(testsupport::archivesOf(sampleName_), std::vector<std::string>{});
    // What the run wrote stays; the five files it reserved and never wrote are gone.
    std::vector<std::string> left = testsupport::leftInTmp(sampleName_);
    std::sort(left.begin(), left.end());
    ASSERT_EQ(left.size(), 2u) << ::testing::PrintToString(left);
    EXPECT_TRUE(left[0].ends_with("_" + sampleName_ + "_nw.json")) << left[0];
    EXPECT_TRUE(left[1].ends_with("_" + sampleName_ + "_packet.pcap")) << left[1];
    captureFile = resultFile("_packet.pcap");
    struct stat capture {};
    ASSERT_EQ(::lstat(captureFile.c_str(), &capture), 0) << captureFile;
    EXPECT_EQ(capture.st_mode & 07777, 0600u);
  }
  std::string error;
  auto capture = dhtest::readCaptureFile(captureFile, &error);
  ASSERT_TRUE(capture) << error;
  EXPECT_FALSE(capture->packets.empty()) << "the capture file lost its packets";
}

INSTANTIATE_TEST_SUITE_P(Table, InterruptedRun,
                         ::testing::Values(InterruptCase{"SIGINT", {SIGINT}, true},
                                           InterruptCase{"SIGTERM", {SIGTERM}, true},
                                           InterruptCase{"Twice", {SIGINT, SIGTERM}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
