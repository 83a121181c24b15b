/*
 * Tests the result-file writer: appendToJSONFile in its table and one-pair forms, the
 * ResultFileWriter stream, closeResultFiles and zipResults, and the naming helpers runPrefix,
 * fillLogPaths and fittingFileName. Most tests write into a scratch folder while capturing printed
 * lines. They read the file back through membersOf and check the table, the one-member-per-line
 * layout and, where exact, byte equality with rapidjson's pretty printer. Parameterized tables
 * cover starting contents and things planted at the result name. Other tests cover permissions,
 * failed writes under a lowered file-size limit, files changed between calls, concurrent threads,
 * and descriptors held until closed or archived.
 */
#include "duskhollow/utilities/result_files.hpp"

#include <gtest/gtest.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "duskhollow/log_paths.hpp"
#include "duskhollow/orchestrator.hpp"
#include "duskhollow/utilities/path_components.hpp"
#include "json_members.hpp"
#include "scratch.hpp"

namespace {

using dhtest::Members;
using dhtest::membersOf;
using dhtest::readFile;
using dhtest::writeFile;
using duskhollow::appendToJSONFile;
using duskhollow::closeResultFiles;

// Builds a key-ordered map from the members. On a duplicated key the range constructor keeps only
// the first value, so a table smaller than its member list shows that a key was held twice.
std::map<std::string, std::string> tableOf(const Members& members) {
  return std::map<std::string, std::string>(members.begin(), members.end());
}

// Produces the reference layout: PrettyWriter with its default four-space indent and the members
// in the given order. Keys and values are written with explicit lengths so embedded NUL bytes
// survive. An empty list gives "{}".
std::string prettyPrinted(const Members& members) {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  for (const auto& [key, value] : members) {
    writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
  }
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// One member per line: "{" and "}" alone on the first and last lines (blanks may trail a line),
// and as many lines between them, each beginning with an indented key, as the object has members.
testing::AssertionResult oneMemberPerLine(const std::string& text) {
  // Text that membersOf does not accept fails before its layout is examined.
  std::optional<Members> members = membersOf(text);
  if (!members) return testing::AssertionFailure() << "not an object of texts:\n" << text;
  // The empty object is exempt from the framing check because the writer leaves it as "{}" on a
  // single line.
  if (text == "{}") return testing::AssertionSuccess();
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // Splits on '\n', and the text after the last newline becomes the final line. For example, "{\n
  // \"a\": \"1\"\n}" gives the three lines "{", the member, and "}".
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(std::string_view(text).substr(start, end - start));
  }
  lines.push_back(std::string_view(text).substr(start));
  // Framing needs at least three lines, a last line of exactly "}", and a first line of "{"
  // followed only by spaces. A newline after the closing brace leaves an empty last line and
  // fails.
  bool framed = lines.size() >= 3 && lines.back() == "}" && lines.front()[0] == '{' &&
                lines.front().find_first_not_of(' ', 1) == std::string_view::npos;
  // The inner line count must equal the member count. Three members need five lines, so a member
  // split across lines, or two members on one line, fails.
  if (!framed || lines.size() - 2 != members->size()) {
    return testing::AssertionFailure() << "not one member per line:\n" << text;
  }
  // Every inner line must open with the printer's four-space indent followed by the quote of a
  // key.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    if (!lines[i].starts_with("    \"")) {
      return testing::AssertionFailure() << "line " << i << " holds no member: " << lines[i];
    }
  }
  return testing::AssertionSuccess();
}

// Checks what a reader opening the file now would get.
void expectTable(const std::string& path, const std::map<std::string, std::string>& expected) {
  // Reads the file anew, so the check sees what is on disk rather than anything the writer holds
  // in memory. The size comparison catches duplicates because tableOf collapses them.
  std::string text = readFile(path);
  std::optional<Members> members = membersOf(text);
  ASSERT_TRUE(members) << text;
  EXPECT_EQ(members->size(), expected.size()) << "a key is held twice";
  EXPECT_EQ(tableOf(*members), expected);
  EXPECT_TRUE(oneMemberPerLine(text));
}

// Builds the exact line printed when an unreadable file is renamed to path plus suffix and a fresh
// one is started.
std::string movedAsideLine(const std::string& path, const std::string& suffix) {
  return "Moved " + path + " aside to " + path + suffix +
         ": it did not hold a JSON object of texts; a new file was started";
}

// Each test gets a scratch folder and a capture of printed lines. path_ is initialized from
// folder_, which works only because folder_ is declared first and so constructed first.
class AppendToJSONFileTest : public testing::Test {
 protected:
  dhtest::ScratchFolder folder_;
  dhtest::CapturedLines printed_;
  std::string path_ = folder_ / "1718000000123_tool_sa.json";
};

// One row of the starting-contents table.
struct StartingFile {
  const char* name;
  std::optional<std::string> contents;  // none: no file
  Members kept;                         // what survives, in file order
  // Rows marked false contain a replaced or duplicated key, so only their table and line layout
  // are checked.
  bool exactLayout;                     // the result is byte for byte the pretty printer's
  bool movedAside = false;              // the file does not read and goes to ".corrupt"
};

