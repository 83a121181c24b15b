// The integer-valued enumerations that the shared records and the payloads hold: eighteen with
// the constants of the system's Endpoint Security headers, four with those of its BSD headers
// (signal numbers, socket types, socket domains, IP protocol numbers). Each lists its cases once,
// with their integers; gaps are part of the definition. JSON carries the integer, never the name.
//
// The BSD case names are also macros of this host's C library (SIGHUP, AF_INET). They are hidden
// while the enumerations are declared, so this header may follow <signal.h> or <sys/socket.h>. Code
// that names such a case, as in SignalType::SIGHUP, after those headers hides them the same way:
// between detail/hide_system_names.hpp and detail/restore_system_names.hpp.
#pragma once

#include <string>

#include "tidewatch/model/enumeration.hpp"

// Starts at 1, so 0 names no case: fromInteger<ESAutoUnlockType>(0) gives none, and the reader
// fails on it.
#define TIDEWATCH_CASES_ESAutoUnlockType(X) \
  X(ES_AUTO_UNLOCK_MACHINE_UNLOCK, 1)       \
  X(ES_AUTO_UNLOCK_AUTH_PROMPT, 2)

// Only 0 and 1 are cases; 2 or -1 names none.
#define TIDEWATCH_CASES_ESSetOrClear(X) \
  X(ES_SET, 0)                          \
  X(ES_CLEAR, 1)

// Integers 10 to 13 name no case. For 12, find's lower_bound stops at UDATA_INFO (14), whose value
// differs, so it returns null. A new case must take its ascending place, for instance between 9
// and 14 if its integer lies there; the static_assert in TIDEWATCH_ENUM_TABLE rejects any other
// order.
#define TIDEWATCH_CASES_ESProcCheckType(X) \
  X(ES_PROC_CHECK_TYPE_LISTPIDS, 1)        \
  X(ES_PROC_CHECK_TYPE_PIDINFO, 2)         \
  X(ES_PROC_CHECK_TYPE_PIDFDINFO, 3)       \
  X(ES_PROC_CHECK_TYPE_KERNMSGBUF, 4)      \
  X(ES_PROC_CHECK_TYPE_SETCONTROL, 5)      \
  X(ES_PROC_CHECK_TYPE_PIDFILEPORTINFO, 6) \
  X(ES_PROC_CHECK_TYPE_TERMINATE, 7)       \
  X(ES_PROC_CHECK_TYPE_DIRTYCONTROL, 8)    \
  X(ES_PROC_CHECK_TYPE_PIDRUSAGE, 9)       \
  X(ES_PROC_CHECK_TYPE_UDATA_INFO, 14)

// Two contiguous cases; any integer but 0 or 1 is rejected on reading.
#define TIDEWATCH_CASES_ESDestinationType(X) \
  X(ES_DESTINATION_TYPE_EXISTING_FILE, 0)    \
  X(ES_DESTINATION_TYPE_NEW_PATH, 1)

// 2 is a gap: SHUTDOWN_SOCKETS is 3, so fromInteger(2) gives none while 3 succeeds.
#define TIDEWATCH_CASES_ESProcSuspendResumeType(X) \
  X(ES_PROC_SUSPEND_RESUME_TYPE_SUSPEND, 0)        \
  X(ES_PROC_SUSPEND_RESUME_TYPE_RESUME, 1)         \
  X(ES_PROC_SUSPEND_RESUME_TYPE_SHUTDOWN_SOCKETS, 3)

// Contiguous from 0 to 2, so 3 is the first integer that fails.
#define TIDEWATCH_CASES_ESGetTaskType(X) \
  X(ES_GET_TASK_TYPE_TASK_FOR_PID, 0)    \
  X(ES_GET_TASK_TYPE_EXPOSE_TASK, 1)     \
  X(ES_GET_TASK_TYPE_IDENTITY_TOKEN, 2)

