// Payload records of the events a file provider causes when it hands a staged file over to its
// destination. Plain values, read from JSON; `target_path` is carried as read.
#pragma once

#include <string>

#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/process_records.hpp"

namespace tidewatch {

struct ESEvent_file_provider_update {
  TIDEWATCH_FIELDS((ESFile, source), (std::string, target_path));
};

// `instigator` is the process that asked for the file, not necessarily the acting process.
struct ESEvent_file_provider_materialize {
  TIDEWATCH_FIELDS((ESProcess, instigator), (ESFile, source), (ESFile, target));
};

}  // namespace tidewatch
