// Every enumeration against its full case table: each integer that names a case reads as that
// case and is written back unchanged; the integers just outside the range and at both edges of
// every gap fail with dataCorrupted.
#include "tidewatch/model/enumerations.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "model_test_support.hpp"
#include "tidewatch/model/detail/record_coding.hpp"
#include "tidewatch/model/event_type.hpp"

namespace model_test {
namespace {

using namespace tidewatch;
using Cases = std::vector<std::pair<std::int64_t, std::string>>;

// A record with a single field named value, so each enumeration is read from {"value":N} and a
// refusal is reported at the path "value". One instantiation exists per enumeration in the table
// below.
template <class E>
struct Holder {
  // The macro is the class's only member line, so it must declare the readJSON and writeJSON
  // members that are defined out of class below; it also lists the field for the record coder.
  TIDEWATCH_FIELDS((E, value));
};

// Each out-of-class member of the class template repeats the template header, and every Holder<E>
// gets its own copy.
template <class E>
bool Holder<E>::readJSON(const simdjson::dom::element& value, detail::Reader& reader) {
  // Hands the whole object to the shared record reader, which decodes the value field as E; its
  // bool result is returned unchanged.
  return detail::readRecord(value, *this, reader);
}

// Writing also goes through the shared record code, so the text compared with the input is what
// any record with an enumeration field would produce.
template <class E>
void Holder<E>::writeJSON(detail::JsonWriter& writer) const {
  // The written form is the bare integer inside the object, which is why a successful round trip
  // must reproduce {"value":N} byte for byte.
  detail::writeRecord(writer, *this);
}

// One parameter row per enumeration. The two type-specific operations are stored as plain function
// pointers, so a single non-template fixture can drive every E through the same tests.
struct EnumerationCase {
  // Serves as both the expected EnumDescriptor name and the suffix of each generated test name, so
  // it must be a valid gtest name and unique across rows.
  std::string name;
  Cases cases;  // in declaration order
  // Returns the enumeration's descriptor, whose case list is compared position by position with
  // cases.
  const EnumDescriptor& (*descriptor)();
  // Reads the text as Holder<E> and reports the failure if any, a dump of what was read, and the
  // text written back.
  Outcome (*readAndWrite)(std::string_view);
};

// gtest prints parameters through this overload, so a failing row is shown by its enumeration name
// rather than by its full case table.
void PrintTo(const EnumerationCase& c, std::ostream* out) { *out << c.name; }

// Builds the row for E. The descriptor lambda captures nothing, which is what lets it convert to
// the function-pointer field.
template <class E>
EnumerationCase enumeration(std::string name, Cases cases) {
  // enumDescriptor is chosen by the type of its E{} argument, and readAndWrite is instantiated for
  // Holder<E>, so both pointers are fixed at compile time per row.
  return {std::move(name), std::move(cases),
          []() -> const EnumDescriptor& { return enumDescriptor(E{}); },
          &model_test::readAndWrite<Holder<E>>};
}

// Expands inclusive spans into every integer they hold, in order. For example, {{0, 4}, {6, 8}}
// gives 0 1 2 3 4 6 7 8, and a span whose first is above its last adds nothing.
std::vector<std::int64_t> ranges(std::vector<std::pair<std::int64_t, std::int64_t>> spans) {
  std::vector<std::int64_t> values;
  for (auto [first, last] : spans) {
    // Both ends are inclusive, so a one-value span such as {90210, 90210} contributes exactly one
    // integer.
    for (std::int64_t v = first; v <= last; ++v) values.push_back(v);
  }
  return values;
}

// Pairs values with names by position. With ranges({{0, 146}, {90210, 90210}}), the 147th name is
// paired with 146 and the 148th, last, name with 90210.
Cases withValues(const std::vector<std::int64_t>& values, const std::vector<std::string>& names) {
  // A count mismatch throws rather than pairing what it can, because one missing or extra name
  // would silently shift every later pairing.
  if (values.size() != names.size()) throw std::logic_error("table sizes differ");
  Cases cases;
  // The pairs keep the order of values, which for every table built here is ascending, as
  // integersWithoutCase needs.
  for (std::size_t i = 0; i < values.size(); ++i) cases.emplace_back(values[i], names[i]);
  return cases;
}

// The integers that must name no case: next to the range and at both edges of each gap.
std::vector<std::int64_t> integersWithoutCase(const Cases& cases) {
  // Starts with both int64 extremes and the integers just past the lowest and highest cases. front
  // and back are those cases only because each table is ascending, and the table must not be
  // empty.
  std::vector<std::int64_t> values = {std::numeric_limits<std::int64_t>::min(),
                                      cases.front().first - 1, cases.back().first + 1,
                                      std::numeric_limits<std::int64_t>::max()};
  // Adjacent cases more than one apart bound a gap, and both edges of the gap are added. For
  // ESProcCheckType (1 to 9, then 14) the list is min, 0, 15, max, 10, 13; a one-wide gap such as
  // 2 in ESProcSuspendResumeType adds 2 twice.
  for (std::size_t i = 1; i < cases.size(); ++i) {
    if (cases[i].first - cases[i - 1].first > 1) {
      values.push_back(cases[i - 1].first + 1);
      values.push_back(cases[i].first - 1);
    }
  }
  // The list may hold duplicates and is not sorted. Each entry is simply tested on its own, so
  // neither matters.
  return values;
}

// Stateless fixture; each TEST_P below runs once per row of the instantiation.
class Enumeration : public ::testing::TestWithParam<EnumerationCase> {};

// Checks the descriptor rather than reading: its name and every case's value and name, position by
// position. A case that is reordered, renamed or renumbered fails here even if reading still
// works.
TEST_P(Enumeration, HasExactlyItsCasesInDeclarationOrder) {
  const EnumerationCase& c = GetParam();
  // The descriptor is held by reference, as the function returns it, and is only read.
  const EnumDescriptor& descriptor = c.descriptor();
  EXPECT_EQ(descriptor.name, c.name);
  // ASSERT stops the test on a size difference, so the loop below never indexes past the shorter
  // list.
  ASSERT_EQ(descriptor.cases.size(), c.cases.size());
  for (std::size_t i = 0; i < c.cases.size(); ++i) {
    // The streamed index tells which position differs, since many rows have dozens of cases.
    EXPECT_EQ(descriptor.cases[i].value, c.cases[i].first) << i;
    EXPECT_EQ(descriptor.cases[i].name, c.cases[i].second) << i;
  }
}

// Round trip for every case. For ESSetOrClear's 1, the text {"value":1} must dump as
// {value=ES_CLEAR:1;} and be written back as exactly {"value":1}.
TEST_P(Enumeration, EveryCaseReadsAndIsWrittenBackAsItsInteger) {
  for (const auto& [value, name] : GetParam().cases) {
    // std::to_string gives the plain decimal form, including a leading minus for negative values,
    // which is also the form the writer must produce.
    const std::string text = "{\"value\":" + std::to_string(value) + "}";
    const Outcome outcome = GetParam().readAndWrite(text);
    // gtest evaluates the streamed message only when the assertion fails, which here means failure
    // holds a value to dereference.
    ASSERT_FALSE(outcome.failure) << outcome.failure->text();
    // The dump carries both the case name and its integer. It therefore catches a case read under
    // the wrong name even when writing back gives the right number.
    EXPECT_EQ(outcome.dump, "{value=" + name + ":" + std::to_string(value) + ";}");
    // Comparing text rather than parsed values also rejects extra spaces, field reordering or a
    // quoted form in the output.
    EXPECT_EQ(outcome.written, text);
  }
}

// Each integer from integersWithoutCase must be refused as dataCorrupted at path value. The
// description must name the integer and the enumeration, e.g. "15 names no case of
// ESProcCheckType".
TEST_P(Enumeration, IntegersOutsideTheRangeAndInGapsFailAsCorrupted) {
  for (std::int64_t value : integersWithoutCase(GetParam().cases)) {
    // The int64 extremes print as full 19-digit integers. They must still reach the case lookup
    // and be refused there, not fail as some other kind.
    const Outcome outcome = GetParam().readAndWrite("{\"value\":" + std::to_string(value) + "}");
    // On an unexpected success, the message shows the integer and what it was read as. ASSERT then
    // ends the test, so the lines below only run when failure holds a value.
    ASSERT_TRUE(outcome.failure) << value << " read as " << outcome.dump;
    EXPECT_EQ(outcome.failure->kind, ReadingFailure::Kind::dataCorrupted) << value;
    // The path is the single field's name, so it stays "value" for every enumeration.
    EXPECT_EQ(outcome.failure->pathText(), "value");
    // The expected text is built from the row's name, so it also checks that the descriptor's name
    // is the one used in reading failures.
    EXPECT_EQ(outcome.failure->description,
              std::to_string(value) + " names no case of " + GetParam().name);
  }
}

// Long tables are built with ranges and withValues, so their names are counted against their
// values; short ones list their pairs directly. The final lambda names each test after its row,
// e.g. All/Enumeration.EveryCaseReadsAndIsWrittenBackAsItsInteger/EventType. ESIPProtocol's eight
// spans leave seven gaps to probe, EventType's jump from 146 to 90210 adds 147 and 90209, and
// enumerations starting at 1 get 0 refused.
INSTANTIATE_TEST_SUITE_P(
    All, Enumeration,
    ::testing::Values(
        enumeration<EventType>("EventType",
                               withValues(ranges({{0, 146}, {90210, 90210}}),
                                          {"ES_EVENT_TYPE_AUTH_EXEC",
                                           "ES_EVENT_TYPE_AUTH_OPEN",
                                           "ES_EVENT_TYPE_AUTH_KEXTLOAD",
                                           "ES_EVENT_TYPE_AUTH_MMAP",
                                           "ES_EVENT_TYPE_AUTH_MPROTECT",
                                           "ES_EVENT_TYPE_AUTH_MOUNT",
                                           "ES_EVENT_TYPE_AUTH_RENAME",
                                           "ES_EVENT_TYPE_AUTH_SIGNAL",
                                           "ES_EVENT_TYPE_AUTH_UNLINK",
                                           "ES_EVENT_TYPE_NOTIFY_EXEC",
                                           "ES_EVENT_TYPE_NOTIFY_OPEN",
                                           "ES_EVENT_TYPE_NOTIFY_FORK",
                                           "ES_EVENT_TYPE_NOTIFY_CLOSE",
                                           "ES_EVENT_TYPE_NOTIFY_CREATE",
                                           "ES_EVENT_TYPE_NOTIFY_EXCHANGEDATA",
                                           "ES_EVENT_TYPE_NOTIFY_EXIT",
                                           "ES_EVENT_TYPE_NOTIFY_GET_TASK",
                                           "ES_EVENT_TYPE_NOTIFY_KEXTLOAD",
                                           "ES_EVENT_TYPE_NOTIFY_KEXTUNLOAD",
                                           "ES_EVENT_TYPE_NOTIFY_LINK",
                                           "ES_EVENT_TYPE_NOTIFY_MMAP",
                                           "ES_EVENT_TYPE_NOTIFY_MPROTECT",
                                           "ES_EVENT_TYPE_NOTIFY_MOUNT",
                                           "ES_EVENT_TYPE_NOTIFY_UNMOUNT",
                                           "ES_EVENT_TYPE_NOTIFY_IOKIT_OPEN",
                                           "ES_EVENT_TYPE_NOTIFY_RENAME",
                                           "ES_EVENT_TYPE_NOTIFY_SETATTRLIST",
                                           "ES_EVENT_TYPE_NOTIFY_SETEXTATTR",
                                           "ES_EVENT_TYPE_NOTIFY_SETFLAGS",
                                           "ES_EVENT_TYPE_NOTIFY_SETMODE",
                                           "ES_EVENT_TYPE_NOTIFY_SETOWNER",
                                           "ES_EVENT_TYPE_NOTIFY_SIGNAL",
                                           "ES_EVENT_TYPE_NOTIFY_UNLINK",
                                           "ES_EVENT_TYPE_NOTIFY_WRITE",
                                           "ES_EVENT_TYPE_AUTH_FILE_PROVIDER_MATERIALIZE",
                                           "ES_EVENT_TYPE_NOTIFY_FILE_PROVIDER_MATERIALIZE",
                                           "ES_EVENT_TYPE_AUTH_FILE_PROVIDER_UPDATE",
                                           "ES_EVENT_TYPE_NOTIFY_FILE_PROVIDER_UPDATE",
                                           "ES_EVENT_TYPE_AUTH_READLINK",
                                           "ES_EVENT_TYPE_NOTIFY_READLINK",
                                           "ES_EVENT_TYPE_AUTH_TRUNCATE",
                                           "ES_EVENT_TYPE_NOTIFY_TRUNCATE",
                                           "ES_EVENT_TYPE_AUTH_LINK",
                                           "ES_EVENT_TYPE_NOTIFY_LOOKUP",
                                           "ES_EVENT_TYPE_AUTH_CREATE",
                                           "ES_EVENT_TYPE_AUTH_SETATTRLIST",
                                           "ES_EVENT_TYPE_AUTH_SETEXTATTR",
                                           "ES_EVENT_TYPE_AUTH_SETFLAGS",
                                           "ES_EVENT_TYPE_AUTH_SETMODE",
                                           "ES_EVENT_TYPE_AUTH_SETOWNER",
                                           "ES_EVENT_TYPE_AUTH_CHDIR",
                                           "ES_EVENT_TYPE_NOTIFY_CHDIR",
                                           "ES_EVENT_TYPE_AUTH_GETATTRLIST",
                                           "ES_EVENT_TYPE_NOTIFY_GETATTRLIST",
                                           "ES_EVENT_TYPE_NOTIFY_STAT",
                                           "ES_EVENT_TYPE_NOTIFY_ACCESS",
                                           "ES_EVENT_TYPE_AUTH_CHROOT",
                                           "ES_EVENT_TYPE_NOTIFY_CHROOT",
                                           "ES_EVENT_TYPE_AUTH_UTIMES",
                                           "ES_EVENT_TYPE_NOTIFY_UTIMES",
                                           "ES_EVENT_TYPE_AUTH_CLONE",
                                           "ES_EVENT_TYPE_NOTIFY_CLONE",
                                           "ES_EVENT_TYPE_NOTIFY_FCNTL",
                                           "ES_EVENT_TYPE_AUTH_GETEXTATTR",
                                           "ES_EVENT_TYPE_NOTIFY_GETEXTATTR",
                                           "ES_EVENT_TYPE_AUTH_LISTEXTATTR",
                                           "ES_EVENT_TYPE_NOTIFY_LISTEXTATTR",
                                           "ES_EVENT_TYPE_AUTH_READDIR",
                                           "ES_EVENT_TYPE_NOTIFY_READDIR",
                                           "ES_EVENT_TYPE_AUTH_DELETEEXTATTR",
                                           "ES_EVENT_TYPE_NOTIFY_DELETEEXTATTR",
                                           "ES_EVENT_TYPE_AUTH_FSGETPATH",
                                           "ES_EVENT_TYPE_NOTIFY_FSGETPATH",
                                           "ES_EVENT_TYPE_NOTIFY_DUP",
                                           "ES_EVENT_TYPE_AUTH_SETTIME",
                                           "ES_EVENT_TYPE_NOTIFY_SETTIME",
                                           "ES_EVENT_TYPE_NOTIFY_UIPC_BIND",
                                           "ES_EVENT_TYPE_AUTH_UIPC_BIND",
                                           "ES_EVENT_TYPE_NOTIFY_UIPC_CONNECT",
                                           "ES_EVENT_TYPE_AUTH_UIPC_CONNECT",
                                           "ES_EVENT_TYPE_AUTH_EXCHANGEDATA",
                                           "ES_EVENT_TYPE_AUTH_SETACL",
                                           "ES_EVENT_TYPE_NOTIFY_SETACL",
                                           "ES_EVENT_TYPE_NOTIFY_PTY_GRANT",
                                           "ES_EVENT_TYPE_NOTIFY_PTY_CLOSE",
                                           "ES_EVENT_TYPE_AUTH_PROC_CHECK",
                                           "ES_EVENT_TYPE_NOTIFY_PROC_CHECK",
                                           "ES_EVENT_TYPE_AUTH_GET_TASK",
                                           "ES_EVENT_TYPE_AUTH_SEARCHFS",
                                           "ES_EVENT_TYPE_NOTIFY_SEARCHFS",
                                           "ES_EVENT_TYPE_AUTH_FCNTL",
                                           "ES_EVENT_TYPE_AUTH_IOKIT_OPEN",
                                           "ES_EVENT_TYPE_AUTH_PROC_SUSPEND_RESUME",
                                           "ES_EVENT_TYPE_NOTIFY_PROC_SUSPEND_RESUME",
                                           "ES_EVENT_TYPE_NOTIFY_CS_INVALIDATED",
                                           "ES_EVENT_TYPE_NOTIFY_GET_TASK_NAME",
                                           "ES_EVENT_TYPE_NOTIFY_TRACE",
                                           "ES_EVENT_TYPE_NOTIFY_REMOTE_THREAD_CREATE",
                                           "ES_EVENT_TYPE_AUTH_REMOUNT",
                                           "ES_EVENT_TYPE_NOTIFY_REMOUNT",
                                           "ES_EVENT_TYPE_AUTH_GET_TASK_READ",
                                           "ES_EVENT_TYPE_NOTIFY_GET_TASK_READ",
                                           "ES_EVENT_TYPE_NOTIFY_GET_TASK_INSPECT",
                                           "ES_EVENT_TYPE_NOTIFY_SETUID",
                                           "ES_EVENT_TYPE_NOTIFY_SETGID",
                                           "ES_EVENT_TYPE_NOTIFY_SETEUID",
                                           "ES_EVENT_TYPE_NOTIFY_SETEGID",
                                           "ES_EVENT_TYPE_NOTIFY_SETREUID",
                                           "ES_EVENT_TYPE_NOTIFY_SETREGID",
                                           "ES_EVENT_TYPE_AUTH_COPYFILE",
                                           "ES_EVENT_TYPE_NOTIFY_COPYFILE",
                                           "ES_EVENT_TYPE_NOTIFY_AUTHENTICATION",
                                           "ES_EVENT_TYPE_NOTIFY_XP_MALWARE_DETECTED",
                                           "ES_EVENT_TYPE_NOTIFY_XP_MALWARE_REMEDIATED",
                                           "ES_EVENT_TYPE_NOTIFY_LW_SESSION_LOGIN",
                                           "ES_EVENT_TYPE_NOTIFY_LW_SESSION_LOGOUT",
                                           "ES_EVENT_TYPE_NOTIFY_LW_SESSION_LOCK",
                                           "ES_EVENT_TYPE_NOTIFY_LW_SESSION_UNLOCK",
                                           "ES_EVENT_TYPE_NOTIFY_SCREENSHARING_ATTACH",
                                           "ES_EVENT_TYPE_NOTIFY_SCREENSHARING_DETACH",
                                           "ES_EVENT_TYPE_NOTIFY_OPENSSH_LOGIN",
                                           "ES_EVENT_TYPE_NOTIFY_OPENSSH_LOGOUT",
                                           "ES_EVENT_TYPE_NOTIFY_LOGIN_LOGIN",
                                           "ES_EVENT_TYPE_NOTIFY_LOGIN_LOGOUT",
                                           "ES_EVENT_TYPE_NOTIFY_BTM_LAUNCH_ITEM_ADD",
                                           "ES_EVENT_TYPE_NOTIFY_BTM_LAUNCH_ITEM_REMOVE",
                                           "ES_EVENT_TYPE_NOTIFY_PROFILE_ADD",
                                           "ES_EVENT_TYPE_NOTIFY_PROFILE_REMOVE",
                                           "ES_EVENT_TYPE_NOTIFY_SU",
                                           "ES_EVENT_TYPE_NOTIFY_AUTHORIZATION_PETITION",
                                           "ES_EVENT_TYPE_NOTIFY_AUTHORIZATION_JUDGEMENT",
                                           "ES_EVENT_TYPE_NOTIFY_SUDO",
                                           "ES_EVENT_TYPE_NOTIFY_OD_GROUP_ADD",
                                           "ES_EVENT_TYPE_NOTIFY_OD_GROUP_REMOVE",
                                           "ES_EVENT_TYPE_NOTIFY_OD_GROUP_SET",
                                           "ES_EVENT_TYPE_NOTIFY_OD_MODIFY_PASSWORD",
                                           "ES_EVENT_TYPE_NOTIFY_OD_DISABLE_USER",
                                           "ES_EVENT_TYPE_NOTIFY_OD_ENABLE_USER",
                                           "ES_EVENT_TYPE_NOTIFY_OD_ATTRIBUTE_VALUE_ADD",
                                           "ES_EVENT_TYPE_NOTIFY_OD_ATTRIBUTE_VALUE_REMOVE",
                                           "ES_EVENT_TYPE_NOTIFY_OD_ATTRIBUTE_SET",
                                           "ES_EVENT_TYPE_NOTIFY_OD_CREATE_USER",
                                           "ES_EVENT_TYPE_NOTIFY_OD_CREATE_GROUP",
                                           "ES_EVENT_TYPE_NOTIFY_OD_DELETE_USER",
                                           "ES_EVENT_TYPE_NOTIFY_OD_DELETE_GROUP",
                                           "ES_EVENT_TYPE_NOTIFY_XPC_CONNECT",
                                           "ES_EVENT_TYPE_LAST",
                                           "ES_EVENT_TYPE_NOTIFY_NETWORKFLOW"})),
        enumeration<ESAutoUnlockType>("ESAutoUnlockType", {{1, "ES_AUTO_UNLOCK_MACHINE_UNLOCK"},
                                                           {2, "ES_AUTO_UNLOCK_AUTH_PROMPT"}}),
        enumeration<ESSetOrClear>("ESSetOrClear", {{0, "ES_SET"}, {1, "ES_CLEAR"}}),
        enumeration<ESProcCheckType>("ESProcCheckType", {{1, "ES_PROC_CHECK_TYPE_LISTPIDS"},
                                                         {2, "ES_PROC_CHECK_TYPE_PIDINFO"},
                                                         {3, "ES_PROC_CHECK_TYPE_PIDFDINFO"},
                                                         {4, "ES_PROC_CHECK_TYPE_KERNMSGBUF"},
                                                         {5, "ES_PROC_CHECK_TYPE_SETCONTROL"},
                                                         {6, "ES_PROC_CHECK_TYPE_PIDFILEPORTINFO"},
                                                         {7, "ES_PROC_CHECK_TYPE_TERMINATE"},
                                                         {8, "ES_PROC_CHECK_TYPE_DIRTYCONTROL"},
                                                         {9, "ES_PROC_CHECK_TYPE_PIDRUSAGE"},
                                                         {14, "ES_PROC_CHECK_TYPE_UDATA_INFO"}}),
        enumeration<ESDestinationType>("ESDestinationType",
                                       {{0, "ES_DESTINATION_TYPE_EXISTING_FILE"},
                                        {1, "ES_DESTINATION_TYPE_NEW_PATH"}}),
        enumeration<ESProcSuspendResumeType>("ESProcSuspendResumeType",
                                             {{0, "ES_PROC_SUSPEND_RESUME_TYPE_SUSPEND"},
                                              {1, "ES_PROC_SUSPEND_RESUME_TYPE_RESUME"},
                                              {3, "ES_PROC_SUSPEND_RESUME_TYPE_SHUTDOWN_SOCKETS"}}),
        enumeration<ESGetTaskType>("ESGetTaskType", {{0, "ES_GET_TASK_TYPE_TASK_FOR_PID"},
                                                     {1, "ES_GET_TASK_TYPE_EXPOSE_TASK"},
                                                     {2, "ES_GET_TASK_TYPE_IDENTITY_TOKEN"}}),
        enumeration<ESTouchMode>("ESTouchMode", {{0, "ES_TOUCHID_MODE_VERIFICATION"},
                                                 {1, "ES_TOUCHID_MODE_IDENTIFICATION"}}),
        enumeration<ESAuthenticationType>("ESAuthenticationType",
                                          {{0, "ES_AUTHENTICATION_TYPE_OD"},
                                           {1, "ES_AUTHENTICATION_TYPE_TOUCHID"},
                                           {2, "ES_AUTHENTICATION_TYPE_TOKEN"},
                                           {3, "ES_AUTHENTICATION_TYPE_AUTO_UNLOCK"},
                                           {4, "ES_AUTHENTICATION_TYPE_LAST"}}),
        enumeration<ESAddressType>("ESAddressType", {{0, "ES_ADDRESS_TYPE_NONE"},
                                                     {1, "ES_ADDRESS_TYPE_IPV4"},
                                                     {2, "ES_ADDRESS_TYPE_IPV6"},
                                                     {3, "ES_ADDRESS_TYPE_NAMED_SOCKET"}}),
        enumeration<ESBTMItemType>("ESBTMItemType", {{0, "ES_BTM_ITEM_TYPE_USER_ITEM"},
                                                     {1, "ES_BTM_ITEM_TYPE_APP"},
                                                     {2, "ES_BTM_ITEM_TYPE_LOGIN_ITEM"},
                                                     {3, "ES_BTM_ITEM_TYPE_AGENT"},
                                                     {4, "ES_BTM_ITEM_TYPE_DAEMON"}}),
        enumeration<ESOpenSSHLoginResultType>("ESOpenSSHLoginResultType",
                                              {{0, "ES_OPENSSH_LOGIN_EXCEED_MAXTRIES"},
                                               {1, "ES_OPENSSH_LOGIN_ROOT_DENIED"},
                                               {2, "ES_OPENSSH_AUTH_SUCCESS"},
                                               {3, "ES_OPENSSH_AUTH_FAIL_NONE"},
                                               {4, "ES_OPENSSH_AUTH_FAIL_PASSWD"},
                                               {5, "ES_OPENSSH_AUTH_FAIL_KBDINT"},
                                               {6, "ES_OPENSSH_AUTH_FAIL_PUBKEY"},
                                               {7, "ES_OPENSSH_AUTH_FAIL_HOSTBASED"},
                                               {8, "ES_OPENSSH_AUTH_FAIL_GSSAPI"},
                                               {9, "ES_OPENSSH_INVALID_USER"}}),
        enumeration<ESAuthRuleClass>("ESAuthRuleClass",
                                     {{0, "ES_AUTHORIZATION_RULE_CLASS_USER"},
                                      {1, "ES_AUTHORIZATION_RULE_CLASS_RULE"},
                                      {2, "ES_AUTHORIZATION_RULE_CLASS_MECHANISM"},
                                      {3, "ES_AUTHORIZATION_RULE_CLASS_ALLOW"},
                                      {4, "ES_AUTHORIZATION_RULE_CLASS_DENY"},
                                      {5, "ES_AUTHORIZATION_RULE_CLASS_UNKNOWN"},
                                      {6, "ES_AUTHORIZATION_RULE_CLASS_INVALID"}}),
        enumeration<ESProfileSource>("ESProfileSource", {{0, "ES_PROFILE_SOURCE_MANAGED"},
                                                         {1, "ES_PROFILE_SOURCE_INSTALL"}}),
        enumeration<ESSudoPluginType>("ESSudoPluginType", {{0, "ES_SUDO_PLUGIN_TYPE_UNKNOWN"},
                                                           {1, "ES_SUDO_PLUGIN_TYPE_FRONT_END"},
                                                           {2, "ES_SUDO_PLUGIN_TYPE_POLICY"},
                                                           {3, "ES_SUDO_PLUGIN_TYPE_IO"},
                                                           {4, "ES_SUDO_PLUGIN_TYPE_AUDIT"},
                                                           {5, "ES_SUDO_PLUGIN_TYPE_APPROVAL"}}),
        enumeration<ESODMemberType>("ESODMemberType", {{0, "ES_OD_MEMBER_TYPE_USER_NAME"},
                                                       {1, "ES_OD_MEMBER_TYPE_USER_UUID"},
                                                       {2, "ES_OD_MEMBER_TYPE_GROUP_UUID"}}),
        enumeration<ESODAccountType>("ESODAccountType", {{0, "ES_OD_ACCOUNT_TYPE_USER"},
                                                         {1, "ES_OD_ACCOUNT_TYPE_COMPUTER"}}),
        enumeration<ESODRecordType>("ESODRecordType", {{0, "ES_OD_RECORD_TYPE_USER"},
                                                       {1, "ES_OD_RECORD_TYPE_GROUP"}}),
        enumeration<ESXPCDomainType>("ESXPCDomainType", {{1, "ES_XPC_DOMAIN_TYPE_SYSTEM"},
                                                         {2, "ES_XPC_DOMAIN_TYPE_USER"},
                                                         {3, "ES_XPC_DOMAIN_TYPE_USER_LOGIN"},
                                                         {4, "ES_XPC_DOMAIN_TYPE_SESSION"},
                                                         {5, "ES_XPC_DOMAIN_TYPE_PID"},
                                                         {6, "ES_XPC_DOMAIN_TYPE_MANAGER"},
                                                         {7, "ES_XPC_DOMAIN_TYPE_PORT"},
                                                         {8, "ES_XPC_DOMAIN_TYPE_GUI"}}),
        enumeration<SignalType>(
            "SignalType",
            withValues(ranges({{0, 31}}),
                       {"SIGZERO", "SIGHUP",  "SIGINT",    "SIGQUIT", "SIGILL",   "SIGTRAP",
                        "SIGABRT", "SIGPOLL", "SIGFPE",    "SIGKILL", "SIGBUS",   "SIGSEGV",
                        "SIGSYS",  "SIGPIPE", "SIGALRM",   "SIGTERM", "SIGURG",   "SIGSTOP",
                        "SIGTSTP", "SIGCONT", "SIGCHLD",   "SIGTTIN", "SIGTTOU",  "SIGIO",
                        "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGWINCH", "SIGINFO",
                        "SIGUSR1", "SIGUSR2"})),
        enumeration<ESSocketType>("ESSocketType", {{1, "SOCK_STREAM"},
                                                   {2, "SOCK_DGRAM"},
                                                   {3, "SOCK_RAW"},
                                                   {4, "SOCK_RDM"},
                                                   {5, "SOCK_SEQPACKET"}}),
        enumeration<ESSocketDomain>(
            "ESSocketDomain",
            withValues(ranges({{0, 41}}),
                       {"AF_UNSPEC",      "AF_LOCAL",      "AF_INET",        "AF_IMPLINK",
                        "AF_PUP",         "AF_CHAOS",      "AF_NS",          "AF_ISO",
                        "AF_ECMA",        "AF_DATAKIT",    "AF_CCITT",       "AF_SNA",
                        "AF_DECnet",      "AF_DLI",        "AF_LAT",         "AF_HYLINK",
                        "AF_APPLETALK",   "AF_ROUTE",      "AF_LINK",        "pseudo_AF_XTP",
                        "AF_COIP",        "AF_CNT",        "pseudo_AF_RTIP", "AF_IPX",
                        "AF_SIP",         "pseudo_AF_PIP", "AF_INVALID26",   "AF_NDRV",
                        "AF_ISDN",        "pseudo_AF_KEY", "AF_INET6",       "AF_NATM",
                        "AF_SYSTEM",      "AF_NETBIOS",    "AF_PPP",         "pseudo_AF_HDRCMPLT",
                        "AF_RESERVED_36", "AF_IEEE80211",  "AF_UTUN",        "AF_INVALID39",
                        "AF_VSOCK",       "AF_MAX"})),
        enumeration<ESIPProtocol>(
            "ESIPProtocol",
            withValues(
                ranges({{0, 4},
                        {6, 54},
                        {58, 100},
                        {103, 103},
                        {108, 108},
                        {113, 113},
                        {132, 132},
                        {254, 256}}),
                {"IPPROTO_IP",       "IPPROTO_ICMP",      "IPPROTO_IGMP",    "IPPROTO_GGP",
                 "IPPROTO_IPV4",     "IPPROTO_TCP",       "IPPROTO_ST",      "IPPROTO_EGP",
                 "IPPROTO_PIGP",     "IPPROTO_RCCMON",    "IPPROTO_NVPII",   "IPPROTO_PUP",
                 "IPPROTO_ARGUS",    "IPPROTO_EMCON",     "IPPROTO_XNET",    "IPPROTO_CHAOS",
                 "IPPROTO_UDP",      "IPPROTO_MUX",       "IPPROTO_MEAS",    "IPPROTO_HMP",
                 "IPPROTO_PRM",      "IPPROTO_IDP",       "IPPROTO_TRUNK1",  "IPPROTO_TRUNK2",
                 "IPPROTO_LEAF1",    "IPPROTO_LEAF2",     "IPPROTO_RDP",     "IPPROTO_IRTP",
                 "IPPROTO_TP",       "IPPROTO_BLT",       "IPPROTO_NSP",     "IPPROTO_INP",
                 "IPPROTO_SEP",      "IPPROTO_3PC",       "IPPROTO_IDPR",    "IPPROTO_XTP",
                 "IPPROTO_DDP",      "IPPROTO_CMTP",      "IPPROTO_TPXX",    "IPPROTO_IL",
                 "IPPROTO_IPV6",     "IPPROTO_SDRP",      "IPPROTO_ROUTING", "IPPROTO_FRAGMENT",
                 "IPPROTO_IDRP",     "IPPROTO_RSVP",      "IPPROTO_GRE",     "IPPROTO_MHRP",
                 "IPPROTO_BHA",      "IPPROTO_ESP",       "IPPROTO_AH",      "IPPROTO_INLSP",
                 "IPPROTO_SWIPE",    "IPPROTO_NHRP",      "IPPROTO_ICMPV6",  "IPPROTO_NONE",
                 "IPPROTO_DSTOPTS",  "IPPROTO_AHIP",      "IPPROTO_CFTP",    "IPPROTO_HELLO",
                 "IPPROTO_SATEXPAK", "IPPROTO_KRYPTOLAN", "IPPROTO_RVD",     "IPPROTO_IPPC",
                 "IPPROTO_ADFS",     "IPPROTO_SATMON",    "IPPROTO_VISA",    "IPPROTO_IPCV",
                 "IPPROTO_CPNX",     "IPPROTO_CPHB",      "IPPROTO_WSN",     "IPPROTO_PVP",
                 "IPPROTO_BRSATMON", "IPPROTO_ND",        "IPPROTO_WBMON",   "IPPROTO_WBEXPAK",
                 "IPPROTO_EON",      "IPPROTO_VMTP",      "IPPROTO_SVMTP",   "IPPROTO_VINES",
                 "IPPROTO_TTP",      "IPPROTO_IGP",       "IPPROTO_DGP",     "IPPROTO_TCF",
                 "IPPROTO_IGRP",     "IPPROTO_OSPFIGP",   "IPPROTO_SRPC",    "IPPROTO_LARP",
                 "IPPROTO_MTP",      "IPPROTO_AX25",      "IPPROTO_IPEIP",   "IPPROTO_MICP",
                 "IPPROTO_SCCSP",    "IPPROTO_ETHERIP",   "IPPROTO_ENCAP",   "IPPROTO_APES",
                 "IPPROTO_GMTP",     "IPPROTO_PIM",       "IPPROTO_IPCOMP",  "IPPROTO_PGM",
                 "IPPROTO_SCTP",     "IPPROTO_DIVERT",    "IPPROTO_RAW",     "IPPROTO_MAX"}))),
    [](const auto& info) { return info.param.name; });

// gtest brings in <signal.h>; its macros SIGHUP and others are hidden while these tests name cases.
#include "tidewatch/model/detail/hide_system_names.hpp"

// Spot checks of fromInteger at rows that a misaligned name table would get wrong: the first and
// last name of a table, names placed among unusual neighbours, and both ends of ESIPProtocol's
// spans.
TEST(Enumerations, TellingRowsNameTheirCases) {
  EXPECT_EQ(fromInteger<SignalType>(0), SignalType::SIGZERO);
  // 7 and 26 sit in the middle of the signal table, so a name dropped or added earlier in the list
  // would move them.
  EXPECT_EQ(fromInteger<SignalType>(7), SignalType::SIGPOLL);
  EXPECT_EQ(fromInteger<SignalType>(26), SignalType::SIGVTALRM);
  EXPECT_EQ(fromInteger<SignalType>(31), SignalType::SIGUSR2);
  EXPECT_EQ(fromInteger<ESSocketDomain>(12), ESSocketDomain::AF_DECnet);
  // AF_INVALID26 and AF_INVALID39 are ordinary cases at those values, so 26 and 39 are not gaps in
  // ESSocketDomain.
  EXPECT_EQ(fromInteger<ESSocketDomain>(26), ESSocketDomain::AF_INVALID26);
  EXPECT_EQ(fromInteger<ESSocketDomain>(30), ESSocketDomain::AF_INET6);
  EXPECT_EQ(fromInteger<ESSocketDomain>(36), ESSocketDomain::AF_RESERVED_36);
  EXPECT_EQ(fromInteger<ESSocketDomain>(39), ESSocketDomain::AF_INVALID39);
  EXPECT_EQ(fromInteger<ESSocketDomain>(41), ESSocketDomain::AF_MAX);
  // 6 opens the span after the gap at 5, so a missing gap would shift IPPROTO_TCP onto 5.
  EXPECT_EQ(fromInteger<ESIPProtocol>(6), ESIPProtocol::IPPROTO_TCP);
  EXPECT_EQ(fromInteger<ESIPProtocol>(17), ESIPProtocol::IPPROTO_UDP);
  // 54 closes one span and 58 opens the next. The pair pins the gap from 55 to 57 in the pairing.
  EXPECT_EQ(fromInteger<ESIPProtocol>(54), ESIPProtocol::IPPROTO_NHRP);
  EXPECT_EQ(fromInteger<ESIPProtocol>(58), ESIPProtocol::IPPROTO_ICMPV6);
  EXPECT_EQ(fromInteger<ESIPProtocol>(100), ESIPProtocol::IPPROTO_GMTP);
  // 254 opens the last span, whose three values end with IPPROTO_MAX at 256.
  EXPECT_EQ(fromInteger<ESIPProtocol>(254), ESIPProtocol::IPPROTO_DIVERT);
  EXPECT_EQ(fromInteger<ESIPProtocol>(256), ESIPProtocol::IPPROTO_MAX);
  // 200 lies in the gap between 132 and 254, so there is no case and fromInteger returns nullopt
  // instead of failing.
  EXPECT_EQ(fromInteger<ESIPProtocol>(200), std::nullopt);
  // 14 is the lone value after ESProcCheckType's gap from 10 to 13.
  EXPECT_EQ(fromInteger<ESProcCheckType>(14), ESProcCheckType::ES_PROC_CHECK_TYPE_UDATA_INFO);
  // ES_AUTHENTICATION_TYPE_LAST is read from 4 like any other case of its table.
  EXPECT_EQ(fromInteger<ESAuthenticationType>(4),
            ESAuthenticationType::ES_AUTHENTICATION_TYPE_LAST);
  // toInteger gives the declared value, not the position: SHUTDOWN_SOCKETS is the third case but
  // yields 3, because 2 is unused.
  EXPECT_EQ(toInteger(ESProcSuspendResumeType::ES_PROC_SUSPEND_RESUME_TYPE_SHUTDOWN_SOCKETS), 3);
}

// The same integer is looked up in the target enumeration's own table. 1 is SOCK_STREAM or
// AF_LOCAL, while 0 is AF_UNSPEC but no socket type, since ESSocketType starts at 1.
TEST(Enumerations, OneNumberIsReadByEachFieldsOwnEnumeration) {
  EXPECT_EQ(fromInteger<ESSocketType>(1), ESSocketType::SOCK_STREAM);
  EXPECT_EQ(fromInteger<ESSocketDomain>(1), ESSocketDomain::AF_LOCAL);
  EXPECT_EQ(fromInteger<ESSocketType>(0), std::nullopt);
  EXPECT_EQ(fromInteger<ESSocketDomain>(0), ESSocketDomain::AF_UNSPEC);
}

// Covers all eight ESXPCDomainType cases, the values 1 to 8 of its instantiation row.
TEST(Enumerations, XpcDomainShortNames) {
  const std::pair<ESXPCDomainType, const char*> cases[] = {
      {ESXPCDomainType::ES_XPC_DOMAIN_TYPE_SYSTEM, "system"},
      {ESXPCDomainType::ES_XPC_DOMAIN_TYPE_USER, "user"},
      {ESXPCDomainType::ES_XPC_DOMAIN_TYPE_USER_LOGIN, "user_login"},
      {ESXPCDomainType::ES_XPC_DOMAIN_TYPE_SESSION, "session"},
      {ESXPCDomainType::ES_XPC_DOMAIN_TYPE_PID, "pid"},
      {ESXPCDomainType::ES_XPC_DOMAIN_TYPE_MANAGER, "manager"},
      {ESXPCDomainType::ES_XPC_DOMAIN_TYPE_PORT, "port"},
      {ESXPCDomainType::ES_XPC_DOMAIN_TYPE_GUI, "gui"},
  };
  // In every pair the short name is the case name lower-cased without the ES_XPC_DOMAIN_TYPE_
  // prefix, so user_login keeps its underscore.
  for (const auto& [type, name] : cases) EXPECT_EQ(shortName(type), name);
}

#include "tidewatch/model/detail/restore_system_names.hpp"

}  // namespace
}  // namespace model_test
