// Payload records of connections to XPC services and of network flows. Plain values, built by
// reading JSON; addresses, ports and the direction are texts carried exactly as written.
#pragma once

#include <optional>
#include <string>

#include "tidewatch/model/enumerations.hpp"
#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/process_records.hpp"

namespace tidewatch {

struct ESEvent_xpc_connect {
  TIDEWATCH_FIELDS((std::string, service_name), (ESXPCDomainType, service_domain_type));
};

struct ESEvent_networkflow {
  TIDEWATCH_FIELDS((ESProcess, instigator), (std::optional<std::string>, remote_hostname),
                   (std::optional<std::string>, remote_address),
                   (std::optional<std::string>, remote_port),
                   (std::optional<std::string>, local_address),
                   (std::optional<std::string>, local_port), (ESIPProtocol, flow_protocol),
                   (ESSocketDomain, flow_family), (ESSocketType, flow_type),
                   (std::string, direction), (std::optional<std::string>, url),
                   (std::string, uuid));
};

}  // namespace tidewatch