// Only 0 and 1. Because the enumeration is an enum class, the cases are written
// ESTouchMode::ES_TOUCHID_MODE_VERIFICATION, never bare.
#define TIDEWATCH_CASES_ESTouchMode(X) \
  X(ES_TOUCHID_MODE_VERIFICATION, 0)   \
  X(ES_TOUCHID_MODE_IDENTIFICATION, 1)

// LAST is an ordinary case with integer 4, so fromInteger(4) yields it and caseName gives
// ES_AUTHENTICATION_TYPE_LAST; 5 is the first integer naming no case.
#define TIDEWATCH_CASES_ESAuthenticationType(X) \
  X(ES_AUTHENTICATION_TYPE_OD, 0)               \
  X(ES_AUTHENTICATION_TYPE_TOUCHID, 1)          \
  X(ES_AUTHENTICATION_TYPE_TOKEN, 2)            \
  X(ES_AUTHENTICATION_TYPE_AUTO_UNLOCK, 3)      \
  X(ES_AUTHENTICATION_TYPE_LAST, 4)

// NONE at 0 is a real case, so 0 reads successfully; only integers outside 0 to 3 fail.
#define TIDEWATCH_CASES_ESAddressType(X) \
  X(ES_ADDRESS_TYPE_NONE, 0)             \
  X(ES_ADDRESS_TYPE_IPV4, 1)             \
  X(ES_ADDRESS_TYPE_IPV6, 2)             \
  X(ES_ADDRESS_TYPE_NAMED_SOCKET, 3)

// Contiguous from 0 to 4.
#define TIDEWATCH_CASES_ESBTMItemType(X) \
  X(ES_BTM_ITEM_TYPE_USER_ITEM, 0)       \
  X(ES_BTM_ITEM_TYPE_APP, 1)             \
  X(ES_BTM_ITEM_TYPE_LOGIN_ITEM, 2)      \
  X(ES_BTM_ITEM_TYPE_AGENT, 3)           \
  X(ES_BTM_ITEM_TYPE_DAEMON, 4)

// One list holds both the LOGIN and the AUTH results, contiguous from 0 to 9. Their order is by
// integer, not by name, and the table's static_assert checks it.
#define TIDEWATCH_CASES_ESOpenSSHLoginResultType(X) \
  X(ES_OPENSSH_LOGIN_EXCEED_MAXTRIES, 0)            \
  X(ES_OPENSSH_LOGIN_ROOT_DENIED, 1)                \
  X(ES_OPENSSH_AUTH_SUCCESS, 2)                     \
  X(ES_OPENSSH_AUTH_FAIL_NONE, 3)                   \
  X(ES_OPENSSH_AUTH_FAIL_PASSWD, 4)                 \
  X(ES_OPENSSH_AUTH_FAIL_KBDINT, 5)                 \
  X(ES_OPENSSH_AUTH_FAIL_PUBKEY, 6)                 \
  X(ES_OPENSSH_AUTH_FAIL_HOSTBASED, 7)              \
  X(ES_OPENSSH_AUTH_FAIL_GSSAPI, 8)                 \
  X(ES_OPENSSH_INVALID_USER, 9)

// UNKNOWN (5) and INVALID (6) are cases like any other: reading 5 or 6 succeeds, and only integers
// outside 0 to 6 fail with dataCorrupted.
#define TIDEWATCH_CASES_ESAuthRuleClass(X)    \
  X(ES_AUTHORIZATION_RULE_CLASS_USER, 0)      \
  X(ES_AUTHORIZATION_RULE_CLASS_RULE, 1)      \
  X(ES_AUTHORIZATION_RULE_CLASS_MECHANISM, 2) \
  X(ES_AUTHORIZATION_RULE_CLASS_ALLOW, 3)     \
  X(ES_AUTHORIZATION_RULE_CLASS_DENY, 4)      \
  X(ES_AUTHORIZATION_RULE_CLASS_UNKNOWN, 5)   \
  X(ES_AUTHORIZATION_RULE_CLASS_INVALID, 6)

