#include "private_network.hpp"

#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/process.hpp"

namespace dhtest {

namespace {

const char* const kIpCandidates[] = {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"};

std::string findIp() {
  for (const char* candidate : kIpCandidates) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return {};
}

std::string systemError(const std::string& call) { return call + ": " + std::strerror(errno); }

// The kernel joins IPv6 groups and probes addresses by itself on a link that comes up; with IPv6
// off the test network stays silent unless a test sends something. A kernel without IPv6 has no
// such file and is silent anyway.
void turnIPv6Off() {
  for (const char* scope : {"all", "default"}) {
    std::string path = std::string("/proc/sys/net/ipv6/conf/") + scope + "/disable_ipv6";
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) continue;
    [[maybe_unused]] ssize_t written = write(fd, "1", 1);
    close(fd);
  }
}

std::string runIp(const std::string& ip, const std::vector<std::string>& arguments) {
  auto result = platform::runTool(ip, arguments);
  if (!result) return result.error().message();
  if (result.value().status != 0) {
    std::string command = "ip";
    for (const auto& argument : arguments) command += " " + argument;
    return command + " failed with status " + std::to_string(result.value().status) + ": " +
           result.value().standardError;
  }
  return {};
}

}  // namespace

std::string PrivateNetwork::enter() {
  if (geteuid() != 0) {
    return "needs root (as CI runs it): the test creates a network namespace of its own with a "
           "veth pair named en0 to capture on";
  }
  std::string ip = findIp();
  if (ip.empty())
    return "needs iproute2's ip to create the test network (scripts/setup installs it)";
  originalNetwork_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (originalNetwork_ < 0) return systemError("open(/proc/thread-self/ns/net)");
  if (unshare(CLONE_NEWNET) != 0) {
    std::string reason = systemError("unshare(CLONE_NEWNET)") +
                         ": this host does not let root create a network namespace";
    close(originalNetwork_);
    originalNetwork_ = -1;
    return reason;
  }
  turnIPv6Off();
  // The addresses match the frames the tests craft (dhtest::ethernetHeader).
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"link", "add", "en0", "address", "02:00:00:00:00:01", "type", "veth", "peer", "name",
            "dhpeer0", "address", "02:00:00:00:00:02"},
           {"link", "set", "en0", "up"},
           {"link", "set", "dhpeer0", "up"}}) {
    std::string failure = runIp(ip, arguments);
    if (!failure.empty()) return failure;
  }
  // The namespace is the calling thread's: a tool that ran elsewhere would have built the pair
  // in the wrong network.
  if (if_nametoindex("en0") == 0 || if_nametoindex("dhpeer0") == 0) {
    return "the veth pair is not in the test's network namespace";
  }
  return {};
}

PrivateNetwork::~PrivateNetwork() {
  if (originalNetwork_ < 0) return;
  setns(originalNetwork_, CLONE_NEWNET);
  close(originalNetwork_);
}

std::string PrivateNetwork::send(const std::vector<Bytes>& frames) const {
  std::string failure;
  // A new thread starts in the namespace of the thread that creates it.
  std::thread sender([&] {
    // The frames go on from the CPU that sent them; frames sent from different CPUs could reach
    // en0 out of order, so they all leave from one.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(sched_getcpu(), &cpus);
    if (pthread_setaffinity_np(pthread_self(), sizeof cpus, &cpus) != 0) {
      failure = "pthread_setaffinity_np failed";
      return;
    }
    int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);  // protocol 0: sends, receives nothing
    if (fd < 0) {
      failure = systemError("socket(AF_PACKET)");
      return;
    }
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_ifindex = static_cast<int>(if_nametoindex("dhpeer0"));
    address.sll_halen = 6;
    for (const Bytes& frame : frames) {
      std::memcpy(address.sll_addr, frame.data(), 6);
      ssize_t sent = sendto(fd, frame.data(), frame.size(), 0,
                            reinterpret_cast<const sockaddr*>(&address), sizeof address);
      if (sent != static_cast<ssize_t>(frame.size())) {
        failure = systemError("sendto(dhpeer0)");
        break;
      }
    }
    close(fd);
  });
  sender.join();
  return failure;
}

}  // namespace dhtest
