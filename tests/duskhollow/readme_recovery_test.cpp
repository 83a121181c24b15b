// The README's command for recovering a result file that SIGKILL cut short, taken from README.md
// and run through /bin/sh as an operator runs it, on what the store leaves when the kernel cuts
// its one write of a pair after any number of bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "duskhollow/utilities/result_files.hpp"
#include "json_members.hpp"
#include "platform/process.hpp"
#include "scratch.hpp"

namespace {

using dhtest::Members;
using dhtest::membersOf;
using dhtest::readFile;
using dhtest::writeFile;
using Table = std::map<std::string, std::string>;

// The first code span after "to recover them" in README.md; empty, with a failure, when there
// is none on one line.
std::string readmeCommand() {
  const std::string readme = readFile(DH_SOURCE_DIR "/README.md");
  const std::size_t phrase = readme.find("to recover them");
  const std::size_t open = phrase == std::string::npos ? phrase : readme.find('`', phrase);
  const std::size_t close = open == std::string::npos ? open : readme.find('`', open + 1);
  if (close == std::string::npos) {
    ADD_FAILURE() << "README.md has no code span after \"to recover them\"";
    return {};
  }
  std::string command = readme.substr(open + 1, close - open - 1);
  if (command.find('\n') != std::string::npos) {
    ADD_FAILURE() << "the command is not on one line:\n" << command;
    return {};
  }
  return command;
}

// One store as the file was before and after it. Its one write went over the closing "\n}", or
// over the "}" of "{}", and laid there what the file holds from that offset on.
struct Store {
  std::string before;
  std::string after;
  std::size_t at = 0;

  std::size_t writeLength() const { return after.size() - at; }
  // What a write cut after `length` bytes leaves: the closing bytes it did not reach stay.
  std::string cutAfter(std::size_t length) const {
    std::string text = before.substr(0, at) + after.substr(at, length);
    if (at + length < before.size()) text += before.substr(at + length);
    return text;
  }
};

// Where to cut a write: after every byte, but for a long one only near its ends and at the page
// boundaries in it, where the kernel cuts. Each cut costs a run of the command.
std::vector<std::size_t> cutLengths(const Store& store) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t length = store.writeLength();
  std::vector<std::size_t> cuts;
  for (std::size_t cut = 0; cut < length; ++cut) {
    if (length <= 1024 || cut < 32 || length - cut <= 32 || (store.at + cut) % page == 0) {
      cuts.push_back(cut);
    }
  }
  return cuts;
}

// A file to recover and the members the recovered file must hold, in this order.
struct Case {
  std::string text;
  Members expected;
  std::string what;
};

std::string ending(const std::string& text) {
  return text.size() <= 300 ? text : "..." + text.substr(text.size() - 300);
}

// Keys and values hold what must be escaped, and text that looks like the file's own layout
// once its escapes are ignored: quotes, backslashes (one ends a value), braces, commas, a record
// and a closing brace, ",}" as a write cut after one byte leaves it. "first" is stored again,
// which blanks its record on the first line. "big" has more escapes than a regular expression
// may repeat a group (65535 in Perl), its write spans pages, and the pair after it is cut too.
const Members kPairs = {
    {"first", "{\"path\": \"/tmp/a,b\"}"},
    {"k\"ey\": \"{x}, \\", "C:\\dir\\"},
    {"2026_3", "ends as a cut does: \",}\n    \"forged\": \"x\"\n}"},
    {"first", "replaced, {\"again\"}"},
    {"\xc3\xa9\\", "tab\there, bell\x01, \xc3\xa9"},
    {"big", std::string(70000, '"')},
    {"last,}", "\\\\"},
};

TEST(ReadmeRecoveryTest, KeepsExactlyThePairsStoredBeforeACutAtEveryByteOfAStore) {
  const std::string command = readmeCommand();
  ASSERT_FALSE(command.empty());
  dhtest::ScratchFolder folder;
  dhtest::CapturedLines printed;
  const std::string path = folder / "stored.json";

  // An empty map makes the file "{}", so that the first pair goes in by a write over its "}".
  duskhollow::appendToJSONFile(Table{}, path);
  ASSERT_EQ(readFile(path), "{}");
  std::vector<Case> cases;
  Table stored;
  for (const auto& [key, value] : kPairs) {
    Store store;
    store.before = readFile(path);
    store.at = store.before == "{}" ? 1 : store.before.size() - 2;
    duskhollow::appendToJSONFile(key, value, path);
    store.after = readFile(path);
    ASSERT_EQ(store.after.substr(store.at, 2), store.at == 1 ? "\n " : ",\n") << key;
    ASSERT_TRUE(store.after.ends_with("\n}")) << key;

    // The file before the store must hold the pairs stored so far, each once: those are what a
    // cut file must give back.
    const std::optional<Members> before = membersOf(store.before);
    ASSERT_TRUE(before) << store.before;
    ASSERT_EQ(Table(before->begin(), before->end()), stored);
    ASSERT_EQ(before->size(), stored.size());
    for (std::size_t cut : cutLengths(store)) {
      cases.push_back({store.cutAfter(cut), *before,
                       "the store of \"" + key + "\" cut after " + std::to_string(cut) + " of " +
                           std::to_string(store.writeLength()) + " bytes"});
    }
    stored.insert_or_assign(key, value);
    const std::optional<Members> after = membersOf(store.after);
    ASSERT_TRUE(after) << store.after;
    ASSERT_EQ(Table(after->begin(), after->end()), stored);
    cases.push_back({store.after, *after, "the file after the store of \"" + key + "\""});
  }
  EXPECT_TRUE(printed.lines().empty());

  // One shell runs the command in each case's folder, on the file F there.
  std::vector<std::string> arguments = {
      "-c", "for d; do cd \"$d\" || exit 1; { " + command + "\n} || exit 1; done", "sh"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string caseFolder = folder / ("case" + std::to_string(i));
    std::filesystem::create_directory(caseFolder);
    writeFile(caseFolder + "/F", cases[i].text);
    arguments.push_back(caseFolder);
  }
  auto ran = platform::runTool("/bin/sh", arguments);
  ASSERT_TRUE(ran) << ran.error().message();
  ASSERT_EQ(ran.value().status, 0) << ran.value().standardError;
  EXPECT_EQ(ran.value().standardError, "");

  int failures = 0;
  for (std::size_t i = 0; i < cases.size() && failures < 5; ++i) {
    const std::string recovered = readFile(folder / ("case" + std::to_string(i)) + "/F.fixed");
    const std::optional<Members> members = membersOf(recovered);
    if (members && *members == cases[i].expected) continue;
    ++failures;
    ADD_FAILURE() << cases[i].what << ":\n"
                  << ending(cases[i].text) << "\nbecame " << (members ? "" : "invalid JSON ")
                  << ending(recovered);
  }
}

}  // namespace
