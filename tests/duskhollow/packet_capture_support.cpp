/*
 * Builds test frames byte by byte and reads back what the capture wrote. Every multi-byte field
 * goes through appendUInt16, so it lands in network byte order. ipv4Frame and ipv6UdpFrame put an
 * Ethernet header from ethernetHeader in front of the segments from udpSegment, tcpSegment or
 * icmpEcho; arpRequest builds its own broadcast frame. readCaptureFile loads a whole capture file
 * through libpcap into memory. readList and readListText turn a JSON object of strings into a
 * sorted map and reject anything else.
 */
#include "packet_capture_support.hpp"

#include <rapidjson/document.h>

#include "scratch.hpp"

namespace dhtest {

namespace {

void append(Bytes& to, const Bytes& bytes) {
  // Room first: without it GCC 12 at -O3 warns of an overflow in insert's growth path.
  to.reserve(to.size() + bytes.size());
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// Writes the high byte first, so 0x0800 becomes 08 00, the order the wire and the parser expect.
void appendUInt16(Bytes& to, std::uint16_t value) {
  to.push_back(static_cast<std::uint8_t>(value >> 8));
  to.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// Copies the four bytes in stored order, so {192, 0, 2, 1} goes out as c0 00 02 01.
void appendAddress(Bytes& to, IPv4Address address) {
  to.insert(to.end(), std::begin(address.bytes), std::end(address.bytes));
}

// The receiving end (en0) and the sending end of the test network.
const Bytes kReceiverMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const Bytes kSenderMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x02};

}  // namespace

// Destination MAC, then source MAC, then the type: 14 bytes, which is why the IPv4 header of every
// frame built here starts at byte 14.
Bytes ethernetHeader(std::uint16_t etherType) {
  Bytes frame = kReceiverMac;
  append(frame, kSenderMac);
  appendUInt16(frame, etherType);
  return frame;
}

Bytes ipv4Frame(std::uint8_t protocol, IPv4Address source, IPv4Address destination,
                const Bytes& options, const Bytes& payload) {
  Bytes header;
  // The header length nibble counts four-byte words: no options gives 20 / 4 = 5 and a first byte
  // of 0x45; four option bytes give 24 / 4 = 6, which is 0x46.
  std::size_t headerLength = 20 + options.size();
  header.push_back(static_cast<std::uint8_t>(0x40 | (headerLength / 4)));
  header.push_back(0);
  // Total length covers the IPv4 header and payload but not the 14-byte Ethernet header; for a UDP
  // segment with 32 data bytes it is 20 + 40 = 60.
  appendUInt16(header, static_cast<std::uint16_t>(headerLength + payload.size()));
  appendUInt16(header, 0x1234);  // identification
  appendUInt16(header, 0x4000);  // don't fragment
  header.push_back(64);          // time to live
  header.push_back(protocol);
  appendUInt16(header, 0);  // checksum, filled in below
  appendAddress(header, source);
  appendAddress(header, destination);
  append(header, options);
  std::uint32_t sum = 0;
  // One's-complement sum of the header's 16-bit words, taken while the checksum field is still
  // zero; the loop condition leaves out a trailing odd byte.
  for (std::size_t i = 0; i + 1 < header.size(); i += 2) sum += (header[i] << 8) | header[i + 1];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  // Carries have been folded back into the low 16 bits, so the complement fits; bytes 10 and 11
  // are the checksum field that was zeroed above.
  std::uint16_t checksum = static_cast<std::uint16_t>(~sum);
  header[10] = static_cast<std::uint8_t>(checksum >> 8);
  header[11] = static_cast<std::uint8_t>(checksum & 0xFF);

  // The checksum covers only the IP header, so it is computed before the Ethernet header and
  // payload are joined.
  Bytes frame = ethernetHeader(0x0800);
  append(frame, header);
  append(frame, payload);
  return frame;
}

Bytes udpSegment(std::uint16_t sourcePort, std::uint16_t destinationPort, std::size_t dataLength) {
  Bytes segment;
  appendUInt16(segment, sourcePort);
  appendUInt16(segment, destinationPort);
  // The UDP length counts the 8-byte header plus the data, so dataLength 32 gives 40.
  appendUInt16(segment, static_cast<std::uint16_t>(8 + dataLength));
  appendUInt16(segment, 0);  // no checksum
  // Pads the data with zeros after the header; with no checksum, the content of the data does not
  // matter.
  segment.resize(8 + dataLength, 0);
  return segment;
}

Bytes tcpSegment(std::uint16_t sourcePort, std::uint16_t destinationPort) {
  Bytes segment;
  appendUInt16(segment, sourcePort);
  appendUInt16(segment, destinationPort);
  append(segment, {0, 0, 0, 1, 0, 0, 0, 0});  // sequence and acknowledgement numbers
  // The high nibble 5 means a 20-byte header with no TCP options.
  segment.push_back(0x50);                    // data offset: five words
  segment.push_back(0x02);                    // SYN
  appendUInt16(segment, 64240);               // window
  append(segment, {0, 0, 0, 0});              // checksum, urgent pointer
  return segment;
}

Bytes icmpEcho() { return {8, 0, 0xF7, 0xFE, 0, 1, 0, 0}; }

Bytes arpRequest(IPv4Address sender, IPv4Address target) {
  // Broadcast destination, as an ARP request is sent to every host.
  Bytes frame = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  append(frame, kSenderMac);
  appendUInt16(frame, 0x0806);
  append(frame, {0, 1, 0x08, 0x00, 6, 4, 0, 1});  // Ethernet, IPv4, request
  append(frame, kSenderMac);
  appendAddress(frame, sender);
  // The target hardware address is left as zeros, since a request is asking for it.
  append(frame, {0, 0, 0, 0, 0, 0});
  appendAddress(frame, target);
  return frame;
}

// The IPv6 payload length is the UDP segment's 12 bytes (8 of header, 4 of data). The two
// addresses differ only in their last byte.
Bytes ipv6UdpFrame(std::uint16_t sourcePort, std::uint16_t destinationPort) {
  Bytes frame = ethernetHeader(0x86DD);
  Bytes udp = udpSegment(sourcePort, destinationPort, 4);
  append(frame, {0x60, 0, 0, 0});
  appendUInt16(frame, static_cast<std::uint16_t>(udp.size()));
  append(frame, {17, 64});
  Bytes source(16, 0), destination(16, 0);
  source[0] = destination[0] = 0x20;
  source[1] = destination[1] = 0x01;
  source[2] = destination[2] = 0x0D;
  source[3] = destination[3] = 0xB8;
  source[15] = 1;
  destination[15] = 2;
  append(frame, source);
  append(frame, destination);
  append(frame, udp);
  return frame;
}

// On failure, error must point to a string, as the text is written through it.
std::optional<CaptureFile> readCaptureFile(const std::string& path, std::string* error) {
  char errorBuffer[PCAP_ERRBUF_SIZE] = {};
  pcap_t* handle = pcap_open_offline(path.c_str(), errorBuffer);
  if (handle == nullptr) {
    *error = errorBuffer;
    return std::nullopt;
  }
  CaptureFile file;
  file.linkType = pcap_datalink(handle);
  file.snapshotLength = pcap_snapshot(handle);
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  int status = 0;
  // pcap_next_ex returns 1 for each record. The copy keeps the caplen bytes that were stored,
  // while len keeps the length seen on the wire, which can be larger.
  while ((status = pcap_next_ex(handle, &header, &data)) == 1) {
    file.packets.push_back(CapturedPacket{header->ts.tv_sec, header->ts.tv_usec, header->len,
                                          Bytes(data, data + header->caplen)});
  }
  // Only the end of the file counts as success; any other status throws away the packets read so
  // far and reports libpcap's text.
  if (status != PCAP_ERROR_BREAK) {
    *error = pcap_geterr(handle);
    pcap_close(handle);
    return std::nullopt;
  }
  pcap_close(handle);
  return file;
}

std::optional<std::map<std::string, std::string>> readList(const std::string& path) {
  // A missing file reads as empty text, which is no object either.
  return readListText(dhtest::readFile(path));
}

std::optional<std::map<std::string, std::string>> readListText(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.c_str(), text.size());
  // Text that is not JSON, or JSON that is not an object (an array, or empty text), yields
  // nullopt.
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  std::map<std::string, std::string> list;
  for (const auto& member : document.GetObject()) {
    // One value that is not a string rejects the whole file rather than skipping that entry.
    if (!member.value.IsString()) return std::nullopt;
    // A key twice is a broken result file, which a table would hide.
    if (!list.emplace(member.name.GetString(), member.value.GetString()).second)
      return std::nullopt;
  }
  // The map is ordered by key, so comparing it with an expected map does not depend on the order
  // of the members in the file.
  return list;
}

}  // namespace dhtest
