// The message envelope and the event union: what each faulty part of a message reads as, and the
// event keys' lookups. Payload-specific failures are in the payload families' tables.
#include "tidewatch/model/message.hpp"

#include <gtest/gtest.h>

#include "model_test_support.hpp"

namespace model_test {
namespace {

using Kind = tidewatch::ReadingFailure::Kind;
using tidewatch::ESEvent;
using tidewatch::ESMessage;

// Runs registerRecord during static initialization, so readAndWrite<ESMessage> sits in
// recordReaders under "ESMessage" before any test runs; without it the rows below, which name that
// kind, would stop at the ASSERT_NE in GivesTheExactOutcome. recordReaders keeps its map as a
// function-local static, so the map exists at first call whatever order the test files initialize
// in. The table that follows starts from message.json, a settime message. Each row expects either
// one failure kind, path and missing key, or a successful read whose written text holds or lacks
// the given pieces.
const bool kRegistered = registerRecord<ESMessage>("ESMessage");

// message.json is a sound message holding a settime event; each row changes one part of it.
INSTANTIATE_TEST_SUITE_P(
    Message, ReadingTable,
    ::testing::Values(
        // What is not a message at all.
        failsOn("EmptyText", "ESMessage", "", Kind::dataCorrupted, "<root>"),
        failsOn("CutShort", "ESMessage", R"({"schema_version":1,"version":7)", Kind::dataCorrupted,
                "<root>"),
        failsOn("Array", "ESMessage", "[]", Kind::typeMismatch, "<root>"),
        failsOn("Null", "ESMessage", "null", Kind::valueNotFound, "<root>"),
        failsOn("EmptyObject", "ESMessage", "{}", Kind::keyNotFound, "<root>", "schema_version"),
        // The envelope, field by field.
        fails("TimeAsNumber", "ESMessage", "message.json", {set("/time", "1709288123")},
              Kind::typeMismatch, "time"),
        reads("ThreadAbsent", "ESMessage", "message.json", {remove("/thread")}, {}, {"\"thread\""}),
        reads("ThreadNull", "ESMessage", "message.json", {set("/thread", "null")}, {},
              {"\"thread\""}),
        fails("ThreadEmpty", "ESMessage", "message.json", {set("/thread", "{}")}, Kind::keyNotFound,
              "thread", "thread_id"),
        reads("ThreadWithUnknownNull", "ESMessage", "message.json",
              {set("/thread", R"({"thread_id":5,"x":null})")}, {R"("thread":{"thread_id":5},)"}),
        fails("ActionTypeTwo", "ESMessage", "message.json", {set("/action_type", "2")},
              Kind::dataCorrupted, "action_type"),
        reads("ActionEmpty", "ESMessage", "message.json", {set("/action", "{}")},
              {R"("action":{},)"}),
        fails("ActionAbsent", "ESMessage", "message.json", {remove("/action")}, Kind::keyNotFound,
              "<root>", "action"),
        fails("ResultWithoutItsResult", "ESMessage", "message.json",
              {set("/action", R"({"result":{"result_type":1}})")}, Kind::keyNotFound,
              "action.result", "result"),
        fails("AuthResultFive", "ESMessage", "message.json",
              {set("/action", R"({"result":{"result_type":0,"result":{"auth":5}}})")},
              Kind::dataCorrupted, "action.result.result.auth"),
        reads("ResultHoldsBothAuthAndFlags", "ESMessage", "message.json",
              {set("/action", R"({"result":{"result_type":1,"result":{"auth":1,"flags":7}}})")},
              {R"("action":{"result":{"result_type":1,"result":{"auth":1,"flags":7}}})"}),
        reads("ResultHoldsNeither", "ESMessage", "message.json",
              {set("/action", R"({"result":{"result_type":0,"result":{}}})")},
              {R"("action":{"result":{"result_type":0,"result":{}}})"}),
        reads("NotifyWithDeadline", "ESMessage", "message.json", {set("/deadline", "7")},
              {R"("action":{"result":{"result_type":0,"result":{"auth":0}}},"deadline":7,)"}),
        reads("AuthWithoutDeadlineOrResult", "ESMessage", "message.json",
              {set("/action_type", "0"), set("/action", "{}")}, {R"("action_type":0,)"},
              {"\"deadline\"", "\"result\""}),
        fails("DeadlineAsText", "ESMessage", "message.json", {set("/deadline", "\"soon\"")},
              Kind::typeMismatch, "deadline"),
        fails("SequenceNumberPastTheSignedRange", "ESMessage", "message.json",
              {set("/global_seq_num", "9223372036854775808")}, Kind::dataCorrupted,
              "global_seq_num"),
        reads("EventTypeOfNetworkFlows", "ESMessage", "message.json", {set("/event_type", "90210")},
              {R"("event_type":90210,)"}),
        fails("EventTypeJustPastTheSystemRange", "ESMessage", "message.json",
              {set("/event_type", "147")}, Kind::dataCorrupted, "event_type"),
        fails("EventTypeUnknown", "ESMessage", "message.json", {set("/event_type", "500")},
              Kind::dataCorrupted, "event_type"),
        fails("EventAbsent", "ESMessage", "message.json", {remove("/event")}, Kind::keyNotFound,
              "<root>", "event"),
        fails("ProcessAbsent", "ESMessage", "message.json", {remove("/process")}, Kind::keyNotFound,
              "<root>", "process"),
        // A newer system's audit token, written as an array of integers.
        fails("AuditTokenAsArray", "ESMessage", "message.json",
              {set("/process/audit_token", "[501,20,501,20,4242,100017,18733,0]")},
              Kind::typeMismatch, "process.audit_token"),
        reads("UnsignedThirtyTwoBitIds", "ESMessage", "message.json",
              {set("/process/executable/stat/st_uid", "4294967295"),
               set("/process/audit_token/ruid", "4294967294")},
              {R"("st_uid":4294967295,)", R"("ruid":4294967294,)"}),
        // The event object.
        fails("EventNull", "ESMessage", "message.json", {set("/event", "null")},
              Kind::valueNotFound, "event"),
        fails("EventText", "ESMessage", "message.json", {set("/event", "\"settime\"")},
              Kind::typeMismatch, "event"),
        fails("EventArray", "ESMessage", "message.json", {set("/event", R"([{"settime":{}}])")},
              Kind::typeMismatch, "event"),
        // An object that names no event is rejected at "event", never held back as a fragment.
        fails("EventEmpty", "ESMessage", "message.json", {set("/event", "{}")}, Kind::typeMismatch,
              "event"),
        fails("EventNameInAnotherCase", "ESMessage", "message.json",
              {set("/event", R"({"Settime":{}})")}, Kind::typeMismatch, "event"),
        fails("EventNameOfTheKind", "ESMessage", "message.json",
              {set("/event", R"({"ES_EVENT_TYPE_NOTIFY_SETTIME":{}})")}, Kind::typeMismatch,
              "event"),
        fails("EventNameWithATrailingBlank", "ESMessage", "message.json",
              {set("/event", R"({"settime ":{}})")}, Kind::typeMismatch, "event"),
        // The payloads without fields take whatever stands under their name.
        reads("SettimeNull", "ESMessage", "message.json", {set("/event", R"({"settime":null})")},
              {R"("event":{"settime":{}})"}),
        reads("SettimeNumber", "ESMessage", "message.json", {set("/event", R"({"settime":7})")},
              {R"("event":{"settime":{}})"}),
        reads("SettimeArray", "ESMessage", "message.json", {set("/event", R"({"settime":[1,2]})")},
              {R"("event":{"settime":{}})"}),
        reads("SettimeWithMembers", "ESMessage", "message.json",
              {set("/event", R"({"settime":{"a":1}})")}, {R"("event":{"settime":{}})"}),
        reads("CodeSignatureInvalidatedText", "ESMessage", "message.json",
              {set("/event", R"({"cs_invalidated":"x"})")}, {R"("event":{"cs_invalidated":{}})"}),
        // Members that name no event are passed over and not written back.
        reads("EventBesideANote", "ESMessage", "message.json",
              {set("/event", R"({"note":[1,null],"settime":{}})")}, {R"("event":{"settime":{}})"},
              {"note"}),
        // Of two event names, the first in the text is read.
        reads("TwoEventNames", "ESMessage", "message.json",
              {set("/event", R"({"cs_invalidated":{},"settime":{}})")},
              {R"("event":{"cs_invalidated":{}})"}),
        // The event kind and the event's name are not compared.
        reads("EventKindOfExecBesideSettime", "ESMessage", "message.json",
              {set("/event_type", "9")}, {R"("event_type":9,"event":{"settime":{}})"})),
    caseName);

// Looking up keys matches whole names only. A prefix of a name ("s", "sud",
// "file_provider_materializ") finds nothing. So do a name with text added ("sudo_",
// "od_attribute_value_remove_", blanks), another case, or the kind's constant name. Meanwhile "su"
// and "sudo" each find their own key, so a name that begins another does not shadow it.
TEST(EventKeys, LookUpWholeNamesOnly) {
  // name() gives the key's Name enumerator, which also compares as an integer; the second test
  // casts positions 0 to kCount-1 to Name, so 44 is settime's position in the key table.
  EXPECT_EQ(ESEvent::CodingKeys::fromStringValue("settime")->name(), ESEvent::CodingKeys::settime);
  EXPECT_EQ(ESEvent::CodingKeys::fromStringValue("settime")->name(), 44);
  // fromRawValue looks up by the same name as fromStringValue; the loop below checks that both
  // turn away the same texts.
  EXPECT_EQ(ESEvent::CodingKeys::fromRawValue("cs_invalidated")->name(), 53);
  // networkflow stands at 102 and open at 0; fromIntValue is checked below to find nothing even
  // for these two numbers.
  EXPECT_EQ(ESEvent::CodingKeys::fromStringValue("networkflow")->name(), 102);
  EXPECT_EQ(ESEvent::CodingKeys::fromStringValue("open")->name(), 0);
  EXPECT_EQ(ESEvent::CodingKeys::fromStringValue("su")->name(), ESEvent::CodingKeys::su);
  EXPECT_EQ(ESEvent::CodingKeys::fromStringValue("sudo")->name(), ESEvent::CodingKeys::sudo);
  for (const char* text :
       {"", "s", "sud", "sudo_", "Exec", "exec ", " exec", "ES_EVENT_TYPE_NOTIFY_EXEC",
        "file_provider_materializ", "od_attribute_value_remove_"}) {
    // Both lookups give an empty result rather than a near match; EXPECT_FALSE tests that
    // emptiness, and the text is streamed so a failing entry names itself.
    EXPECT_FALSE(ESEvent::CodingKeys::fromStringValue(text)) << text;
    EXPECT_FALSE(ESEvent::CodingKeys::fromRawValue(text)) << text;
  }
  // Integer lookups find no key at all, even for 0 and 102, which are positions of real keys, and
  // likewise for -1 and 103. Keys are found by name only, and the next test checks that intValue()
  // is empty for each key.
  for (std::int64_t number : {0, 1, 102, 103, -1}) {
    EXPECT_FALSE(ESEvent::CodingKeys::fromIntValue(number)) << number;
  }
}

// Each key's name finds the key again, and is the short name of the notification kind the key
// gives: the one table and the event kinds agree.
TEST(EventKeys, EveryNameIsTheShortNameOfItsKind) {
  // Walks every position from 0 to kCount-1, cast to Name as everyEventKey does in the round-trip
  // test, so each key the table holds is checked.
  for (std::size_t i = 0; i < ESEvent::CodingKeys::kCount; ++i) {
    const ESEvent::CodingKeys key(static_cast<ESEvent::CodingKeys::Name>(i));
    SCOPED_TRACE(key.rawValue());
    // The name leads back to the same key, so no two keys share a name: a duplicate would make one
    // of them look up the other key.
    EXPECT_EQ(ESEvent::CodingKeys::fromStringValue(key.rawValue()), key);
    EXPECT_EQ(key.stringValue(), key.rawValue());
    // Keys carry no integer value; intValue() is empty for every key, matching fromIntValue
    // finding nothing.
    EXPECT_FALSE(key.intValue());
    // eventType() maps the key to its notification kind, and shortName of that kind must give back
    // the key's own name. So the name table and the event-type table agree position by position; a
    // key pointing at the wrong kind fails here with its name in the trace.
    EXPECT_EQ(tidewatch::shortName(key.eventType()), key.rawValue());
  }
  // The loop compares only names, so one kind is also pinned by its enumerator: networkflow's key
  // gives ES_EVENT_TYPE_NOTIFY_NETWORKFLOW.
  EXPECT_EQ(ESEvent::CodingKeys(ESEvent::CodingKeys::networkflow).eventType(),
            tidewatch::EventType::ES_EVENT_TYPE_NOTIFY_NETWORKFLOW);
}

}  // namespace
}  // namespace model_test
