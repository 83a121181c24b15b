// Every event name has recorded lines in tests/fixtures/events/<name>.jsonl, written the way the
// event tool writes them (its key order, "\/" escapes, optional values as null or left out, and
// no key the model does not know). Each line reads as a message holding that event; writing it,
// reading that back and writing again gives the same value and the same bytes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../support/as_json_string.hpp"
#include "model_test_support.hpp"
#include "tidewatch/model/message.hpp"

namespace model_test {
namespace {

using tidewatch::ESEvent;
using tidewatch::ESMessage;

std::vector<ESEvent::CodingKeys> everyEventKey() {
  std::vector<ESEvent::CodingKeys> keys;
  for (std::size_t i = 0; i < ESEvent::CodingKeys::kCount; ++i) {
    keys.emplace_back(static_cast<ESEvent::CodingKeys::Name>(i));
  }
  return keys;
}

class EventFixture : public ::testing::TestWithParam<ESEvent::CodingKeys> {};

TEST_P(EventFixture, ReadsAsItsEventAndWritesBackTheSameMessage) {
  const ESEvent::CodingKeys key = GetParam();
  const std::vector<std::string> lines = readEventFixture(key.rawValue());
  ASSERT_FALSE(lines.empty());
  tidewatch::JsonDecoder decoder;
  tidewatch::JsonEncoder encoder;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    auto first = decoder.decode<ESMessage>(line);
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(first.value().event.key().rawValue(), key.rawValue());

    const std::string written(encoder.encode(first.value()));
    EXPECT_EQ(encoder.encode(first.value()), written);
    // Written straight into a JSON string value, it is that text, escaped.
    EXPECT_EQ(encoder.encodeAsJSONString(first.value()), dhtest::asJSONString(written));
    // Nulls and absent optionals are left out; everything else comes back as it was read.
    EXPECT_TRUE(sameJson(written, withoutNulls(line))) << written;

    auto second = decoder.decode<ESMessage>(written);
    ASSERT_TRUE(second.ok()) << second.error().text();
    EXPECT_EQ(dump(second.value()), dump(first.value()));
    EXPECT_EQ(encoder.encode(second.value()), written);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryEventName, EventFixture, ::testing::ValuesIn(everyEventKey()),
                         [](const auto& info) { return std::string(info.param.rawValue()); });

// Reading line after line into one message reuses what it holds; nothing of an earlier line may
// survive into a later one, whatever event or optional members the two have.
TEST(EventFixtures, ReadingIntoOneMessageGivesWhatAFreshReadGives) {
  std::vector<std::string> lines;
  for (const ESEvent::CodingKeys key : everyEventKey()) {
    for (std::string& line : readEventFixture(key.rawValue())) lines.push_back(std::move(line));
  }
  // Forwards and backwards, so that each kind of event follows others of every shape.
  std::vector<std::string> order = lines;
  order.insert(order.end(), lines.rbegin(), lines.rend());

  tidewatch::JsonDecoder decoder;
  ESMessage reused;
  for (const std::string& line : order) {
    SCOPED_TRACE(line);
    const auto failure = decoder.decodeInto(line, reused);
    ASSERT_FALSE(failure) << failure->text();
    auto fresh = decoder.decode<ESMessage>(line);
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(dump(reused), dump(fresh.value()));
  }
}

// Records that a thread's readings put aside are taken up again by later readings of the same
// kind; each line must read as it reads on a thread that has read nothing before.
TEST(EventFixtures, ReadingAfterOtherMessagesGivesWhatAFirstReadingGives) {
  std::vector<std::string> lines;
  for (const ESEvent::CodingKeys key : everyEventKey()) {
    for (std::string& line : readEventFixture(key.rawValue())) lines.push_back(std::move(line));
  }
  std::vector<std::string> firstReadings;
  for (const std::string& line : lines) {
    std::thread([&] {
      tidewatch::JsonDecoder decoder;
      auto message = decoder.decode<ESMessage>(line);
      firstReadings.push_back(message.ok() ? dump(message.value()) : message.error().text());
    }).join();
  }

  tidewatch::JsonDecoder decoder;
  ESMessage reused;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Forwards, then backwards.
      const std::size_t at = round == 0 ? i : lines.size() - 1 - i;
      SCOPED_TRACE(lines[at]);
      const auto failure = decoder.decodeInto(lines[at], reused);
      ASSERT_FALSE(failure) << failure->text();
      EXPECT_EQ(dump(reused), firstReadings[at]);
      auto fresh = decoder.decode<ESMessage>(lines[at]);
      ASSERT_TRUE(fresh.ok());
      EXPECT_EQ(dump(fresh.value()), firstReadings[at]);
    }
  }
}

// One line of a sequence read into one message: a fixture line with edits, or a literal text.
struct Step {
  std::string event;  // fixture name; empty: `text` as it stands
  std::size_t line = 0;
  std::vector<Edit> edits;
  std::string text;
};

