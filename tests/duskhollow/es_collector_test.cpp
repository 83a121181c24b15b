// The Endpoint Security workers: their event sets, the noise filter as one table, the handler's
// keys and values, and whole workers fed by the eslogger stand-in.
#include "duskhollow/monitor/es_collector.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/adopted_orphans.hpp"
#include "../tidewatch/eslogger_standin.hpp"
#include "../tidewatch/model_test_support.hpp"
#include "packet_capture_support.hpp"
#include "scratch.hpp"
#include "tidewatch/model/event.hpp"
#include "tidewatch/model/json_coding.hpp"

namespace {

using duskhollow::EventRecorder;
using duskhollow::EventSet;
using duskhollow::keepsMessage;
using duskhollow::makeNoiseLists;
using model_test::Edit;
using ::testing::IsEmpty;
using tidewatch::ESMessage;
using Pairs = std::map<std::string, std::string>;
using Strings = std::vector<std::string>;

// Writes the text as a complete JSON string literal, quotes and escapes included, so it can stand
// as the value of a model_test::set edit; for example, a"b becomes "a\"b". The explicit size keeps
// embedded NUL bytes.
std::string jsonText(const std::string& text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return buffer.GetString();
}

// The first recorded line of the event, changed by the edits.
std::string recordedLine(const std::string& event, const std::vector<Edit>& edits) {
  // Takes only the first line of the event's fixture and applies the edits to it in order, each
  // naming a JSON pointer into the message.
  return model_test::applyEdits(model_test::readEventFixture(event).front(), edits);
}

// Throws with the decoder's error text when the line does not decode, so a broken fixture or edit
// stops the test instead of feeding it a default message.
ESMessage messageOf(const std::string& line) {
  tidewatch::JsonDecoder decoder;
  auto message = decoder.decode<ESMessage>(line);
  if (!message) throw std::runtime_error("not a message: " + message.error().text());
  return std::move(message).value();
}

// The value the handler stores for the line: the message as the model's writer writes it.
std::string storedValue(const std::string& line) {
  // Decodes the line and encodes it again, so the expected value is in the encoder's form rather
  // than in the raw recorded line's form.
  tidewatch::JsonEncoder encoder;
  return std::string(encoder.encode(messageOf(line)));
}

// --- Event sets -----------------------------------------------------------------------------

TEST(EventSetsTest, ThreeDisjointSetsOfKnownNamesHoldAllButSettimeAndNetworkflow) {
  // The three sets are expected to hold 38, 47 and 16 names.
  const EventSet& main = duskhollow::eventTypesMain();
  const EventSet& extra = duskhollow::eventTypesExtra();
  const EventSet& rare = duskhollow::eventTypesRare();
  EXPECT_EQ(main.size(), 38u);
  EXPECT_EQ(extra.size(), 47u);
  EXPECT_EQ(rare.size(), 16u);

  std::set<std::string> all;
  for (const EventSet* set : {&main, &extra, &rare}) all.insert(set->begin(), set->end());
  // The union has 38 + 47 + 16 = 101 names only if no name sits in two sets; a shared name makes
  // it smaller.
  EXPECT_EQ(all.size(), 101u) << "a name is in two sets";
  for (const std::string& name : all) {
    // Each listed name must parse as a known event coding key, so a misspelt name fails here.
    EXPECT_TRUE(tidewatch::ESEvent::CodingKeys::fromStringValue(name)) << name;
  }
  std::set<std::string> missing;
  // Walks every coding key by its index and collects the raw names that none of the three sets
  // holds.
  for (std::size_t key = 0; key < tidewatch::ESEvent::CodingKeys::kCount; ++key) {
    const tidewatch::ESEvent::CodingKeys name(
        static_cast<tidewatch::ESEvent::CodingKeys::Name>(key));
    if (!all.contains(std::string(name.rawValue()))) missing.emplace(name.rawValue());
  }
  // Exactly these two known names are left out of all three sets.
  EXPECT_EQ(missing, (std::set<std::string>{"networkflow", "settime"}));
}

TEST(EventSetsTest, EachSetIsBuiltOnce) {
  // Equal addresses on repeated calls show that each function hands back the same object rather
  // than building a new set per call.
  EXPECT_EQ(&duskhollow::eventTypesMain(), &duskhollow::eventTypesMain());
  EXPECT_EQ(&duskhollow::eventTypesExtra(), &duskhollow::eventTypesExtra());
  EXPECT_EQ(&duskhollow::eventTypesRare(), &duskhollow::eventTypesRare());
}

TEST(EventSetsTest, TheNumberChoosesTheSetAndItsResultKeyAndAnyOtherNumberMeansMain) {
  struct Row {
    std::int64_t number;
    const EventSet* events;
    std::string key;
  };
  // Numbers 0, 1 and 2 pick their own set and result key; 7, -1 and 3 all fall back to the main
  // set and "main_esf".
  const Row rows[] = {
      {0, &duskhollow::eventTypesMain(), "main_esf"},
      {1, &duskhollow::eventTypesExtra(), "extra_esf"},
      {2, &duskhollow::eventTypesRare(), "rare_esf"},
      {7, &duskhollow::eventTypesMain(), "main_esf"},
      {-1, &duskhollow::eventTypesMain(), "main_esf"},
      {3, &duskhollow::eventTypesMain(), "main_esf"},
  };
  for (const Row& row : rows) {
    const duskhollow::SelectedEventSet selected = duskhollow::selectEventSet(row.number);
    // Compares addresses, so the selection must refer to the shared set itself, not to a copy of
    // it.
    EXPECT_EQ(&selected.events, row.events) << row.number;
    EXPECT_EQ(selected.resultKey, row.key) << row.number;
  }
}

// --- The filter -------------------------------------------------------------------------------

const EventSet& mainSet() { return duskhollow::eventTypesMain(); }
// These wrappers fit the function-pointer field of FilterCase, so each case fetches its set when
// it runs.
const EventSet& extraSet() { return duskhollow::eventTypesExtra(); }
const EventSet& rareSet() { return duskhollow::eventTypesRare(); }

// An executable path that is on none of the ignored lists; the blank inside it is kept as it
// stands.
const char* const kSample = "/tmp/sample/Sample Runner";
// The full fseventsd path used by the rows whose outcome depends on the signing identifier alone.
const char* const kFseventsd =
    "/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/FSEvents.framework/"
    "Versions/A/Support/fseventsd";

// One row of the filter table: the event's fixture is edited by the row's fields, then filtered
// against the row's event set, and the result must equal stored.
struct FilterCase {
  const char* name;
  const EventSet& (*events)();  // the worker's event set
  std::string event;
  std::optional<std::string> signingID;  // none: the process is unsigned
  std::string executable;
  std::string writeTarget;  // a write's file; empty keeps the recorded one
  bool stored;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

// An absent signing identifier is written as JSON null, while an empty one is written as the empty
// JSON string; the table expects both to be kept.
TEST_P(FilterTable, StoresExactlyWhatTheRulesLetThrough) {
  const FilterCase& c = GetParam();
  std::vector<Edit> edits = {
      model_test::set("/process/signing_id", c.signingID ? jsonText(*c.signingID) : "null"),
      model_test::set("/process/executable/path", jsonText(c.executable))};
  // The write target is replaced only when the row gives one, so rows for other events never add a
  // write path to their message.
  if (!c.writeTarget.empty()) {
    edits.push_back(model_test::set("/event/write/target/path", jsonText(c.writeTarget)));
  }
  const ESMessage message = messageOf(recordedLine(c.event, edits));
  // Every row uses the default noise lists, so each outcome comes from the set and those lists
  // together.
  EXPECT_EQ(keepsMessage(message, c.events(), makeNoiseLists()), c.stored);
}

// An empty optional; rows that pass it get a null signing identifier.
const std::optional<std::string> kUnsigned;

// The rows show that the event name must be in the worker's set, that ignored identifiers and
// executable paths match only as whole, case-sensitive texts, that some rules hold only for
// certain events, and that the distnoted and syslogd rules match on a part of a path.
INSTANTIATE_TEST_SUITE_P(
    Rules, FilterTable,
    ::testing::Values(
        // Unsigned processes pass the signing test, also under the name the test uses for them.
        FilterCase{"UnsignedExec", mainSet, "exec", kUnsigned, kSample, "", true},
        FilterCase{"SignedUnsignedExec", mainSet, "exec", "unsigned", kSample, "", true},
        FilterCase{"EmptySigningID", mainSet, "exec", "", kSample, "", true},
        FilterCase{"OrdinarySigningID", extraSet, "open", "com.example.sample", kSample, "", true},
        // Event names outside the worker's set, whatever the process.
        FilterCase{"ExecInExtraSet", extraSet, "exec", kUnsigned, kSample, "", false},
        FilterCase{"WriteInMainSet", mainSet, "write", kUnsigned, kSample, "", false},
        FilterCase{"OpenInRareSet", rareSet, "open", kUnsigned, kSample, "", false},
        FilterCase{"DupInRareSet", rareSet, "dup", kUnsigned, kSample, "", true},
        FilterCase{"SettimeInMainSet", mainSet, "settime", kUnsigned, kSample, "", false},
        FilterCase{"SettimeInExtraSet", extraSet, "settime", kUnsigned, kSample, "", false},
        FilterCase{"NetworkflowInRareSet", rareSet, "networkflow", kUnsigned, kSample, "", false},
        // Every ignored signing identifier, exactly.
        FilterCase{"BiomeAgent", mainSet, "exec", "com.apple.BiomeAgent", kSample, "", false},
        FilterCase{"Proactived", mainSet, "exec", "com.apple.proactived", kSample, "", false},
        FilterCase{"Launchd", mainSet, "fork", "com.apple.xpc.launchd", kSample, "", false},
        FilterCase{"ProgramCapitalised", extraSet, "open", "Duskhollow", kSample, "", false},
        FilterCase{"ProgramLowercase", extraSet, "write", "duskhollow", kSample, "", false},
        FilterCase{"MdsStores", mainSet, "exec", "com.apple.mds_stores", kSample, "", false},
        FilterCase{"ContextStoreAgent", mainSet, "exec", "com.apple.ContextStoreAgent", kSample, "",
                   false},
        FilterCase{"UserEventAgent", mainSet, "exec", "com.apple.UserEventAgent", kSample, "",
                   false},
        FilterCase{"STMExtension", mainSet, "exec", "com.apple.STMExtension.Applications", kSample,
                   "", false},
        FilterCase{"MdworkerShared", rareSet, "kextload", "com.apple.mdworker_shared", kSample, "",
                   false},
        // Signing identifiers are whole texts, case included.
        FilterCase{"ProgramUppercase", extraSet, "open", "DUSKHOLLOW", kSample, "", true},
        FilterCase{"ProgramWithBlank", extraSet, "open", "duskhollow ", kSample, "", true},
        FilterCase{"LaunchdLonger", mainSet, "fork", "com.apple.xpc.launchd.helper", kSample, "",
                   true},
        FilterCase{"LaunchdShorter", mainSet, "fork", "com.apple.xpc", kSample, "", true},
        FilterCase{"BiomeAgentLowercase", mainSet, "exec", "com.apple.biomeagent", kSample, "",
                   true},
        // Every ignored executable path, exactly, whatever the event and the signing.
        FilterCase{"StorageManagementService", mainSet, "exec", kUnsigned,
                   "/System/Library/PrivateFrameworks/StorageManagement.framework/PlugIns/"
                   "StorageManagementService",
                   "", false},
        FilterCase{"Logd", extraSet, "write", "com.apple.logd", "/usr/libexec/logd", "", false},
        FilterCase{"CfprefsdWrite", extraSet, "write", kUnsigned, "/usr/sbin/cfprefsd", "", false},
        FilterCase{"CfprefsdCreate", mainSet, "create", "com.apple.cfprefsd.xpc.daemon",
                   "/usr/sbin/cfprefsd", "", false},
        FilterCase{"OpenAndSavePanel", extraSet, "open", kUnsigned,
                   "/System/Library/Frameworks/AppKit.framework/Versions/C/XPCServices/"
                   "com.apple.appkit.xpc.openAndSavePanelService.xpc/Contents/MacOS/"
                   "com.apple.appkit.xpc.openAndSavePanelService",
                   "", false},
        FilterCase{"CfprefsdLonger", extraSet, "write", kUnsigned, "/usr/sbin/cfprefsd2", "", true},
        FilterCase{"CfprefsdElsewhere", extraSet, "write", kUnsigned,
                   "/System/Volumes/Data/usr/sbin/cfprefsd", "", true},
        FilterCase{"CfprefsdUppercase", extraSet, "write", kUnsigned, "/usr/sbin/CFPREFSD", "",
                   true},
        // fseventsd: lookup, stat and access dropped by its signing identifier; the rest kept.
        FilterCase{"FseventsdLookup", extraSet, "lookup", "com.apple.fseventsd", kFseventsd, "",
                   false},
        FilterCase{"FseventsdStat", extraSet, "stat", "com.apple.fseventsd", kFseventsd, "", false},
        FilterCase{"FseventsdAccess", mainSet, "access", "com.apple.fseventsd", kFseventsd, "",
                   false},
        FilterCase{"FseventsdOpen", extraSet, "open", "com.apple.fseventsd", kFseventsd, "", true},
        FilterCase{"FseventsdWrite", extraSet, "write", "com.apple.fseventsd", kFseventsd, "",
                   true},
        FilterCase{"FseventsdReaddir", extraSet, "readdir", "com.apple.fseventsd", kFseventsd, "",
                   true},
        FilterCase{"FseventsdPathUnsignedLookup", extraSet, "lookup", kUnsigned, kFseventsd, "",
                   true},
        FilterCase{"FseventsdUppercaseLookup", extraSet, "lookup", "COM.APPLE.FSEVENTSD",
                   kFseventsd, "", true},
        FilterCase{"SampleLookup", extraSet, "lookup", kUnsigned, kSample, "", true},
        // proc_check of a process whose path holds /usr/sbin/distnoted, anywhere in it.
        FilterCase{"DistnotedProcCheck", extraSet, "proc_check", "com.apple.distnoted",
                   "/usr/sbin/distnoted", "", false},
        FilterCase{"DistnotedInsideProcCheck", extraSet, "proc_check", kUnsigned,
                   "/System/Volumes/Preboot/usr/sbin/distnoted-agent", "", false},
        FilterCase{"DistnotedUppercaseProcCheck", extraSet, "proc_check", kUnsigned,
                   "/usr/sbin/Distnoted", "", true},
        FilterCase{"DistnotedWithoutSbinProcCheck", extraSet, "proc_check", kUnsigned,
                   "/usr/bin/distnoted", "", true},
        FilterCase{"DistnotedOpen", extraSet, "open", "com.apple.distnoted", "/usr/sbin/distnoted",
                   "", true},
        FilterCase{"SampleProcCheck", extraSet, "proc_check", kUnsigned, kSample, "", true},
        // syslogd's writes: the written file's path decides.
        FilterCase{"SyslogdWriteToSystemLog", extraSet, "write", "com.apple.syslogd",
                   "/usr/sbin/syslogd", "/private/var/log/system.log", false},
        FilterCase{"SyslogdWriteDeepUnderLogs", extraSet, "write", "com.apple.syslogd",
                   "/usr/sbin/syslogd", "/System/Volumes/Data/private/var/log/asl/2024.03.01.asl",
                   false},
        FilterCase{"SyslogdWriteToTheLogFolderItself", extraSet, "write", "com.apple.syslogd",
                   "/usr/sbin/syslogd", "/private/var/log", false},
        FilterCase{"SyslogdWriteElsewhere", extraSet, "write", "com.apple.syslogd",
                   "/usr/sbin/syslogd", "/private/var/run/syslog.pid", true},
        FilterCase{"SyslogdWriteWithoutPrivate", extraSet, "write", "com.apple.syslogd",
                   "/usr/sbin/syslogd", "/var/log/system.log", true},
        FilterCase{"SyslogdWriteUppercaseLog", extraSet, "write", "com.apple.syslogd",
                   "/usr/sbin/syslogd", "/private/var/LOG/system.log", true},
        FilterCase{"SyslogdExecutableUnderLogsWriteElsewhere", extraSet, "write",
                   "com.apple.syslogd", "/private/var/log/syslogd", "/private/var/run/syslog.pid",
                   true},
        FilterCase{"OtherProcessWriteToSystemLog", extraSet, "write", kUnsigned, kSample,
                   "/private/var/log/system.log", true},
        FilterCase{"SyslogdLongerIDWriteToSystemLog", extraSet, "write", "com.apple.syslogd2",
                   "/usr/sbin/syslogd", "/private/var/log/system.log", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The log-path rule for syslogd is tested only on writes: an open of the same file by the same
// process is kept.
TEST(FilterTest, SyslogdOpeningItsLogIsKept) {
  const ESMessage message = messageOf(recordedLine(
      "open", {model_test::set("/process/signing_id", jsonText("com.apple.syslogd")),
               model_test::set("/process/executable/path", jsonText("/usr/sbin/syslogd")),
               model_test::set("/event/open/file/path", jsonText("/private/var/log/system.log"))}));
  EXPECT_TRUE(keepsMessage(message, extraSet(), makeNoiseLists()));
}

// The kind comes from event_type; a payload of another kind does not make it a write.
TEST(FilterTest, TheEventKindAloneNamesTheEvent) {
  // Both halves make the process look like syslogd, so only the event kind and payload decide the
  // outcome.
  const std::vector<Edit> syslogd = {
      model_test::set("/process/signing_id", jsonText("com.apple.syslogd")),
      model_test::set("/process/executable/path", jsonText("/usr/sbin/syslogd"))};
  std::vector<Edit> openAsWrite = syslogd;
  openAsWrite.push_back(model_test::set("/event_type", "33"));  // ES_EVENT_TYPE_NOTIFY_WRITE
  openAsWrite.push_back(
      model_test::set("/event/open/file/path", jsonText("/private/var/log/system.log")));
  // The kind says write, but the payload is an open whose path is not read as a write target, so
  // the log rule does not fire and the message is kept.
  EXPECT_TRUE(
      keepsMessage(messageOf(recordedLine("open", openAsWrite)), extraSet(), makeNoiseLists()));

  // A write payload labelled exec is judged as exec: the extra set lacks it and drops it, the main
  // set has it and keeps it.
  std::vector<Edit> writeAsExec = syslogd;
  writeAsExec.push_back(model_test::set("/event_type", "9"));  // ES_EVENT_TYPE_NOTIFY_EXEC
  EXPECT_FALSE(
      keepsMessage(messageOf(recordedLine("write", writeAsExec)), extraSet(), makeNoiseLists()));
  EXPECT_TRUE(
      keepsMessage(messageOf(recordedLine("write", writeAsExec)), mainSet(), makeNoiseLists()));
}

// --- The handler ------------------------------------------------------------------------------

class RecorderTest : public ::testing::Test {
 protected:
  // Reads the result file as a map of key to text; an empty optional means the file is not an
  // object of texts with each key once.
  std::optional<Pairs> stored() const { return dhtest::readList(path_); }

  // Members are built in declaration order: the folder first, then the line capture, then the path
  // inside the folder, and last the recorder, which needs that path.
  dhtest::ScratchFolder folder_;
  dhtest::CapturedLines lines_;
  const std::string path_ = folder_ / "extra_esf.json";
  EventRecorder recorder_{extraSet(), makeNoiseLists(), path_};
};

// Neither part of the key is parsed: a start time that is no time, an empty start time and both
// ends of the 64-bit range all appear verbatim, joined by an underscore.
TEST_F(RecorderTest, TheKeyIsTheStartTimeAsWrittenAndTheGlobalSequenceNumber) {
  struct Row {
    std::string startTime;
    std::string globalSeqNum;
    std::string key;
  };
  // The empty start time gives a key that begins with the underscore, as in
  // "_-9223372036854775808".
  const Row rows[] = {
      {"2026-03-01T12:00:05.123456Z", "4711", "2026-03-01T12:00:05.123456Z_4711"},
      {"2024-03-01T10:15:22.654321000Z", "0", "2024-03-01T10:15:22.654321000Z_0"},
      {"not a time at all", "9223372036854775807", "not a time at all_9223372036854775807"},
      {"", "-9223372036854775808", "_-9223372036854775808"},
  };
  Pairs expected;
  for (const Row& row : rows) {
    const std::string line =
        recordedLine("write", {model_test::set("/process/start_time", jsonText(row.startTime)),
                               model_test::set("/global_seq_num", row.globalSeqNum)});
    recorder_.handle(messageOf(line));
    // Each row has its own key, so each row adds a separate entry to the expected map.
    expected[row.key] = storedValue(line);
  }
  // All four messages must be in one file, each under its own key with its re-encoded value.
  EXPECT_EQ(stored(), expected);
  EXPECT_THAT(lines_.lines(), IsEmpty());
}

// Both lines come from the same fixture with the same start time and sequence number, so they
// share a key and only the target path differs.
TEST_F(RecorderTest, ALaterMessageUnderTheSameKeyReplacesTheEarlierOne) {
  const std::string first = recordedLine("write", {});
  const std::string second =
      recordedLine("write", {model_test::set("/event/write/target/path", jsonText("/tmp/b"))});
  recorder_.handle(messageOf(first));
  recorder_.handle(messageOf(second));
  // Builds the key the same way the handler does: start time, an underscore, then the decimal
  // sequence number.
  const std::string key =
      messageOf(first).process.start_time + "_" + std::to_string(messageOf(first).global_seq_num);
  EXPECT_EQ(stored(), (Pairs{{key, storedValue(second)}}));
}

// Exec is outside the extra set and "duskhollow" is an ignored signing identifier, so the first
// two are dropped by the filter.
TEST_F(RecorderTest, DroppedMessagesAndTextThatIsNotUTF8LeaveNoFileAndPrintNothing) {
  recorder_.handle(messageOf(recordedLine("exec", {})));  // not in the extra set
  recorder_.handle(messageOf(
      recordedLine("write", {model_test::set("/process/signing_id", jsonText("duskhollow"))})));
  // The path is set after decoding so the message holds bytes that are not valid UTF-8; the
  // handler must store nothing and print nothing for it.
  ESMessage invalid = messageOf(recordedLine("write", {}));
  invalid.process.executable.path = "/tmp/\xff\xfe";
  recorder_.handle(invalid);
  // The result file is not created at all when nothing has been stored.
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_THAT(lines_.lines(), IsEmpty());
}

// Writing each message straight into its stored form gives the very bytes that writing it as JSON
// and storing that text gives, for every recorded event and for texts with what must be escaped.
TEST_F(RecorderTest, StoresTheBytesOfTheMessagesJSONTextStoredAsAValue) {
  // A set holding every coding key and empty noise lists below keep the filter from dropping
  // anything, so every fixture line reaches the handler.
  EventSet everyEvent;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < tidewatch::ESEvent::CodingKeys::kCount; ++i) {
    const std::string name(
        tidewatch::ESEvent::CodingKeys(static_cast<tidewatch::ESEvent::CodingKeys::Name>(i))
            .rawValue());
    everyEvent.insert(name);
    for (std::string& line : model_test::readEventFixture(name)) lines.push_back(std::move(line));
  }
  // Paths with quotes, backslashes, control characters and non-ASCII text exercise each kind of
  // escaping in both writing paths.
  for (const char* path :
       {"\"quoted\" \\ back\\slash", "tab\tnew\nline\u0001", "caf\u00e9 \u20ac"}) {
    lines.push_back(
        recordedLine("write", {model_test::set("/event/write/target/path", jsonText(path))}));
  }
  // A second recorder that writes to the same path_ as the fixture's recorder_, which handles no
  // messages in this test.
  EventRecorder recorder(everyEvent, duskhollow::NoiseLists{}, path_);
  const std::string byText = folder_ / "by_text.json";
  tidewatch::JsonEncoder encoder;
  for (const std::string& line : lines) {
    const ESMessage message = messageOf(line);
    recorder.handle(message);
    // The reference file gets the same key and the encoder's JSON text through the plain
    // text-appending path.
    duskhollow::appendToJSONFile(
        message.process.start_time + "_" + std::to_string(message.global_seq_num),
        encoder.encode(message), byText);
  }
  // Both files go through the same closing step before their bytes are read and compared.
  duskhollow::closeResultFiles({path_, byText});
  EXPECT_EQ(dhtest::readFile(path_), dhtest::readFile(byText));
  // The size bound shows that the fixtures were really read, so the comparison is not between two
  // nearly empty files.
  EXPECT_GT(dhtest::readFile(path_).size(), 100'000u);
  EXPECT_THAT(lines_.lines(), IsEmpty());
}

// --- Recordings of the stand-in ---------------------------------------------------------------

// Each recording holds one event set's names only, reads line by line as messages numbered
// without gaps, and holds both what the filter keeps and what it drops.
TEST(RecordingsTest, OnePerEventSetEachTellingItsPartOfOneRun) {
  // Captureless lambdas convert to the plain function pointers the table holds.
  const std::pair<const char*, const EventSet* (*)()> recordings[] = {
      {"main.jsonl", [] { return &duskhollow::eventTypesMain(); }},
      {"extra.jsonl", [] { return &duskhollow::eventTypesExtra(); }},
      {"rare.jsonl", [] { return &duskhollow::eventTypesRare(); }},
  };
  for (const auto& [name, events] : recordings) {
    SCOPED_TRACE(name);
    // The recordings sit under the tools folder that the build passes in as DH_TOOLS_DIR.
    std::ifstream file(std::string(DH_TOOLS_DIR) + "/recordings/" + name);
    ASSERT_TRUE(file);
    std::size_t kept = 0;
    std::size_t dropped = 0;
    // Minus one marks that no line has been read yet, so the first number may be anything; after
    // that, 10 must be followed by 11.
    std::int64_t previous = -1;
    for (std::string line; std::getline(file, line);) {
      const ESMessage message = messageOf(line);
      EXPECT_TRUE(events()->contains(std::string(message.event.key().rawValue()))) << line;
      EXPECT_TRUE(previous < 0 || message.global_seq_num == previous + 1) << line;
      previous = message.global_seq_num;
      // The conditional picks which counter to increment, so each line counts exactly once.
      ++(keepsMessage(message, *events(), makeNoiseLists()) ? kept : dropped);
    }
    // A recording with no kept line or no dropped line would test only one side of the filter.
    EXPECT_GT(kept, 0u);
    EXPECT_GT(dropped, 0u);
  }
}

// --- Workers fed by the stand-in ----------------------------------------------------------------

class EventWorkerTest : public ::testing::Test {
 protected:
  // Result files are named after the set's result key, such as main_esf.json in the scratch
  // folder.
  std::string resultPath(const std::string& key) const { return folder_ / (key + ".json"); }

  // Starts a worker for each event-set number; once `playbacks` stand-ins have written all they
  // play, sets the stop flag, waits until every worker has ended and checks that each left the
  // group exactly once.
  void runWorkers(const std::vector<std::int64_t>& eventSets, std::size_t playbacks) {
    // One flag is shared by all workers started in this run, so setting it reaches each of them.
    const auto stopFlag = std::make_shared<duskhollow::Atomic<bool>>(false);
    platform::DispatchGroup group;
    group.enter();  // the test's own member
    platform::WorkItemGroup workItems;
    for (std::int64_t eventSet : eventSets) {
      // resultPaths_ maps each result key to its file, so a worker writes only to the file of the
      // set its number selects.
      duskhollow::startEventMonitoring(stopFlag, eventSet, group, "", resultPaths_, workItems,
                                       fastTiming());
    }
    EXPECT_TRUE(standIn_.awaitPlaybacks(playbacks));
    stopFlag->setValue(true);
    // Every work item must have ended within 60 seconds; otherwise the test stops here before the
    // group checks.
    ASSERT_THAT(workItems.wait(platform::dispatchTimeFromNow(60)), IsEmpty());
    expectOnlyTheTestsMemberLeft(group);
  }

  // Once the workers have ended, only the test's own member is left in the group: a worker that
  // never left keeps it from emptying, one that left twice empties it early.
  static void expectOnlyTheTestsMemberLeft(platform::DispatchGroup& group) {
    // A zero timeout only looks at the group: it must still wait on the test's own member.
    EXPECT_EQ(group.wait(platform::dispatchTimeFromNow(0)), platform::WaitResult::timedOut);
    // Leaving for the test's member must empty the group at once, which fails if a worker had
    // never left.
    group.leave();
    EXPECT_EQ(group.wait(platform::dispatchTimeFromNow(0)), platform::WaitResult::success);
  }

  // Replaces the worker's pause with a 5 ms sleep through the end request it is given.
  static duskhollow::EventMonitorTiming fastTiming() {
    duskhollow::EventMonitorTiming timing;
    timing.pause = [](const platform::EndRequest& end) {
      end.sleepFor(std::chrono::milliseconds(5));
    };
    return timing;
  }

  dhtest::ScratchFolder folder_;
  // Declared after folder_, so resultPath can already use the folder when this map is built.
  const std::map<std::string, std::string> resultPaths_ = {{"main_esf", resultPath("main_esf")},
                                                           {"extra_esf", resultPath("extra_esf")},
                                                           {"rare_esf", resultPath("rare_esf")}};
  tidewatch::testing::EsloggerStandIn standIn_;
  dhtest::CapturedLines lines_;
};

// The edits are taken by value; the sequence number is added last, so it wins over any earlier
// edit of the same field.
std::string sampleLine(const std::string& event, const std::string& globalSeqNum,
                       std::vector<Edit> edits = {}) {
  edits.push_back(model_test::set("/global_seq_num", globalSeqNum));
  return recordedLine(event, edits);
}

TEST_F(EventWorkerTest, StoresExactlyTheMessagesItsFilterKeepsAndPrintsTheDriversErrors) {
  // Open 3001 and write 3003 pass the extra set's filter; 3002 is syslogd writing under
  // /private/var/log and is dropped.
  const std::string open = sampleLine("open", "3001");
  const std::string syslog = sampleLine(
      "write", "3002",
      {model_test::set("/process/signing_id", jsonText("com.apple.syslogd")),
       model_test::set("/event/write/target/path", jsonText("/private/var/log/system.log"))});
  const std::string write = sampleLine("write", "3003");
  // Played for "open", but its kind is exec, which the extra set lacks.
  const std::string execKind = sampleLine("open", "3004", {model_test::set("/event_type", "9")});
  // Removing the sequence number makes the line fail to decode, which the worker prints as the
  // driver's error instead of storing it.
  const std::string withoutNumber =
      model_test::applyEdits(sampleLine("close", "3005"), {model_test::remove("/global_seq_num")});
  const std::string exec = sampleLine("exec", "3006");  // never asked for
  standIn_.setRecording(open + "\n" + syslog + "\n" + write + "\n" + execKind + "\n" +
                        withoutNumber + "\n" + exec + "\n");
  standIn_.set("ESLOGGER_STANDIN_CHUNK", "777");

  runWorkers({1}, 1);

  const std::string startTime = messageOf(open).process.start_time;
  const std::optional<Pairs> stored = dhtest::readList(resultPath("extra_esf"));
  ASSERT_TRUE(stored) << "not an object of texts, each key once";
  // Only the two kept messages are stored, under the open line's start time and their own numbers.
  EXPECT_EQ(*stored, (Pairs{{startTime + "_3001", storedValue(open)},
                            {startTime + "_3003", storedValue(write)}}));
  // Each stored text decodes back to the same message as the line it came from.
  for (const auto& [key, value] : *stored) {
    EXPECT_EQ(model_test::dump(messageOf(value)),
              model_test::dump(messageOf(key.ends_with("_3001") ? open : write)));
  }
  // The undecodable line yields exactly one printed line; the filtered lines print nothing.
  EXPECT_EQ(lines_.lines(), Strings{R"(jsonMissingKey(keyName: "global_seq_num"))"});
  // The extra worker writes only to its own result file.
  EXPECT_FALSE(std::filesystem::exists(resultPath("main_esf")));
  EXPECT_FALSE(std::filesystem::exists(resultPath("rare_esf")));
}

TEST_F(EventWorkerTest, TwoMessagesWithOneKeyKeepTheLaterOne) {
  // Both lines carry number 41 and the same start time, so the second one, with empty arguments,
  // must replace the first.
  const std::string first = sampleLine("exec", "41");
  const std::string second = sampleLine("exec", "41", {model_test::set("/event/exec/args", "[]")});
  standIn_.setRecording(first + "\n" + second + "\n");
  runWorkers({0}, 1);
  const std::string key = messageOf(first).process.start_time + "_41";
  EXPECT_EQ(dhtest::readList(resultPath("main_esf")), (Pairs{{key, storedValue(second)}}));
  EXPECT_THAT(lines_.lines(), IsEmpty());
}

TEST_F(EventWorkerTest, AWorkerWithoutASupportedNamePrintsOneLineAndTheOthersGoOn) {
  standIn_.setList("exec\nreaddir\nsetgid\nopen\n");
  const std::string exec = sampleLine("exec", "7");
  const std::string open = sampleLine("open", "8");
  standIn_.setRecording(exec + "\n" + open + "\n");
  // Three workers but two playbacks, since the rare worker fails before it starts its tool.
  runWorkers({0, 1, 2}, 2);

  // Only the rare worker prints; the main and extra workers still store their messages.
  EXPECT_EQ(lines_.lines(), Strings{"Failed to start Tidewatch: noValidRequestedEvents"});
  const std::string startTime = messageOf(exec).process.start_time;
  EXPECT_EQ(dhtest::readList(resultPath("main_esf")),
            (Pairs{{startTime + "_7", storedValue(exec)}}));
  EXPECT_EQ(dhtest::readList(resultPath("extra_esf")),
            (Pairs{{startTime + "_8", storedValue(open)}}));
  EXPECT_FALSE(std::filesystem::exists(resultPath("rare_esf")));
}

TEST_F(EventWorkerTest, WithoutTheListEveryWorkerPrintsOneLineAndLeavesNoFile) {
  standIn_.set("ESLOGGER_STANDIN_EXIT", "1");
  standIn_.setRecording(sampleLine("exec", "7") + "\n");
  runWorkers({0, 1, 2}, 0);
  // Each of the three workers prints the same line, and each calls the tool only once, to list
  // events.
  EXPECT_EQ(lines_.lines(), Strings(3, "Failed to start Tidewatch: cannotListTidewatchEvents"));
  EXPECT_EQ(standIn_.calls(), Strings(3, "--list-events"));
  // An empty scratch folder shows that no worker created a result file.
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

// Within the lookup's own limits: the list of a tool that writes without end is given up at its
// size bound, and the tool is killed with what it started.
TEST_F(EventWorkerTest, AListWithoutEndFailsTheWorkerAndLeavesNoProcess) {
  // The adopted orphans record how the listing tool and its helper ended, including a helper that
  // would outlive its parent.
  dhtest::AdoptedOrphans orphans;
  const std::string pids = folder_ / "pids";
  standIn_.set("ESLOGGER_STANDIN_LIST_ENDLESS", "1");
  standIn_.set("ESLOGGER_STANDIN_LIST_HELPER", pids);
  runWorkers({0}, 0);
  EXPECT_EQ(lines_.lines(), Strings{"Failed to start Tidewatch: cannotListTidewatchEvents"});
  // One process is reaped by its parent and the other ends by a signal, so no process is left
  // behind.
  EXPECT_EQ(orphans.awaitEnds(pids), (Strings{"reaped by its parent", "signal 9"}));
  EXPECT_EQ(standIn_.calls(), Strings{"--list-events"});
  EXPECT_FALSE(std::filesystem::exists(resultPath("main_esf")));
}

// A tool that lists its events, then cannot be started any more.
TEST_F(EventWorkerTest, AFailedStartPrintsTheLaunchErrorAndLeavesNoFile) {
  const std::string tool = folder_ / "eslogger";
  dhtest::writeScript(tool,
                      "chmod 644 \"$0\"\nexec " + dhtest::shellQuoted(standIn_.path()) + " \"$@\"");
  standIn_.set("DUSKHOLLOW_ESLOGGER", tool);
  runWorkers({2}, 0);
  EXPECT_EQ(lines_.lines(),
            Strings{"Failed to start Tidewatch: posix_spawn(" + tool + "): Permission denied"});
  EXPECT_FALSE(std::filesystem::exists(resultPath("rare_esf")));
}

// The stop flag changes nothing in what is kept: what eslogger writes until it has ended, here
// only once SIGTERM reaches it, is still filtered and stored.
TEST_F(EventWorkerTest, WhatEsloggerWritesAfterTheStopFlagUntilItEndsIsStored) {
  // The exec line is kept; the fork by the launchd signing identifier is dropped by the filter
  // even though it arrives late.
  const std::string exec = sampleLine("exec", "51");
  const std::string ignored = sampleLine(
      "fork", "52", {model_test::set("/process/signing_id", jsonText("com.apple.xpc.launchd"))});
  standIn_.setRecording(exec + "\n" + ignored + "\n");
  const std::string tool = folder_ / "eslogger";
  // Plays the recording only when SIGTERM comes; says it is ready once its trap is set.
  dhtest::writeScript(tool, "[ \"$1\" = --list-events ] && exec " +
                                dhtest::shellQuoted(standIn_.path()) +
                                " \"$@\"\n"
                                "sleep 600 >/dev/null 2>&1 &\n"
                                "sleeper=$!\n"
                                "trap 'kill $sleeper; cat \"$ESLOGGER_STANDIN_RECORDING\"; exit 0' "
                                "TERM\n"
                                "echo \"$*\" >> \"$ESLOGGER_STANDIN_DONE\"\n"
                                "wait $sleeper");
  standIn_.set("DUSKHOLLOW_ESLOGGER", tool);
  // The stop flag is set only once the script has appended its arguments, after its trap is in
  // place, so SIGTERM is caught and the recording is played then.
  runWorkers({0}, 1);
  const std::string key = messageOf(exec).process.start_time + "_51";
  // Lines written after the stop flag still pass through the filter and are stored.
  EXPECT_EQ(dhtest::readList(resultPath("main_esf")), (Pairs{{key, storedValue(exec)}}));
  EXPECT_THAT(lines_.lines(), IsEmpty());
}

// Once the run stops waiting for it, a worker stores nothing more and ends, stop flag or not.
TEST_F(EventWorkerTest, AWorkerAskedToEndStoresNothingMoreAndEndsWithoutTheStopFlag) {
  // This test builds its own group and flag instead of using runWorkers, so the stop flag is never
  // set.
  standIn_.setRecording(sampleLine("exec", "7") + "\n" + sampleLine("fork", "8") + "\n");
  const auto stopFlag = std::make_shared<duskhollow::Atomic<bool>>(false);
  platform::DispatchGroup group;
  platform::WorkItemGroup workItems;
  group.enter();  // the test's own member
  duskhollow::startEventMonitoring(stopFlag, 0, group, "", resultPaths_, workItems, fastTiming());
  // Asks the work items to end at once, before the worker stores anything, with the stop flag
  // still false.
  workItems.requestEnd();
  ASSERT_THAT(workItems.wait(platform::dispatchTimeFromNow(60)), IsEmpty());
  // The worker still leaves the group exactly once after ending early.
  expectOnlyTheTestsMemberLeft(group);
  EXPECT_FALSE(stopFlag->value());
  // Nothing is stored, so no result file appears and no line is printed.
  EXPECT_FALSE(std::filesystem::exists(resultPath("main_esf")));
  EXPECT_THAT(lines_.lines(), IsEmpty());
}

}  // namespace
