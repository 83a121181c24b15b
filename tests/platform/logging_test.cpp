/*
 * Tests the logging layer. formatLogLine renders a record as one line: local time with its UTC
 * offset, the level name, the label, metadata pairs sorted by key, the bracketed second name and
 * the message. logLevelName names all seven levels. A Logger drops calls below its level without
 * building their metadata, and it writes through whichever handler is in place. The default
 * handler, selected by passing nullptr, writes whole lines to standard error even from concurrent
 * threads. ZoneGuard and StandardErrorCapture each change process-wide state, TZ or descriptor 2,
 * for one test and restore it when destroyed.
 */
#include "platform/logging.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/log_capture.hpp"
#include "../support/scoped_variable.hpp"

namespace {

using platform::Logger;
using platform::LogLevel;
using platform::LogMetadata;

// 2024-03-01 11:00:00 UTC.
const auto kMoment = std::chrono::system_clock::from_time_t(1709290800);

// Sets TZ and calls tzset so local-time formatting uses the zone at once. The destructor restores
// the variable first and only then calls tzset again, since the reverse order would reload the
// test zone.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) : zone_(std::in_place, "TZ", zone) { tzset(); }
  ~ZoneGuard() {
    zone_.reset();
    tzset();
  }

 private:
  std::optional<dhtest::ScopedVariable> zone_;
};

struct LineCase {
  const char* name;
  const char* zone;
  LogLevel level;
  // Empty means the record gets a null metadata pointer. The "noMetadata" and "emptyMetadata"
  // cases show that a null pointer and an empty map print the same line.
  std::optional<LogMetadata> metadata;
  const char* expected;
};

class FormatLogLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(FormatLogLineTest, WritesTheOneLineForm) {
  const LineCase& c = GetParam();
  ZoneGuard zone(c.zone);
  platform::LogRecord record{kMoment,
                             c.level,
                             "org.duskhollow.Tidewatch.Tidewatch",
                             "Tidewatch",
                             "Tidewatch command",
                             c.metadata ? &*c.metadata : nullptr};
  // Under the POSIX zone strings used here, kMoment becomes 12:00:00+0100 with "CET-1" and
  // 06:00:00-0500 with "EST5".
  EXPECT_EQ(platform::formatLogLine(record), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatLogLineTest,
    ::testing::Values(
        LineCase{"noMetadata", "UTC0", LogLevel::debug, std::nullopt,
                 "2024-03-01T11:00:00+0000 debug org.duskhollow.Tidewatch.Tidewatch : "
                 "[Tidewatch] Tidewatch command"},
        LineCase{"emptyMetadata", "UTC0", LogLevel::trace, LogMetadata{},
                 "2024-03-01T11:00:00+0000 trace org.duskhollow.Tidewatch.Tidewatch : "
                 "[Tidewatch] Tidewatch command"},
        // Pairs sorted by key, joined by blanks, values written as they are.
        LineCase{"sortedMetadata", "CET-1", LogLevel::critical,
                 LogMetadata{{"key", "a b"}, {"context", "x=y"}, {"error", ""}},
                 "2024-03-01T12:00:00+0100 critical org.duskhollow.Tidewatch.Tidewatch : "
                 "context=x=y error= key=a b [Tidewatch] Tidewatch command"},
        LineCase{"negativeOffset", "EST5", LogLevel::notice, std::nullopt,
                 "2024-03-01T06:00:00-0500 notice org.duskhollow.Tidewatch.Tidewatch : "
                 "[Tidewatch] Tidewatch command"}),
    [](const auto& info) { return std::string(info.param.name); });

// The list follows the enum from lowest to highest, so a reordered name table shows up as a
// mismatch.
TEST(LogLevelTest, NamesEveryLevelInOrder) {
  std::vector<std::string> names;
  for (LogLevel level : {LogLevel::trace, LogLevel::debug, LogLevel::info, LogLevel::notice,
                         LogLevel::warning, LogLevel::error, LogLevel::critical}) {
    names.push_back(platform::logLevelName(level));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"trace", "debug", "info", "notice", "warning", "error",
                                             "critical"}));
}