// Only 0 and 1.
#define TIDEWATCH_CASES_ESProfileSource(X) \
  X(ES_PROFILE_SOURCE_MANAGED, 0)          \
  X(ES_PROFILE_SOURCE_INSTALL, 1)

// UNKNOWN is the case at 0, not a fallback: an integer outside 0 to 5 still names no case and
// fails on reading.
#define TIDEWATCH_CASES_ESSudoPluginType(X) \
  X(ES_SUDO_PLUGIN_TYPE_UNKNOWN, 0)         \
  X(ES_SUDO_PLUGIN_TYPE_FRONT_END, 1)       \
  X(ES_SUDO_PLUGIN_TYPE_POLICY, 2)          \
  X(ES_SUDO_PLUGIN_TYPE_IO, 3)              \
  X(ES_SUDO_PLUGIN_TYPE_AUDIT, 4)           \
  X(ES_SUDO_PLUGIN_TYPE_APPROVAL, 5)

// Contiguous from 0 to 2.
#define TIDEWATCH_CASES_ESODMemberType(X) \
  X(ES_OD_MEMBER_TYPE_USER_NAME, 0)       \
  X(ES_OD_MEMBER_TYPE_USER_UUID, 1)       \
  X(ES_OD_MEMBER_TYPE_GROUP_UUID, 2)

#define TIDEWATCH_CASES_ESODAccountType(X) \
  X(ES_OD_ACCOUNT_TYPE_USER, 0)            \
  X(ES_OD_ACCOUNT_TYPE_COMPUTER, 1)

#define TIDEWATCH_CASES_ESODRecordType(X) \
  X(ES_OD_RECORD_TYPE_USER, 0)            \
  X(ES_OD_RECORD_TYPE_GROUP, 1)

// Starts at 1, so 0 names no case; caseName of such a value is empty, and shortName then gives "".
// shortName drops ES, XPC, DOMAIN and TYPE, so the eight cases give system, user, user_login,
// session, pid, manager, port and gui.
#define TIDEWATCH_CASES_ESXPCDomainType(X) \
  X(ES_XPC_DOMAIN_TYPE_SYSTEM, 1)          \
  X(ES_XPC_DOMAIN_TYPE_USER, 2)            \
  X(ES_XPC_DOMAIN_TYPE_USER_LOGIN, 3)      \
  X(ES_XPC_DOMAIN_TYPE_SESSION, 4)         \
  X(ES_XPC_DOMAIN_TYPE_PID, 5)             \
  X(ES_XPC_DOMAIN_TYPE_MANAGER, 6)         \
  X(ES_XPC_DOMAIN_TYPE_PORT, 7)            \
  X(ES_XPC_DOMAIN_TYPE_GUI, 8)

// signal.h numbers 0 to 31; 0 is the null signal, 7 carries the POSIX name SIGPOLL.
#define TIDEWATCH_CASES_SignalType(X) \
  X(SIGZERO, 0)                       \
  X(SIGHUP, 1)                        \
  X(SIGINT, 2)                        \
  X(SIGQUIT, 3)                       \
  X(SIGILL, 4)                        \
  X(SIGTRAP, 5)                       \
  X(SIGABRT, 6)                       \
  X(SIGPOLL, 7)                       \
  X(SIGFPE, 8)                        \
  X(SIGKILL, 9)                       \
  X(SIGBUS, 10)                       \
  X(SIGSEGV, 11)                      \
  X(SIGSYS, 12)                       \
  X(SIGPIPE, 13)                      \
  X(SIGALRM, 14)                      \
  X(SIGTERM, 15)                      \
  X(SIGURG, 16)                       \
  X(SIGSTOP, 17)                      \
  X(SIGTSTP, 18)                      \
  X(SIGCONT, 19)                      \
  X(SIGCHLD, 20)                      \
  X(SIGTTIN, 21)                      \
  X(SIGTTOU, 22)                      \
  X(SIGIO, 23)                        \
  X(SIGXCPU, 24)                      \
  X(SIGXFSZ, 25)                      \
  X(SIGVTALRM, 26)                    \
  X(SIGPROF, 27)                      \
  X(SIGWINCH, 28)                     \
  X(SIGINFO, 29)                      \
  X(SIGUSR1, 30)                      \
  X(SIGUSR2, 31)

