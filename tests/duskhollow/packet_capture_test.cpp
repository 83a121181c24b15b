#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "duskhollow/monitor/network_observer.hpp"
#include "packet_capture_support.hpp"
#include "private_network.hpp"
#include "scratch.hpp"

namespace {

using dhtest::Bytes;
using dhtest::IPv4Address;
using duskhollow::Atomic;
using duskhollow::LogAtomic;
using duskhollow::PacketCapture;
using ::testing::StartsWith;
using Clock = std::chrono::steady_clock;

// Waiting bounds for things that take milliseconds; generous so that a sanitized build on a busy
// machine never trips them either.
constexpr auto kPatience = std::chrono::seconds(60);
// How soon after the stop flag the capture must have closed its files: well inside the run's
// five-second grace before archiving.
constexpr double kStopBoundSeconds = 5.0;
constexpr std::size_t kCaptureFileHeaderSize = 24;

template <class Predicate>
bool waitUntil(Predicate predicate) {
  auto deadline = Clock::now() + kPatience;
  while (!predicate()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// One capture on en0, on a thread of its own (which shares the test's network). The state is
// shared with that thread, so a capture that never ends cannot outlive what it uses.
class CaptureRun {
 public:
  CaptureRun(const std::string& captureFile, const std::string& list)
      : state_(std::make_shared<State>(captureFile, list)), captureFile_(captureFile) {
    std::thread([state = state_] {
      state->capture.startCapture("en0", state->stopFlag);
      state->finished.set_value();
    }).detach();
  }
  ~CaptureRun() {
    state_->loggingFlag->setValue(true);
    state_->stopFlag->setValue(true);
    ended_.wait_for(kPatience);
  }

  // The capture file appears once the interface is open, so packets sent from then on are seen.
  bool waitUntilOpen() const {
    return waitUntil([&] { return std::filesystem::exists(captureFile_) || ended(); });
  }
  void startLogging() { state_->loggingFlag->setValue(true); }
  bool waitForPackets(std::int64_t count) const {
    return waitUntil([&] { return state_->capture.packetCount() >= count; });
  }
  // Sets the stop flag; the seconds until the capture returned, or a negative number when it did
  // not return within the patience.
  double stopAndWait() {
    auto start = Clock::now();
    state_->stopFlag->setValue(true);
    if (ended_.wait_for(kPatience) != std::future_status::ready) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
  bool ended() const {
    return ended_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

 private:
  struct State {
    State(const std::string& captureFile, const std::string& list)
        : capture(captureFile, list, loggingFlag) {}
    std::shared_ptr<Atomic<bool>> stopFlag = std::make_shared<Atomic<bool>>(false);
    std::shared_ptr<LogAtomic<bool>> loggingFlag = std::make_shared<LogAtomic<bool>>(false);
    PacketCapture capture;
    std::promise<void> finished;
  };
  std::shared_ptr<State> state_;
  std::string captureFile_;
  std::shared_future<void> ended_ = state_->finished.get_future().share();
};

// Sets the stop flag and checks that the capture ends well within the run's grace.
void expectPromptEnd(CaptureRun& run) {
  double seconds = run.stopAndWait();
  ASSERT_GE(seconds, 0) << "the capture did not end after the stop flag";
  EXPECT_LT(seconds, kStopBoundSeconds);
}

class PacketCaptureOnEn0 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason = network_.enter();
    if (!reason.empty()) GTEST_SKIP() << reason;
  }

  dhtest::PrivateNetwork network_;
  dhtest::ScratchFolder folder_;
  std::string captureFile_ = folder_ / "1_tool_packet.pcap";
  std::string list_ = folder_ / "1_tool_nw.json";
};

struct SentPacket {
  Bytes frame;
  // Where a listed packet goes: the key's middle (addresses and ports) and the value.
  const char* keyMiddle = nullptr;
  const char* value = nullptr;
};

constexpr std::uint8_t kTCP = 6;
constexpr std::uint8_t kUDP = 17;
constexpr std::uint8_t kICMP = 1;

TEST_F(PacketCaptureOnEn0, CapturesEveryPacketInOrderAndListsOnlyIpv4TcpAndUdp) {
  const IPv4Address a{{192, 0, 2, 1}}, b{{198, 51, 100, 7}}, c{{203, 0, 113, 250}};
  Bytes truncatedTcp = dhtest::ipv4Frame(kTCP, a, b, {}, dhtest::tcpSegment(1000, 2000));
  truncatedTcp.resize(14 + 20 + 2);
  const std::vector<SentPacket> sent = {
      {dhtest::ipv4Frame(kUDP, a, b, {}, dhtest::udpSegment(5353, 53, 32)),
       "192.0.2.1-198.51.100.7-5353-53", "192.0.2.1:5353->198.51.100.7:53"},
      {dhtest::arpRequest(a, b)},
      {dhtest::ipv4Frame(kTCP, c, a, {0x94, 0x04, 0x00, 0x00}, dhtest::tcpSegment(65535, 443)),
       "203.0.113.250-192.0.2.1-65535-443", "203.0.113.250:65535->192.0.2.1:443"},
      {dhtest::ipv4Frame(kICMP, a, b, {}, dhtest::icmpEcho())},
      {dhtest::ipv6UdpFrame(5353, 53)},
      {truncatedTcp},
      {dhtest::ipv4Frame(kTCP, b, c, {}, dhtest::tcpSegment(51000, 80)),
       "198.51.100.7-203.0.113.250-51000-80", "198.51.100.7:51000->203.0.113.250:80"},
  };
  std::vector<Bytes> frames;
  for (const auto& packet : sent) frames.push_back(packet.frame);
  const std::vector<Bytes> beforeLogging(frames.begin(), frames.begin() + 3);
  const std::vector<Bytes> afterLogging(frames.begin() + 3, frames.end());

  dhtest::CapturedLines lines;
  {
    CaptureRun run(captureFile_, list_);
    ASSERT_TRUE(run.waitUntilOpen());
    ASSERT_FALSE(run.ended()) << "the capture ended before the logging flag was set";
    // Packets that arrive before the logging flag wait in the capture's buffer.
    ASSERT_EQ(network_.send(beforeLogging), "");
    run.startLogging();
    ASSERT_EQ(network_.send(afterLogging), "");
    ASSERT_TRUE(run.waitForPackets(static_cast<std::int64_t>(sent.size())));
    expectPromptEnd(run);
  }

  std::string error;
  auto file = dhtest::readCaptureFile(captureFile_, &error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->linkType, DLT_EN10MB);
  EXPECT_EQ(file->snapshotLength, 65535);
  ASSERT_EQ(file->packets.size(), sent.size());
  std::map<std::string, std::string> expected;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const auto& packet = file->packets[i];
    EXPECT_EQ(packet.bytes, sent[i].frame) << "packet " << i;
    EXPECT_EQ(packet.wireLength, sent[i].frame.size()) << "packet " << i;
    if (sent[i].keyMiddle == nullptr) continue;
    expected[std::to_string(packet.seconds) + "-" + std::to_string(packet.microseconds) + "-" +
             sent[i].keyMiddle + "-" + std::to_string(sent[i].frame.size())] = sent[i].value;
  }
  EXPECT_EQ(dhtest::readList(list_), expected);
  // Nothing was lost, so nothing is said.
  EXPECT_THAT(lines.lines(), ::testing::IsEmpty());
}

// Packets that arrive while the capture waits for the logging flag wait in its buffer (libpcap's
// default, 2 MiB); a burst several times that size overflows it and the kernel drops the rest.
TEST_F(PacketCaptureOnEn0, SaysHowManyPacketsItLost) {
  const IPv4Address a{{192, 0, 2, 1}}, b{{198, 51, 100, 7}};
  // Full-size frames, unlisted so that the list shows when a marker below was captured.
  Bytes echo = dhtest::icmpEcho();
  echo.resize(1372);  // zeros: the checksum stays right
  const Bytes large = dhtest::ipv4Frame(kICMP, a, b, {}, echo);
  const Bytes marker = dhtest::ipv4Frame(kUDP, a, b, {}, dhtest::udpSegment(7000, 7001, 4));
  constexpr std::size_t kBurst = 8000;  // some 11 MB

  dhtest::CapturedLines lines;
  std::size_t markersSent = 0;
  {
    CaptureRun run(captureFile_, list_);
    ASSERT_TRUE(run.waitUntilOpen());
    ASSERT_FALSE(run.ended()) << "the capture ended before the logging flag was set";
    ASSERT_EQ(network_.send(std::vector<Bytes>(kBurst, large)), "");
    run.startLogging();
    // The buffer hands packets over in the order they came: a marker captured comes after all
    // of the burst the buffer held. A marker that finds the buffer still full is dropped as well,
    // so one goes at each look until one has been listed.
    std::string failure;
    ASSERT_TRUE(waitUntil([&] {
      if (std::filesystem::exists(list_)) return true;
      failure = network_.send({marker});
      ++markersSent;
      return !failure.empty();
    })) << "no marker was captured";
    ASSERT_EQ(failure, "");
    expectPromptEnd(run);
  }

  const std::string prefix = "Packet capture lost ";
  const std::vector<std::string> printed = lines.lines();
  ASSERT_THAT(printed,
              ::testing::ElementsAre(::testing::MatchesRegex(prefix + "[1-9][0-9]* packets")));
  const std::uint64_t lost = std::stoull(printed[0].substr(prefix.size()));

  std::string error;
  auto file = dhtest::readCaptureFile(captureFile_, &error);
  ASSERT_TRUE(file) << error;
  std::uint64_t largeCaptured = 0;
  for (const auto& packet : file->packets) {
    if (packet.bytes == large) {
      ++largeCaptured;
    } else {
      EXPECT_EQ(packet.bytes, marker);
    }
  }
  // Every frame of the burst was either captured or counted as lost; the count also holds the
  // markers dropped, and markers sent last may still wait in the buffer at the stop.
  EXPECT_GE(largeCaptured + lost, kBurst) << largeCaptured << " captured";
  // Nor is anything counted that was not sent.
  EXPECT_LE(file->packets.size() + lost, kBurst + markersSent) << largeCaptured << " captured";
}

TEST_F(PacketCaptureOnEn0, WithoutTrafficEndsSoonAfterTheStopFlagLeavingOnlyTheFileHeader) {
  {
    CaptureRun run(captureFile_, list_);
    ASSERT_TRUE(run.waitUntilOpen());
    run.startLogging();
    // Not needed for the outcome: gives the loop time to block in a read that no packet ends, so
    // that the stop flag has to break it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    expectPromptEnd(run);
  }
  std::string error;
  auto file = dhtest::readCaptureFile(captureFile_, &error);
  ASSERT_TRUE(file) << error;
  EXPECT_TRUE(file->packets.empty());
  EXPECT_EQ(std::filesystem::file_size(captureFile_), kCaptureFileHeaderSize);
  EXPECT_FALSE(std::filesystem::exists(list_));
}

TEST_F(PacketCaptureOnEn0, AppendsToAnExistingCaptureFile) {
  Bytes earlier = dhtest::arpRequest({{10, 0, 0, 1}}, {{10, 0, 0, 2}});
  {
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    pcap_dumper_t* dumper = pcap_dump_open(dead, captureFile_.c_str());
    ASSERT_NE(dumper, nullptr) << pcap_geterr(dead);
    pcap_pkthdr header{{1700000000, 1},
                       static_cast<bpf_u_int32>(earlier.size()),
                       static_cast<bpf_u_int32>(earlier.size())};
    pcap_dump(reinterpret_cast<u_char*>(dumper), &header, earlier.data());
    pcap_dump_close(dumper);
    pcap_close(dead);
  }
  {
    // The capture opens its file before it looks at either flag, so even a capture stopped at
    // once has appended to it.
    CaptureRun run(captureFile_, list_);
    run.startLogging();
    ASSERT_GE(run.stopAndWait(), 0);
  }
  std::string error;
  auto file = dhtest::readCaptureFile(captureFile_, &error);
  ASSERT_TRUE(file) << error;
  ASSERT_EQ(file->packets.size(), 1u);
  EXPECT_EQ(file->packets[0].bytes, earlier);
  EXPECT_FALSE(std::filesystem::exists(list_));
  // It holds another machine's traffic: the run's user's alone, whoever made it.
  EXPECT_EQ(std::filesystem::status(captureFile_).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A link planted at the capture file's name is neither followed nor replaced.
TEST_F(PacketCaptureOnEn0, RefusesALinkPlantedAtTheCaptureFileName) {
  dhtest::CapturedLines lines;
  const std::string target = folder_ / "elsewhere.pcap";
  std::filesystem::create_symlink(target, captureFile_);
  {
    CaptureRun run(captureFile_, list_);
    ASSERT_GE(run.stopAndWait(), 0) << "the capture waited although it could not open its file";
  }
  EXPECT_EQ(lines.lines(), std::vector<std::string>{"Error opening output file: " + captureFile_ +
                                                    ": Too many levels of symbolic links"});
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_symlink(captureFile_));
}

TEST_F(PacketCaptureOnEn0, ReportsACaptureFileThatCannotBeOpened) {
  dhtest::CapturedLines lines;
  std::string unwritable = folder_ / "missing/1_tool_packet.pcap";
  {
    CaptureRun run(unwritable, list_);
    // Returns without waiting for the logging flag, which this test never sets.
    ASSERT_GE(run.stopAndWait(), 0) << "the capture waited although it could not open its file";
  }
  EXPECT_THAT(lines.lines(),
              ::testing::ElementsAre(StartsWith("Error opening output file: " + unwritable)));
  EXPECT_FALSE(std::filesystem::exists(unwritable));
  EXPECT_FALSE(std::filesystem::exists(list_));
}

TEST(StartPacketCapture, PrintsItsStartAtOnceAndAnInterfaceThatCannotBeOpened) {
  dhtest::ScratchFolder folder;
  const duskhollow::CaptureFiles files{folder / "1_tool_packet.pcap", folder / "1_tool_nw.json"};
  auto stopFlag = std::make_shared<Atomic<bool>>(false);
  auto loggingFlag = std::make_shared<LogAtomic<bool>>(true);
  dhtest::CapturedLines lines;
  platform::WorkItemGroup workItems;

  duskhollow::startPacketCapture("dh-missing0", stopFlag, loggingFlag, files, workItems);
  // Printed before the work item starts, which may print its own line at any moment now.
  ASSERT_FALSE(lines.lines().empty());
  EXPECT_EQ(lines.lines().front(), "Started packet capture");
  ASSERT_TRUE(waitUntil([&] { return lines.lines().size() >= 2; }));
  // Without its interface the work item waits for the stop flag all the same.
  EXPECT_THAT(workItems.wait(Clock::now()), ::testing::ElementsAre("packet capture"));
  stopFlag->setValue(true);
  EXPECT_THAT(workItems.wait(Clock::now() + kPatience), ::testing::IsEmpty());

  auto all = lines.lines();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_THAT(all[1], StartsWith("Error opening interface: "));
  EXPECT_GT(all[1].size(), std::string("Error opening interface: ").size());
  EXPECT_FALSE(std::filesystem::exists(files.captureFile));
  EXPECT_FALSE(std::filesystem::exists(files.list));
}

// The run that no longer waits asks the capture to end: it stops as at the stop flag, whether it
// is capturing or still waiting for the logging flag, and leaves a complete capture file.
TEST_F(PacketCaptureOnEn0, AnEndRequestStopsTheCaptureWithoutTheStopFlag) {
  for (bool logging : {false, true}) {
    SCOPED_TRACE(logging ? "capturing" : "waiting for the logging flag");
    std::filesystem::remove(captureFile_);
    auto stopFlag = std::make_shared<Atomic<bool>>(false);
    auto loggingFlag = std::make_shared<LogAtomic<bool>>(logging);
    platform::WorkItemGroup workItems;
    duskhollow::startPacketCapture("en0", stopFlag, loggingFlag, {captureFile_, list_}, workItems);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(captureFile_); }));
    workItems.requestEnd();
    EXPECT_THAT(workItems.wait(Clock::now() + kPatience), ::testing::IsEmpty());
    std::string error;
    auto file = dhtest::readCaptureFile(captureFile_, &error);
    ASSERT_TRUE(file) << error;
    EXPECT_FALSE(stopFlag->value());
  }
}

}  // namespace
