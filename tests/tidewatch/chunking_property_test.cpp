// However eslogger's output is cut into chunks, the driver makes the same handler calls and ends
// with the same counters as when the whole stream comes in one chunk.
//
// The stream is made from the recorded lines of tests/fixtures/events (so it grows as fixtures
// do), with characters of several bytes, raw U+2028 inside strings, CR LF line ends, and faulty
// lines of every kind the processor tells apart between the recorded ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "driver_test_support.hpp"
#include "model_test_support.hpp"

namespace {

using driver_test::chunksOf;
using driver_test::feed;
using driver_test::Outcome;
using model_test::applyEdits;
using model_test::remove;
using model_test::set;

// At most this many lines of each event's fixture, so the cost stays bounded as fixtures land.
constexpr std::size_t kLinesPerEvent = 3;

std::vector<std::string> recordedLines() {
  std::set<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(DH_FIXTURES_DIR) + "/events")) {
    if (entry.path().extension() == ".jsonl") names.insert(entry.path().stem().string());
  }
  std::vector<std::string> lines;
  for (const std::string& name : names) {
    std::vector<std::string> recorded = model_test::readEventFixture(name);
    recorded.resize(std::min(recorded.size(), kLinesPerEvent));
    lines.insert(lines.end(), recorded.begin(), recorded.end());
  }
  return lines;
}

// The recorded lines renumbered (with a gap now and then), some of their texts changed to hold
// characters of two, three and four bytes and raw line separators, and faulty lines between them.
std::string recordedStream() {
  const std::vector<std::string> faults = {
      "not json at all",
      "{\"global_seq_num\":",  // held; the next line begins with "{" and gives it up
      "   ",
      "null",
      "[1,2]",
      "\xE2\x80\xA8",
      "{\"schema_version\":",  // held, then joined with the next line
      "1, \"version\": 7}",
      "\xFF\xFE",
  };
  const std::vector<std::string> recorded = recordedLines();
  std::string stream;
  std::int64_t number = 1000;
  // Enough lines for every change and every fault, however few fixtures there are yet.
  const std::size_t lines = std::max<std::size_t>(recorded.size(), 2 * faults.size());
  for (std::size_t index = 0; index < lines; ++index) {
    const std::string& line = recorded[index % recorded.size()];
    number += index % 5 == 4 ? 3 : 1;
    std::vector<model_test::Edit> edits = {set("/global_seq_num", std::to_string(number))};
    switch (index % 6) {
      case 1:
        edits.push_back(set("/process/executable/path",
                            "\"/Users/zoë/Library/日本語/😀 Helper\xE2\x80\xA8.app\""));
        break;
      case 2:
        edits.push_back(set("/event_type", "4242"));  // no such kind: held, lost twice
        break;
      case 3:
        edits.push_back(remove("/process"));  // rejected
        break;
      case 4:
        edits.push_back(set("/time", "\"\xC2\x85\xE2\x80\xA9 \xC3\xA9t\xC3\xA9\""));
        break;
    }
    std::string text = applyEdits(line, edits);
    if (index % 7 == 5) text.replace(text.find("\"time\":\"") + 8, 0, "\xFF");  // U+FFFD when read
    stream += text;
    stream += index % 2 == 0 ? "\n" : "\r\n";
    stream += faults[index % faults.size()];
    stream += index % 3 == 0 ? "\r\n" : "\n";
  }
  return stream;
}

// Every size from 1 to 64, then a spread up to beyond the whole stream, then a few cycles.
std::vector<std::vector<std::size_t>> chunkings(std::size_t streamSize) {
  std::vector<std::vector<std::size_t>> sizes;
  for (std::size_t size = 1; size <= 64; ++size) sizes.push_back({size});
  for (std::size_t size = 65; size < streamSize; size = size * 3 / 2 + 7) sizes.push_back({size});
  for (std::size_t size : {streamSize - 1, streamSize, streamSize + 1, streamSize * 2}) {
    sizes.push_back({size});
  }
  sizes.push_back({1, 7, 4096});
  sizes.push_back({3, 1000, 2});
  sizes.push_back({4095, 1});
  return sizes;
}

TEST(ChunkingPropertyTest, EverySplitGivesTheCallsAndCountersOfTheWholeStream) {
  const std::string stream = recordedStream();
  const Outcome whole = feed({stream});
  // The stream holds what it should, or the property says little.
  const auto count = [&](const std::string& prefix) {
    return std::count_if(whole.calls.begin(), whole.calls.end(),
                         [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
  };
  EXPECT_GE(count("message "), 2);
  EXPECT_GE(count("error jsonMissingKey"), 1);
  EXPECT_GE(count("error jsonInvalidValue"), 1);
  EXPECT_GT(whole.dropped, 0);
  EXPECT_EQ(feed(chunksOf(stream, {1})).calls.size(), whole.calls.size());

  for (const std::vector<std::size_t>& sizes : chunkings(stream.size())) {
    std::string name;
    for (std::size_t size : sizes) name += std::to_string(size) + " ";
    SCOPED_TRACE("chunks of " + name);
    ASSERT_EQ(feed(chunksOf(stream, sizes)), whole);
  }
}

// The characters survive the chunk borders: what is delivered is what the line holds.
TEST(ChunkingPropertyTest, TheMessagesAreTheLinesAsTheModelReadsThem) {
  const std::string line = applyEdits(
      model_test::readEventFixture("settime").front(),
      {set("/global_seq_num", "7"), set("/time", "\"zoë 日本語 😀 \xE2\x80\xA8\xC2\x85\"")});
  const Outcome outcome = feed(chunksOf(line + "\r\n", {1}));
  EXPECT_EQ(outcome, (Outcome{{driver_test::messageEntry(line)}, 1, 0, 7}));
  EXPECT_NE(outcome.calls.front().find("\"time\":\"zoë 日本語 😀 \xE2\x80\xA8\xC2\x85\""),
            std::string::npos);
}

}  // namespace