// sys/socket.h socket types; 0 names no case.
#define TIDEWATCH_CASES_ESSocketType(X) \
  X(SOCK_STREAM, 1)                     \
  X(SOCK_DGRAM, 2)                      \
  X(SOCK_RAW, 3)                        \
  X(SOCK_RDM, 4)                        \
  X(SOCK_SEQPACKET, 5)

// sys/socket.h address families 0 to 41; the header leaves 26 and 39 unnamed.
#define TIDEWATCH_CASES_ESSocketDomain(X) \
  X(AF_UNSPEC, 0)                         \
  X(AF_LOCAL, 1)                          \
  X(AF_INET, 2)                           \
  X(AF_IMPLINK, 3)                        \
  X(AF_PUP, 4)                            \
  X(AF_CHAOS, 5)                          \
  X(AF_NS, 6)                             \
  X(AF_ISO, 7)                            \
  X(AF_ECMA, 8)                           \
  X(AF_DATAKIT, 9)                        \
  X(AF_CCITT, 10)                         \
  X(AF_SNA, 11)                           \
  X(AF_DECnet, 12)                        \
  X(AF_DLI, 13)                           \
  X(AF_LAT, 14)                           \
  X(AF_HYLINK, 15)                        \
  X(AF_APPLETALK, 16)                     \
  X(AF_ROUTE, 17)                         \
  X(AF_LINK, 18)                          \
  X(pseudo_AF_XTP, 19)                    \
  X(AF_COIP, 20)                          \
  X(AF_CNT, 21)                           \
  X(pseudo_AF_RTIP, 22)                   \
  X(AF_IPX, 23)                           \
  X(AF_SIP, 24)                           \
  X(pseudo_AF_PIP, 25)                    \
  X(AF_INVALID26, 26)                     \
  X(AF_NDRV, 27)                          \
  X(AF_ISDN, 28)                          \
  X(pseudo_AF_KEY, 29)                    \
  X(AF_INET6, 30)                         \
  X(AF_NATM, 31)                          \
  X(AF_SYSTEM, 32)                        \
  X(AF_NETBIOS, 33)                       \
  X(AF_PPP, 34)                           \
  X(pseudo_AF_HDRCMPLT, 35)               \
  X(AF_RESERVED_36, 36)                   \
  X(AF_IEEE80211, 37)                     \
  X(AF_UTUN, 38)                          \
  X(AF_INVALID39, 39)                     \
  X(AF_VSOCK, 40)                         \
  X(AF_MAX, 41)

