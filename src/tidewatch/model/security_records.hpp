// Records held by the payloads of authentication, background-task, authorization, profile, sudo
// and directory-service events. Plain values, built by reading JSON; fields in reading order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tidewatch/model/enumerations.hpp"
#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/process_records.hpp"

namespace tidewatch {

struct ESAuthenticationOd {
  TIDEWATCH_FIELDS((ESProcess, instigator), (std::string, record_type), (std::string, record_name),
                   (std::string, node_name), (std::optional<std::string>, db_path));
};

struct ESAuthenticationTouchId {
  TIDEWATCH_FIELDS((ESProcess, instigator), (ESTouchMode, touchid_mode),
                   (std::optional<std::int64_t>, uid));
};

struct ESAuthenticationToken {
  TIDEWATCH_FIELDS((ESProcess, instigator), (std::string, pubkey_hash), (std::string, token_id),
                   (std::optional<std::string>, kerberos_principal));
};

struct ESAuthenticationAutoUnlock {
  TIDEWATCH_FIELDS((std::string, username), (ESAutoUnlockType, type));
};

struct ESBTMLaunchItem {
  TIDEWATCH_FIELDS((ESBTMItemType, item_type), (bool, legacy), (bool, managed), (std::int64_t, uid),
                   (std::string, item_url), (std::optional<std::string>, app_url));
};

struct ESAuthResult {
  TIDEWATCH_FIELDS((std::string, right_name), (ESAuthRuleClass, rule_class), (bool, granted));
};

struct ESProfile {
  TIDEWATCH_FIELDS((std::string, identifier), (std::string, uuid),
                   (ESProfileSource, install_source), (std::string, organization),
                   (std::string, display_name), (std::string, scope));
};

struct ESSudoRejectInfo {
  TIDEWATCH_FIELDS((std::string, plugin_name), (ESSudoPluginType, plugin_type),
                   (std::string, failure_message));
};

// `member_type` does not decide what the value holds: a name or an identifier, always as text.
struct ESODMemberID {
  TIDEWATCH_FIELDS((ESODMemberType, member_type), (std::string, member_value));
};

struct ESODMemberIDArray {
  TIDEWATCH_FIELDS((ESODMemberType, member_type), (std::vector<std::string>, member_array));
};

}  // namespace tidewatch
