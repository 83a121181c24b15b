// What the packet-capture tests share: crafted Ethernet frames, and readers for the capture file
// and the per-packet list.
#pragma once

#include <pcap/pcap.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dhtest {

using Bytes = std::vector<std::uint8_t>;

struct IPv4Address {
  std::uint8_t bytes[4];
};

// Ethernet frames, built field by field so each test says what it sends.
Bytes ethernetHeader(std::uint16_t etherType);
// An Ethernet frame with an IPv4 header of 20 bytes plus `options` (a multiple of four bytes),
// the protocol byte as given, and the payload after the header.
Bytes ipv4Frame(std::uint8_t protocol, IPv4Address source, IPv4Address destination,
                const Bytes& options, const Bytes& payload);
// A UDP or TCP header (8 or 20 bytes) starting with the two ports, then `dataLength` zero bytes.
Bytes udpSegment(std::uint16_t sourcePort, std::uint16_t destinationPort, std::size_t dataLength);
Bytes tcpSegment(std::uint16_t sourcePort, std::uint16_t destinationPort);
Bytes icmpEcho();
Bytes arpRequest(IPv4Address sender, IPv4Address target);
Bytes ipv6UdpFrame(std::uint16_t sourcePort, std::uint16_t destinationPort);

struct CapturedPacket {
  std::int64_t seconds = 0;
  std::int64_t microseconds = 0;
  std::uint32_t wireLength = 0;
  Bytes bytes;
};

struct CaptureFile {
  int linkType = 0;
  int snapshotLength = 0;
  std::vector<CapturedPacket> packets;
};

// Reads a capture file with libpcap; the error text when it cannot.
std::optional<CaptureFile> readCaptureFile(const std::string& path, std::string* error);

// A result file (the per-packet list, say) as a table; nothing when the file does not exist, is not
// an object of texts or holds a key twice.
std::optional<std::map<std::string, std::string>> readList(const std::string& path);
// The same for the file's text.
std::optional<std::map<std::string, std::string>> readListText(const std::string& text);

}  // namespace dhtest
