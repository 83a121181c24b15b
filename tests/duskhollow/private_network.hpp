// A private network for the packet-capture tests: the calling thread moves into a network
// namespace of its own holding a veth pair, "en0" and "dhpeer0", both up and with IPv6 off, so the
// kernel itself sends nothing on them. Threads and processes started from that thread while it is
// inside share the namespace, which goes away with the last of them: nothing is left behind even
// when a test fails or crashes. Needs root and iproute2's ip.
#pragma once

#include <string>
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

}  // namespace dhtest