// Lets gtest name a failing row by its name instead of dumping its bytes.
void PrintTo(const StartingFile& start, std::ostream* out) { *out << start.name; }

class StartingFileTest : public AppendToJSONFileTest,
                         public testing::WithParamInterface<StartingFile> {};

TEST_P(StartingFileTest, AddsThePairToWhatIsKeptAndMovesAnUnreadableFileAside) {
  const StartingFile& start = GetParam();
  // A row without contents creates no file at all, which is different from ZeroBytes, where an
  // empty file exists.
  if (start.contents) writeFile(path_, *start.contents);

  appendToJSONFile({{"new", "pair"}}, path_);

  // The expected table is the kept members plus "new":"pair" at the end. Any kept "new" would
  // first be removed, so the new pair is always last.
  Members expected = start.kept;
  auto known = std::find_if(expected.begin(), expected.end(),
                            [](const auto& member) { return member.first == "new"; });
  if (known != expected.end()) expected.erase(known);
  expected.emplace_back("new", "pair");
  expectTable(path_, tableOf(expected));
  // Exact rows prove that file order is kept, not sorted. For OneLineObject, b, a and then new
  // must appear in that order in the printer's layout.
  if (start.exactLayout) {
    EXPECT_EQ(readFile(path_), prettyPrinted(expected));
  }
  // An unreadable start must survive byte for byte in ".corrupt" with one line printed. Every
  // other start leaves no ".corrupt" and prints nothing.
  if (start.movedAside) {
    EXPECT_EQ(readFile(path_ + ".corrupt"), *start.contents);
    EXPECT_EQ(printed_.lines(), std::vector<std::string>{movedAsideLine(path_, ".corrupt")});
  } else {
    EXPECT_FALSE(std::filesystem::exists(path_ + ".corrupt"));
    EXPECT_EQ(printed_.lines(), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartingFileTest,
    testing::Values(
        StartingFile{"Missing", std::nullopt, {}, true}, StartingFile{"ZeroBytes", "", {}, true},
        StartingFile{"Array", R"(["a", "b"])", {}, true, true},
        StartingFile{"ObjectWithANumber", R"({"a": "x", "n": 1})", {}, true, true},
        StartingFile{"ObjectWithNull", R"({"a": null})", {}, true, true},
        StartingFile{"NestedObject", R"({"a": {"b": "c"}})", {}, true, true},
        StartingFile{"TopLevelText", R"("a")", {}, true, true},
        StartingFile{"Truncated", R"({"a": "x")", {}, true, true},
        StartingFile{"TextAfterTheObject", R"({"a": "x"} tail)", {}, true, true},
        StartingFile{"NotUtf8", "{\"a\": \"\xff\"}", {}, true, true},
        StartingFile{"OnlyBlanks", "  \n", {}, true, true},
        StartingFile{"EmptyObject", "{}", {}, true},
        StartingFile{"OneLineObject", R"({"b":"2","a":"1"})", {{"b", "2"}, {"a", "1"}}, true},
        StartingFile{
            "TabsAndOtherEscapes", "{\n\t\"q\\u0041\" : \"x\\/y\"\n}\n", {{"qA", "x/y"}}, true},
        StartingFile{"OurOwnLayout",
                     "{\n    \"a\": \"1\",\n    \"b\": \"2\"\n}",
                     {{"a", "1"}, {"b", "2"}},
                     true},
        StartingFile{
            "KeyHeldTwice", R"({"a":"1","b":"2","a":"3"})", {{"b", "2"}, {"a", "3"}}, false},
        StartingFile{"KeyAlreadyThere", R"({"new":"old","z":"1"})", {{"z", "1"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// With nothing to add, a missing file becomes "{}", a readable file is rewritten in printer layout
// with its order kept, and an unreadable one is moved aside and replaced by "{}".
TEST_F(AppendToJSONFileTest, AnEmptyTableWritesTheFileAsItWasOrAnEmptyObject) {
  appendToJSONFile({}, path_);
  EXPECT_EQ(readFile(path_), "{}");

  writeFile(path_, R"({"b":"2","a":"1"})");
  appendToJSONFile({}, path_);
  EXPECT_EQ(readFile(path_), prettyPrinted({{"b", "2"}, {"a", "1"}}));

  writeFile(path_, "[");
  appendToJSONFile({}, path_);
  EXPECT_EQ(readFile(path_), "{}");
  EXPECT_EQ(printed_.lines(), std::vector<std::string>{movedAsideLine(path_, ".corrupt")});
}

// Starting from "{}", in-place additions, including two pairs in one call, must leave exactly the
// printer's bytes, with no padding left behind.
TEST_F(AppendToJSONFileTest, TheFirstPairIntoAnEmptyObjectAndTheNextAreWhatThePrinterWrites) {
  appendToJSONFile({}, path_);
  appendToJSONFile({{"a", "1"}}, path_);
  EXPECT_EQ(readFile(path_), prettyPrinted({{"a", "1"}}));
  appendToJSONFile({{"b", "2"}}, path_);
  appendToJSONFile({{"c", "3"}, {"d", "4"}}, path_);
  EXPECT_EQ(readFile(path_), prettyPrinted({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}));
}

TEST_F(AppendToJSONFileTest, NewRewrittenAndReusedFilesAreTheOwnersAloneWhateverTheUmask) {
  // They hold another machine's process activity and traffic.
  mode_t mask = ::umask(0);
  // With umask cleared, the mode depends on the writer alone. It must be 0600 for a fresh file,
  // for a rewrite, and for a reused file.
  appendToJSONFile({{"a", "1"}}, path_);  // created fresh
  struct stat created {};
  ASSERT_EQ(::stat(path_.c_str(), &created), 0);
  writeFile(path_, R"({"b":"2"})");  // another layout: rewritten through a temporary file
  appendToJSONFile({{"c", "3"}}, path_);
  struct stat rewritten {};
  ASSERT_EQ(::stat(path_.c_str(), &rewritten), 0);
  // Closing drops the held descriptor, so the next call opens the file again and must bring its
  // 0644 mode back to 0600.
  duskhollow::closeResultFiles({path_});
  ::chmod(path_.c_str(), 0644);  // an earlier process's file, opened again
  appendToJSONFile({{"d", "4"}}, path_);
  struct stat reused {};
  ASSERT_EQ(::stat(path_.c_str(), &reused), 0);
  ::umask(mask);
  // Masking with 07777 drops the file-type bits and keeps the permission bits.
  EXPECT_EQ(created.st_mode & 07777, 0600u);
  EXPECT_EQ(rewritten.st_mode & 07777, 0600u);
  EXPECT_EQ(reused.st_mode & 07777, 0600u);
  expectTable(path_, {{"b", "2"}, {"c", "3"}, {"d", "4"}});
}

// Replaces keys in place at the last and first positions, and replaces one key twice in a row.
// Nothing must be printed.
TEST_F(AppendToJSONFileTest, AKnownKeyTakesTheNewValueAndKeepsTheOthers) {
  for (const char* key : {"first", "middle", "last"}) appendToJSONFile({{key, "old"}}, path_);
  // The last member, the first one, and the same key twice in a row.
  appendToJSONFile({{"last", "new"}}, path_);
  expectTable(path_, {{"first", "old"}, {"middle", "old"}, {"last", "new"}});
  appendToJSONFile({{"first", "new"}}, path_);
  appendToJSONFile({{"first", "newer"}}, path_);
  expectTable(path_, {{"first", "newer"}, {"middle", "old"}, {"last", "new"}});
  EXPECT_EQ(printed_.lines(), std::vector<std::string>{});
}

TEST_F(AppendToJSONFileTest, AReaderBetweenAnyTwoCallsGetsExactlyTheTableSoFar) {
  // Replacements of small and large values, so that the spaces they leave build up past the
  // point where the file is rewritten without them, several times over.
  std::mt19937 random(20260301);
  std::map<std::string, std::string> expected;
  for (int call = 0; call < 800; ++call) {
    // Keys are drawn from only 60 suffixes, so most of the 800 calls replace a value instead of
    // adding one.
    std::string key = "2026-03-01T12:00:05.123456Z_" + std::to_string(random() % 60);
    // One key in ten gains a tab, a quote, a backslash and a non-ASCII character, all of which
    // need escaping when written.
    if (random() % 10 == 0) key += "\t\"\\é";
    // One value in twenty is 16000 bytes and the rest are under 200. Replacing a large value with
    // a small one leaves slack, and that slack must be reclaimed.
    std::size_t length = random() % 20 == 0 ? 16000 : random() % 200;
    std::string value(length, static_cast<char>('a' + call % 26));
    value += '"';
    value += std::to_string(call);
    value += "\"\n";
    appendToJSONFile({{key, value}}, path_);
    expected[key] = value;

    std::string text = readFile(path_);
    std::optional<Members> members = membersOf(text);
    ASSERT_TRUE(members) << "after call " << call;
    ASSERT_EQ(members->size(), expected.size()) << "after call " << call;
    ASSERT_EQ(tableOf(*members), expected) << "after call " << call;
    ASSERT_TRUE(oneMemberPerLine(text)) << "after call " << call;
    // Left-over spaces never outweigh both the members and 64 KiB.
    std::size_t tight = prettyPrinted(*members).size();
    // The bound is max(tight, 65536). A 10000-byte tight layout may carry up to 65536 spare bytes,
    // and a 100000-byte layout up to 100000.
    ASSERT_LE(text.size() - tight, std::max<std::size_t>(tight, 64 * 1024)) << "call " << call;
  }
  EXPECT_EQ(printed_.lines(), std::vector<std::string>{});
}

TEST_F(AppendToJSONFileTest, KeysAndValuesOfAnyTextComeBackUnchanged) {
  std::string controls;
  // Every byte from 0 to 0x1f, NUL included, goes into one text, so keys and values holding NUL
  // and every control character must round-trip.
  for (char c = 0; c < 0x20; ++c) controls += c;
  // Covers the empty text, quotes and backslashes, controls, multibyte UTF-8, and texts shaped
  // like JSON punctuation.
  const std::vector<std::string> texts = {"",
                                          "\"",
                                          "\\",
                                          "\\\"",
                                          controls,
                                          "\x7f/",
                                          "caf\xc3\xa9",
                                          "\xe6\x97\xa5\xe6\x9c\xac",
                                          "\xf0\x9f\x98\x80",
                                          "line\xe2\x80\xa8sep",
                                          "a\": \"b",
                                          "}\n{"};
  std::map<std::string, std::string> expected;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Pairs each text with its mirror in the list. With 12 texts, index 0 gets index 11, so the
    // empty key holds "}\n{".
    appendToJSONFile({{texts[i], texts[texts.size() - 1 - i]}}, path_);
    expected[texts[i]] = texts[texts.size() - 1 - i];
  }
  expectTable(path_, expected);
  // Each key is found again under its escaped form and replaced, not added a second time.
  for (const std::string& text : texts) {
    appendToJSONFile({{text, text + "!"}}, path_);
    expected[text] = text + "!";
  }
  expectTable(path_, expected);
  EXPECT_EQ(printed_.lines(), std::vector<std::string>{});
}

// A value or key that is not valid UTF-8 prints one conversion failure and leaves the file byte
// for byte unchanged. In the two-pair call, "c" is not written either.
TEST_F(AppendToJSONFileTest, TextThatIsNotUtf8CannotBeConvertedAndChangesNothing) {
  appendToJSONFile({{"a", "1"}}, path_);
  std::string before = readFile(path_);
  appendToJSONFile({{"b", "\xc3"}}, path_);
  appendToJSONFile({{"\xff", "2"}, {"c", "3"}}, path_);
  EXPECT_EQ(readFile(path_), before);
  // A failing conversion does not even create the file.
  appendToJSONFile({{"b", "\xed\xa0\x80"}}, folder_ / "never.json");  // an encoded surrogate
  EXPECT_FALSE(std::filesystem::exists(folder_ / "never.json"));
  EXPECT_EQ(printed_.lines(), std::vector<std::string>(3, "Failed to convert dictionary to JSON"));
}

TEST_F(AppendToJSONFileTest, AMissingFolderPrintsTheWriteFailureAndCreatesNothing) {
  std::string missing = folder_ / "missing";
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Both attempts must fail with their own printed line, and neither may create the folder.
    appendToJSONFile({{"a", "1"}}, missing + "/x.json");
  }
  std::vector<std::string> lines = printed_.lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) {
    // rfind from position 0 matches only at the start. The open failure names a path that begins
    // with the target path followed by a dot.
    EXPECT_EQ(line.rfind("Failed to write JSON data to file: open(" + missing + "/x.json.", 0), 0u)
        << line;
    EXPECT_TRUE(line.ends_with("): No such file or directory")) << line;
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// Writes past `limit` bytes fail half-way, as on a full disk, while it lives.
class FileSizeLimit {
 public:
  // Saves the current limits and ignores SIGXFSZ, so an oversized write fails with "File too
  // large" instead of killing the process. It then lowers only the soft limit and keeps the hard
  // one.
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    ignoreSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered{limit, previous_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // Restores the limit first, then the handler that was in place before.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, ignoreSignal_);
  }

 private:
  rlimit previous_{};
  // Holds the SIGXFSZ handler that was in place before construction.
  void (*ignoreSignal_)(int);
};

TEST_F(AppendToJSONFileTest, AWriteThatFailsHalfWayLeavesTheFileAsItWas) {
  appendToJSONFile({{"a", "1"}}, path_);
  appendToJSONFile({{"b", "2"}}, path_);
  const std::string before = readFile(path_);
  struct stat original;
  ASSERT_EQ(::stat(path_.c_str(), &original), 0);
  {
    // A limit of ten bytes past the current size lets each 1000-byte write start and then fail
    // part-way.
    FileSizeLimit limit(before.size() + 10);
    appendToJSONFile({{"c", std::string(1000, 'x')}}, path_);  // a new key
    appendToJSONFile({{"a", std::string(1000, 'y')}}, path_);  // a known key
  }
  // Both the new key and the replaced key must leave the file unchanged, and each failure prints
  // one pwrite line.
  EXPECT_EQ(readFile(path_), before);
  EXPECT_EQ(printed_.lines(),
            std::vector<std::string>(
                2, "Failed to write JSON data to file: pwrite(" + path_ + "): File too large"));

  // The file is still known: the next pairs go in where they belong, not through a rewrite.
  appendToJSONFile({{"a", "3"}}, path_);
  appendToJSONFile({{"c", "4"}}, path_);
  expectTable(path_, {{"a", "3"}, {"b", "2"}, {"c", "4"}});
  struct stat after;
  ASSERT_EQ(::stat(path_.c_str(), &after), 0);
  // An unchanged inode shows that the later stores went into the same file, not into a rewritten
  // replacement.
  EXPECT_EQ(after.st_ino, original.st_ino);
}

TEST_F(AppendToJSONFileTest, AFailedRewriteLeavesTheOldFileAndNoTemporaryBehind) {
  writeFile(path_, R"({"a": "1", "b": "2"})");
  {
    // The starting file is in another layout, so the writer rewrites it through a temporary file.
    // Twelve bytes is too small for that rewrite.
    FileSizeLimit limit(12);
    appendToJSONFile({{"c", "3"}}, path_);
  }
  EXPECT_EQ(readFile(path_), R"({"a": "1", "b": "2"})");
  std::vector<std::string> lines = printed_.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("Failed to write JSON data to file: pwrite(" + path_ + ".tmp-"))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with("): File too large")) << lines[0];
  // Only the original file remains, so the failed temporary file was removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);
}

TEST_F(AppendToJSONFileTest, AFileChangedByOthersBetweenCallsIsReadAgain) {
  appendToJSONFile({{"a", "1"}}, path_);
  // Replaced whole, as an atomic writer would.
  writeFile(path_ + ".other", R"({"x": "9"})");
  std::filesystem::rename(path_ + ".other", path_);
  appendToJSONFile({{"b", "2"}}, path_);
  expectTable(path_, {{"x", "9"}, {"b", "2"}});

  // Rewritten in place with other content of another size.
  writeFile(path_, R"({"y": "8", "b": "7"})");
  appendToJSONFile({{"c", "3"}}, path_);
  expectTable(path_, {{"y", "8"}, {"b", "7"}, {"c", "3"}});

  // An emptied file is started anew, with nothing moved aside and nothing printed.
  writeFile(path_, "");
  appendToJSONFile({{"d", "4"}}, path_);
  expectTable(path_, {{"d", "4"}});

  std::filesystem::remove(path_);
  appendToJSONFile({{"e", "5"}}, path_);
  expectTable(path_, {{"e", "5"}});
  EXPECT_EQ(printed_.lines(), std::vector<std::string>{});
}

TEST_F(AppendToJSONFileTest, WritersOnOneFileTakeTurnsAndWritersOnOthersRunAlongside) {
  constexpr int kThreads = 4;
  constexpr int kPairs = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each of the four threads adds 100 distinct keys to the shared file, 100 to its own file, and
    // keeps overwriting "same" in the shared file.
    threads.emplace_back([&, t] {
      std::string own = folder_ / ("own" + std::to_string(t) + ".json");
      for (int i = 0; i < kPairs; ++i) {
        std::string key = std::to_string(t) + "_" + std::to_string(i);
        appendToJSONFile({{key, "shared"}}, path_);
        appendToJSONFile({{key, "own"}}, own);
        appendToJSONFile({{"same", key}}, path_);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::optional<Members> shared = membersOf(readFile(path_));
  ASSERT_TRUE(shared);
  // 400 distinct keys plus the single "same" key make 401 members. Any lost or duplicated store
  // changes that count.
  EXPECT_EQ(shared->size(), kThreads * kPairs + 1u);
  for (int t = 0; t < kThreads; ++t) {
    std::optional<Members> own =
        membersOf(readFile(folder_ / ("own" + std::to_string(t) + ".json")));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->size(), static_cast<std::size_t>(kPairs));
  }
  EXPECT_EQ(printed_.lines(), std::vector<std::string>{});
}

TEST_F(AppendToJSONFileTest, TheOnePairFormWritesWhatTheTableFormWrites) {
  const std::string other = folder_ / "other.json";
  // The list repeats key "a" and contains escape-heavy text, so the two forms must agree on
  // replacements as well as additions.
  const Members pairs = {
      {"a", "1"}, {"q\"\\\n\x01", "x/y\t\"z\""}, {"a", "2"}, {"b", "caf\xc3\xa9"}};
  for (const auto& [key, value] : pairs) {
    appendToJSONFile({{key, value}}, path_);
    appendToJSONFile(key, value, other);
  }
  EXPECT_EQ(readFile(other), readFile(path_));
  // The one-pair form reports invalid UTF-8 with the same line as the table form.
  appendToJSONFile("c", "\xff", other);
  EXPECT_EQ(printed_.lines(), std::vector<std::string>{"Failed to convert dictionary to JSON"});
}

TEST_F(AppendToJSONFileTest, AStreamWritesWhatTheOnePairFormWrites) {
  const std::string other = folder_ / "other.json";
  const Members pairs = {
      {"a", "1"}, {"q\"\\\n\x01", "x/y\t\"z\""}, {"a", "2"}, {"b", "caf\xc3\xa9"}};
  // The stream takes each value as ready JSON text built by jsonString, while appendToJSONFile
  // takes raw text. The two files must still come out the same.
  duskhollow::ResultFileWriter stream(other);
  for (const auto& [key, value] : pairs) {
    appendToJSONFile(key, value, path_);
    stream.append(key, dhtest::jsonString(value));
  }
  EXPECT_EQ(readFile(other), readFile(path_));
  // A key that is not valid UTF-8 is rejected with the same conversion line.
  stream.append("\xff", dhtest::jsonString("3"));
  EXPECT_EQ(printed_.lines(), std::vector<std::string>{"Failed to convert dictionary to JSON"});
}

// A stream checks the file at the first store of each burst: a file changed between two bursts is
// read anew, as between two calls; one changed within a burst is seen at the next burst, and the
// stores in between go on into the file as it was held.
TEST_F(AppendToJSONFileTest, AStreamReadsAFileChangedBetweenBurstsAnew) {
  duskhollow::ResultFileWriter stream(path_);
  stream.append("a", dhtest::jsonString("1"));
  stream.endBurst();
  writeFile(path_ + ".other", R"({"x": "9"})");
  std::filesystem::rename(path_ + ".other", path_);
  stream.append("b", dhtest::jsonString("2"));
  expectTable(path_, {{"x", "9"}, {"b", "2"}});

  const std::string held = folder_ / "held.json";
  // The name is moved away in mid-burst. The stream still holds the old file, so "c" lands in
  // held.json and the new file at path_ stays untouched.
  std::filesystem::rename(path_, held);
  writeFile(path_, R"({"y": "8"})");
  stream.append("c", dhtest::jsonString("3"));
  expectTable(held, {{"x", "9"}, {"b", "2"}, {"c", "3"}});
  EXPECT_EQ(readFile(path_), R"({"y": "8"})");
  // Ending the burst makes the next store check the name again, so "d" goes into the new file.
  stream.endBurst();
  stream.append("d", dhtest::jsonString("4"));
  expectTable(path_, {{"y", "8"}, {"d", "4"}});
  // Closed by the archiver meanwhile: read anew as well.
  closeResultFiles({path_});
  stream.append("e", dhtest::jsonString("5"));
  expectTable(path_, {{"y", "8"}, {"d", "4"}, {"e", "5"}});
  EXPECT_EQ(printed_.lines(), std::vector<std::string>{});
}

// A burst whose first pair fails before the file is looked at (a key that is not UTF-8) has not
// checked it: its next store does.
TEST_F(AppendToJSONFileTest, AStreamChecksAtTheFirstStoreOfABurstThatGotAsFarAsTheFile) {
  duskhollow::ResultFileWriter stream(path_);
  stream.append("a", dhtest::jsonString("1"));
  stream.endBurst();
  const std::string held = folder_ / "held.json";
  std::filesystem::rename(path_, held);
  writeFile(path_, R"({"x": "9"})");
  // This store fails before the file is examined, so "b" is the store that performs the burst's
  // check and finds the new file.
  stream.append("\xff", dhtest::jsonString("2"));
  stream.append("b", dhtest::jsonString("3"));
  expectTable(path_, {{"x", "9"}, {"b", "3"}});
  expectTable(held, {{"a", "1"}});
  EXPECT_EQ(printed_.lines(), std::vector<std::string>{"Failed to convert dictionary to JSON"});
}

TEST_F(AppendToJSONFileTest, AFileThatStopsReadingIsMovedAsideWholeAndANewOneStarted) {
  appendToJSONFile({{"a", "1"}}, path_);
  appendToJSONFile({{"b", "2"}}, path_);
  // One stray byte past the object, while the store holds the file.
  std::ofstream(path_, std::ios::binary | std::ios::app) << "x";
  const std::string strayByte = readFile(path_);
  // A stray byte after the object makes the whole file unreadable. The whole file moves to
  // ".corrupt" and the new file holds only "c".
  appendToJSONFile({{"c", "3"}}, path_);
  expectTable(path_, {{"c", "3"}});
  EXPECT_EQ(readFile(path_ + ".corrupt"), strayByte);

  // Cut short: ".corrupt" is taken, so the next free name.
  std::filesystem::resize_file(path_, std::filesystem::file_size(path_) - 1);
  const std::string truncated = readFile(path_);
  appendToJSONFile({{"d", "4"}}, path_);
  expectTable(path_, {{"d", "4"}});
  EXPECT_EQ(readFile(path_ + ".corrupt"), strayByte);
  EXPECT_EQ(readFile(path_ + ".corrupt.2"), truncated);
  EXPECT_EQ(printed_.lines(), (std::vector<std::string>{movedAsideLine(path_, ".corrupt"),
                                                        movedAsideLine(path_, ".corrupt.2")}));
}

std::string deletingLastPathComponentOf(const std::string& path) {
  return duskhollow::deletingLastPathComponent(path);
}

// What someone may have planted at a result file's name before the run writes it.
struct Planted {
  const char* name;
  void (*plant)(const std::string& path, const std::string& secret);
  const char* error;  // after "open(<path>): "
  // Rows that need root are skipped unless the effective user is 0, because handing a file to
  // another owner requires it.
  bool needsRoot = false;
};

void PrintTo(const Planted& planted, std::ostream* out) { *out << planted.name; }

class PlantedTest : public AppendToJSONFileTest, public testing::WithParamInterface<Planted> {};

TEST_P(PlantedTest, IsNeitherFollowedNorWrittenNorReplaced) {
  const Planted& planted = GetParam();
  if (planted.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  const std::string secret = folder_ / "secret";
  writeFile(secret, "private");
  ::chmod(secret.c_str(), 0600);
  planted.plant(path_, secret);
  struct stat before {};
  // lstat inspects the planted entry itself rather than anything a link points to.
  ASSERT_EQ(::lstat(path_.c_str(), &before), 0);

  appendToJSONFile({{"k", "v"}}, path_);
  // Both the table form and the one-pair form must refuse, so two identical lines are expected.
  appendToJSONFile("k", "v", path_);

  const std::string line =
      "Failed to write JSON data to file: open(" + path_ + "): " + planted.error;
  EXPECT_EQ(printed_.lines(), std::vector<std::string>(2, line));
  struct stat after {};
  ASSERT_EQ(::lstat(path_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(readFile(secret), "private");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "nowhere"));
  // Nothing beside it either: no temporary file, nothing moved aside.
  std::size_t entries = std::distance(std::filesystem::directory_iterator(folder_.path()), {});
  // The folder holds the secret and the planted entry, plus "folder" for the link-to-folder row.
  EXPECT_EQ(entries, std::filesystem::exists(folder_ / "folder") ? 3u : 2u);
}

// Each row pairs a planting with the exact error text expected after "open(<path>): ".
INSTANTIATE_TEST_SUITE_P(
    Table, PlantedTest,
    testing::Values(
        Planted{"LinkToAFile",
                [](const std::string& path, const std::string& secret) {
                  ::symlink(secret.c_str(), path.c_str());
                },
                "Too many levels of symbolic links"},
        Planted{"LinkToNothing",
                [](const std::string& path, const std::string& secret) {
                  ::symlink((deletingLastPathComponentOf(secret) + "/nowhere").c_str(),
                            path.c_str());
                },
                "Too many levels of symbolic links"},
        Planted{"LinkToAFolder",
                [](const std::string& path, const std::string& secret) {
                  std::string folder = deletingLastPathComponentOf(secret) + "/folder";
                  ::mkdir(folder.c_str(), 0700);
                  ::symlink(folder.c_str(), path.c_str());
                },
                "Too many levels of symbolic links"},
        Planted{"Folder",
                [](const std::string& path, const std::string&) { ::mkdir(path.c_str(), 0700); },
                "Is a directory"},
        Planted{"Fifo",
                [](const std::string& path, const std::string&) { ::mkfifo(path.c_str(), 0600); },
                "File exists"},
        Planted{"HardLinkToAFile",
                [](const std::string& path, const std::string& secret) {
                  ::link(secret.c_str(), path.c_str());
                },
                "Too many links"},
        Planted{"AnotherUsersFile",
                [](const std::string& path, const std::string&) {
                  writeFile(path, R"({"planted": "pair"})");
                  // The chown result is discarded; without root this row is skipped before
                  // planting.
                  [[maybe_unused]] int ignored = ::chown(path.c_str(), 65534, 65534);
                },
                "Operation not permitted", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppendToJSONFileTest, APlantedLinkAtAnyOfTheRunsResultNamesIsNeverFollowed) {
  const std::string secret = folder_ / "secret";
  writeFile(secret, "private");
  ::chmod(secret.c_str(), 0600);
  // Fills logPaths from a run prefix inside the scratch folder, then links every JSON result name
  // to the secret.
  duskhollow::fillLogPaths(folder_ / "1718000000123_sample");
  std::vector<std::string> expected;
  for (const auto& [key, path] : duskhollow::logPaths) {
    if (!path.ends_with(".json")) continue;  // the capture file is not a result file of texts
    ASSERT_EQ(::symlink(secret.c_str(), path.c_str()), 0) << path;
    appendToJSONFile({{key, "value"}}, path);
    expected.push_back("Failed to write JSON data to file: open(" + path +
                       "): Too many levels of symbolic links");
  }
  // Six of the run's paths are JSON result files; the capture file is skipped.
  EXPECT_EQ(expected.size(), 6u);
  EXPECT_EQ(printed_.lines(), expected);
  EXPECT_EQ(readFile(secret), "private");
  struct stat status {};
  ASSERT_EQ(::stat(secret.c_str(), &status), 0);
  // The secret's mode is unchanged, so no chmod was applied through a link.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(AppendToJSONFileTest, ALongestLegalNameKeepsWorkingThroughRewritesAndMovesAside) {
  // 250 bytes plus ".json" make a 255-byte component. Temporary and moved-aside names derived from
  // it must still fit.
  const std::string name = std::string(255 - 5, 'n') + ".json";
  const std::string path = folder_ / name;
  appendToJSONFile({{"a", "1"}}, path);
  writeFile(path, R"({"b": "2"})");  // read anew through a temporary file beside it
  appendToJSONFile({{"c", "3"}}, path);
  expectTable(path, {{"b", "2"}, {"c", "3"}});
  // Replacing a large value twice leaves enough spaces to have the file rewritten without them.
  for (char fill : {'x', 'y', 'z'}) appendToJSONFile({{"big", std::string(70000, fill)}}, path);
  expectTable(path, {{"b", "2"}, {"c", "3"}, {"big", std::string(70000, 'z')}});
  EXPECT_LT(std::filesystem::file_size(path), 71000u);

  writeFile(path, "not JSON");
  appendToJSONFile({{"d", "4"}}, path);
  expectTable(path, {{"d", "4"}});
  const std::string aside = folder_ / duskhollow::fittingFileName(name, ".corrupt");
  // fittingFileName keeps the ".corrupt" name at the same length as the original.
  EXPECT_EQ(aside.size(), path.size());
  EXPECT_EQ(readFile(aside), "not JSON");
  EXPECT_EQ(printed_.lines(),
            std::vector<std::string>{"Moved " + path + " aside to " + aside +
                                     ": it did not hold a JSON object of texts; a new file was "
                                     "started"});
  // Only the result file and the moved-aside copy remain, with no temporary file left over.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 2);
}

TEST(ResultFileNamesTest, FitOnePathComponentWithEverySuffixAndShareOneStem) {
  struct Case {
    std::size_t sampleNameLength;
    bool shortened;
  };
  // "1718000000123_" is 14 bytes and "_extra_esf.json" 15: a name of 226 bytes just fits.
  for (Case c : {Case{222, false}, Case{226, false}, Case{227, true}, Case{255, true}}) {
    // Begins with a two-byte UTF-8 sequence so that shortening must not cut through a character.
    // The total is sampleNameLength bytes.
    const std::string sampleName = "\xc3\xa9" + std::string(c.sampleNameLength - 2, 's');
    const std::string stem = "1718000000123_" + sampleName;
    const std::string prefix = duskhollow::runPrefix(1718000000123, "/x/" + sampleName + "/");
    ASSERT_TRUE(prefix.starts_with("/tmp/1718000000123_\xc3\xa9ss")) << prefix;
    // 14 + 226 + 15 is 255, so 226 keeps the full stem while 227 forces shortening.
    EXPECT_EQ(prefix == "/tmp/" + stem, !c.shortened) << c.sampleNameLength;
    duskhollow::fillLogPaths(prefix);
    // Seven paths: six JSON result files plus the capture file.
    ASSERT_EQ(duskhollow::logPaths.size(), 7u);
    std::size_t longest = 0;
    for (const auto& [key, path] : duskhollow::logPaths) {
      const std::string name = duskhollow::lastPathComponent(path);
      EXPECT_LE(name.size(), 255u) << key;
      EXPECT_TRUE(path.starts_with(prefix + "_")) << path;
      longest = std::max(longest, name.size());
    }
    if (c.shortened) {
      // A shortened stem is trimmed just enough that the longest name is exactly 255 bytes.
      EXPECT_EQ(longest, 255u);
    }
  }
}

// The descriptors this process has open.
std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

TEST_F(AppendToJSONFileTest, FilesStayOpenUntilClosedOrArchivedAndAreReadAgainAfterAClose) {
  const std::vector<std::string> paths = {folder_ / "a_sa.json", folder_ / "a_aul.json",
                                          folder_ / "a_nw.json"};
  const std::size_t before = openDescriptors();
  for (const std::string& path : paths) appendToJSONFile("k", "1", path);
  // One descriptor stays open per file, and a second store to a file opens nothing new.
  EXPECT_EQ(openDescriptors(), before + paths.size());
  for (const std::string& path : paths) appendToJSONFile("k2", "2", path);
  EXPECT_EQ(openDescriptors(), before + paths.size());

  closeResultFiles({paths[0]});
  EXPECT_EQ(openDescriptors(), before + paths.size() - 1);
  // A later store opens the file again and finds what it held.
  appendToJSONFile("k", "3", paths[0]);
  expectTable(paths[0], {{"k", "3"}, {"k2", "2"}});
  EXPECT_EQ(openDescriptors(), before + paths.size());

  // Archiving the three paths closes all of their descriptors.
  duskhollow::zipResults(paths, folder_ / "a_dh.zip", false);
  EXPECT_EQ(openDescriptors(), before);
}

TEST_F(AppendToJSONFileTest, ClosingWhileOthersStoreLosesNoPair) {
  constexpr int kThreads = 3;
  constexpr int kPairs = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPairs; ++i)
        appendToJSONFile(std::to_string(t) + "_" + std::to_string(i), "v", path_);
    });
  }
  // Closing 200 times while three threads store 150 keys each must lose no pair: all 450 keys must
  // be present, none twice.
  for (int i = 0; i < 200; ++i) closeResultFiles({path_});
  for (std::thread& thread : threads) thread.join();
  std::optional<Members> members = membersOf(readFile(path_));
  ASSERT_TRUE(members);
  EXPECT_EQ(tableOf(*members).size(), kThreads * kPairs + 0u);
  EXPECT_EQ(members->size(), kThreads * kPairs + 0u);
  EXPECT_EQ(printed_.lines(), std::vector<std::string>{});
}

}  // namespace
