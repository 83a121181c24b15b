// Packet capture of one network interface: every packet goes into a libpcap capture file, and each
// IPv4 TCP or UDP packet also gets one entry in the per-packet list (a result file).
// Failures are printed as the run's lines. A PacketCapture is driven by one thread at a time;
// only packetCount() may be read from another thread while it captures.
#pragma once

#include <pcap/pcap.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "duskhollow/flags.hpp"
#include "platform/dispatch.hpp"

namespace duskhollow {

// Where a capture writes: the capture file ("packet" of the run) and the per-packet list
// ("network").
struct CaptureFiles {
  std::string captureFile;
  std::string list;
};

// Prints "Started packet capture" and starts the capture of the interface as a work item of the
// group. Returns at once; the work item ends once the stop flag is set or its end is requested.
void startPacketCapture(const std::string& interfaceName, std::shared_ptr<Atomic<bool>> stopFlag,
                        std::shared_ptr<LogAtomic<bool>> loggingFlag, CaptureFiles files,
                        platform::WorkItemGroup& workItems);

class PacketCapture {
 public:
  // A requested end stops the capture as the stop flag does, and also while it waits for the
  // logging flag.
  PacketCapture(std::string outputFile, std::string outputJSON,
                std::shared_ptr<LogAtomic<bool>> loggingFlag, platform::EndRequest end = {});
  // Closes the capture file and the handle if they are still open.
  ~PacketCapture();
  PacketCapture(const PacketCapture&) = delete;
  PacketCapture& operator=(const PacketCapture&) = delete;

  pcap_t* pcapHandle() const { return pcapHandle_; }
  pcap_dumper_t* pcapDumper() const { return pcapDumper_; }
  // The capture owns what it is given and closes it when it stops or is destroyed.
  void setPcapHandle(pcap_t* handle) { pcapHandle_ = handle; }
  void setPcapDumper(pcap_dumper_t* dumper) { pcapDumper_ = dumper; }
  std::int64_t packetCount() const { return packetCount_.load(std::memory_order_relaxed); }

  // Opens the interface and the capture file, waits for the logging flag, hands every packet to
  // packetHandler until the stop flag is set (or the end requested, or the capture fails), prints
  // "Packet capture lost N packets" when the kernel or the interface dropped any (N the sum of
  // libpcap's two counts; nothing when they cannot be read), then closes both files. A capture
  // that never reached its loop prints no such line. The capture file is opened as a result file
  // of the run (openOwnResultFile: never through a planted link, mode 0600, and new where the run
  // holds no reservation); libpcap then appends to it, or writes a file header into it when it is
  // empty. Returns within about a tenth of a second of the stop flag, whether or not packets
  // arrive.
  void startCapture(const std::string& interface, const std::shared_ptr<Atomic<bool>>& stopFlag);

  // Writes the packet to the capture file and lists it when it is IPv4 carrying TCP or UDP.
  // Absent header or packet: nothing happens.
  void packetHandler(const pcap_pkthdr* header, const u_char* packet);

  // For a process about to end at once, from any thread: writes out what every open capture file
  // of the process still buffers, and keeps every capture from writing to its file again, or
  // closing it, for as long as the process lives. Waits for a capture's lock no longer than
  // platform::kEndingLockBound; a capture that holds it longer is not written out.
  static void flushCaptureFilesForExit();

 private:
  void runLoopUntil(Atomic<bool>& stopFlag);
  void close();
  bool openCaptureFile();

  pcap_t* pcapHandle_ = nullptr;
  pcap_dumper_t* pcapDumper_ = nullptr;
  // Held while a packet goes into the capture file, so that a flush for the process's end never
  // writes half of one.
  std::mutex dumpMutex_;
  // Atomic so that a watcher may read the count while the capture thread adds to it.
  std::atomic<std::int64_t> packetCount_{0};
  std::string outputFile_;
  std::string outputJSON_;
  std::shared_ptr<LogAtomic<bool>> loggingFlag_;
  platform::EndRequest end_;
};

}  // namespace duskhollow
