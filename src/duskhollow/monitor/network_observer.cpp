#include "duskhollow/monitor/network_observer.hpp"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "duskhollow/output.hpp"
#include "duskhollow/utilities/result_files.hpp"
#include "platform/bounded_lock.hpp"
#include "platform/dispatch.hpp"
#include "platform/own_file.hpp"

namespace duskhollow {

namespace {

constexpr int kSnapshotLength = 65535;
constexpr int kPromiscuous = 1;
constexpr int kReadTimeoutMilliseconds = 1000;
constexpr auto kPollStep = std::chrono::milliseconds(100);
static_assert(PCAP_ERRBUF_SIZE == 256);

// Offsets in an Ethernet frame carrying IPv4.
constexpr std::size_t kEtherTypeOffset = 12;
constexpr std::size_t kIPv4Offset = 14;     // the version and header length byte
constexpr std::size_t kFragmentField = 20;  // three flag bits, then the fragment offset
constexpr std::size_t kProtocolOffset = 23;
constexpr std::size_t kSourceAddressOffset = 26;
constexpr std::size_t kDestinationAddressOffset = 30;
// Up to and including the destination address.
constexpr std::size_t kMinimumListedLength = kDestinationAddressOffset + 4;
// Both ports follow the IPv4 header.
constexpr std::size_t kPortsEnd = kIPv4Offset + 4;

constexpr unsigned kEtherTypeIPv4 = 0x0800;
constexpr std::size_t kShortestIPv4Header = 20;
constexpr unsigned kFragmentOffsetMask = 0x1FFF;
constexpr unsigned kProtocolTCP = 6;
constexpr unsigned kProtocolUDP = 17;

struct ListEntry {
  std::string key;
  std::string value;
};

unsigned readUInt16(const u_char* bytes) { return (unsigned{bytes[0]} << 8) | bytes[1]; }

std::string formatAddress(const u_char* bytes) {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}

// The list entry of a captured frame, or nothing when the frame is not IPv4 with TCP or UDP, has
// no ports where it says (a header length below the shortest header, or a fragment after the
// first, which carries payload bytes where ports would be), or is too short to hold both ports.
// The frame comes from the network: every offset read here lies below the captured length, which
// each test establishes before the bytes it covers are read.
std::optional<ListEntry> listEntry(const pcap_pkthdr& header, const u_char* packet) {
  const std::size_t capturedLength = header.caplen;
  if (capturedLength < kMinimumListedLength) return std::nullopt;
  if (readUInt16(packet + kEtherTypeOffset) != kEtherTypeIPv4) return std::nullopt;
  unsigned protocol = packet[kProtocolOffset];
  if (protocol != kProtocolTCP && protocol != kProtocolUDP) return std::nullopt;
  std::size_t headerLength = std::size_t{packet[kIPv4Offset] & 0x0Fu} * 4;
  if (headerLength < kShortestIPv4Header) return std::nullopt;
  if ((readUInt16(packet + kFragmentField) & kFragmentOffsetMask) != 0) return std::nullopt;
  if (capturedLength < kPortsEnd + headerLength) return std::nullopt;

  std::string source = formatAddress(packet + kSourceAddressOffset);
  std::string destination = formatAddress(packet + kDestinationAddressOffset);
  const u_char* ports = packet + kIPv4Offset + headerLength;
  std::string sourcePort = std::to_string(readUInt16(ports));
  std::string destinationPort = std::to_string(readUInt16(ports + 2));

  // The packet header's length field, not the captured length, is what the key ends with.
  std::string key = std::to_string(std::int64_t{header.ts.tv_sec}) + "-" +
                    std::to_string(static_cast<std::int32_t>(header.ts.tv_usec)) + "-" + source +
                    "-" + destination + "-" + sourcePort + "-" + destinationPort + "-" +
                    std::to_string(std::uint32_t{header.len});
  std::string value = source + ":" + sourcePort + "->" + destination + ":" + destinationPort;
  return ListEntry{std::move(key), std::move(value)};
}

void onPacket(u_char* user, const pcap_pkthdr* header, const u_char* packet) {
  reinterpret_cast<PacketCapture*>(user)->packetHandler(header, packet);
}

// The captures whose capture file is open, for a flush as the process ends.
struct OpenCaptures {
  std::mutex mutex;  // guards captures
  std::vector<PacketCapture*> captures;
};

OpenCaptures& openCaptures() {
  // Never destroyed: a flush may come while the process ends.
  static auto* captures = new OpenCaptures;
  return *captures;
}

// A capture that lost packets must not pass for a whole one: the kernel drops what finds its buffer
// full, the interface what it cannot take in, and neither leaves a trace in the capture file.
void reportLostPackets(pcap_t* handle) {
  pcap_stat stats{};
  if (pcap_stats(handle, &stats) != 0) return;
  const std::uint64_t lost = std::uint64_t{stats.ps_drop} + stats.ps_ifdrop;
  if (lost != 0) printLine("Packet capture lost " + std::to_string(lost) + " packets");
}

}  // namespace

void startPacketCapture(const std::string& interfaceName, std::shared_ptr<Atomic<bool>> stopFlag,
                        std::shared_ptr<LogAtomic<bool>> loggingFlag, CaptureFiles files,
                        platform::WorkItemGroup& workItems) {
  printLine("Started packet capture");
  workItems.start("packet capture",
                  [interfaceName, files = std::move(files), stopFlag = std::move(stopFlag),
                   loggingFlag = std::move(loggingFlag)](const platform::EndRequest& end) {
                    PacketCapture capture(files.captureFile, files.list, loggingFlag, end);
                    capture.startCapture(interfaceName, stopFlag);
                    while (!stopFlag->value() && !end.sleepFor(kPollStep)) {
                    }
                  });
}

PacketCapture::PacketCapture(std::string outputFile, std::string outputJSON,
                             std::shared_ptr<LogAtomic<bool>> loggingFlag, platform::EndRequest end)
    : outputFile_(std::move(outputFile)),
      outputJSON_(std::move(outputJSON)),
      loggingFlag_(std::move(loggingFlag)),
      end_(std::move(end)) {}

PacketCapture::~PacketCapture() { close(); }

void PacketCapture::close() {
  if (pcapDumper_ != nullptr) {
    {
      std::lock_guard lock(openCaptures().mutex);
      std::erase(openCaptures().captures, this);
    }
    // The dump goes first: closing it writes out what it still buffers.
    std::lock_guard lock(dumpMutex_);
    pcap_dump_close(pcapDumper_);
  }
  pcapDumper_ = nullptr;
  if (pcapHandle_ != nullptr) pcap_close(pcapHandle_);
  pcapHandle_ = nullptr;
}

void PacketCapture::startCapture(const std::string& interface,
                                 const std::shared_ptr<Atomic<bool>>& stopFlag) {
  char errorBuffer[PCAP_ERRBUF_SIZE] = {};
  pcapHandle_ = pcap_open_live(interface.c_str(), kSnapshotLength, kPromiscuous,
                               kReadTimeoutMilliseconds, errorBuffer);
  if (pcapHandle_ == nullptr) {
    printLine(std::string("Error opening interface: ") + errorBuffer);
    return;
  }
  if (!openCaptureFile()) {
    close();
    return;
  }
  while (!loggingFlag_->value()) {
    if (end_.sleepFor(kPollStep)) {
      close();
      return;
    }
  }
  runLoopUntil(*stopFlag);
  // The counts live in the handle, which closing frees.
  reportLostPackets(pcapHandle_);
  close();
}

// With no traffic the capture loop never returns on its own (the read time-out only bounds how
// long packets wait in the kernel's buffer), so a watcher breaks it once the stop flag is set or
// the end requested.
void PacketCapture::runLoopUntil(Atomic<bool>& stopFlag) {
  std::mutex mutex;  // guards loopEnded
  std::condition_variable loopEndedSignal;
  bool loopEnded = false;
  pcap_t* handle = pcapHandle_;
  std::thread watcher([&] {
    std::unique_lock lock(mutex);
    while (!loopEnded) {
      lock.unlock();
      bool stop = stopFlag.value() || end_.requested();
      lock.lock();
      if (loopEnded) return;
      if (stop) {
        pcap_breakloop(handle);
        return;
      }
      loopEndedSignal.wait_for(lock, kPollStep, [&] { return loopEnded; });
    }
  });
  // Ends with the break (-2), a failure such as the interface going away (-1), never otherwise.
  pcap_loop(handle, -1, &onPacket, reinterpret_cast<u_char*>(this));
  {
    std::lock_guard lock(mutex);
    loopEnded = true;
  }
  loopEndedSignal.notify_one();
  watcher.join();
}

// Prints the failure in libpcap's form, "<path>: <reason>", whether libpcap or the open of our
// own failed.
bool PacketCapture::openCaptureFile() {
  auto own = openOwnResultFile(outputFile_);
  if (!own) {
    printLine("Error opening output file: " + outputFile_ + ": " + std::strerror(own.error().code));
    return false;
  }
  // libpcap opens by name. The descriptor's name reaches the very file opened above, whatever
  // is at the path by now.
  const std::string byDescriptor = "/proc/self/fd/" + std::to_string(own.value().fd.get());
  pcap_dumper_t* dumper = pcap_dump_open_append(pcapHandle_, byDescriptor.c_str());
  if (dumper == nullptr) {
    std::string error = pcap_geterr(pcapHandle_);
    if (error.starts_with(byDescriptor)) error.replace(0, byDescriptor.size(), outputFile_);
    printLine("Error opening output file: " + error);
    return false;
  }
  // No child started meanwhile, the sample least of all, may keep a way into the file.
  const int fd = ::fileno(pcap_dump_file(dumper));
  ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  pcapDumper_ = dumper;
  std::lock_guard lock(openCaptures().mutex);
  openCaptures().captures.push_back(this);
  return true;
}

void PacketCapture::flushCaptureFilesForExit() {
  // No lock is given back: no capture may write or close once its file is flushed. None is waited
  // for beyond its bound either: the process ends all the same, and what a capture that keeps its
  // file meanwhile still buffers is lost with it.
  if (!platform::lockWithin(openCaptures().mutex)) return;
  for (PacketCapture* capture : openCaptures().captures) {
    if (platform::lockWithin(capture->dumpMutex_)) pcap_dump_flush(capture->pcapDumper_);
  }
}

void PacketCapture::packetHandler(const pcap_pkthdr* header, const u_char* packet) {
  if (header == nullptr || packet == nullptr) return;
  packetCount_.fetch_add(1, std::memory_order_relaxed);
  if (pcapDumper_ != nullptr) {
    std::lock_guard lock(dumpMutex_);
    pcap_dump(reinterpret_cast<u_char*>(pcapDumper_), header, packet);
  }
  std::optional<ListEntry> entry = listEntry(*header, packet);
  if (!entry) return;
  appendToJSONFile({{std::move(entry->key), std::move(entry->value)}}, outputJSON_);
}

}  // namespace duskhollow
