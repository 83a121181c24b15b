/*
 * Tests of the EventType enumeration through the generic helpers allCases, toInteger, fromInteger,
 * shortName and caseName. The cases run as one block of system kinds numbered 0 to 146, ending
 * with ES_EVENT_TYPE_LAST, followed by a single network-flow case numbered 90210. Short names must
 * match exactly the event names in kEventNames, plus one empty name. Conversion from an integer
 * must accept only the block and 90210, and refuse everything in the gap between them.
 */
#include "tidewatch/model/event_type.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "model_test_support.hpp"

namespace model_test {
namespace {

using tidewatch::EventType;

// The event names of the event union.
const std::set<std::string> kEventNames = {"open",
                                           "exec",
                                           "fork",
                                           "rename",
                                           "close",
                                           "create",
                                           "exchangedata",
                                           "exit",
                                           "get_task",
                                           "kextload",
                                           "kextunload",
                                           "link",
                                           "mmap",
                                           "mprotect",
                                           "mount",
                                           "unmount",
                                           "iokit_open",
                                           "setattrlist",
                                           "setextattr",
                                           "setflags",
                                           "setmode",
                                           "setowner",
                                           "signal",
                                           "unlink",
                                           "write",
                                           "file_provider_materialize",
                                           "file_provider_update",
                                           "readlink",
                                           "truncate",
                                           "lookup",
                                           "chdir",
                                           "getattrlist",
                                           "stat",
                                           "access",
                                           "chroot",
                                           "utimes",
                                           "clone",
                                           "fcntl",
                                           "getextattr",
                                           "listextattr",
                                           "readdir",
                                           "deleteextattr",
                                           "fsgetpath",
                                           "dup",
                                           "settime",
                                           "uipc_bind",
                                           "uipc_connect",
                                           "setacl",
                                           "pty_grant",
                                           "pty_close",
                                           "proc_check",
                                           "searchfs",
                                           "proc_suspend_resume",
                                           "cs_invalidated",
                                           "get_task_name",
                                           "trace",
                                           "remote_thread_create",
                                           "remount",
                                           "get_task_read",
                                           "get_task_inspect",
                                           "setuid",
                                           "setgid",
                                           "seteuid",
                                           "setegid",
                                           "setreuid",
                                           "setregid",
                                           "copyfile",
                                           "authentication",
                                           "xp_malware_detected",
                                           "xp_malware_remediated",
                                           "lw_session_login",
                                           "lw_session_logout",
                                           "lw_session_lock",
                                           "lw_session_unlock",
                                           "screensharing_attach",
                                           "screensharing_detach",
                                           "openssh_login",
                                           "openssh_logout",
                                           "login_login",
                                           "login_logout",
                                           "btm_launch_item_add",
                                           "btm_launch_item_remove",
                                           "authorization_judgement",
                                           "authorization_petition",
                                           "od_attribute_set",
                                           "od_attribute_value_add",
                                           "od_attribute_value_remove",
                                           "od_create_group",
                                           "od_create_user",
                                           "od_delete_group",
                                           "od_delete_user",
                                           "od_disable_user",
                                           "od_enable_user",
                                           "od_group_add",
                                           "od_group_remove",
                                           "od_group_set",
                                           "od_modify_password",
                                           "profile_add",
                                           "profile_remove",
                                           "su",
                                           "sudo",
                                           "xpc_connect",
                                           "networkflow"};

// The 148 cases are 147 system kinds plus the network-flow case. The loop checks that each system
// kind's integer equals its position, so a case's index in allCases and its number are the same
// for 0 to 146. ES_EVENT_TYPE_LAST is itself a case, at index 146.
TEST(EventType, AllCasesAreTheSystemKindsInOrderThenNetworkFlows) {
  const auto cases = tidewatch::allCases<EventType>();
  // ASSERT rather than EXPECT, because the indexing below would run past the end of a shorter
  // list.
  ASSERT_EQ(cases.size(), 148u);
  for (std::size_t i = 0; i < 147; ++i) EXPECT_EQ(tidewatch::toInteger(cases[i]), i);
  EXPECT_EQ(cases.front(), EventType::ES_EVENT_TYPE_AUTH_EXEC);
  EXPECT_EQ(cases[146], EventType::ES_EVENT_TYPE_LAST);
  EXPECT_EQ(cases.back(), EventType::ES_EVENT_TYPE_NOTIFY_NETWORKFLOW);
  // The network-flow case sits last in allCases even though its number is far beyond 146, so the
  // list is not a plain 0-based range.
  EXPECT_EQ(tidewatch::toInteger(cases.back()), 90210);
}

// Counts how many kinds share each short name. An event with both an AUTH and a NOTIFY kind gives
// a count of 2, and one with a single kind gives 1. The totals add up: 44 pairs × 2 + 59 singles +
// 1 case with the empty name = 148 cases. The 103 distinct names (44 + 59) must equal kEventNames,
// so that set has to hold exactly 103 names.
TEST(EventType, ShortNamesAreTheEventNamesOfTheUnionAndTheEmptyText) {
  // A std::map, so ++ on a name not yet seen starts from 0, and names are visited in sorted order
  // below.
  std::map<std::string, int> kinds;  // event name -> number of kinds giving it
  for (EventType type : tidewatch::allCases<EventType>()) ++kinds[tidewatch::shortName(type)];
  std::set<std::string> names;
  int pairs = 0, singles = 0;
  for (const auto& [name, count] : kinds) {
    // The empty short name is kept out of the name set and the pair/single counts. Only one case
    // may give it; the next test shows it is ES_EVENT_TYPE_LAST.
    if (name.empty()) {
      EXPECT_EQ(count, 1);
      continue;
    }
    names.insert(name);
    // No name may come from three or more kinds. Streaming the name makes a failure point to the
    // offending event.
    EXPECT_LE(count, 2) << name;
    (count == 2 ? pairs : singles) += 1;
  }
  // Checked separately, because if no case gave the empty name, the branch above would never run
  // and nothing would fail.
  EXPECT_TRUE(kinds.contains(""));
  EXPECT_EQ(names, kEventNames);
  EXPECT_EQ(pairs, 44);
  EXPECT_EQ(singles, 59);
}

// Pairs of case and expected short name. Both AUTH and NOTIFY kinds of an event give the same
// name, as with exec and get_task. Names that merely start with another name stay distinct:
// ES_EVENT_TYPE_NOTIFY_GET_TASK_READ gives get_task_read, not get_task. Multi-part rests keep
// their underscores, as in od_attribute_value_remove. LAST gives the empty text.
TEST(EventType, ShortNameDropsPrefixAndActionAndKeepsTheRest) {
  const std::pair<EventType, const char*> cases[] = {
      {EventType::ES_EVENT_TYPE_AUTH_EXEC, "exec"},
      {EventType::ES_EVENT_TYPE_NOTIFY_EXEC, "exec"},
      {EventType::ES_EVENT_TYPE_AUTH_GET_TASK, "get_task"},
      {EventType::ES_EVENT_TYPE_NOTIFY_GET_TASK, "get_task"},
      {EventType::ES_EVENT_TYPE_NOTIFY_GET_TASK_READ, "get_task_read"},
      {EventType::ES_EVENT_TYPE_NOTIFY_GET_TASK_INSPECT, "get_task_inspect"},
      {EventType::ES_EVENT_TYPE_NOTIFY_GET_TASK_NAME, "get_task_name"},
      {EventType::ES_EVENT_TYPE_NOTIFY_LW_SESSION_UNLOCK, "lw_session_unlock"},
      {EventType::ES_EVENT_TYPE_NOTIFY_BTM_LAUNCH_ITEM_ADD, "btm_launch_item_add"},
      {EventType::ES_EVENT_TYPE_NOTIFY_FILE_PROVIDER_MATERIALIZE, "file_provider_materialize"},
      {EventType::ES_EVENT_TYPE_NOTIFY_OD_ATTRIBUTE_VALUE_REMOVE, "od_attribute_value_remove"},
      {EventType::ES_EVENT_TYPE_NOTIFY_NETWORKFLOW, "networkflow"},
      {EventType::ES_EVENT_TYPE_LAST, ""},
  };
  for (const auto& [type, name] : cases) {
    // caseName in the message identifies which row failed, since the expected name alone can be
    // shared by two cases.
    EXPECT_EQ(tidewatch::shortName(type), name) << tidewatch::caseName(type);
  }
}

// fromInteger maps 0, 146 and 90210 to their cases. Each value just outside those bounds (-1, 147,
// 90209, 90211) and one value inside the gap (500) must give nullopt rather than a case.
TEST(EventType, FromAnIntegerKnowsTheSystemRangeAndNetworkFlows) {
  EXPECT_EQ(tidewatch::fromInteger<EventType>(0), EventType::ES_EVENT_TYPE_AUTH_EXEC);
  EXPECT_EQ(tidewatch::fromInteger<EventType>(146), EventType::ES_EVENT_TYPE_LAST);
  EXPECT_EQ(tidewatch::fromInteger<EventType>(90210), EventType::ES_EVENT_TYPE_NOTIFY_NETWORKFLOW);
  // std::int64_t so that -1 and the values past 146 can be passed without narrowing.
  for (std::int64_t none : {-1, 147, 500, 90209, 90211}) {
    EXPECT_EQ(tidewatch::fromInteger<EventType>(none), std::nullopt) << none;
  }
}

}  // namespace
}  // namespace model_test