// netinet/in.h IP protocol numbers: 0 to 4, 6 to 54, 58 to 100, 103, 108, 113, 132, 254 to 256.
#define TIDEWATCH_CASES_ESIPProtocol(X) \
  X(IPPROTO_IP, 0)                      \
  X(IPPROTO_ICMP, 1)                    \
  X(IPPROTO_IGMP, 2)                    \
  X(IPPROTO_GGP, 3)                     \
  X(IPPROTO_IPV4, 4)                    \
  X(IPPROTO_TCP, 6)                     \
  X(IPPROTO_ST, 7)                      \
  X(IPPROTO_EGP, 8)                     \
  X(IPPROTO_PIGP, 9)                    \
  X(IPPROTO_RCCMON, 10)                 \
  X(IPPROTO_NVPII, 11)                  \
  X(IPPROTO_PUP, 12)                    \
  X(IPPROTO_ARGUS, 13)                  \
  X(IPPROTO_EMCON, 14)                  \
  X(IPPROTO_XNET, 15)                   \
  X(IPPROTO_CHAOS, 16)                  \
  X(IPPROTO_UDP, 17)                    \
  X(IPPROTO_MUX, 18)                    \
  X(IPPROTO_MEAS, 19)                   \
  X(IPPROTO_HMP, 20)                    \
  X(IPPROTO_PRM, 21)                    \
  X(IPPROTO_IDP, 22)                    \
  X(IPPROTO_TRUNK1, 23)                 \
  X(IPPROTO_TRUNK2, 24)                 \
  X(IPPROTO_LEAF1, 25)                  \
  X(IPPROTO_LEAF2, 26)                  \
  X(IPPROTO_RDP, 27)                    \
  X(IPPROTO_IRTP, 28)                   \
  X(IPPROTO_TP, 29)                     \
  X(IPPROTO_BLT, 30)                    \
  X(IPPROTO_NSP, 31)                    \
  X(IPPROTO_INP, 32)                    \
  X(IPPROTO_SEP, 33)                    \
  X(IPPROTO_3PC, 34)                    \
  X(IPPROTO_IDPR, 35)                   \
  X(IPPROTO_XTP, 36)                    \
  X(IPPROTO_DDP, 37)                    \
  X(IPPROTO_CMTP, 38)                   \
  X(IPPROTO_TPXX, 39)                   \
  X(IPPROTO_IL, 40)                     \
  X(IPPROTO_IPV6, 41)                   \
  X(IPPROTO_SDRP, 42)                   \
  X(IPPROTO_ROUTING, 43)                \
  X(IPPROTO_FRAGMENT, 44)               \
  X(IPPROTO_IDRP, 45)                   \
  X(IPPROTO_RSVP, 46)                   \
  X(IPPROTO_GRE, 47)                    \
  X(IPPROTO_MHRP, 48)                   \
  X(IPPROTO_BHA, 49)                    \
  X(IPPROTO_ESP, 50)                    \
  X(IPPROTO_AH, 51)                     \
  X(IPPROTO_INLSP, 52)                  \
  X(IPPROTO_SWIPE, 53)                  \
  X(IPPROTO_NHRP, 54)                   \
  X(IPPROTO_ICMPV6, 58)                 \
  X(IPPROTO_NONE, 59)                   \
  X(IPPROTO_DSTOPTS, 60)                \
  X(IPPROTO_AHIP, 61)                   \
  X(IPPROTO_CFTP, 62)                   \
  X(IPPROTO_HELLO, 63)                  \
  X(IPPROTO_SATEXPAK, 64)               \
  X(IPPROTO_KRYPTOLAN, 65)              \
  X(IPPROTO_RVD, 66)                    \
  X(IPPROTO_IPPC, 67)                   \
  X(IPPROTO_ADFS, 68)                   \
  X(IPPROTO_SATMON, 69)                 \
  X(IPPROTO_VISA, 70)                   \
  X(IPPROTO_IPCV, 71)                   \
  X(IPPROTO_CPNX, 72)                   \
  X(IPPROTO_CPHB, 73)                   \
  X(IPPROTO_WSN, 74)                    \
  X(IPPROTO_PVP, 75)                    \
  X(IPPROTO_BRSATMON, 76)               \
  X(IPPROTO_ND, 77)                     \
  X(IPPROTO_WBMON, 78)                  \
  X(IPPROTO_WBEXPAK, 79)                \
  X(IPPROTO_EON, 80)                    \
  X(IPPROTO_VMTP, 81)                   \
  X(IPPROTO_SVMTP, 82)                  \
  X(IPPROTO_VINES, 83)                  \
  X(IPPROTO_TTP, 84)                    \
  X(IPPROTO_IGP, 85)                    \
  X(IPPROTO_DGP, 86)                    \
  X(IPPROTO_TCF, 87)                    \
  X(IPPROTO_IGRP, 88)                   \
  X(IPPROTO_OSPFIGP, 89)                \
  X(IPPROTO_SRPC, 90)                   \
  X(IPPROTO_LARP, 91)                   \
  X(IPPROTO_MTP, 92)                    \
  X(IPPROTO_AX25, 93)                   \
  X(IPPROTO_IPEIP, 94)                  \
  X(IPPROTO_MICP, 95)                   \
  X(IPPROTO_SCCSP, 96)                  \
  X(IPPROTO_ETHERIP, 97)                \
  X(IPPROTO_ENCAP, 98)                  \
  X(IPPROTO_APES, 99)                   \
  X(IPPROTO_GMTP, 100)                  \
  X(IPPROTO_PIM, 103)                   \
  X(IPPROTO_IPCOMP, 108)                \
  X(IPPROTO_PGM, 113)                   \
  X(IPPROTO_SCTP, 132)                  \
  X(IPPROTO_DIVERT, 254)                \
  X(IPPROTO_RAW, 255)                   \
  X(IPPROTO_MAX, 256)

