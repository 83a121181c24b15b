// The payloads of process, file-naming, file-access and identity events where they depart from a
// plain list of fields: lists of records, the destination unions of create and rename, an
// enumeration read before a record, and records whose keys only their event name tells apart.
#include <gtest/gtest.h>

#include "model_test_support.hpp"
#include "tidewatch/model/payloads/file_access.hpp"
#include "tidewatch/model/payloads/file_naming.hpp"
#include "tidewatch/model/payloads/identity.hpp"
#include "tidewatch/model/payloads/process_lifecycle.hpp"

namespace model_test {
namespace {

using namespace tidewatch;
using Kind = ReadingFailure::Kind;

// Each call registers one event payload under the name the rows below pass. The array exists only
// so that the calls run when the file's statics are initialized.
const bool kRegistered[] = {
    registerRecord<ESEvent_exec>("ESEvent_exec"),
    registerRecord<ESEvent_signal>("ESEvent_signal"),
    registerRecord<ESEvent_create>("ESEvent_create"),
    registerRecord<ESEvent_rename>("ESEvent_rename"),
    registerRecord<ESEvent_link>("ESEvent_link"),
    registerRecord<ESEvent_clone>("ESEvent_clone"),
    registerRecord<ESEvent_readlink>("ESEvent_readlink"),
    registerRecord<ESEvent_write>("ESEvent_write"),
    registerRecord<ESEvent_setuid>("ESEvent_setuid"),
    registerRecord<ESEvent_seteuid>("ESEvent_seteuid"),
};

// A payload text in which @F stands for a whole file record and @P for a whole process record.
std::string payload(std::string text) {
  // Both fixtures are read once, on the first call, and every later call reuses them.
  static const std::string file = readFixture("file.json");
  static const std::string process = readFixture("process_minimal.json");
  // Marks are replaced @F first, then @P, so one payload may mix them. For example,
  // {"target":@P,"cwd":@F} becomes the process record followed by the file record.
  for (const auto& [mark, record] : {std::pair{"@F", &file}, std::pair{"@P", &process}}) {
    // Each search resumes just past the record it has inserted. Text inside an inserted record is
    // therefore never scanned for that mark, and the loop ends once the marks written in the
    // payload are used up.
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + record->size())) {
      // Both marks are two characters long, so the replacement removes exactly the mark.
      text.replace(at, 2, *record);
    }
  }
  // A text without any mark comes back unchanged.
  return text;
}

// Builds an exec payload around fixed target, cwd, last_fd and image fields. The prefix ends in a
// comma, so lists must hold at least one member, such as "fds":[...], for the result to be valid
// JSON.
std::string exec(const std::string& lists) {
  return payload(
      R"({"target":@P,"cwd":@F,"last_fd":3,"image_cputype":16777228,"image_cpusubtype":0,)" +
      lists + "}");
}

