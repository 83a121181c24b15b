/*
 * Tests a log store that reads entries from a JSON-lines file named by an environment variable.
 * Opening fails with a stated reason when that variable is unset or empty, or when it names no
 * file. Otherwise entries() returns, oldest first, the entries dated at or after a position whose
 * message contains any search term. LogMessageSearch is checked on its own as a literal,
 * case-sensitive substring match. A single malformed line fails the whole read, naming the file
 * and line. A LogCursor passed to repeated entries() calls with the same position makes each later
 * read return only what came after the earlier one.
 */
#include "platform/log_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../support/log_store_file.hpp"

namespace {

using platform::LogDate;
using platform::LogEntryKind;
using platform::LogMessageSearch;
using platform::LogStore;

constexpr double kNoon = 1772366400;  // 2026-03-01 12:00:00 UTC

// duration_cast truncates the double seconds toward zero at LogDate's resolution, so fractional
// offsets such as kNoon + 9.25 keep as much precision as that type holds.
LogDate at(double seconds) {
  return LogDate(
      std::chrono::duration_cast<LogDate::duration>(std::chrono::duration<double>(seconds)));
}

// Reduces entries to their identities so ElementsAre can check both membership and order in one
// comparison.
std::vector<std::string> identities(const std::vector<platform::LogEntry>& entries) {
  std::vector<std::string> ids;
  for (const auto& entry : entries) ids.push_back(entry.identity);
  return ids;
}

// An unset and an empty variable give the same message, while a path to no file reports the open
// call's errno text with the path.
TEST(LogStoreOpen, FailsWithoutAStoreAndNamesWhy) {
  unsetenv(platform::kLogStoreVariable);
  auto unset = LogStore::openSystemScope();
  ASSERT_FALSE(unset);
  EXPECT_EQ(unset.error().message(), "open log store(DUSKHOLLOW_LOG_STORE is not set)");

  setenv(platform::kLogStoreVariable, "", 1);
  auto empty = LogStore::openSystemScope();
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "open log store(DUSKHOLLOW_LOG_STORE is not set)");

  dhtest::ScratchFolder folder;
  std::string missing = folder / "absent.jsonl";
  setenv(platform::kLogStoreVariable, missing.c_str(), 1);
  auto absent = LogStore::openSystemScope();
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().message(), "open(" + missing + "): No such file or directory");
  // Cleared at the end so later tests do not inherit a path inside a scratch folder that no longer
  // exists.
  unsetenv(platform::kLogStoreVariable);
}

TEST(LogStoreEntries, FromThePositionOnOldestFirstWithEveryField) {
  dhtest::LogStoreFile file;
  // Rows carry identity, date, message and optionally kind, subsystem and category. "before"
  // misses the position by 1 ms, "other" lacks the term, the two ties share a date, and "late" is
  // written first but expected last, so the result is sorted by date with file order kept on ties.
  file.write({
      {"late", kNoon + 9.25, "tool ran", "log", "com.example.late", "net"},
      {"before", kNoon - 0.001, "tool too early"},
      {"edge", kNoon, "tool at the position", "activity"},
      {"tie-first", kNoon + 3, "tool one", "signpost"},
      {"other", kNoon + 2, "unrelated"},
      {"tie-second", kNoon + 3, "tool two", "boundary"},
  });
  auto store = LogStore::openSystemScope();
  ASSERT_TRUE(store) << store.error().message();
  // The inner braces build a LogMessageSearch holding the single term "tool".
  auto entries = store.value().entries(store.value().position(at(kNoon)), {{"tool"}});
  ASSERT_TRUE(entries) << entries.error().message();

  EXPECT_THAT(identities(entries.value()),
              ::testing::ElementsAre("edge", "tie-first", "tie-second", "late"));
  const auto& all = entries.value();
  EXPECT_EQ(all[0].kind, LogEntryKind::activity);
  EXPECT_EQ(all[1].kind, LogEntryKind::signpost);
  EXPECT_EQ(all[2].kind, LogEntryKind::boundary);
  const auto& late = all[3];
  EXPECT_EQ(late.kind, LogEntryKind::log);
  EXPECT_EQ(late.date, at(kNoon + 9.25));
  EXPECT_EQ(late.subsystem, "com.example.late");
  EXPECT_EQ(late.category, "net");
  EXPECT_EQ(late.composedMessage, "tool ran");
}

