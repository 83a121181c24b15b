// ESEvent: the payload of one message, holding exactly one payload record, tagged by its event
// name. In JSON an event is an object with one member, {"exec": {...}}: the member's name picks the
// record, and nothing else (the message's event kind plays no part). Values are plain and may be
// used on any thread; the name table is built once and only read afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

#include "tidewatch/model/event_type.hpp"
#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/payloads/authentication.hpp"
#include "tidewatch/model/payloads/authorization.hpp"
#include "tidewatch/model/payloads/background_task.hpp"
#include "tidewatch/model/payloads/directory_accounts.hpp"
#include "tidewatch/model/payloads/directory_groups.hpp"
#include "tidewatch/model/payloads/file_access.hpp"
#include "tidewatch/model/payloads/file_attributes.hpp"
#include "tidewatch/model/payloads/file_naming.hpp"
#include "tidewatch/model/payloads/file_provider.hpp"
#include "tidewatch/model/payloads/identity.hpp"
#include "tidewatch/model/payloads/login.hpp"
#include "tidewatch/model/payloads/malware.hpp"
#include "tidewatch/model/payloads/memory_kernel_mount.hpp"
#include "tidewatch/model/payloads/privilege.hpp"
#include "tidewatch/model/payloads/process_lifecycle.hpp"
#include "tidewatch/model/payloads/profile.hpp"
#include "tidewatch/model/payloads/remote_session.hpp"
#include "tidewatch/model/payloads/socket_pty.hpp"
#include "tidewatch/model/payloads/task_port.hpp"
#include "tidewatch/model/payloads/without_fields.hpp"
#include "tidewatch/model/payloads/xpc_network.hpp"