// A failing list element is named by its index, as in fds[1]. sig is read before target, so 32
// fails at sig even with no target present. destination_type and destination are read separately,
// so type 1 holding existing_file reads. Rename drops mode from new_path while create requires it,
// and a null new_path is written as an empty destination. destination_type 2 fails before the
// missing destination is noticed. Link and clone, readlink and write, and setuid and seteuid each
// look only for their own keys.
INSTANTIATE_TEST_SUITE_P(
    ProcessAndFilePayloads, ReadingTable,
    ::testing::Values(
        // Lists: a failing element is reported at its position.
        failsOn("ExecFdWithoutFd", "ESEvent_exec",
                exec(R"("fds":[{"fd":0,"fdtype":1},{"fdtype":1}])"), Kind::keyNotFound, "fds[1]",
                "fd"),
        failsOn("ExecFdPipeWithoutId", "ESEvent_exec",
                exec(R"("fds":[{"fd":3,"fdtype":6,"pipe":{}}])"), Kind::keyNotFound, "fds[0].pipe",
                "pipe_id"),
        failsOn("ExecArgNumber", "ESEvent_exec", exec(R"("args":["\/bin\/sh",5])"),
                Kind::typeMismatch, "args[1]"),
        failsOn("ExecEnvEntryNull", "ESEvent_exec", exec(R"("env":["HOME=\/var\/root",null])"),
                Kind::valueNotFound, "env[1]"),

        // The signal number is read before the process it goes to.
        failsOn("SignalThirtyTwoWithoutTarget", "ESEvent_signal", R"({"sig":32})",
                Kind::dataCorrupted, "sig"),
        failsOn("SignalMinusOne", "ESEvent_signal", payload(R"({"target":@P,"sig":-1})"),
                Kind::dataCorrupted, "sig"),

        // Destinations: the kind and the members are carried apart, whatever they say.
        readsOn("RenameToNewPathHoldingAnExistingFile", "ESEvent_rename",
                payload(R"({"source":@F,"destination_type":1,"destination":{"existing_file":@F}})"),
                {R"("destination_type":1,"destination":{"existing_file":{"path")"},
                {R"("new_path")"}),
        readsOn(
            "CreateOfExistingFileHoldingANewPath", "ESEvent_create",
            payload(
                R"({"destination_type":0,"destination":{"new_path":{"dir":@F,"filename":"a.plist","mode":420}}})"),
            {R"({"destination_type":0,"destination":{"new_path":{"dir":{"path")",
             R"(,"filename":"a.plist","mode":420}}})"},
            {R"("existing_file")"}),
        readsOn("CreateWithEmptyDestination", "ESEvent_create",
                R"({"destination":{},"destination_type":1})",
                {R"({"destination_type":1,"destination":{}})"}),
        readsOn("RenameNewPathNull", "ESEvent_rename",
                payload(R"({"source":@F,"destination_type":1,"destination":{"new_path":null}})"),
                {R"("destination":{}})"}, {R"("new_path")"}),
        readsOn(
            "RenameNewPathLeavesModeBehind", "ESEvent_rename",
            payload(
                R"({"source":@F,"destination_type":1,"destination":{"new_path":{"dir":@F,"filename":"b","mode":420}}})"),
            {R"(,"filename":"b"}}})"}, {R"("mode")"}),
        failsOn(
            "CreateNewPathWithoutMode", "ESEvent_create",
            payload(
                R"({"destination_type":1,"destination":{"new_path":{"dir":@F,"filename":"b"}}})"),
            Kind::keyNotFound, "destination.new_path", "mode"),
        failsOn(
            "RenameNewPathWithoutFilename", "ESEvent_rename",
            payload(
                R"({"source":@F,"destination_type":1,"destination":{"existing_file":@F,"new_path":{"dir":@F}}})"),
            Kind::keyNotFound, "destination.new_path", "filename"),
        failsOn(
            "CreateNewPathDirWithoutPath", "ESEvent_create",
            R"({"destination_type":1,"destination":{"new_path":{"dir":{},"filename":"b","mode":420}}})",
            Kind::keyNotFound, "destination.new_path.dir", "path"),
        failsOn(
            "RenameExistingFileAsText", "ESEvent_rename",
            payload(
                R"({"source":@F,"destination_type":0,"destination":{"existing_file":"\/tmp\/x"}})"),
            Kind::typeMismatch, "destination.existing_file"),
        failsOn("DestinationTypeTwoBeforeMissingDestination", "ESEvent_create",
                R"({"destination_type":2})", Kind::dataCorrupted, "destination_type"),

        // Records of one shape, told apart by their keys alone.
        failsOn("LinkWithTheCloneKey", "ESEvent_link",
                payload(R"({"source":@F,"target_dir":@F,"target_name":"x"})"), Kind::keyNotFound,
                "<root>", "target_filename"),
        failsOn("CloneWithTheLinkKey", "ESEvent_clone",
                payload(R"({"source":@F,"target_dir":@F,"target_filename":"x"})"),
                Kind::keyNotFound, "<root>", "target_name"),
        failsOn("ReadlinkUnderTarget", "ESEvent_readlink", payload(R"({"target":@F})"),
                Kind::keyNotFound, "<root>", "source"),
        failsOn("WriteUnderSource", "ESEvent_write", payload(R"({"source":@F})"), Kind::keyNotFound,
                "<root>", "target"),
        failsOn("SetuidHoldingOnlyEuid", "ESEvent_setuid", R"({"euid":0})", Kind::keyNotFound,
                "<root>", "uid"),
        readsOn("SeteuidFromTheSameObject", "ESEvent_seteuid", R"({"euid":0})", {R"({"euid":0})"})),
    caseName);

}  // namespace
}  // namespace model_test
