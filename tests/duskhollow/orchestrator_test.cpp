#include "duskhollow/orchestrator.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../tidewatch/eslogger_standin.hpp"
#include "duskhollow/log_paths.hpp"
#include "platform/dispatch.hpp"
#include "platform/log_store.hpp"
#include "run_support.hpp"

namespace {

using duskhollow::MainArguments;

TEST(RunPaths, PrefixArchiveAndSevenResultPathsShareTheStartTime) {
  EXPECT_EQ(duskhollow::startTimeMilliseconds(1718000000.1239), 1718000000123);
  EXPECT_EQ(duskhollow::startTimeMilliseconds(-0.0015), -1);  // truncated toward zero
  EXPECT_EQ(duskhollow::runPrefix(1718000000123, "/Users/a/Downloads/tool"),
            "/tmp/1718000000123_tool");
  EXPECT_EQ(duskhollow::archivePath(1718000000123), "/tmp/1718000000123_dh.zip");

  duskhollow::fillLogPaths("/tmp/1718000000123_tool");
  const std::map<std::string, std::string> expected = {
      {"sa", "/tmp/1718000000123_tool_sa.json"},
      {"main_esf", "/tmp/1718000000123_tool_main_esf.json"},
      {"extra_esf", "/tmp/1718000000123_tool_extra_esf.json"},
      {"rare_esf", "/tmp/1718000000123_tool_rare_esf.json"},
      {"aul", "/tmp/1718000000123_tool_aul.json"},
      {"network", "/tmp/1718000000123_tool_nw.json"},
      {"packet", "/tmp/1718000000123_tool_packet.pcap"}};
  EXPECT_EQ(duskhollow::logPaths, expected);
  // The capture file goes into the archive before the per-packet list.
  EXPECT_EQ(duskhollow::archivedResultPaths(),
            (std::vector<std::string>{
                "/tmp/1718000000123_tool_sa.json", "/tmp/1718000000123_tool_main_esf.json",
                "/tmp/1718000000123_tool_extra_esf.json", "/tmp/1718000000123_tool_rare_esf.json",
                "/tmp/1718000000123_tool_aul.json", "/tmp/1718000000123_tool_packet.pcap",
                "/tmp/1718000000123_tool_nw.json"}));
}

struct NameCase {
  std::string samplePath;
  std::string prefix;  // at the start time 1718000000123
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.samplePath; }

class RunPrefix : public ::testing::TestWithParam<NameCase> {};

// The name part never holds a "/": every result file lies directly in /tmp.
TEST_P(RunPrefix, NamesTheSampleByItsLastPathComponentDirectlyInTmp) {
  const std::string prefix = duskhollow::runPrefix(1718000000123, GetParam().samplePath);
  EXPECT_EQ(prefix, GetParam().prefix);
  EXPECT_EQ(prefix.find('/', 5), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, RunPrefix,
                         ::testing::Values(NameCase{"/", "/tmp/1718000000123_root"},
                                           NameCase{"//", "/tmp/1718000000123_root"},
                                           NameCase{"/Applications/Notes.app/",
                                                    "/tmp/1718000000123_Notes.app"},
                                           NameCase{"/a/installer", "/tmp/1718000000123_installer"},
                                           NameCase{"installer", "/tmp/1718000000123_installer"},
                                           NameCase{"-n", "/tmp/1718000000123_-n"},
                                           NameCase{"..", "/tmp/1718000000123_.."},
                                           NameCase{"", "/tmp/1718000000123_"}));

// Something at any one of the seven names of a millisecond moves the whole run to the next one:
// seven new, empty files of the run's own, none of which was there before.
TEST(ReserveRunFiles, TakesTheNextMillisecondWhoseSevenNamesAreAllFree) {
  const std::int64_t startTime = 1650000000000 + std::int64_t{::getpid()} * 1000;
  const std::string name = "reserved-" + std::to_string(::getpid());
  const std::string sample = "/elsewhere/" + name;
  duskhollow::fillLogPaths(duskhollow::runPrefix(startTime, sample));
  const std::string taken = duskhollow::logPaths.at("aul");
  dhtest::writeFile(taken, "another run's");

  auto reservedTime = duskhollow::reserveRunFiles(startTime, sample);
  ASSERT_TRUE(reservedTime) << reservedTime.error().message();
  EXPECT_EQ(reservedTime.value(), startTime + 1);
  const auto reserved = duskhollow::logPaths;
  EXPECT_EQ(dhtest::readFile(taken), "another run's");
  std::filesystem::remove(taken);
  ASSERT_EQ(reserved.size(), 7u);
  for (const auto& [key, path] : reserved) {
    EXPECT_TRUE(path.starts_with(duskhollow::runPrefix(startTime + 1, sample) + "_")) << path;
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    EXPECT_TRUE(S_ISREG(status.st_mode)) << path;
    EXPECT_EQ(status.st_mode & 07777, 0600u) << path;
    EXPECT_EQ(status.st_size, 0) << path;
    std::filesystem::remove(path);
  }
  // Nothing else was made, and what the first attempt made was given back.
  EXPECT_EQ(testsupport::leftInTmp(name), std::vector<std::string>{});
}

// Points the open tool at a script for the length of a test.
class OpenTool : public dhtest::ScopedVariable {
 public:
  explicit OpenTool(const std::string& path) : ScopedVariable("DUSKHOLLOW_OPEN", path) {}
};

struct LaunchCase {
  std::string samplePath;
  std::string arguments;  // as the open tool received them, one per line
};

void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.samplePath; }

class ExecSample : public ::testing::TestWithParam<LaunchCase> {};

// A relative path that begins with "-" reaches the tool as "./" and the path, never as an option;
// the ".app" test is on the path as given.
TEST_P(ExecSample, PassesMinusAOnlyForAPathEndingInAppAndTheSampleNeverAsAnOption) {
  dhtest::ScratchFolder dir;
  const std::string record = dir / "arguments";
  testsupport::writeScript(dir / "open", "printf '%s\\n' \"$@\" > " + dhtest::shellQuoted(record));
  OpenTool open(dir / "open");

  auto launcher = duskhollow::execSample(GetParam().samplePath);
  ASSERT_TRUE(launcher.ok()) << launcher.error().message();
  launcher.value()->wait();
  EXPECT_EQ(dhtest::readFile(record), GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExecSample,
    ::testing::Values(LaunchCase{"/Applications/Notes.app", "-a\n/Applications/Notes.app\n"},
                      LaunchCase{"/Applications/Notes.app/", "/Applications/Notes.app/\n"},
                      LaunchCase{"/Applications/Notes.APP", "/Applications/Notes.APP\n"},
                      LaunchCase{"-a", "./-a\n"}, LaunchCase{"--help", "./--help\n"},
                      LaunchCase{"-n", "./-n\n"}, LaunchCase{"-n.app", "-a\n./-n.app\n"},
                      LaunchCase{"tool", "tool\n"}));

TEST(ExecSample, ReturnsAtOnceWithTheLauncherStillRunning) {
  dhtest::ScratchFolder dir;
  testsupport::writeScript(dir / "open", "exec sleep 30");
  OpenTool open(dir / "open");
  auto launcher = duskhollow::execSample("sample");
  ASSERT_TRUE(launcher.ok());
  EXPECT_TRUE(launcher.value()->isRunning());
  launcher.value()->terminate();
  launcher.value()->wait();
}

// Keeps time without sleeping: each sleep moves the wall clock on by its length. The waits for
// the collectors are recorded; those listed in `expiring` (by their number) have passed their
// deadline at once, the others end when the collectors do (with a bound only as a hang guard).
// Its start time is the process's own unless given, so that test programs running side by side
// never share an archive name; the archive a run made at that start time goes with the clock.
class FakeClock : public duskhollow::RunClock {
 public:
  explicit FakeClock(double start = 1700000000.5 + static_cast<double>(::getpid()))
      : start_(start), now_(start) {}
  ~FakeClock() override {
    std::error_code ignored;
    std::filesystem::remove(archive(), ignored);
  }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  // The archive a run on this clock makes when the name is free.
  std::string archive(int millisecondsLater = 0) const {
    return duskhollow::archivePath(duskhollow::startTimeMilliseconds(start_) + millisecondsLater);
  }
  double now() override { return now_; }
  void sleep(double seconds) override {
    sleeps.push_back(seconds);
    now_ += seconds;
  }
  std::chrono::steady_clock::time_point dispatchTime(double seconds) override {
    const bool expires = expiring.contains(waits.size());
    waits.push_back(seconds);
    return std::chrono::steady_clock::now() + (expires ? std::chrono::seconds(0) : kHangGuard);
  }
  std::vector<double> sleeps;
  std::vector<double> waits;
  std::set<std::size_t> expiring;

 private:
  static constexpr auto kHangGuard = std::chrono::seconds(60);
  double start_;
  double now_;
};

using namespace testsupport::progress;
const std::string kStartedCapture = "Started packet capture";

const std::string kStartingAUL = "Starting AUL logging.";

// An empty unified log store for the length of a test, so that the unified-log work item prints
// nothing while the lines are compared.
class EmptyLogStore : public dhtest::ScopedVariable {
 public:
  EmptyLogStore() : ScopedVariable(platform::kLogStoreVariable, "/dev/null") {}
};

struct TimelineCase {
  const char* name;
  std::string runmode;  // letters of the switches
  std::int64_t timeout;
  bool autoExec;
  std::vector<double> sleeps;
  std::vector<double> waits;       // for the collectors, then for the work items asked to end
  std::vector<std::string> lines;  // after the configuration block
};

MainArguments argumentsFor(const TimelineCase& c, const std::string& samplePath) {
  MainArguments arguments;
  arguments.samplePath = samplePath;
  arguments.timeout = c.timeout;
  arguments.staticAnalysEnable = c.runmode.find('s') != std::string::npos;
  arguments.aulCollectionEnable = c.runmode.find('a') != std::string::npos;
  arguments.networkCaptureEnable = c.runmode.find('n') != std::string::npos;
  arguments.esfCollectionEnable = c.runmode.find('e') != std::string::npos;
  arguments.autoExecSample = c.autoExec;
  arguments.debugOutput = true;
  return arguments;
}

void PrintTo(const TimelineCase& c, std::ostream* out) { *out << c.name; }

class Timeline : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(Timeline, FollowsTheSwitchesWithItsSleepsAndLines) {
  const TimelineCase& c = GetParam();
  dhtest::ScratchFolder dir;
  // With the letter s the run writes its static-analysis file: a name of its own keeps parallel
  // cases apart, and the clock removes the archive, which a zip that writes nothing leaves empty.
  const std::string sample = dir / ("sample-" + std::to_string(getpid()));
  testsupport::writeScript(sample, "exec sleep 30");
  OpenTool open(std::string(DH_TOOLS_DIR) + "/open");
  dhtest::ScopedVariable zip("DUSKHOLLOW_ZIP", "/bin/true");

  EmptyLogStore logStore;
  // An eslogger that plays nothing, so that the event workers print nothing either.
  tidewatch::testing::EsloggerStandIn eslogger;
  FakeClock clock;
  dhtest::CapturedLines captured;
  EXPECT_TRUE(duskhollow::runTimeline(argumentsFor(c, sample), clock));
  // The collectors' work items have ended with the run, whatever its path: the packet capture,
  // which finds no en0 here, as well as the unified-log collection and the event workers.
  EXPECT_EQ(platform::WorkItemGroup::runningInProcess(), 0u);

  EXPECT_EQ(clock.sleeps, c.sleeps);
  EXPECT_EQ(clock.waits, c.waits);
  const std::vector<std::string> lines = captured.lines();
  ASSERT_GE(lines.size(), 9u);
  // The packet capture's work item reports the missing interface from its own thread, at a
  // moment of its own: that line is the collector's to test.
  std::vector<std::string> after;
  for (auto line = lines.begin() + 9; line != lines.end(); ++line) {
    if (!line->starts_with("Error opening interface: ")) after.push_back(*line);
  }
  EXPECT_EQ(after, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Timeline,
    ::testing::Values(
        // Without a collecting letter and without auto-exec nothing waits.
        TimelineCase{"nothing", "", 60, false, {}, {}, {kCompressing}},
        TimelineCase{
            "staticOnly", "s", 60, false, {}, {}, {kStaticRunning, kStaticLimited, kCompressing}},
        // A collector: a one-second start, the timeout in one-second sleeps, then the grace.
        TimelineCase{
            "collector",
            "a",
            3,
            false,
            {1, 1, 1, 1, 5},
            {6, 10},
            {kStartingAUL, kLogging, kDeadline, kGrace, kWaiting, kFinished, kCompressing}},
        TimelineCase{"allCollectors",
                     "sane",
                     1,
                     false,
                     {1, 1, 5},
                     {2, 10},
                     {kStaticRunning, kStaticLimited, kStartingEventMonitor, kStartingCapture,
                      kStartedCapture, kStartingAUL, kLogging, kDeadline, kGrace, kWaiting,
                      kFinished, kCompressing}},
        TimelineCase{"timeoutZero",
                     "n",
                     0,
                     false,
                     {1, 5},
                     {0, 10},
                     {kStartingCapture, kStartedCapture, kLogging, kDeadline, kGrace, kWaiting,
                      kFinished, kCompressing}},
        TimelineCase{"negativeTimeout",
                     "e",
                     -7,
                     false,
                     {1, 5},
                     {-14, 10},
                     {kStartingEventMonitor, kLogging, kDeadline, kGrace, kWaiting, kFinished,
                      kCompressing}},
        // Auto-exec alone still opens the observation, without the one-second start; a
        // launcher still running at the deadline is terminated.
        TimelineCase{"autoExecWithoutCollector",
                     "s",
                     2,
                     true,
                     {1, 1, 5},
                     {4, 10},
                     {kStaticRunning, kStaticLimited, kLogging, kExec, kDeadline, kTerminate,
                      kGrace, kWaiting, kFinished, kCompressing}},
        TimelineCase{"autoExecTimeoutZero",
                     "a",
                     0,
                     true,
                     {1, 5},
                     {0, 10},
                     {kStartingAUL, kLogging, kExec, kDeadline, kTerminate, kGrace, kWaiting,
                      kFinished, kCompressing}}),
    [](const auto& info) { return std::string(info.param.name); });

// The wait for the collectors with work items in each state it can find them in.
enum class Item { none, endsAtOnce, endsWhenAsked, ignoresTheRequest };

struct CollectorsCase {
  const char* name;
  bool workerInDispatchGroup;  // an event worker still stopping its child
  Item item;
  std::set<std::size_t> expiring;  // the waits whose deadline has passed
  bool debug;
  std::vector<std::string> lines;
  bool everyItemEnded;
};

void PrintTo(const CollectorsCase& c, std::ostream* out) { *out << c.name; }

class WaitForCollectors : public ::testing::TestWithParam<CollectorsCase> {};

TEST_P(WaitForCollectors, ReportsAndEndsTheWorkItemsThatOutlastTheWait) {
  const CollectorsCase& c = GetParam();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    platform::DispatchGroup dispatchGroup;
    if (c.workerInDispatchGroup) dispatchGroup.enter();
    platform::WorkItemGroup workItems;
    switch (c.item) {
      case Item::none:
        break;
      case Item::endsAtOnce:
        workItems.start("quick item", [](const platform::EndRequest&) {});
        break;
      case Item::endsWhenAsked:
        workItems.start("slow item", [](const platform::EndRequest& end) {
          while (!end.sleepFor(std::chrono::hours(1))) {
          }
        });
        break;
      case Item::ignoresTheRequest:
        workItems.start("stuck item", [released](const platform::EndRequest&) { released.wait(); });
        break;
    }
    FakeClock clock;
    clock.expiring = c.expiring;
    dhtest::CapturedLines captured;
    EXPECT_EQ(duskhollow::waitForCollectors(dispatchGroup, workItems, 3, c.debug, clock),
              c.everyItemEnded);
    EXPECT_EQ(captured.lines(), c.lines);
    EXPECT_EQ(clock.waits, (std::vector<double>{3, duskhollow::kEndGraceSeconds}));
  }
  EXPECT_EQ(platform::WorkItemGroup::runningInProcess(), c.everyItemEnded ? 0u : 1u);
  // The item that was let go ends on its own once it gets what it waits for.
  release.set_value();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (platform::WorkItemGroup::runningInProcess() != 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(platform::WorkItemGroup::runningInProcess(), 0u);
}

const std::string kSlowItemLate = "Work item did not end in time: slow item";

INSTANTIATE_TEST_SUITE_P(
    Table, WaitForCollectors,
    ::testing::Values(
        CollectorsCase{"nothingStarted", false, Item::none, {}, true, {kFinished}, true},
        CollectorsCase{"everythingEnded", false, Item::endsAtOnce, {}, true, {kFinished}, true},
        CollectorsCase{"workerStillInTheGroup", true, Item::none, {0}, true, {kEnforced}, true},
        // Asked to end, it stops at once: the run archives what it wrote and returns.
        CollectorsCase{
            "lateItem", false, Item::endsWhenAsked, {0}, true, {kEnforced, kSlowItemLate}, true},
        CollectorsCase{"lateItemWithoutDebugOutput",
                       false,
                       Item::endsWhenAsked,
                       {0},
                       false,
                       {kSlowItemLate},
                       true},
        // One that does not end even then is let go, and the caller must end the process.
        CollectorsCase{"stuckItem",
                       false,
                       Item::ignoresTheRequest,
                       {0, 1},
                       true,
                       {kEnforced, "Work item did not end in time: stuck item"},
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

struct StaticCase {
  const char* name;
  std::string report;  // what codesign -dvvv writes on standard error
  bool debug;
  std::vector<std::string> lines;  // after the configuration block
};

void PrintTo(const StaticCase& c, std::ostream* out) { *out << c.name; }

class TimelineStatic : public ::testing::TestWithParam<StaticCase> {};

TEST_P(TimelineStatic, SaysWhetherStaticAnalysisFoundTheIdentifierOrTheHash) {
  const StaticCase& c = GetParam();
  dhtest::ScratchFolder dir;
  const std::string sample = dir / ("sample-" + std::to_string(getpid()));
  testsupport::writeScript(sample, "exit 0");
  // A codesign of the case's own, first on PATH, then the other stand-ins.
  dhtest::writeFile(dir / "report", c.report);
  testsupport::writeScript(dir / "bin/codesign",
                           "cat " + dhtest::shellQuoted(dir / "report") + " >&2");
  const char* path = std::getenv("PATH");
  dhtest::ScopedVariable tools("PATH",
                               (dir / "bin") + ":" + DH_TOOLS_DIR + ":" + (path ? path : ""));
  // The archiver's zip keeps a copy of the first file it is given, the static-analysis file.
  const std::string archived = dir / "archived";
  testsupport::writeScript(dir / "zip", "cat \"$3\" > " + dhtest::shellQuoted(archived));
  dhtest::ScopedVariable zip("DUSKHOLLOW_ZIP", dir / "zip");

  MainArguments arguments;
  arguments.samplePath = sample;
  arguments.timeout = 60;
  arguments.staticAnalysEnable = true;
  arguments.debugOutput = c.debug;
  FakeClock clock;
  dhtest::CapturedLines captured;
  EXPECT_TRUE(duskhollow::runTimeline(arguments, clock));

  std::vector<std::string> lines = captured.lines();
  if (c.debug) {
    ASSERT_GE(lines.size(), 9u);
    lines.erase(lines.begin(), lines.begin() + 9);
  }
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(clock.sleeps, std::vector<double>{});
  // The file was complete when the archiver took it.
  const std::string file = dhtest::readFile(archived);
  for (const char* key : {"\"file\"", "\"md5\"", "\"stat\"", "\"codesign\"", "\"nm_apis\""}) {
    EXPECT_NE(file.find(key), std::string::npos) << key << " in " << file;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TimelineStatic,
    ::testing::Values(
        // Neither found: the one line printed without debug output too.
        StaticCase{"unsigned", "code object is not signed at all\n", false, {kStaticLimited}},
        StaticCase{"unsignedDebug",
                   "code object is not signed at all\n",
                   true,
                   {kStaticRunning, kStaticLimited, kCompressing}},
        StaticCase{"signed", "Identifier=com.example.sample\nCDHash=00ff\n", false, {}},
        StaticCase{"signedDebug",
                   "Identifier=com.example.sample\nCDHash=00ff\n",
                   true,
                   {kStaticRunning, kStaticFinished, kCompressing}},
        StaticCase{"identifierOnly", "Identifier=com.example.sample\n", false, {}},
        StaticCase{"identifierOnlyDebug",
                   "Identifier=com.example.sample\n",
                   true,
                   {kStaticRunning, kStaticFinished, kCompressing}},
        StaticCase{"hashOnly", "CDHash=00ff\n", false, {}},
        StaticCase{"hashOnlyDebug",
                   "CDHash=00ff\n",
                   true,
                   {kStaticRunning, kStaticFinished, kCompressing}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Timeline, PrintsTheConfigurationBlockWithDebugOutputOnly) {
  MainArguments arguments;
  arguments.samplePath = "/Users/a/Downloads/tool";
  arguments.timeout = -2;
  arguments.aulCollectionEnable = true;
  arguments.esfCollectionEnable = true;
  arguments.debugOutput = true;
  EmptyLogStore logStore;
  tidewatch::testing::EsloggerStandIn eslogger;
  {
    FakeClock clock;
    dhtest::CapturedLines captured;
    EXPECT_TRUE(duskhollow::runTimeline(arguments, clock));
    const std::vector<std::string> lines = captured.lines();
    ASSERT_GE(lines.size(), 9u);
    const std::vector<std::string> block(lines.begin(), lines.begin() + 9);
    EXPECT_EQ(block, (std::vector<std::string>{
                         "Sample Path: /Users/a/Downloads/tool", "Timeout: -2",
                         "Run Modes:", "  Static Analysis: false", "  AUL Collection: true",
                         "  Network Capture: false", "  ESF Collection: true",
                         "Sample Auto Execution: false", "Debug Output: true"}));
  }
  arguments.debugOutput = false;
  FakeClock clock;
  dhtest::CapturedLines captured;
  EXPECT_TRUE(duskhollow::runTimeline(arguments, clock));
  EXPECT_EQ(captured.lines(), std::vector<std::string>{});
  EXPECT_EQ(clock.sleeps, (std::vector<double>{1, 5}));
}

TEST(Timeline, SetsTheRunPathsFromTheStartTimeBeforeAnythingElse) {
  MainArguments arguments;
  arguments.samplePath = "/Applications/Notes.app/";
  FakeClock clock(1718000000.5);
  dhtest::CapturedLines captured;
  EXPECT_TRUE(duskhollow::runTimeline(arguments, clock));
  EXPECT_EQ(duskhollow::logPaths.at("sa"), "/tmp/1718000000500_Notes.app_sa.json");
  EXPECT_EQ(duskhollow::logPaths.size(), 7u);
}

TEST(Timeline, ALaunchThatFailsPrintsThePlatformErrorAndTheRunGoesOn) {
  OpenTool open("/nonexistent/open");
  MainArguments arguments;
  arguments.samplePath = "sample";
  arguments.timeout = 1;
  arguments.autoExecSample = true;
  FakeClock clock;
  dhtest::CapturedLines captured;
  EXPECT_TRUE(duskhollow::runTimeline(arguments, clock));
  EXPECT_EQ(captured.lines(),
            std::vector<std::string>{"posix_spawn(/nonexistent/open): No such file or directory"});
  EXPECT_EQ(clock.sleeps, (std::vector<double>{1, 5}));
}

// Two runs that start in the same millisecond, after a link was planted at the archive name
// they both derive: each run creates an archive of its own at the next free millisecond, holding
// only its own result file, and nothing is written through the link.
TEST(Timeline, EachRunArchivesIntoAFileItCreatedAtTheNextFreeMillisecond) {
  dhtest::ScratchFolder dir;
  const char* path = std::getenv("PATH");
  dhtest::ScopedVariable tools("PATH", std::string(DH_TOOLS_DIR) + ":" + (path ? path : ""));
  FakeClock first;
  FakeClock second(1700000000.5 + static_cast<double>(::getpid()));
  const std::string target = dir / "target";
  std::filesystem::create_symlink(target, first.archive());

  std::vector<std::string> samples;
  for (const char* name : {"first", "second"}) {
    samples.push_back(dir / (std::string(name) + "-" + std::to_string(getpid())));
    testsupport::writeScript(samples.back(), "exit 0");
  }
  dhtest::CapturedLines captured;
  MainArguments arguments;
  arguments.staticAnalysEnable = true;
  arguments.samplePath = samples[0];
  EXPECT_TRUE(duskhollow::runTimeline(arguments, first));
  arguments.samplePath = samples[1];
  EXPECT_TRUE(duskhollow::runTimeline(arguments, second));

  EXPECT_TRUE(std::filesystem::is_symlink(first.archive()));
  EXPECT_FALSE(std::filesystem::exists(target));
  for (std::size_t run = 0; run < samples.size(); ++run) {
    const std::string archive = first.archive(static_cast<int>(run) + 1);
    struct stat status {};
    ASSERT_EQ(::lstat(archive.c_str(), &status), 0) << archive;
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    auto listing = platform::runTool("/usr/bin/unzip", {"-Z1", archive});
    std::filesystem::remove(archive);
    ASSERT_TRUE(listing) << listing.error().message();
    const std::string sampleName = std::filesystem::path(samples[run]).filename();
    EXPECT_EQ(testsupport::lines(listing.value().standardOutput),
              std::vector<std::string>{
                  duskhollow::runPrefix(duskhollow::startTimeMilliseconds(
                                            1700000000.5 + static_cast<double>(::getpid())),
                                        sampleName)
                      .substr(5) +
                  "_sa.json"});
  }
}

}  // namespace