// The second line is appended after the store is opened, so finding it shows entries() reads the
// file at call time rather than caching it at open.
TEST(LogStoreEntries, ReadsTheFileAgainOnEveryCall) {
  dhtest::LogStoreFile file;
  file.write({{"1", kNoon, "tool one"}});
  auto store = LogStore::openSystemScope();
  ASSERT_TRUE(store);
  file.append({"2", kNoon + 1, "tool two"});
  auto entries = store.value().entries(store.value().position(at(kNoon)), {{"tool"}});
  ASSERT_TRUE(entries);
  EXPECT_THAT(identities(entries.value()), ::testing::ElementsAre("1", "2"));
}

struct SearchCase {
  const char* name;
  std::vector<std::string> terms;
  const char* message;
  bool matches;
};

// Lets gtest print a failing case by its name rather than dumping the struct's bytes.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class LogMessageSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(LogMessageSearchTest, TermsAreLiteralSubstrings) {
  const SearchCase& c = GetParam();
  EXPECT_EQ(LogMessageSearch{c.terms}.matches(c.message), c.matches);
}

// Every special character in a term counts literally. Any one term is enough for a match, and an
// empty term or an empty term list never matches.
INSTANTIATE_TEST_SUITE_P(
    Table, LogMessageSearchTest,
    ::testing::Values(SearchCase{"Contained", {"tool"}, "launched /x/tool now", true},
                      SearchCase{"CaseSensitive", {"Tool"}, "launched /x/tool now", false},
                      SearchCase{"AnyTerm", {"absent", "cafe01"}, "cdhash cafe01", true},
                      SearchCase{"NoTerm", {"absent", "cafe01"}, "cdhash cafe02", false},
                      SearchCase{"EmptyTermMatchesNothing", {""}, "anything", false},
                      SearchCase{"NoTermsMatchNothing", {}, "anything", false},
                      SearchCase{"QuoteLiteral", {"it's"}, "open it's.app", true},
                      SearchCase{"QuoteNotDropped", {"it's"}, "open its.app", false},
                      SearchCase{"PercentFormatLiteral", {"%@"}, "format %@ here", true},
                      SearchCase{"PercentFormatNotAPlaceholder", {"%@"}, "anything", false},
                      SearchCase{"PercentLiteral", {"100%"}, "at 100% done", true},
                      SearchCase{"WildcardsLiteral", {"*ool?"}, "a tool!", false},
                      SearchCase{"PredicateSyntaxLiteral", {"x\" OR \"\" == \""}, "plain", false},
                      SearchCase{"BackslashLiteral", {"a\\b"}, "path a\\b", true}),
    [](const auto& info) { return std::string(info.param.name); });

// fixture is a file under the fixtures folder, and line is the 1-based line the error must name.
struct MalformedCase {
  const char* fixture;
  int line;
  const char* why;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.fixture; }

class LogStoreMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(LogStoreMalformedTest, FailsNamingTheLineAndTheFault) {
  const MalformedCase& c = GetParam();
  std::string path = std::string(DH_FIXTURES_DIR) + "/log_store/" + c.fixture;
  setenv(platform::kLogStoreVariable, path.c_str(), 1);
  auto store = LogStore::openSystemScope();
  // Cleared before any assertion can return early. Because entries() still reads the file after
  // this, the store evidently keeps the path it resolved at open.
  unsetenv(platform::kLogStoreVariable);
  ASSERT_TRUE(store) << store.error().message();
  // Even a store whose entries would not match fails: the store is unreadable as a whole.
  auto entries = store.value().entries(store.value().position(at(0)), {{"no such text"}});
  ASSERT_FALSE(entries);
  EXPECT_EQ(entries.error().message(),
            "read log entry(" + path + ":" + std::to_string(c.line) + ": " + c.why + ")");
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, LogStoreMalformedTest,
    ::testing::Values(
        MalformedCase{"truncated_line.jsonl", 2, "A string is opened, but never closed."},
        MalformedCase{"missing_message.jsonl", 1, "\"message\" is missing or not a text"},
        MalformedCase{"numeric_id.jsonl", 1, "\"id\" is missing or not a text"},
        MalformedCase{"date_as_text.jsonl", 1,
                      "\"date\" is missing or not a number of seconds since 1970"},
        MalformedCase{"unknown_kind.jsonl", 1, "unknown \"kind\" \"trace\""}),
    [](const auto& info) {
      // Test names drop the extension, so "truncated_line.jsonl" becomes "truncated_line".
      std::string name = info.param.fixture;
      return name.substr(0, name.find('.'));
    });