// The event names in the order of the keys of an event object, each with the kind of its
// notification; the names are also the suffixes of the payload records' types.
#define TIDEWATCH_EVENTS(X)                                                    \
  X(open, ES_EVENT_TYPE_NOTIFY_OPEN)                                           \
  X(exec, ES_EVENT_TYPE_NOTIFY_EXEC)                                           \
  X(fork, ES_EVENT_TYPE_NOTIFY_FORK)                                           \
  X(rename, ES_EVENT_TYPE_NOTIFY_RENAME)                                       \
  X(close, ES_EVENT_TYPE_NOTIFY_CLOSE)                                         \
  X(create, ES_EVENT_TYPE_NOTIFY_CREATE)                                       \
  X(exchangedata, ES_EVENT_TYPE_NOTIFY_EXCHANGEDATA)                           \
  X(exit, ES_EVENT_TYPE_NOTIFY_EXIT)                                           \
  X(get_task, ES_EVENT_TYPE_NOTIFY_GET_TASK)                                   \
  X(kextload, ES_EVENT_TYPE_NOTIFY_KEXTLOAD)                                   \
  X(kextunload, ES_EVENT_TYPE_NOTIFY_KEXTUNLOAD)                               \
  X(link, ES_EVENT_TYPE_NOTIFY_LINK)                                           \
  X(mmap, ES_EVENT_TYPE_NOTIFY_MMAP)                                           \
  X(mprotect, ES_EVENT_TYPE_NOTIFY_MPROTECT)                                   \
  X(mount, ES_EVENT_TYPE_NOTIFY_MOUNT)                                         \
  X(unmount, ES_EVENT_TYPE_NOTIFY_UNMOUNT)                                     \
  X(iokit_open, ES_EVENT_TYPE_NOTIFY_IOKIT_OPEN)                               \
  X(setattrlist, ES_EVENT_TYPE_NOTIFY_SETATTRLIST)                             \
  X(setextattr, ES_EVENT_TYPE_NOTIFY_SETEXTATTR)                               \
  X(setflags, ES_EVENT_TYPE_NOTIFY_SETFLAGS)                                   \
  X(setmode, ES_EVENT_TYPE_NOTIFY_SETMODE)                                     \
  X(setowner, ES_EVENT_TYPE_NOTIFY_SETOWNER)                                   \
  X(signal, ES_EVENT_TYPE_NOTIFY_SIGNAL)                                       \
  X(unlink, ES_EVENT_TYPE_NOTIFY_UNLINK)                                       \
  X(write, ES_EVENT_TYPE_NOTIFY_WRITE)                                         \
  X(file_provider_materialize, ES_EVENT_TYPE_NOTIFY_FILE_PROVIDER_MATERIALIZE) \
  X(file_provider_update, ES_EVENT_TYPE_NOTIFY_FILE_PROVIDER_UPDATE)           \
  X(readlink, ES_EVENT_TYPE_NOTIFY_READLINK)                                   \
  X(truncate, ES_EVENT_TYPE_NOTIFY_TRUNCATE)                                   \
  X(lookup, ES_EVENT_TYPE_NOTIFY_LOOKUP)                                       \
  X(chdir, ES_EVENT_TYPE_NOTIFY_CHDIR)                                         \
  X(getattrlist, ES_EVENT_TYPE_NOTIFY_GETATTRLIST)                             \
  X(stat, ES_EVENT_TYPE_NOTIFY_STAT)                                           \
  X(access, ES_EVENT_TYPE_NOTIFY_ACCESS)                                       \
  X(chroot, ES_EVENT_TYPE_NOTIFY_CHROOT)                                       \
  X(utimes, ES_EVENT_TYPE_NOTIFY_UTIMES)                                       \
  X(clone, ES_EVENT_TYPE_NOTIFY_CLONE)                                         \
  X(fcntl, ES_EVENT_TYPE_NOTIFY_FCNTL)                                         \
  X(getextattr, ES_EVENT_TYPE_NOTIFY_GETEXTATTR)                               \
  X(listextattr, ES_EVENT_TYPE_NOTIFY_LISTEXTATTR)                             \
  X(readdir, ES_EVENT_TYPE_NOTIFY_READDIR)                                     \
  X(deleteextattr, ES_EVENT_TYPE_NOTIFY_DELETEEXTATTR)                         \
  X(fsgetpath, ES_EVENT_TYPE_NOTIFY_FSGETPATH)                                 \
  X(dup, ES_EVENT_TYPE_NOTIFY_DUP)                                             \
  X(settime, ES_EVENT_TYPE_NOTIFY_SETTIME)                                     \
  X(uipc_bind, ES_EVENT_TYPE_NOTIFY_UIPC_BIND)                                 \
  X(uipc_connect, ES_EVENT_TYPE_NOTIFY_UIPC_CONNECT)                           \
  X(setacl, ES_EVENT_TYPE_NOTIFY_SETACL)                                       \
  X(pty_grant, ES_EVENT_TYPE_NOTIFY_PTY_GRANT)                                 \
  X(pty_close, ES_EVENT_TYPE_NOTIFY_PTY_CLOSE)                                 \
  X(proc_check, ES_EVENT_TYPE_NOTIFY_PROC_CHECK)                               \
  X(searchfs, ES_EVENT_TYPE_NOTIFY_SEARCHFS)                                   \
  X(proc_suspend_resume, ES_EVENT_TYPE_NOTIFY_PROC_SUSPEND_RESUME)             \
  X(cs_invalidated, ES_EVENT_TYPE_NOTIFY_CS_INVALIDATED)                       \
  X(get_task_name, ES_EVENT_TYPE_NOTIFY_GET_TASK_NAME)                         \
  X(trace, ES_EVENT_TYPE_NOTIFY_TRACE)                                         \
  X(remote_thread_create, ES_EVENT_TYPE_NOTIFY_REMOTE_THREAD_CREATE)           \
  X(remount, ES_EVENT_TYPE_NOTIFY_REMOUNT)                                     \
  X(get_task_read, ES_EVENT_TYPE_NOTIFY_GET_TASK_READ)                         \
  X(get_task_inspect, ES_EVENT_TYPE_NOTIFY_GET_TASK_INSPECT)                   \
  X(setuid, ES_EVENT_TYPE_NOTIFY_SETUID)                                       \
  X(setgid, ES_EVENT_TYPE_NOTIFY_SETGID)                                       \
  X(seteuid, ES_EVENT_TYPE_NOTIFY_SETEUID)                                     \
  X(setegid, ES_EVENT_TYPE_NOTIFY_SETEGID)                                     \
  X(setreuid, ES_EVENT_TYPE_NOTIFY_SETREUID)                                   \
  X(setregid, ES_EVENT_TYPE_NOTIFY_SETREGID)                                   \
  X(copyfile, ES_EVENT_TYPE_NOTIFY_COPYFILE)                                   \
  X(authentication, ES_EVENT_TYPE_NOTIFY_AUTHENTICATION)                       \
  X(xp_malware_detected, ES_EVENT_TYPE_NOTIFY_XP_MALWARE_DETECTED)             \
  X(xp_malware_remediated, ES_EVENT_TYPE_NOTIFY_XP_MALWARE_REMEDIATED)         \
  X(lw_session_login, ES_EVENT_TYPE_NOTIFY_LW_SESSION_LOGIN)                   \
  X(lw_session_logout, ES_EVENT_TYPE_NOTIFY_LW_SESSION_LOGOUT)                 \
  X(lw_session_lock, ES_EVENT_TYPE_NOTIFY_LW_SESSION_LOCK)                     \
  X(lw_session_unlock, ES_EVENT_TYPE_NOTIFY_LW_SESSION_UNLOCK)                 \
  X(screensharing_attach, ES_EVENT_TYPE_NOTIFY_SCREENSHARING_ATTACH)           \
  X(screensharing_detach, ES_EVENT_TYPE_NOTIFY_SCREENSHARING_DETACH)           \
  X(openssh_login, ES_EVENT_TYPE_NOTIFY_OPENSSH_LOGIN)                         \
  X(openssh_logout, ES_EVENT_TYPE_NOTIFY_OPENSSH_LOGOUT)                       \
  X(login_login, ES_EVENT_TYPE_NOTIFY_LOGIN_LOGIN)                             \
  X(login_logout, ES_EVENT_TYPE_NOTIFY_LOGIN_LOGOUT)                           \
  X(btm_launch_item_add, ES_EVENT_TYPE_NOTIFY_BTM_LAUNCH_ITEM_ADD)             \
  X(btm_launch_item_remove, ES_EVENT_TYPE_NOTIFY_BTM_LAUNCH_ITEM_REMOVE)       \
  X(authorization_judgement, ES_EVENT_TYPE_NOTIFY_AUTHORIZATION_JUDGEMENT)     \
  X(authorization_petition, ES_EVENT_TYPE_NOTIFY_AUTHORIZATION_PETITION)       \
  X(od_attribute_set, ES_EVENT_TYPE_NOTIFY_OD_ATTRIBUTE_SET)                   \
  X(od_attribute_value_add, ES_EVENT_TYPE_NOTIFY_OD_ATTRIBUTE_VALUE_ADD)       \
  X(od_attribute_value_remove, ES_EVENT_TYPE_NOTIFY_OD_ATTRIBUTE_VALUE_REMOVE) \
  X(od_create_group, ES_EVENT_TYPE_NOTIFY_OD_CREATE_GROUP)                     \
  X(od_create_user, ES_EVENT_TYPE_NOTIFY_OD_CREATE_USER)                       \
  X(od_delete_group, ES_EVENT_TYPE_NOTIFY_OD_DELETE_GROUP)                     \
  X(od_delete_user, ES_EVENT_TYPE_NOTIFY_OD_DELETE_USER)                       \
  X(od_disable_user, ES_EVENT_TYPE_NOTIFY_OD_DISABLE_USER)                     \
  X(od_enable_user, ES_EVENT_TYPE_NOTIFY_OD_ENABLE_USER)                       \
  X(od_group_add, ES_EVENT_TYPE_NOTIFY_OD_GROUP_ADD)                           \
  X(od_group_remove, ES_EVENT_TYPE_NOTIFY_OD_GROUP_REMOVE)                     \
  X(od_group_set, ES_EVENT_TYPE_NOTIFY_OD_GROUP_SET)                           \
  X(od_modify_password, ES_EVENT_TYPE_NOTIFY_OD_MODIFY_PASSWORD)               \
  X(profile_add, ES_EVENT_TYPE_NOTIFY_PROFILE_ADD)                             \
  X(profile_remove, ES_EVENT_TYPE_NOTIFY_PROFILE_REMOVE)                       \
  X(su, ES_EVENT_TYPE_NOTIFY_SU)                                               \
  X(sudo, ES_EVENT_TYPE_NOTIFY_SUDO)                                           \
  X(xpc_connect, ES_EVENT_TYPE_NOTIFY_XPC_CONNECT)                             \
  X(networkflow, ES_EVENT_TYPE_NOTIFY_NETWORKFLOW)

