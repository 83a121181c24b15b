// Payload records of UNIX-domain socket and pseudo-terminal events. Plain values, read from JSON;
// `proto` of a connect is the one payload field whose key differs from its name ("protocol").
#pragma once

#include <cstdint>
#include <string>

#include "tidewatch/model/enumerations.hpp"
#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/process_records.hpp"

namespace tidewatch {

// `filename` is not joined to the path of `dir`.
struct ESEvent_uipc_bind {
  TIDEWATCH_FIELDS((ESFile, dir), (std::string, filename), (std::int64_t, mode));
};

// The tool writes the protocol under "protocol"; a key "proto" names no field.
struct ESEvent_uipc_connect {
  TIDEWATCH_FIELDS((ESFile, file), (ESSocketDomain, domain), (ESSocketType, type),
                   (ESIPProtocol, proto, "protocol"));
};

// `dev` holds major and minor together, as read.
struct ESEvent_pty_grant {
  TIDEWATCH_FIELDS((std::int64_t, dev));
};

struct ESEvent_pty_close {
  TIDEWATCH_FIELDS((std::int64_t, dev));
};

}  // namespace tidewatch