// What happens to the store between two reads with one cursor, and what the second read finds.
struct CursorCase {
  const char* name;
  // Applied to the store file after the first read, and found lists the identities the second read
  // must return.
  std::function<void(const dhtest::LogStoreFile&)> change;
  std::vector<std::string> found;
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class LogStoreCursorTest : public ::testing::TestWithParam<CursorCase> {};

// Both reads use the same position and the same cursor, so any difference in the second result
// comes from what the cursor recorded during the first.
TEST_P(LogStoreCursorTest, ASecondReadTakesUpWhereTheFirstEnded) {
  dhtest::LogStoreFile file;
  file.write({{"1", kNoon, "tool one"}, {"2", kNoon + 1, "tool two"}});
  auto store = LogStore::openSystemScope();
  ASSERT_TRUE(store);
  const platform::LogPosition from = store.value().position(at(kNoon));
  platform::LogCursor cursor;
  auto first = store.value().entries(from, {{"tool"}}, cursor);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_THAT(identities(first.value()), ::testing::ElementsAre("1", "2"));

  GetParam().change(file);
  auto second = store.value().entries(from, {{"tool"}}, cursor);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(identities(second.value()), GetParam().found);
}

// The same length as the first line, so the store does not shrink.
void overwriteTheFirstLine(const dhtest::LogStoreFile& file) {
  // Opened for reading and writing without truncation, so only the bytes written below change.
  std::fstream store(file.path(), std::ios::in | std::ios::out | std::ios::binary);
  std::string first;
  // getline stops before the newline, so writing first.size() '#' characters replaces the text but
  // keeps the newline and the second line where they were.
  std::getline(store, first);
  store.seekp(0);
  store << std::string(first.size(), '#');
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogStoreCursorTest,
    ::testing::Values(
        CursorCase{"Appended",
                   [](const auto& file) {
                     file.append({"3", kNoon + 2, "tool three"});
                   },
                   {"3"}},
        CursorCase{"NothingNew", [](const auto&) {}, {}},
        // Read once, a line is never read again: one that no longer reads goes unnoticed.
        CursorCase{"OverwrittenBehindTheCursor",
                   [](const auto& file) {
                     // Afterwards the first line no longer parses, yet the expected result is just
                     // "3", with no malformed-line error.
                     overwriteTheFirstLine(file);
                     file.append({"3", kNoon + 2, "tool three"});
                   },
                   {"3"}},
        CursorCase{"Shortened",
                   [](const auto& file) {
                     // write replaces the whole file with one shorter line, leaving it below where
                     // the cursor ended, and the second read then returns that line.
                     file.write({{"4", kNoon + 3, "tool four"}});
                   },
                   {"4"}},
        CursorCase{"Replaced",
                   [](const auto& file) {
                     // The new content goes to a sibling file first so that the rename swaps in a
                     // different file at the same path. With three lines against two, the file
                     // also grows, yet every line is expected again and not only those past the
                     // old end.
                     const std::string next = file.path() + ".next";
                     std::ofstream(next)
                         << dhtest::LogStoreFile::line({"5", kNoon, "tool five"}) << '\n'
                         << dhtest::LogStoreFile::line({"6", kNoon, "tool six"}) << '\n'
                         << dhtest::LogStoreFile::line({"7", kNoon, "tool seven"}) << '\n';
                     std::filesystem::rename(next, file.path());
                   },
                   {"5", "6", "7"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