namespace tidewatch {

namespace detail {

// The variant of the types before the closing void; the table gives its list with a comma after
// every entry.
template <class Done, class... Rest>
struct VariantUpTo;
// Moves the next type into the variant being built and recurses on the rest. The table puts a
// comma after its last entry, and a list cannot end in a comma, which is why a closing void is
// needed.
template <class... Done, class Next, class... Rest>
struct VariantUpTo<std::variant<Done...>, Next, Rest...>
    : VariantUpTo<std::variant<Done..., Next>, Rest...> {};
// Reached when void is the only type left; the types gathered so far become the result.
template <class... Done>
struct VariantUpTo<std::variant<Done...>, void> {
  using type = std::variant<Done...>;
};

}  // namespace detail

// ESEvent keeps no tag of its own. key(), the member name written, and the record read or written
// all come from payload_.index(), so they cannot fall out of step.
class ESEvent {
 public:
  // The key of an event object: one event name. Keys have no integer form.
  class CodingKeys {
   public:
// Each table entry becomes one enumerator, numbered from 0 in table order. As an unscoped enum
// inside CodingKeys, the names are written CodingKeys::exec and convert to integers, which is how
// they index kNames, kKinds and kReaders.
#define TIDEWATCH_DETAIL_EVENT_KEY(name, type) name,
    enum Name : std::uint8_t { TIDEWATCH_EVENTS(TIDEWATCH_DETAIL_EVENT_KEY) };
#undef TIDEWATCH_DETAIL_EVENT_KEY
    // Relies on networkflow being the last entry; an event appended after it without updating this
    // trips the static_asserts in event.cpp. With std::uint8_t as the base, at most 256 events
    // fit.
    static constexpr std::size_t kCount = networkflow + 1;

