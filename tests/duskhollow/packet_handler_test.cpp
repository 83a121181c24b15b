/*
 * Feeds crafted frames straight to PacketCapture::packetHandler, with no interface, and checks
 * both of its outputs. Every frame must reach the capture file with its timestamp and wire length.
 * Only some frames appear in the JSON list, under the key
 * seconds-microseconds-source-destination-sourcePort-destinationPort-wireLength with the value
 * source:port->destination:port. openCapture gives a capture whose dumper is open on a dead
 * handle. Each test reads the files back only after that capture has gone out of scope.
 * handlerCases drives the parameterized test: a case without an entry must leave no list file at
 * all.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "duskhollow/monitor/network_observer.hpp"
#include "packet_capture_support.hpp"
#include "scratch.hpp"

namespace {

using dhtest::Bytes;
using dhtest::IPv4Address;

constexpr std::uint8_t kTCP = 6;
constexpr std::uint8_t kUDP = 17;
constexpr std::uint8_t kICMP = 1;

struct Entry {
  std::string key;
  std::string value;
};

// One parameterized case; listed empty means the frame must not create the list, and wireLength
// empty means the wire length equals the captured size.
struct HandlerCase {
  const char* name;
  Bytes frame;
  std::int64_t seconds = 1700000000;
  std::int64_t microseconds = 42;
  std::optional<std::uint32_t> wireLength;  // the frame's size when not given
  std::optional<Entry> listed;
};

// The same default timestamp as the struct, with no wire length and no entry, so the frame must be
// written but never listed.
HandlerCase unlisted(const char* name, Bytes frame) {
  return {name, std::move(frame), 1700000000, 42, {}, {}};
}

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const HandlerCase& c, std::ostream* os) { *os << c.name; }

// Keeps only the first length bytes, as a short capture would; the test can still give the full
// wire length.
Bytes truncated(Bytes frame, std::size_t length) {
  frame.resize(length);
  return frame;
}

// Byte 14 is the first IPv4 byte after the Ethernet header; the version sits in its high nibble,
// and the header length nibble is kept.
Bytes withVersionNibble(Bytes frame, std::uint8_t version) {
  frame[14] = static_cast<std::uint8_t>((version << 4) | (frame[14] & 0x0F));
  return frame;
}

// The header length field (in four-byte words) as given, the bytes left where they are.
Bytes withHeaderLengthNibble(Bytes frame, std::uint8_t words) {
  // Keeps the version nibble, so only the header length changes while the bytes stay where they
  // are.
  frame[14] = static_cast<std::uint8_t>((frame[14] & 0xF0) | words);
  return frame;
}

// The flags (more fragments: 0x2000) and the fragment offset (in eight-byte units).
Bytes withFragmentField(Bytes frame, std::uint16_t field) {
  // Bytes 20 and 21 are IPv4 header bytes 6 and 7 (14 + 6).
  frame[20] = static_cast<std::uint8_t>(field >> 8);
  frame[21] = static_cast<std::uint8_t>(field & 0xFF);
  return frame;
}

const IPv4Address kSource{{192, 0, 2, 1}};
const IPv4Address kDestination{{198, 51, 100, 7}};
const Bytes kRouterAlert = {0x94, 0x04, 0x00, 0x00};
// 20 + 40 = 60 bytes is 15 words, the largest value the nibble holds.
const Bytes kLongestOptions(40, 0x01);  // header length 60, the most four bits can say

// 14 + 20 + 8 + 32 = 74 bytes, the length that ends the example key.
Bytes exampleUdp() {
  return dhtest::ipv4Frame(kUDP, kSource, kDestination, {}, dhtest::udpSegment(5353, 53, 32));
}
// 14 + 20 + 20 = 54 bytes, with no data after the TCP header.
Bytes plainTcp() {
  return dhtest::ipv4Frame(kTCP, {{203, 0, 113, 250}}, {{10, 0, 0, 255}}, {},
                           dhtest::tcpSegment(65535, 443));
}
// With four option bytes the frame is 14 + 24 + 20 = 58 bytes; with the longest options it is 14 +
// 60 + 20 = 94.
Bytes tcpWithOptions(const Bytes& options) {
  return dhtest::ipv4Frame(kTCP, kSource, kDestination, options, dhtest::tcpSegment(40000, 8080));
}
// EtherType 0x8100 puts a tag where the parser would find IPv4, so the frame must be written but
// not listed.
Bytes vlanTagged() {
  Bytes frame = exampleUdp();
  frame[12] = 0x81;
  frame[13] = 0x00;
  return frame;
}

std::vector<HandlerCase> handlerCases() {
  const Entry example{"1700000000-42-192.0.2.1-198.51.100.7-5353-53-74",
                      "192.0.2.1:5353->198.51.100.7:53"};
  const std::string ports = "-40000-8080-";
  const std::string optionsValue = "192.0.2.1:40000->198.51.100.7:8080";
  // Truncation sizes are where the ports end. 78 = 14 + 60 + 4 and 38 = 14 + 20 + 4 hold both
  // ports; 77 and 37 are one byte short. The destination address ends at byte 34, so 33 misses it.
  // MiddleFragment's offset of 185 units is 1480 bytes.
  return {
      {"UdpAsInTheExample", exampleUdp(), 1700000000, 42, {}, example},
      {"TcpWithHighBytesAndZeroMicroseconds",
       plainTcp(),
       2147483647,
       0,
       {},
       Entry{"2147483647-0-203.0.113.250-10.0.0.255-65535-443-54",
             "203.0.113.250:65535->10.0.0.255:443"}},
      {"LastMicrosecond",
       exampleUdp(),
       1700000000,
       999999,
       {},
       Entry{"1700000000-999999-192.0.2.1-198.51.100.7-5353-53-74", example.value}},
      {"KeyEndsWithTheWireLengthNotTheCapturedOne", exampleUdp(), 1700000000, 42, 1514,
       Entry{"1700000000-42-192.0.2.1-198.51.100.7-5353-53-1514", example.value}},
      {"PortsFollowFourBytesOfOptions",
       tcpWithOptions(kRouterAlert),
       1,
       2,
       {},
       Entry{"1-2-192.0.2.1-198.51.100.7" + ports + "58", optionsValue}},
      {"PortsFollowTheLongestHeader",
       tcpWithOptions(kLongestOptions),
       1,
       2,
       {},
       Entry{"1-2-192.0.2.1-198.51.100.7" + ports + "94", optionsValue}},
      {"LongestHeaderWithBothPortsCaptured", truncated(tcpWithOptions(kLongestOptions), 78), 1, 2,
       94, Entry{"1-2-192.0.2.1-198.51.100.7" + ports + "94", optionsValue}},
      unlisted("LongestHeaderOneByteShortOfThePorts",
               truncated(tcpWithOptions(kLongestOptions), 77)),
      {"PlainHeaderWithBothPortsCaptured", truncated(exampleUdp(), 38), 1700000000, 42, 74,
       example},
      unlisted("PlainHeaderOneByteShortOfThePorts", truncated(exampleUdp(), 37)),
      unlisted("OneByteShortOfTheDestinationAddress", truncated(exampleUdp(), 33)),
      unlisted("EmptyFrame", {}),
      {"VersionBitsPlayNoPart", withVersionNibble(exampleUdp(), 6), 1700000000, 42, {}, example},
      unlisted("Icmp", dhtest::ipv4Frame(kICMP, kSource, kDestination, {}, dhtest::icmpEcho())),
      unlisted("Arp", dhtest::arpRequest(kSource, kDestination)),
      unlisted("Ipv6CarryingUdp", dhtest::ipv6UdpFrame(5353, 53)),
      unlisted("VlanTaggedIpv4", vlanTagged()),
      // Only the first fragment holds the ports; later ones carry payload bytes in their place.
      {"FirstFragmentWithMoreToCome",
       withFragmentField(exampleUdp(), 0x2000),
       1700000000,
       42,
       {},
       example},
      unlisted("MiddleFragment", withFragmentField(exampleUdp(), 0x2000 | 185)),
      unlisted("LastFragment", withFragmentField(exampleUdp(), 1)),
      // A header length below five words describes no IPv4 header, so no ports follow it.
      unlisted("HeaderLengthZero", withHeaderLengthNibble(exampleUdp(), 0)),
      unlisted("HeaderLengthTwoWords", withHeaderLengthNibble(exampleUdp(), 2)),
      unlisted("HeaderLengthFourWords", withHeaderLengthNibble(exampleUdp(), 4)),
  };
}

class PacketHandler : public ::testing::Test {
 protected:
  // A capture whose capture file is open on a dead handle, as the live capture leaves it.
  std::unique_ptr<duskhollow::PacketCapture> openCapture() {
    // Built with the logging flag already set, so the handler has no flag to wait for.
    auto capture = std::make_unique<duskhollow::PacketCapture>(
        captureFile_, list_, std::make_shared<duskhollow::LogAtomic<bool>>(true));
    // The dead handle's link type and snapshot length are what the dump file header records.
    pcap_t* handle = pcap_open_dead(DLT_EN10MB, 65535);
    capture->setPcapHandle(handle);
    // pcap_dump_open can return null; each test checks the dumper before relying on it.
    capture->setPcapDumper(pcap_dump_open(handle, captureFile_.c_str()));
    return capture;
  }
  // The packets of the capture file once the capture has closed it.
  std::vector<dhtest::CapturedPacket> capturedPackets() {
    std::string error;
    auto file = dhtest::readCaptureFile(captureFile_, &error);
    EXPECT_TRUE(file) << error;
    // On a failed read an empty list is returned after the failed expectation, so the caller's
    // size assertion fails instead of touching a missing file.
    return file ? file->packets : std::vector<dhtest::CapturedPacket>{};
  }

  dhtest::ScratchFolder folder_;
  std::string captureFile_ = folder_ / "packet.pcap";
  std::string list_ = folder_ / "nw.json";
};

class PacketHandlerTest : public PacketHandler,
                          public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(PacketHandlerTest, WritesEveryFrameAndListsOnlyIpv4TcpAndUdp) {
  const HandlerCase& c = GetParam();
  pcap_pkthdr header{};
  header.ts.tv_sec = c.seconds;
  header.ts.tv_usec = c.microseconds;
  header.caplen = static_cast<bpf_u_int32>(c.frame.size());
  // Without a given wire length the packet counts as fully captured.
  header.len = c.wireLength.value_or(header.caplen);
  {
    auto capture = openCapture();
    ASSERT_NE(capture->pcapDumper(), nullptr);
    // A frame of its own size on the heap, so that a read past its end is caught by the sanitizer.
    auto bytes = std::make_unique<u_char[]>(c.frame.size() + (c.frame.empty() ? 1 : 0));
    std::copy(c.frame.begin(), c.frame.end(), bytes.get());
    // Called directly with the arguments libpcap would hand its callback.
    capture->packetHandler(&header, bytes.get());
    // The count includes unlisted frames; every frame is written.
    EXPECT_EQ(capture->packetCount(), 1);
  }

  // Read only after the capture above has been destroyed, as capturedPackets expects.
  auto packets = capturedPackets();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].bytes, c.frame);
  EXPECT_EQ(packets[0].wireLength, header.len);
  EXPECT_EQ(packets[0].seconds, c.seconds);
  EXPECT_EQ(packets[0].microseconds, c.microseconds);

  auto list = dhtest::readList(list_);
  if (!c.listed) {
    // An unlisted frame must leave no list file at all, not an empty object.
    EXPECT_FALSE(std::filesystem::exists(list_)) << "an unlisted frame created the list";
    return;
  }
  ASSERT_TRUE(list) << "no readable list at " << list_;
  std::map<std::string, std::string> expected{{c.listed->key, c.listed->value}};
  EXPECT_EQ(*list, expected);
}

// The generated names come from each case's name, so those names must be unique and usable as test
// names.
INSTANTIATE_TEST_SUITE_P(Frames, PacketHandlerTest, ::testing::ValuesIn(handlerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A null header or null data must be skipped: nothing is counted or written, and no list is
// created.
TEST_F(PacketHandler, IgnoresAnAbsentHeaderOrPacket) {
  Bytes frame = exampleUdp();
  pcap_pkthdr header{};
  header.caplen = header.len = static_cast<bpf_u_int32>(frame.size());
  {
    auto capture = openCapture();
    capture->packetHandler(nullptr, frame.data());
    capture->packetHandler(&header, nullptr);
    EXPECT_EQ(capture->packetCount(), 0);
  }
  EXPECT_TRUE(capturedPackets().empty());
  EXPECT_FALSE(std::filesystem::exists(list_));
}

// The third packet repeats the first packet's header and bytes, so it yields the same key. The
// capture file keeps all three packets, while the list must hold that key once. A key written
// twice would make readList return nullopt, and the comparison would fail.
TEST_F(PacketHandler, ListsEachPacketUnderItsKeyAndARepeatedKeyOnce) {
  Bytes udp = exampleUdp();
  Bytes tcp = plainTcp();
  pcap_pkthdr udpHeader{
      {1700000000, 42}, static_cast<bpf_u_int32>(udp.size()), static_cast<bpf_u_int32>(udp.size())};
  pcap_pkthdr tcpHeader{
      {1700000000, 43}, static_cast<bpf_u_int32>(tcp.size()), static_cast<bpf_u_int32>(tcp.size())};
  {
    auto capture = openCapture();
    capture->packetHandler(&udpHeader, udp.data());
    capture->packetHandler(&tcpHeader, tcp.data());
    capture->packetHandler(&udpHeader, udp.data());
    EXPECT_EQ(capture->packetCount(), 3);
  }
  auto packets = capturedPackets();
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(packets[0].bytes, udp);
  EXPECT_EQ(packets[1].bytes, tcp);
  EXPECT_EQ(packets[2].bytes, udp);
  std::map<std::string, std::string> expected{
      {"1700000000-42-192.0.2.1-198.51.100.7-5353-53-74", "192.0.2.1:5353->198.51.100.7:53"},
      {"1700000000-43-203.0.113.250-10.0.0.255-65535-443-54",
       "203.0.113.250:65535->10.0.0.255:443"}};
  EXPECT_EQ(dhtest::readList(list_), expected);
}

}  // namespace