namespace tidewatch {

// Each line declares an enum class over std::int64_t with these enumerators, together with the
// enumDescriptor overload that ModelEnumeration requires. Being in namespace tidewatch, the
// overload is found by argument-dependent lookup from fromInteger and caseName. Its definition is
// the matching TIDEWATCH_ENUM_TABLE in enumerations.cpp; a declaration added here without one
// fails at link time once the descriptor is used.
TIDEWATCH_ENUM(ESAutoUnlockType);
TIDEWATCH_ENUM(ESSetOrClear);
TIDEWATCH_ENUM(ESProcCheckType);
TIDEWATCH_ENUM(ESDestinationType);
TIDEWATCH_ENUM(ESProcSuspendResumeType);
TIDEWATCH_ENUM(ESGetTaskType);
TIDEWATCH_ENUM(ESTouchMode);
TIDEWATCH_ENUM(ESAuthenticationType);
TIDEWATCH_ENUM(ESAddressType);
TIDEWATCH_ENUM(ESBTMItemType);
TIDEWATCH_ENUM(ESOpenSSHLoginResultType);
TIDEWATCH_ENUM(ESAuthRuleClass);
TIDEWATCH_ENUM(ESProfileSource);
TIDEWATCH_ENUM(ESSudoPluginType);
TIDEWATCH_ENUM(ESODMemberType);
TIDEWATCH_ENUM(ESODAccountType);
TIDEWATCH_ENUM(ESODRecordType);
// ESXPCDomainType alone has a shortName overload, declared below.
TIDEWATCH_ENUM(ESXPCDomainType);

#include "tidewatch/model/detail/hide_system_names.hpp"
// SIGZERO at 0 is a case, so every integer from 0 to 31 reads successfully, and 32 is the first
// that fails.
TIDEWATCH_ENUM(SignalType);
// Runs from 1 to 5; 0 and 6 name no case.
TIDEWATCH_ENUM(ESSocketType);
// The names AF_INVALID26, AF_INVALID39 and AF_RESERVED_36 fill the header's gaps, making 0 to 41
// contiguous, so every integer in that range reads. AF_MAX (41) is itself a case, and 42 is the
// first integer that fails.
TIDEWATCH_ENUM(ESSocketDomain);
// IPPROTO_MAX (256) is a case, so the list reaches past 255. The gaps, such as 5, 55 to 57 or 101,
// make fromInteger return none.
TIDEWATCH_ENUM(ESIPProtocol);
#include "tidewatch/model/detail/restore_system_names.hpp"

// Lower-case words of a case by the rule of shortName(EventType): ES_XPC_DOMAIN_TYPE_SYSTEM gives
// "system", ES_XPC_DOMAIN_TYPE_USER_LOGIN gives "user_login".
std::string shortName(ESXPCDomainType type);

}  // namespace tidewatch
