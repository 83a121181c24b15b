// EventType: the Endpoint Security event kinds by their system names and values, plus the
// model's own kind for network flows, and shortName(), the event name of a kind.
#pragma once

#include <span>
#include <string>

#include "tidewatch/model/enumeration.hpp"

// The constants of the system's es_event_type_t in its order (0 to 146), then the network-flow
// kind, whose value 90210 stands apart from the system's range.
#define TIDEWATCH_CASES_EventType(X)                     \
  X(ES_EVENT_TYPE_AUTH_EXEC, 0)                          \
  X(ES_EVENT_TYPE_AUTH_OPEN, 1)                          \
  X(ES_EVENT_TYPE_AUTH_KEXTLOAD, 2)                      \
  X(ES_EVENT_TYPE_AUTH_MMAP, 3)                          \
  X(ES_EVENT_TYPE_AUTH_MPROTECT, 4)                      \
  X(ES_EVENT_TYPE_AUTH_MOUNT, 5)                         \
  X(ES_EVENT_TYPE_AUTH_RENAME, 6)                        \
  X(ES_EVENT_TYPE_AUTH_SIGNAL, 7)                        \
  X(ES_EVENT_TYPE_AUTH_UNLINK, 8)                        \
  X(ES_EVENT_TYPE_NOTIFY_EXEC, 9)                        \
  X(ES_EVENT_TYPE_NOTIFY_OPEN, 10)                       \
  X(ES_EVENT_TYPE_NOTIFY_FORK, 11)                       \
  X(ES_EVENT_TYPE_NOTIFY_CLOSE, 12)                      \
  X(ES_EVENT_TYPE_NOTIFY_CREATE, 13)                     \
  X(ES_EVENT_TYPE_NOTIFY_EXCHANGEDATA, 14)               \
  X(ES_EVENT_TYPE_NOTIFY_EXIT, 15)                       \
  X(ES_EVENT_TYPE_NOTIFY_GET_TASK, 16)                   \
  X(ES_EVENT_TYPE_NOTIFY_KEXTLOAD, 17)                   \
  X(ES_EVENT_TYPE_NOTIFY_KEXTUNLOAD, 18)                 \
  X(ES_EVENT_TYPE_NOTIFY_LINK, 19)                       \
  X(ES_EVENT_TYPE_NOTIFY_MMAP, 20)                       \
  X(ES_EVENT_TYPE_NOTIFY_MPROTECT, 21)                   \
  X(ES_EVENT_TYPE_NOTIFY_MOUNT, 22)                      \
  X(ES_EVENT_TYPE_NOTIFY_UNMOUNT, 23)                    \
  X(ES_EVENT_TYPE_NOTIFY_IOKIT_OPEN, 24)                 \
  X(ES_EVENT_TYPE_NOTIFY_RENAME, 25)                     \
  X(ES_EVENT_TYPE_NOTIFY_SETATTRLIST, 26)                \
  X(ES_EVENT_TYPE_NOTIFY_SETEXTATTR, 27)                 \
  X(ES_EVENT_TYPE_NOTIFY_SETFLAGS, 28)                   \
  X(ES_EVENT_TYPE_NOTIFY_SETMODE, 29)                    \
  X(ES_EVENT_TYPE_NOTIFY_SETOWNER, 30)                   \
  X(ES_EVENT_TYPE_NOTIFY_SIGNAL, 31)                     \
  X(ES_EVENT_TYPE_NOTIFY_UNLINK, 32)                     \
  X(ES_EVENT_TYPE_NOTIFY_WRITE, 33)                      \
  X(ES_EVENT_TYPE_AUTH_FILE_PROVIDER_MATERIALIZE, 34)    \
  X(ES_EVENT_TYPE_NOTIFY_FILE_PROVIDER_MATERIALIZE, 35)  \
  X(ES_EVENT_TYPE_AUTH_FILE_PROVIDER_UPDATE, 36)         \
  X(ES_EVENT_TYPE_NOTIFY_FILE_PROVIDER_UPDATE, 37)       \
  X(ES_EVENT_TYPE_AUTH_READLINK, 38)                     \
  X(ES_EVENT_TYPE_NOTIFY_READLINK, 39)                   \
  X(ES_EVENT_TYPE_AUTH_TRUNCATE, 40)                     \
  X(ES_EVENT_TYPE_NOTIFY_TRUNCATE, 41)                   \
  X(ES_EVENT_TYPE_AUTH_LINK, 42)                         \
  X(ES_EVENT_TYPE_NOTIFY_LOOKUP, 43)                     \
  X(ES_EVENT_TYPE_AUTH_CREATE, 44)                       \
  X(ES_EVENT_TYPE_AUTH_SETATTRLIST, 45)                  \
  X(ES_EVENT_TYPE_AUTH_SETEXTATTR, 46)                   \
  X(ES_EVENT_TYPE_AUTH_SETFLAGS, 47)                     \
  X(ES_EVENT_TYPE_AUTH_SETMODE, 48)                      \
  X(ES_EVENT_TYPE_AUTH_SETOWNER, 49)                     \
  X(ES_EVENT_TYPE_AUTH_CHDIR, 50)                        \
  X(ES_EVENT_TYPE_NOTIFY_CHDIR, 51)                      \
  X(ES_EVENT_TYPE_AUTH_GETATTRLIST, 52)                  \
  X(ES_EVENT_TYPE_NOTIFY_GETATTRLIST, 53)                \
  X(ES_EVENT_TYPE_NOTIFY_STAT, 54)                       \
  X(ES_EVENT_TYPE_NOTIFY_ACCESS, 55)                     \
  X(ES_EVENT_TYPE_AUTH_CHROOT, 56)                       \
  X(ES_EVENT_TYPE_NOTIFY_CHROOT, 57)                     \
  X(ES_EVENT_TYPE_AUTH_UTIMES, 58)                       \
  X(ES_EVENT_TYPE_NOTIFY_UTIMES, 59)                     \
  X(ES_EVENT_TYPE_AUTH_CLONE, 60)                        \
  X(ES_EVENT_TYPE_NOTIFY_CLONE, 61)                      \
  X(ES_EVENT_TYPE_NOTIFY_FCNTL, 62)                      \
  X(ES_EVENT_TYPE_AUTH_GETEXTATTR, 63)                   \
  X(ES_EVENT_TYPE_NOTIFY_GETEXTATTR, 64)                 \
  X(ES_EVENT_TYPE_AUTH_LISTEXTATTR, 65)                  \
  X(ES_EVENT_TYPE_NOTIFY_LISTEXTATTR, 66)                \
  X(ES_EVENT_TYPE_AUTH_READDIR, 67)                      \
  X(ES_EVENT_TYPE_NOTIFY_READDIR, 68)                    \
  X(ES_EVENT_TYPE_AUTH_DELETEEXTATTR, 69)                \
  X(ES_EVENT_TYPE_NOTIFY_DELETEEXTATTR, 70)              \
  X(ES_EVENT_TYPE_AUTH_FSGETPATH, 71)                    \
  X(ES_EVENT_TYPE_NOTIFY_FSGETPATH, 72)                  \
  X(ES_EVENT_TYPE_NOTIFY_DUP, 73)                        \
  X(ES_EVENT_TYPE_AUTH_SETTIME, 74)                      \
  X(ES_EVENT_TYPE_NOTIFY_SETTIME, 75)                    \
  X(ES_EVENT_TYPE_NOTIFY_UIPC_BIND, 76)                  \
  X(ES_EVENT_TYPE_AUTH_UIPC_BIND, 77)                    \
  X(ES_EVENT_TYPE_NOTIFY_UIPC_CONNECT, 78)               \
  X(ES_EVENT_TYPE_AUTH_UIPC_CONNECT, 79)                 \
  X(ES_EVENT_TYPE_AUTH_EXCHANGEDATA, 80)                 \
  X(ES_EVENT_TYPE_AUTH_SETACL, 81)                       \
  X(ES_EVENT_TYPE_NOTIFY_SETACL, 82)                     \
  X(ES_EVENT_TYPE_NOTIFY_PTY_GRANT, 83)                  \
  X(ES_EVENT_TYPE_NOTIFY_PTY_CLOSE, 84)                  \
  X(ES_EVENT_TYPE_AUTH_PROC_CHECK, 85)                   \
  X(ES_EVENT_TYPE_NOTIFY_PROC_CHECK, 86)                 \
  X(ES_EVENT_TYPE_AUTH_GET_TASK, 87)                     \
  X(ES_EVENT_TYPE_AUTH_SEARCHFS, 88)                     \
  X(ES_EVENT_TYPE_NOTIFY_SEARCHFS, 89)                   \
  X(ES_EVENT_TYPE_AUTH_FCNTL, 90)                        \
  X(ES_EVENT_TYPE_AUTH_IOKIT_OPEN, 91)                   \
  X(ES_EVENT_TYPE_AUTH_PROC_SUSPEND_RESUME, 92)          \
  X(ES_EVENT_TYPE_NOTIFY_PROC_SUSPEND_RESUME, 93)        \
  X(ES_EVENT_TYPE_NOTIFY_CS_INVALIDATED, 94)             \
  X(ES_EVENT_TYPE_NOTIFY_GET_TASK_NAME, 95)              \
  X(ES_EVENT_TYPE_NOTIFY_TRACE, 96)                      \
  X(ES_EVENT_TYPE_NOTIFY_REMOTE_THREAD_CREATE, 97)       \
  X(ES_EVENT_TYPE_AUTH_REMOUNT, 98)                      \
  X(ES_EVENT_TYPE_NOTIFY_REMOUNT, 99)                    \
  X(ES_EVENT_TYPE_AUTH_GET_TASK_READ, 100)               \
  X(ES_EVENT_TYPE_NOTIFY_GET_TASK_READ, 101)             \
  X(ES_EVENT_TYPE_NOTIFY_GET_TASK_INSPECT, 102)          \
  X(ES_EVENT_TYPE_NOTIFY_SETUID, 103)                    \
  X(ES_EVENT_TYPE_NOTIFY_SETGID, 104)                    \
  X(ES_EVENT_TYPE_NOTIFY_SETEUID, 105)                   \
  X(ES_EVENT_TYPE_NOTIFY_SETEGID, 106)                   \
  X(ES_EVENT_TYPE_NOTIFY_SETREUID, 107)                  \
  X(ES_EVENT_TYPE_NOTIFY_SETREGID, 108)                  \
  X(ES_EVENT_TYPE_AUTH_COPYFILE, 109)                    \
  X(ES_EVENT_TYPE_NOTIFY_COPYFILE, 110)                  \
  X(ES_EVENT_TYPE_NOTIFY_AUTHENTICATION, 111)            \
  X(ES_EVENT_TYPE_NOTIFY_XP_MALWARE_DETECTED, 112)       \
  X(ES_EVENT_TYPE_NOTIFY_XP_MALWARE_REMEDIATED, 113)     \
  X(ES_EVENT_TYPE_NOTIFY_LW_SESSION_LOGIN, 114)          \
  X(ES_EVENT_TYPE_NOTIFY_LW_SESSION_LOGOUT, 115)         \
  X(ES_EVENT_TYPE_NOTIFY_LW_SESSION_LOCK, 116)           \
  X(ES_EVENT_TYPE_NOTIFY_LW_SESSION_UNLOCK, 117)         \
  X(ES_EVENT_TYPE_NOTIFY_SCREENSHARING_ATTACH, 118)      \
  X(ES_EVENT_TYPE_NOTIFY_SCREENSHARING_DETACH, 119)      \
  X(ES_EVENT_TYPE_NOTIFY_OPENSSH_LOGIN, 120)             \
  X(ES_EVENT_TYPE_NOTIFY_OPENSSH_LOGOUT, 121)            \
  X(ES_EVENT_TYPE_NOTIFY_LOGIN_LOGIN, 122)               \
  X(ES_EVENT_TYPE_NOTIFY_LOGIN_LOGOUT, 123)              \
  X(ES_EVENT_TYPE_NOTIFY_BTM_LAUNCH_ITEM_ADD, 124)       \
  X(ES_EVENT_TYPE_NOTIFY_BTM_LAUNCH_ITEM_REMOVE, 125)    \
  X(ES_EVENT_TYPE_NOTIFY_PROFILE_ADD, 126)               \
  X(ES_EVENT_TYPE_NOTIFY_PROFILE_REMOVE, 127)            \
  X(ES_EVENT_TYPE_NOTIFY_SU, 128)                        \
  X(ES_EVENT_TYPE_NOTIFY_AUTHORIZATION_PETITION, 129)    \
  X(ES_EVENT_TYPE_NOTIFY_AUTHORIZATION_JUDGEMENT, 130)   \
  X(ES_EVENT_TYPE_NOTIFY_SUDO, 131)                      \
  X(ES_EVENT_TYPE_NOTIFY_OD_GROUP_ADD, 132)              \
  X(ES_EVENT_TYPE_NOTIFY_OD_GROUP_REMOVE, 133)           \
  X(ES_EVENT_TYPE_NOTIFY_OD_GROUP_SET, 134)              \
  X(ES_EVENT_TYPE_NOTIFY_OD_MODIFY_PASSWORD, 135)        \
  X(ES_EVENT_TYPE_NOTIFY_OD_DISABLE_USER, 136)           \
  X(ES_EVENT_TYPE_NOTIFY_OD_ENABLE_USER, 137)            \
  X(ES_EVENT_TYPE_NOTIFY_OD_ATTRIBUTE_VALUE_ADD, 138)    \
  X(ES_EVENT_TYPE_NOTIFY_OD_ATTRIBUTE_VALUE_REMOVE, 139) \
  X(ES_EVENT_TYPE_NOTIFY_OD_ATTRIBUTE_SET, 140)          \
  X(ES_EVENT_TYPE_NOTIFY_OD_CREATE_USER, 141)            \
  X(ES_EVENT_TYPE_NOTIFY_OD_CREATE_GROUP, 142)           \
  X(ES_EVENT_TYPE_NOTIFY_OD_DELETE_USER, 143)            \
  X(ES_EVENT_TYPE_NOTIFY_OD_DELETE_GROUP, 144)           \
  X(ES_EVENT_TYPE_NOTIFY_XPC_CONNECT, 145)               \
  X(ES_EVENT_TYPE_LAST, 146)                             \
  X(ES_EVENT_TYPE_NOTIFY_NETWORKFLOW, 90210)

namespace tidewatch {

// The values of this enumeration are not contiguous (0 to 146, then 90210), so code that indexes
// by value, as shortName() does, must handle the last case on its own.
TIDEWATCH_ENUM(EventType);

// Every case in declaration order: the system's 147 kinds, then ES_EVENT_TYPE_NOTIFY_NETWORKFLOW.
template <class E>
std::span<const E> allCases() = delete;
// Defined in event_type.cpp over a constexpr array built from TIDEWATCH_CASES_EventType. Because
// the primary template is deleted, calling allCases for an enumeration without its own
// specialization fails to compile.
template <>
std::span<const EventType> allCases<EventType>();

// The event name of a kind: "exec" for both ES_EVENT_TYPE_AUTH_EXEC and ES_EVENT_TYPE_NOTIFY_EXEC,
// "get_task_name", "networkflow"; the empty text for ES_EVENT_TYPE_LAST. Thread-safe.
const std::string& shortName(EventType type);

}  // namespace tidewatch
