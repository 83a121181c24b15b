// Payload records of changes of user through sudo and su. Plain values, built by reading JSON;
// the counts beside su's lists are the tool's own and are never checked against the lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/security_records.hpp"

namespace tidewatch {

// `reject_info` is carried beside `success` whatever the two say.
struct ESEvent_sudo {
  TIDEWATCH_FIELDS((bool, success), (std::optional<ESSudoRejectInfo>, reject_info),
                   (std::optional<std::int64_t>, from_uid),
                   (std::optional<std::string>, from_username),
                   (std::optional<std::int64_t>, to_uid), (std::optional<std::string>, to_username),
                   (std::optional<std::string>, command));
};

struct ESEvent_su {
  TIDEWATCH_FIELDS((bool, success), (std::optional<std::string>, failure_message),
                   (std::int64_t, from_uid), (std::string, from_username),
                   (std::optional<std::int64_t>, to_uid), (std::optional<std::string>, to_username),
                   (std::optional<std::string>, shell), (std::int64_t, argc),
                   (std::optional<std::vector<std::string>>, argv), (std::int64_t, env_count),
                   (std::optional<std::vector<std::string>>, env));
};

}  // namespace tidewatch
