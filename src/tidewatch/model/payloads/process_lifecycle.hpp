// Payload records of the events that mark a process's life: exec, fork, exit and signal. The
// acting process stands in the message; these hold only what the event adds to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tidewatch/model/enumerations.hpp"
#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/file_system_records.hpp"
#include "tidewatch/model/process_records.hpp"

namespace tidewatch {

// `script` is present only when a script was executed directly; `env`, `args` and `fds` are
// carried as listed, an empty list being a value.
struct ESEvent_exec {
  TIDEWATCH_FIELDS((ESProcess, target), (std::optional<ESFile>, script), (ESFile, cwd),
                   (std::int64_t, last_fd), (std::int64_t, image_cputype),
                   (std::int64_t, image_cpusubtype), (std::optional<std::vector<std::string>>, env),
                   (std::optional<std::vector<std::string>>, args),
                   (std::optional<std::vector<ESFD>>, fds));
};

struct ESEvent_fork {
  TIDEWATCH_FIELDS((ESProcess, child));
};

// `stat` is the status as wait(2) reports it, not split into its parts.
struct ESEvent_exit {
  TIDEWATCH_FIELDS((std::int64_t, stat));
};

struct ESEvent_signal {
  TIDEWATCH_FIELDS((SignalType, sig), (ESProcess, target));
};

}  // namespace tidewatch