Step line(std::string event, std::size_t line, std::vector<Edit> edits = {}) {
  return {std::move(event), line, std::move(edits), ""};
}
Step literal(std::string text) { return {"", 0, {}, std::move(text)}; }

struct Sequence {
  std::string name;
  std::vector<Step> steps;
};

std::string textOf(const Step& step) {
  if (step.event.empty()) return step.text;
  return applyEdits(readEventFixture(step.event).at(step.line), step.edits);
}

class ReadingIntoOneMessage : public ::testing::TestWithParam<Sequence> {};

// Each line read into the message the earlier lines were read into gives what reading it into a
// fresh message gives: the same failure, or the same value and the same written bytes.
TEST_P(ReadingIntoOneMessage, GivesWhatAFreshReadGives) {
  tidewatch::JsonDecoder decoder;
  tidewatch::JsonEncoder encoder;
  ESMessage reused;
  for (const Step& step : GetParam().steps) {
    const std::string text = textOf(step);
    SCOPED_TRACE(text);
    const std::optional<tidewatch::ReadingFailure> failure = decoder.decodeInto(text, reused);
    auto fresh = decoder.decode<ESMessage>(text);
    if (!fresh.ok()) {
      ASSERT_TRUE(failure.has_value());
      EXPECT_EQ(failure->text(), fresh.error().text());
      continue;
    }
    ASSERT_FALSE(failure.has_value()) << failure->text();
    EXPECT_EQ(dump(reused), dump(fresh.value()));
    const std::string written(encoder.encode(reused));
    EXPECT_EQ(encoder.encode(fresh.value()), written);
  }
}

// exec.jsonl: line 0 has a script, a target with a terminal, four arguments, five variables and
// five descriptors (the fourth with a pipe); line 2 has no script, variables or descriptors.
const std::vector<Edit> kExecEmptied = {set("/event/exec/script", "null"),
                                        remove("/event/exec/target/tty"),
                                        set("/event/exec/args", R"(["\/bin\/ls"])"),
                                        set("/event/exec/env", "[]"),
                                        set("/event/exec/fds", R"([{"fd":0,"fdtype":1}])"),
                                        remove("/thread")};

INSTANTIATE_TEST_SUITE_P(
    Sequences, ReadingIntoOneMessage,
    ::testing::Values(
        Sequence{
            "OptionalsGoneInTheNextLine",
            {line("exec", 0), line("exec", 0, kExecEmptied), line("exec", 2), line("exec", 0)}},
        Sequence{"OptionalBackWithFewerMembers",
                 {line("exec", 0), line("exec", 2),
                  // The put-aside script and terminal come back holding less than before.
                  line("exec", 0,
                       {set("/event/exec/script/path", R"("\/s")"),
                        set("/event/exec/target/tty/path", R"("\/dev\/ttys0000000000000000")"),
                        set("/event/exec/fds/3", R"({"fd":3,"fdtype":1})")}),
                  line("exec", 0)}},
        Sequence{"ListsShorterInTheNextLine",
                 {line("exec", 0),
                  line("exec", 0,
                       {set("/event/exec/args", R"(["a"])"), set("/event/exec/env", R"(["B=1"])"),
                        remove("/event/exec/fds/4"), remove("/event/exec/fds/3")}),
                  line("exec", 0, {set("/event/exec/args", "[]")}), line("exec", 1)}},
        Sequence{"TextsOfTheSameLengthOverwritten",
                 {line("exec", 0), line("exec", 0,
                                        {set("/event/exec/target/signing_id", R"("com.apple.zsX")"),
                                         set("/event/exec/target/cdhash",
                                             R"("0000000000000000000000000000000000000000")"),
                                         set("/event/exec/args/0", R"("\/bin\/sh_")")})}},
        Sequence{"OtherKindsInBetween",
                 {line("exec", 0), line("open", 0), line("exec", 2), line("rename", 0),
                  line("open", 1), line("exec", 1), line("rename", 1), line("exec", 0),
                  line("authentication", 0), line("authentication", 8), line("exec", 2)}},
        Sequence{
            "FailedReadsInBetween",
            {line("exec", 0),
             // Fails after the event was read whole: the process comes last.
             line("exec", 0, {set("/process/audit_token", "[1,2,3,4,5,6,7,8]")}), line("exec", 2),
             // Fails inside the event, after its arguments were read.
             line("exec", 0, {set("/event/exec/target/tty/stat/st_size", R"("0")")}),
             line("exec", 0, kExecEmptied),
             // Fails in an event of another kind.
             line("open", 0, {remove("/event/open/file/path")}), line("exec", 2),
             literal(R"({"event":{"exec")"), literal("{}"), line("exec", 0),
             line("exec", 0, {set("/event", R"({"no_such_event":{}})")}), line("exec", 2)}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace model_test
