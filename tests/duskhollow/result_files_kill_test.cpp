// A writer killed with SIGKILL at random moments, over and over, into one result file: what it
// leaves must hold every pair whose call returned. The writer stores by single calls, or through
// a stream of bursts, as an event worker does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "duskhollow/utilities/result_files.hpp"
#include "json_members.hpp"
#include "scratch.hpp"

namespace {

using dhtest::membersOf;
using dhtest::readFile;
using Table = std::map<std::string, std::string>;

// Call i of any writer: every fifth call replaces one of seven keys, the others add a key; most
// values are small, every ninth spans pages. The values hold what must be escaped.
std::pair<std::string, std::string> call(long i) {
  std::string key = i % 5 == 0 ? "replaced_" + std::to_string(i % 7) : "2026_" + std::to_string(i);
  std::size_t length = i % 9 == 0 ? 9000 : 40 + static_cast<std::size_t>(i * 37 % 300);
  std::string value = "{\"n\":" + std::to_string(i) + ",\"path\":\"\\/tmp\\/x\"}";
  value.resize(length, static_cast<char>('a' + i % 26));
  return {key, value};
}

enum class Writer { singleCalls, burstsOfAStream };

// Stores calls from `first` on, and after each call returns writes its number to `acks`. It
// stops after a hundred, however late the kill comes, and waits for it. A stream's bursts are
// of one to four stores.
[[noreturn]] void writer(Writer kind, const std::string& path, long first, int acks) {
  duskhollow::ResultFileWriter stream(path);
  for (long i = first; i < first + 100; ++i) {
    auto [key, value] = call(i);
    if (kind == Writer::singleCalls) {
      duskhollow::appendToJSONFile(key, value, path);
    } else {
      stream.append(key, dhtest::jsonString(value));
      if (i % 4 == 0 || i % 7 == 0) stream.endBurst();
    }
    if (::write(acks, &i, sizeof i) != sizeof i) break;
  }
  for (;;) ::pause();
}

struct Killed {
  long lastAcknowledged;  // the last call known to have returned; first - 1 for none
};

// Starts a writer, kills it once it has acknowledged `calls` calls (or more: it does not wait),
// and reads every acknowledgement it wrote before it died.
Killed killWriterAfter(Writer kind, const std::string& path, long first, int calls) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) ADD_FAILURE() << "pipe failed";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    writer(kind, path, first, pipeEnds[1]);
  }
  ::close(pipeEnds[1]);
  Killed killed{first - 1};
  int read = 0;
  for (long ack; ::read(pipeEnds[0], &ack, sizeof ack) == sizeof ack;) {
    killed.lastAcknowledged = ack;
    if (++read == calls) ::kill(child, SIGKILL);
  }
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer died otherwise";
  return killed;
}

Table withCalls(Table table, long first, long last) {
  for (long i = first; i <= last; ++i) table.insert_or_assign(call(i).first, call(i).second);
  return table;
}

// The file as it was before the append of the call in flight, when `text` is what that append
// leaves cut short at a page boundary; nothing otherwise. The append wrote the call's record and
// closing bytes over the closing "\n}" (the "}" of "{}") in one write, which the kernel stops
// between two pages: the bytes before the boundary are laid over the file, and the old closing
// bytes that the write did not reach stay ("...\",}" one byte in, "...\",\n" two bytes in).
std::optional<std::string> beforeCutAppend(const std::string& text,
                                           const std::pair<std::string, std::string>& inFlight,
                                           std::size_t pageSize) {
  const std::string record =
      "\n    " + dhtest::jsonString(inFlight.first) + ": " + dhtest::jsonString(inFlight.second);
  struct Layout {
    std::size_t at;  // where the write went
    std::string closing;
    std::string written;
  };
  // The write's offset: 1 into "{}"; else where its comma went, which is the last ",\n" in a file
  // cut two or more bytes in (escaped texts hold no line feed), or the byte before the last in
  // one cut after the comma.
  const Layout layouts[] = {{1, "}", record + "\n}"},
                            {text.rfind(",\n"), "\n}", "," + record + "\n}"},
                            {text.size() - 2, "\n}", "," + record + "\n}"}};
  for (const Layout& layout : layouts) {
    if (layout.at > text.size()) continue;
    const std::string before = text.substr(0, layout.at) + layout.closing;
    for (std::size_t cut = (layout.at / pageSize + 1) * pageSize;
         cut < layout.at + layout.written.size(); cut += pageSize) {
      std::string expected =
          before.substr(0, layout.at) + layout.written.substr(0, cut - layout.at);
      if (cut < before.size()) expected += before.substr(cut);
      if (expected == text) return before;
    }
  }
  return std::nullopt;
}

