// Every event name has recorded lines in tests/fixtures/events/<name>.jsonl, written the way the
// event tool writes them (its key order, "\/" escapes, optional values as null or left out, and
// no key the model does not know). Each line reads as a message holding that event; writing it,
// reading that back and writing again gives the same value and the same bytes.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace model_test
