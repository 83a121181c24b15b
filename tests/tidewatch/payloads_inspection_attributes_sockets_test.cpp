// Where the task-port, file-attribute, mount and socket payloads depart from the common coding
// rules: the connect payload's renamed key, the nested acl record, the enumeration fields and a
// fault deep inside a shared record. Each row reads one payload and asserts the exact outcome.
#include <gtest/gtest.h>

#include "model_test_support.hpp"
#include "tidewatch/model/event.hpp"

namespace model_test {
namespace {

using Kind = tidewatch::ReadingFailure::Kind;
using namespace tidewatch;

// Each registerRecord call files a payload type under the name that the rows below pass as their
// record. The array only holds the results, so the calls run when the file's statics are
// initialized.
const bool kRegistered[] = {
    registerRecord<ESEvent_get_task>("ESEvent_get_task"),
    registerRecord<ESEvent_proc_check>("ESEvent_proc_check"),
    registerRecord<ESEvent_proc_suspend_resume>("ESEvent_proc_suspend_resume"),
    registerRecord<ESEvent_setacl>("ESEvent_setacl"),
    registerRecord<ESEvent_mount>("ESEvent_mount"),
    registerRecord<ESEvent_uipc_connect>("ESEvent_uipc_connect"),
};

// A payload object whose first member is a whole record from a fixture, followed by `rest`.
std::string withRecord(const std::string& key, const std::string& fixture,
                       const std::string& rest) {
  return "{\"" + key + "\":" + readFixture(fixture) + (rest.empty() ? "" : ",") + rest + "}";
}

// The three helpers fix the record that each payload carries first, so the rows only spell out the
// fields after it. connect and setacl both use file.json, under different keys.
std::string connect(const std::string& rest) { return withRecord("file", "file.json", rest); }
std::string setacl(const std::string& rest) { return withRecord("target", "file.json", rest); }
// The task-port rows keep the minimal process record under target and vary only the type given in
// rest.
std::string getTask(const std::string& rest) {
  return withRecord("target", "process_minimal.json", rest);
}

// Only the exact key "protocol" is read. "proto", "Protocol" and "protocol " (with a trailing
// space) all leave it missing, and a "proto" placed beside it is dropped from the written form.
// Faults follow field order: domain 42 fails at domain even though protocol is also absent. Type 0
// fails at type even though protocol 0 reads fine in the first row.
INSTANTIATE_TEST_SUITE_P(
    SocketPayloads, ReadingTable,
    ::testing::Values(readsOn("ConnectProtocolKey", "ESEvent_uipc_connect",
                              connect(R"("domain":1,"type":1,"protocol":0)"),
                              {R"("domain":1,"type":1,"protocol":0})"}),
                      failsOn("ConnectProtoWithoutProtocol", "ESEvent_uipc_connect",
                              connect(R"("domain":1,"type":1,"proto":6)"), Kind::keyNotFound,
                              "<root>", "protocol"),
                      failsOn("ConnectProtocolInOtherCase", "ESEvent_uipc_connect",
                              connect(R"("domain":1,"type":1,"Protocol":6,"protocol ":6)"),
                              Kind::keyNotFound, "<root>", "protocol"),
                      readsOn("ConnectProtocolWinsOverProto", "ESEvent_uipc_connect",
                              connect(R"("proto":6,"domain":2,"type":2,"protocol":17)"),
                              {R"("domain":2,"type":2,"protocol":17})"}, {R"("proto")"}),
                      failsOn("ConnectProtocolWithoutCase", "ESEvent_uipc_connect",
                              connect(R"("domain":1,"type":1,"protocol":5)"), Kind::dataCorrupted,
                              "protocol"),
                      failsOn("ConnectTypeZero", "ESEvent_uipc_connect",
                              connect(R"("domain":1,"type":0,"protocol":0)"), Kind::dataCorrupted,
                              "type"),
                      failsOn("ConnectDomainBeyondTheLast", "ESEvent_uipc_connect",
                              connect(R"("domain":42,"type":1)"), Kind::dataCorrupted, "domain")),
    caseName);

// set_or_clear 1 still requires acl, so acl is read whatever set_or_clear says. A null acl fails
// as a missing value at acl, while an absent acl fails as a missing key at the root. A fault
// inside acl is named by its nested path, acl.set. set_or_clear 2 fails at its own field before
// the absent acl is reached.
INSTANTIATE_TEST_SUITE_P(
    FileAttributePayloads, ReadingTable,
    ::testing::Values(readsOn("AclOfAClearedList", "ESEvent_setacl",
                              setacl(R"("set_or_clear":1,"acl":{"set":0})"),
                              {R"("set_or_clear":1,"acl":{"set":0}})"}),
                      failsOn("ClearedWithoutAcl", "ESEvent_setacl", setacl(R"("set_or_clear":1)"),
                              Kind::keyNotFound, "<root>", "acl"),
                      failsOn("AclNull", "ESEvent_setacl", setacl(R"("set_or_clear":0,"acl":null)"),
                              Kind::valueNotFound, "acl"),
                      failsOn("AclWithoutSet", "ESEvent_setacl",
                              setacl(R"("set_or_clear":0,"acl":{})"), Kind::keyNotFound, "acl",
                              "set"),
                      failsOn("AclSetAsText", "ESEvent_setacl",
                              setacl(R"("set_or_clear":0,"acl":{"set":"1"})"), Kind::typeMismatch,
                              "acl.set"),
                      failsOn("SetOrClearWithoutCaseBeforeAcl", "ESEvent_setacl",
                              setacl(R"("set_or_clear":2)"), Kind::dataCorrupted, "set_or_clear")),
    caseName);

// Each enumeration is checked at its own field: get_task rejects 3 and reads 2, proc_check rejects
// 0 and 13 but reads 14, and suspend_resume rejects 2 and reads 3. A null target in proc_check
// still reads. The written form then begins with type and holds no target key.
INSTANTIATE_TEST_SUITE_P(
    TaskPortPayloads, ReadingTable,
    ::testing::Values(failsOn("TaskPortTypeThree", "ESEvent_get_task", getTask(R"("type":3)"),
                              Kind::dataCorrupted, "type"),
                      readsOn("TaskPortIdentityToken", "ESEvent_get_task", getTask(R"("type":2)"),
                              {R"("type":2})"}),
                      failsOn("ProcCheckTypeZero", "ESEvent_proc_check", R"({"type":0,"flavor":1})",
                              Kind::dataCorrupted, "type"),
                      failsOn("ProcCheckTypeInTheGap", "ESEvent_proc_check",
                              R"({"type":13,"flavor":1})", Kind::dataCorrupted, "type"),
                      readsOn("ProcCheckWithoutTarget", "ESEvent_proc_check",
                              R"({"target":null,"type":14,"flavor":-1})",
                              {R"({"type":14,"flavor":-1})"}),
                      failsOn("SuspendResumeTypeTwo", "ESEvent_proc_suspend_resume",
                              R"({"type":2})", Kind::dataCorrupted, "type"),
                      readsOn("SuspendResumeShutdownSockets", "ESEvent_proc_suspend_resume",
                              R"({"type":3})", {R"({"type":3})"})),
    caseName);

// A fault inside a shared record held by a payload names the path through the payload's field.
INSTANTIATE_TEST_SUITE_P(
    MountPayloads, ReadingTable,
    ::testing::Values(failsOn("StatfsFsidElementNull", "ESEvent_mount",
                              applyEdits(withRecord("statfs", "statfs.json", ""),
                                         {set("/statfs/f_fsid", "[16777232,null]")}),
                              Kind::valueNotFound, "statfs.f_fsid[1]")),
    caseName);

}  // namespace
}  // namespace model_test
