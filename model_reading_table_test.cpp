/*
 * Runs each row of the ReadingTable parameter set: it looks up the reader registered for the row's
 * record kind, reads the fixture after applying the row's edits, and checks the outcome. A row
 * that names a kind expects reading to fail with exactly that kind, path and key, and with a
 * non-empty description. A row without a kind expects success and then checks which strings the
 * written text holds and which it lacks.
 */
#include "model_test_support.hpp"

namespace model_test {
namespace {

using tidewatch::kindName;

TEST_P(ReadingTable, GivesTheExactOutcome) {
  const ReadingCase& c = GetParam();
  auto reader = recordReaders().find(c.record);
  ASSERT_NE(reader, recordReaders().end()) << "no record kind " << c.record;
  const std::string text = applyEdits(readFixture(c.fixture), c.edits);
  const Outcome outcome = reader->second(text);

  // The early return keeps the written-text checks for rows that expect a successful read.
  if (c.kind) {
    ASSERT_TRUE(outcome.failure) << "read although " << kindName(*c.kind) << " was expected";
    EXPECT_EQ(kindName(outcome.failure->kind), std::string(kindName(*c.kind)))
        << outcome.failure->text();
    EXPECT_EQ(outcome.failure->pathText(), c.path) << outcome.failure->text();
    EXPECT_EQ(outcome.failure->key, c.key) << outcome.failure->text();
    EXPECT_FALSE(outcome.failure->description.empty());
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