    // Not explicit, so a Name converts to CodingKeys implicitly, which key() relies on when it
    // returns a Name.
    constexpr CodingKeys(Name name) : name_(name) {}
    constexpr Name name() const { return name_; }

    // The key whose event name is exactly the text (same case, nothing trimmed), else none.
    static std::optional<CodingKeys> fromStringValue(std::string_view text);
    // Same lookup as fromStringValue, since the raw value of a key is its event name.
    static std::optional<CodingKeys> fromRawValue(std::string_view text) {
      return fromStringValue(text);
    }
    // Always none: no integer names a key, so a lookup by integer never matches.
    static constexpr std::optional<CodingKeys> fromIntValue(std::int64_t) { return std::nullopt; }

    // The event name.
    std::string_view rawValue() const;
    // Same text as rawValue.
    std::string_view stringValue() const { return rawValue(); }
    // Always none, matching fromIntValue.
    constexpr std::optional<std::int64_t> intValue() const { return std::nullopt; }
    // The kind of the notification of this event; its authorisation kind, where there is one,
    // has the same short name.
    EventType eventType() const;

    // Compares only the Name, the same thing std::hash below reaches through rawValue.
    constexpr bool operator==(const CodingKeys&) const = default;

   private:
    // Indexes kNames and kKinds in event.cpp, so it lies below kCount.
    Name name_;
  };

// Pastes ESEvent_ before each event name, so exec picks the record type ESEvent_exec. Each entry
// ends in a comma, which the closing void absorbs.
#define TIDEWATCH_DETAIL_EVENT_RECORD(name, type) ESEvent_##name,
  // One alternative per key, in key order, so an alternative's index is its key.
  using Payload = detail::VariantUpTo<std::variant<>,
                                      TIDEWATCH_EVENTS(TIDEWATCH_DETAIL_EVENT_RECORD) void>::type;
#undef TIDEWATCH_DETAIL_EVENT_RECORD

  // The variant index is the key because the alternatives follow key order. For example, a held
  // ESEvent_fork has index 2, which is the enumerator fork.
  CodingKeys key() const { return static_cast<CodingKeys::Name>(payload_.index()); }
  // Read-only; the held record changes only through readJSON, which can also switch the
  // alternative.
  const Payload& payload() const { return payload_; }

  // Reads the first member whose name is an event name (in the order of the text); the other
  // members are not looked at. A record already held under the same name is read into in place,
  // so reading line after line into one message reuses its storage.
  bool readJSON(const ::simdjson::dom::element& value, detail::Reader& reader);
  // Writes an object of one member, named by key() and holding the record's own JSON.
  void writeJSON(detail::JsonWriter& writer) const;

 private:
  // A default-constructed std::variant holds its first alternative. So a new ESEvent holds a
  // default-constructed ESEvent_open, and key() is open until readJSON reads another event.
  Payload payload_;
};

}  // namespace tidewatch

// Lets CodingKeys serve as the key of std::unordered_map and std::unordered_set.
template <>
struct std::hash<tidewatch::ESEvent::CodingKeys> {
  std::size_t operator()(tidewatch::ESEvent::CodingKeys key) const noexcept {
    // Hashes the event name, so equal keys, which have equal names, hash alike.
    return std::hash<std::string_view>{}(key.rawValue());
  }
};
