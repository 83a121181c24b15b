/*
 * Gives the monitor classes bodies that do nothing: the constructor drops its arguments, every
 * operation returns at once, and subscribedEvents yields an empty list in all three classes.
 */
#include "duskhollow/dormant/endpoint_security_monitor.hpp"

namespace duskhollow {

EndpointSecurityMonitor::EndpointSecurityMonitor(std::optional<std::string> /*samplePath*/,
                                                 std::int32_t /*endex*/, std::string /*timeout*/) {}

// Only a client assigned from outside can be deleted here, since the constructor never creates
// one.
EndpointSecurityMonitor::~EndpointSecurityMonitor() {
  if (client != nullptr) platform::es_delete_client(client);
}

std::vector<tidewatch::EventType> EndpointSecurityMonitor::subscribedEvents() const { return {}; }
void EndpointSecurityMonitor::start() {}
void EndpointSecurityMonitor::stop() {}
void EndpointSecurityMonitor::subscribe() {}
void EndpointSecurityMonitor::handleEvent() {}

std::vector<tidewatch::EventType> ProcessMonitor::subscribedEvents() const { return {}; }
void ProcessMonitor::handleEvent() {}

std::vector<tidewatch::EventType> FileMonitor::subscribedEvents() const { return {}; }
void FileMonitor::handleEvent() {}

}  // namespace duskhollow