// Loggers write through the handler that the capture puts in place of the default one.
class LoggerTest : public ::testing::Test {
 protected:
  // Captured lines start at the level name, with no timestamp, so they can be compared exactly.
  dh_testing::LogCapture capture_;
  std::vector<std::string> lines() { return capture_.lines(); }
};

TEST_F(LoggerTest, ProducesTheLevelAndAboveAndBuildsNoMetadataBelowIt) {
  Logger log("label", "Tidewatch", LogLevel::info);
  // Counts how often the metadata closure runs. Zero after the trace and debug calls proves that
  // closures below the level are never invoked.
  int built = 0;
  auto metadata = [&] {
    ++built;
    return LogMetadata{{"key", "value"}};
  };
  log.trace("trace message", metadata);
  log.debug("debug message", metadata);
  log.debug("debug without metadata");
  EXPECT_EQ(built, 0);
  EXPECT_TRUE(lines().empty());

  log.info("info message", metadata);
  log.log(LogLevel::critical, "critical message");
  // The info call built metadata once, and the critical call passes none, so its line goes
  // straight from the label to the bracketed name.
  EXPECT_EQ(built, 1);
  EXPECT_EQ(lines(), (std::vector<std::string>{"info label : key=value [Tidewatch] info message",
                                               "critical label : [Tidewatch] critical message"}));
}

TEST_F(LoggerTest, ALoweredLevelProducesWhatWasHeldBack) {
  Logger log("label", "Tidewatch", LogLevel::info);
  // Lowering the level takes effect for the very next call. The metadata value's newline is
  // written as is, with no escaping.
  log.setLevel(LogLevel::trace);
  EXPECT_EQ(log.level(), LogLevel::trace);
  log.trace("Output from eslogger", [] { return LogMetadata{{"output", "exec\n"}}; });
  EXPECT_EQ(
      lines(),
      (std::vector<std::string>{"trace label : output=exec\n [Tidewatch] Output from eslogger"}));
}

// Points standard error at a temporary file for the test's duration.
class StandardErrorCapture {
 public:
  // dup keeps the real standard error so it can be restored. dup2 then points descriptor 2 at the
  // temporary file, which shares its offset with file_.
  StandardErrorCapture() {
    file_ = std::tmpfile();
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~StandardErrorCapture() {
    restore();
    std::fclose(file_);
  }
  // Restores first so nothing written afterwards lands in the file. It rewinds because the writes
  // through descriptor 2 have moved the shared offset to the end.
  std::string text() {
    restore();
    std::string content;
    std::rewind(file_);
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file_)) > 0) content.append(buffer, count);
    return content;
  }

 private:
  void restore() {
    // saved_ becomes -1 after the first restore, so text() followed by the destructor restores
    // only once.
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

TEST(DefaultLogHandlerTest, WritesWholeLinesOnStandardErrorFromConcurrentLoggers) {
  // A null handler selects the default one that writes to standard error.
  platform::setLogHandler(nullptr);
  StandardErrorCapture capture;
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([t] {
        Logger log("org.duskhollow.Tidewatch.ValidTidewatchEvents", "Tidewatch", LogLevel::debug);
        for (int i = 0; i < 200; ++i) {
          log.debug("Locating valid events", [&] {
            return LogMetadata{{"thread", std::to_string(t)}};
          });
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  std::istringstream text(capture.text());
  std::string line;
  int count = 0;
  while (std::getline(text, line)) {
    ++count;
    EXPECT_THAT(line, ::testing::MatchesRegex(
                          "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[-+][0-9]{4} "
                          "debug org\\.duskhollow\\.Tidewatch\\.ValidTidewatchEvents : "
                          "thread=[0-3] \\[Tidewatch\\] Locating valid events"));
  }
  // Four threads times 200 calls gives 800. Combined with every line matching the full pattern,
  // this shows no line was split or interleaved.
  EXPECT_EQ(count, 800);
}

}  // namespace
