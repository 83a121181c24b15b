/*
 * Defines, once, the case table behind each enumeration declared in enumerations.hpp. The
 * static_assert in each TIDEWATCH_ENUM_TABLE stops the build if a list is not strictly ascending.
 * The four BSD tables sit between the hide and restore headers because their case names are also C
 * library macros.
 */
#include "tidewatch/model/enumerations.hpp"

namespace tidewatch {

// Each line expands to the enumDescriptor overload of one enumeration, returning a static
// constexpr descriptor named after it.
TIDEWATCH_ENUM_TABLE(ESAutoUnlockType)
TIDEWATCH_ENUM_TABLE(ESSetOrClear)
TIDEWATCH_ENUM_TABLE(ESProcCheckType)
TIDEWATCH_ENUM_TABLE(ESDestinationType)
TIDEWATCH_ENUM_TABLE(ESProcSuspendResumeType)
TIDEWATCH_ENUM_TABLE(ESGetTaskType)
TIDEWATCH_ENUM_TABLE(ESTouchMode)
TIDEWATCH_ENUM_TABLE(ESAuthenticationType)
TIDEWATCH_ENUM_TABLE(ESAddressType)
TIDEWATCH_ENUM_TABLE(ESBTMItemType)
TIDEWATCH_ENUM_TABLE(ESOpenSSHLoginResultType)
TIDEWATCH_ENUM_TABLE(ESAuthRuleClass)
TIDEWATCH_ENUM_TABLE(ESProfileSource)
TIDEWATCH_ENUM_TABLE(ESSudoPluginType)
TIDEWATCH_ENUM_TABLE(ESODMemberType)
TIDEWATCH_ENUM_TABLE(ESODAccountType)
TIDEWATCH_ENUM_TABLE(ESODRecordType)
TIDEWATCH_ENUM_TABLE(ESXPCDomainType)

#include "tidewatch/model/detail/hide_system_names.hpp"
TIDEWATCH_ENUM_TABLE(SignalType)
TIDEWATCH_ENUM_TABLE(ESSocketType)
TIDEWATCH_ENUM_TABLE(ESSocketDomain)
TIDEWATCH_ENUM_TABLE(ESIPProtocol)
#include "tidewatch/model/detail/restore_system_names.hpp"

std::string shortName(ESXPCDomainType type) { return detail::shortNameOfCase(caseName(type)); }

}  // namespace tidewatch
