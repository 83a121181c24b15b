// Monitors over an Endpoint Security client of their own, which no run creates: they hold a
// monitor's data, and their operations have no behaviour yet. Releasing a monitor releases its
// client. Not thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/endpoint_security.hpp"
#include "tidewatch/model/event_type.hpp"

namespace duskhollow {

class EndpointSecurityMonitor {
 public:
  // Takes what a monitor would watch but keeps none of it, as no operation uses it yet.
  EndpointSecurityMonitor(std::optional<std::string> samplePath, std::int32_t endex,
                          std::string timeout);
  virtual ~EndpointSecurityMonitor();
  EndpointSecurityMonitor(const EndpointSecurityMonitor&) = delete;
  EndpointSecurityMonitor& operator=(const EndpointSecurityMonitor&) = delete;

  // Empty: no monitor subscribes to anything yet.
  virtual std::vector<tidewatch::EventType> subscribedEvents() const;
  virtual void start();
  virtual void stop();
  virtual void subscribe();
  virtual void handleEvent();

  platform::EsClient* client = nullptr;
  std::string testPattern;
  std::vector<std::int32_t> childPIDs;
  std::optional<std::int32_t> mainPID;
  bool isGo = false;
};

class ProcessMonitor : public EndpointSecurityMonitor {
 public:
  using EndpointSecurityMonitor::EndpointSecurityMonitor;
  std::vector<tidewatch::EventType> subscribedEvents() const override;
  void handleEvent() override;
};

class FileMonitor : public EndpointSecurityMonitor {
 public:
  using EndpointSecurityMonitor::EndpointSecurityMonitor;
  std::vector<tidewatch::EventType> subscribedEvents() const override;
  void handleEvent() override;
};

}  // namespace duskhollow
