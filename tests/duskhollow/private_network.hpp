// A private network for the packet-capture tests: the calling thread moves into a network
// namespace of its own holding a veth pair, "en0" and "dhpeer0", both up and with IPv6 off, so the
// kernel itself sends nothing on them. Threads and processes started from that thread while it is
// inside share the namespace, which goes away with the last of them: nothing is left behind even
// when a test fails or crashes. Needs root and iproute2's ip.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "packet_capture_support.hpp"

namespace dhtest {

class PrivateNetwork {
 public:
  PrivateNetwork() = default;
  // Takes the calling thread back to the network it came from; call on the thread that entered.
  ~PrivateNetwork();
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;

  // Empty when the calling thread is now inside; otherwise why the test cannot run on this host.
  std::string enter();

  // Sends the Ethernet frames, in order, out of "dhpeer0", so that "en0" receives them.
  // Empty when all were sent, else the failure.
  std::string send(const std::vector<Bytes>& frames) const;

 private:
  int originalNetwork_ = -1;
};

// Traffic for the length of a whole run: the frame, sent into the network every 50 ms on a thread
// of its own until stop(), or until a send fails.
class SteadyTraffic {
 public:
  SteadyTraffic(const PrivateNetwork& network, Bytes frame)
      : sender_([this, &network, frame = std::move(frame)] {
          while (sending_.load() && failure_.empty()) {
            failure_ = network.send({frame});
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }) {}
  ~SteadyTraffic() { stop(); }
  SteadyTraffic(const SteadyTraffic&) = delete;
  SteadyTraffic& operator=(const SteadyTraffic&) = delete;

  // Ends the sending; afterwards, empty when every send went out, else the first failure.
  const std::string& stop() {
    sending_.store(false);
    if (sender_.joinable()) sender_.join();
    return failure_;
  }

 private:
  std::atomic<bool> sending_{true};
  std::string failure_;  // written by the sender only, read after it was joined
  std::thread sender_;
};

}  // namespace dhtest