class ResultFileKillTest : public testing::TestWithParam<Writer> {};

TEST_P(ResultFileKillTest, EveryAcknowledgedPairSurvivesAKillAtAnyMoment) {
  constexpr int kRounds = 100;
  constexpr int kRoundsPerFile = 10;
  const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  dhtest::ScratchFolder folder;
  dhtest::CapturedLines printed;
  std::mt19937 random(20260301);
  std::string path;
  Table held;  // what the file held when the round began
  long next = 0;
  int cutWrites = 0;
  int corrupt = 0;

  for (int round = 0; round < kRounds; ++round) {
    if (round % kRoundsPerFile == 0) {
      path = folder / ("kill" + std::to_string(round) + "_main_esf.json");
      held.clear();
      corrupt = 0;
    }
    const long first = next;
    const Killed killed =
        killWriterAfter(GetParam(), path, first, 1 + static_cast<int>(random() % 40));
    next = killed.lastAcknowledged + 2;  // the call after the last acknowledged one may have run

    const std::string text = readFile(path);
    const Table returned = withCalls(held, first, killed.lastAcknowledged);
    const Table maybeOneMore =
        withCalls(returned, killed.lastAcknowledged + 1, killed.lastAcknowledged + 1);
    if (auto members = membersOf(text)) {
      // A reader that keeps the last of a key held twice gets one of the two tables, and only
      // the key of the call in flight may be held twice.
      Table table(members->begin(), members->end());
      for (const auto& [key, value] : *members) table[key] = value;
      ASSERT_TRUE(table == returned || table == maybeOneMore) << "round " << round;
      ASSERT_LE(members->size(), table.size() + 1) << "round " << round;
      if (members->size() > table.size()) {
        ASSERT_EQ(call(killed.lastAcknowledged + 1).first.rfind("replaced_", 0), 0u);
      }
      held = table;
      continue;
    }
    // The kill cut an append short at a page boundary (the kernel's doing, see the store):
    // without it the file holds the table of the calls that returned, and the next writer moves
    // the file aside whole.
    ++cutWrites;
    const std::optional<std::string> before =
        beforeCutAppend(text, call(killed.lastAcknowledged + 1), pageSize);
    ASSERT_TRUE(before) << "round " << round << ": not an append cut at a page boundary";
    const auto members = membersOf(*before);
    ASSERT_TRUE(members) << "round " << round;
    ASSERT_EQ(Table(members->begin(), members->end()), returned) << "round " << round;
    ASSERT_EQ(members->size(), returned.size()) << "round " << round;
    const std::string aside =
        path + (corrupt == 0 ? ".corrupt" : ".corrupt." + std::to_string(corrupt + 1));
    duskhollow::appendToJSONFile("after", "kill", path);
    ++corrupt;
    ASSERT_EQ(readFile(aside), text);
    duskhollow::closeResultFiles({path});
    held = {{"after", "kill"}};
  }
  std::printf("%d of %d kills cut a write short\n", cutWrites, kRounds);
}

INSTANTIATE_TEST_SUITE_P(Writers, ResultFileKillTest,
                         testing::Values(Writer::singleCalls, Writer::burstsOfAStream),
                         [](const auto& info) {
                           return info.param == Writer::singleCalls ? "SingleCalls"
                                                                    : "BurstsOfAStream";
                         });

}  // namespace
