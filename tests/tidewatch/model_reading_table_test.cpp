/*
 * Registers readers for process, file-system and security record kinds, and defines the shared
 * ReadingTable test that each family's table instantiates. Each row's text goes through the reader
 * registered under the row's record name. The outcome must then be exactly the expected failure,
 * or a success whose written form holds and lacks the given texts.
 */
#include "model_test_support.hpp"
#include "tidewatch/model/file_system_records.hpp"
#include "tidewatch/model/process_records.hpp"
#include "tidewatch/model/security_records.hpp"

namespace model_test {

namespace {

using namespace tidewatch;

// Each call stores one kind's reader in recordReaders under the name rows give as their record.
const bool kRegistered[] = {
    registerRecord<AuditToken>("AuditToken"),
    registerRecord<Stat>("Stat"),
    registerRecord<ESFile>("ESFile"),
    registerRecord<ESProcess>("ESProcess"),
    registerRecord<Statfs>("Statfs"),
    registerRecord<ESFD>("ESFD"),
    registerRecord<AttrList>("AttrList"),
    registerRecord<ESThreadState>("ESThreadState"),
    registerRecord<ESAuthenticationOd>("ESAuthenticationOd"),
    registerRecord<ESAuthenticationTouchId>("ESAuthenticationTouchId"),
    registerRecord<ESAuthenticationToken>("ESAuthenticationToken"),
    registerRecord<ESAuthenticationAutoUnlock>("ESAuthenticationAutoUnlock"),
    registerRecord<ESBTMLaunchItem>("ESBTMLaunchItem"),
    registerRecord<ESAuthResult>("ESAuthResult"),
    registerRecord<ESProfile>("ESProfile"),
    registerRecord<ESSudoRejectInfo>("ESSudoRejectInfo"),
    registerRecord<ESODMemberID>("ESODMemberID"),
    registerRecord<ESODMemberIDArray>("ESODMemberIDArray"),
};

TEST_P(ReadingTable, GivesTheExactOutcome) {
  const ReadingCase& c = GetParam();
  auto reader = recordReaders().find(c.record);
  ASSERT_NE(reader, recordReaders().end()) << "no record kind " << c.record;
  // An empty fixture name means the literal text is read; otherwise applyEdits throws if the
  // fixture, a pointer or an edit is invalid.
  const std::string text = c.fixture.empty() ? c.text : applyEdits(readFixture(c.fixture), c.edits);
  const Outcome outcome = reader->second(text);

  if (c.kind) {
    ASSERT_TRUE(outcome.failure) << "read although " << kindName(*c.kind) << " was expected";
    EXPECT_STREQ(kindName(outcome.failure->kind), kindName(*c.kind)) << outcome.failure->text();
    EXPECT_EQ(outcome.failure->pathText(), c.path) << outcome.failure->text();
    // Rows built without a key hold an empty one, so their failure must carry no key.
    EXPECT_EQ(outcome.failure->key, c.key) << outcome.failure->text();
    return;
  }
  ASSERT_FALSE(outcome.failure) << outcome.failure->text();
  for (const std::string& held : c.writtenHolds) {
    EXPECT_NE(outcome.written.find(held), std::string::npos)
        << held << " not in " << outcome.written;
  }
  for (const std::string& lacked : c.writtenLacks) {
    EXPECT_EQ(outcome.written.find(lacked), std::string::npos)
        << lacked << " in " << outcome.written;
  }
}

}  // namespace
}  // namespace model_test
