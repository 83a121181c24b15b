// Payload records of authorization petitions and their judgements. Plain values, built by reading
// JSON; `result_count` is the tool's own count and is never checked against `results`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/process_records.hpp"
#include "tidewatch/model/security_records.hpp"

namespace tidewatch {

struct ESEvent_authorization_petition {
  TIDEWATCH_FIELDS((ESProcess, instigator), (std::optional<ESProcess>, petitioner),
                   (std::int64_t, flags), (std::optional<std::vector<std::string>>, rights));
};

struct ESEvent_authorization_judgement {
  TIDEWATCH_FIELDS((ESProcess, instigator), (std::optional<ESProcess>, petitioner),
                   (std::int64_t, return_code), (std::int64_t, result_count),
                   (std::optional<std::vector<ESAuthResult>>, results));
};

}  // namespace tidewatch
