// Whole runs of the built command with short timeouts, the open stand-in and a sample of their
// own. A run that opens the observation costs at least its five-second grace, so each such case
// is its own test and ctest runs them side by side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../support/log_store_file.hpp"
#include "../tidewatch/eslogger_standin.hpp"
#include "duskhollow/orchestrator.hpp"
#include "packet_capture_support.hpp"
#include "platform/own_file.hpp"
#include "platform/tool_paths.hpp"
#include "run_support.hpp"
#include "undeletable.hpp"

namespace {

const std::vector<std::string> kConfigurationPrefixes = {
    "Sample Path: ",      "Timeout: ",           "Run Modes:",         "  Static Analysis: ",
    "  AUL Collection: ", "  Network Capture: ", "  ESF Collection: ", "Sample Auto Execution: ",
    "Debug Output: "};

using namespace testsupport::progress;

const std::set<std::string> kProgressLines = {
    kStaticRunning,   kStaticLimited, kStaticFinished, kStartingEventMonitor,
    kStartingCapture, kLogging,       kExec,           kDeadline,
    kTerminate,       kGrace,         kWaiting,        kEnforced,
    kFinished,        kCompressing};

// The lines of the timeline itself and of the run-mode letters, in their order; the collectors'
// own lines are theirs to test.
std::vector<std::string> timelineLines(const std::string& standardOutput) {
  std::vector<std::string> kept;
  for (const std::string& line : testsupport::lines(standardOutput)) {
    const bool configuration =
        std::any_of(kConfigurationPrefixes.begin(), kConfigurationPrefixes.end(),
                    [&](const std::string& prefix) { return line.starts_with(prefix); });
    if (configuration || kProgressLines.contains(line) ||
        line.starts_with("Warning: Unsupported run mode option '")) {
      kept.push_back(line);
    }
  }
  return kept;
}

std::vector<std::string> configuration(const std::string& samplePath, int timeout,
                                       const std::string& letters, bool autoExec) {
  const auto has = [&](char letter) {
    return letters.find(letter) != std::string::npos ? "true" : "false";
  };
  return {"Sample Path: " + samplePath,
          "Timeout: " + std::to_string(timeout),
          "Run Modes:",
          std::string("  Static Analysis: ") + has('s'),
          std::string("  AUL Collection: ") + has('a'),
          std::string("  Network Capture: ") + has('n'),
          std::string("  ESF Collection: ") + has('e'),
          std::string("Sample Auto Execution: ") + (autoExec ? "true" : "false"),
          "Debug Output: true"};
}

std::vector<std::string> operator+(std::vector<std::string> first,
                                   const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The unified-log file in the one archive of a sample of this name, which holds nothing else;
// nothing, with the test failed, otherwise.
std::vector<std::string> entryNames(const std::map<std::string, std::string>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.first);
  return names;
}

std::optional<std::string> archivedUnifiedLogFile(const std::string& sampleName) {
  const auto entries = testsupport::archivedEntries(sampleName);
  if (!entries) return std::nullopt;
  if (entries->size() != 1 || !entries->begin()->first.ends_with("_" + sampleName + "_aul.json")) {
    ADD_FAILURE() << "the archive holds " << ::testing::PrintToString(entryNames(*entries));
    return std::nullopt;
  }
  return entries->begin()->second;
}

// The second of a log entry as its key starts: "2026-03-01 12:00:05 +0000".
std::string logDateText(std::time_t time) {
  std::tm parts{};
  gmtime_r(&time, &parts);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S +0000", &parts);
  return date;
}

// Each test has a sample folder of its own and a sample name no other run uses.
class WholeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DUSKHOLLOW_OPEN", (std::string(DH_TOOLS_DIR) + "/open").c_str(), 1);
    sampleName_ = "dh-e2e-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(sampleName_.begin(), sampleName_.end(), '/', '-');
  }
  void TearDown() override {
    unsetenv("DUSKHOLLOW_OPEN");
    for (const std::string& name : testsupport::leftInTmp(sampleName_))
      std::filesystem::remove("/tmp/" + name);
    for (const std::string& path : testsupport::archivesOf(sampleName_))
      std::filesystem::remove(path);
  }

  // A sample script named for this test.
  std::string sample(const std::string& body) {
    const std::string path = dir_ / sampleName_;
    testsupport::writeScript(path, body);
    return path;
  }

  dhtest::ScratchFolder dir_;
  std::string sampleName_;
};

struct QuickCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> lines;
};

void PrintTo(const QuickCase& c, std::ostream* out) { *out << c.name; }

class QuickRun : public WholeRun, public ::testing::WithParamInterface<QuickCase> {};

// Without a collecting letter and without auto-exec the run goes straight to archiving, which
// finds none of the seven files and so makes no archive.
TEST_P(QuickRun, PrintsOnlyTheWarningsAndLeavesNothing) {
  std::vector<std::string> arguments = {sample("exit 0")};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  const platform::ToolOutput output = testsupport::runDuskhollow(arguments);
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(timelineLines(output.standardOutput), GetParam().lines);
  EXPECT_EQ(testsupport::leftInTmp(sampleName_), std::vector<std::string>{});
  EXPECT_EQ(testsupport::archivesOf(sampleName_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuickRun,
    ::testing::Values(QuickCase{"x", {"-r", "x"}, {"Warning: Unsupported run mode option 'x'"}},
                      QuickCase{"SANE",
                                {"--runmode", "SANE"},
                                {"Warning: Unsupported run mode option 'S'",
                                 "Warning: Unsupported run mode option 'A'",
                                 "Warning: Unsupported run mode option 'N'",
                                 "Warning: Unsupported run mode option 'E'"}},
                      QuickCase{"empty", {"-r", ""}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WholeRun, DebugOutputPrintsTheConfigurationThenArchives) {
  const std::string path = sample("exit 0");
  const platform::ToolOutput output = testsupport::runDuskhollow({path, "-r", "xs", "-d"});
  EXPECT_EQ(output.status, 0);
  const std::vector<std::string> expected =
      std::vector<std::string>{"Warning: Unsupported run mode option 'x'"} +
      configuration(path, 60, "s", false) +
      std::vector<std::string>{kStaticRunning, kStaticLimited, kCompressing};
  EXPECT_EQ(timelineLines(output.standardOutput), expected);
}

// Static analysis alone, without debug output, with the stand-ins first on PATH: one line only
// when it finds neither identifier nor hash, and its result file, complete, in the archive.
TEST_F(WholeRun, StaticAnalysisAloneLeavesItsFileInTheArchive) {
  const char* path = std::getenv("PATH");
  dhtest::ScopedVariable tools("PATH", std::string(DH_TOOLS_DIR) + ":" + (path ? path : ""));
  const std::string samplePath = sample("exit 0");

  const platform::ToolOutput unsignedRun = testsupport::runDuskhollow({samplePath, "-r", "s"});
  // Signed for the codesign stand-in: the identifier and the hash on the sidecar's two lines.
  dhtest::writeFile(samplePath + ".codesign", "com.example.e2e\n00aa11bb\n");
  const platform::ToolOutput signedRun = testsupport::runDuskhollow({samplePath, "-r", "s"});

  EXPECT_EQ(timelineLines(unsignedRun.standardOutput), std::vector<std::string>{kStaticLimited});
  EXPECT_EQ(timelineLines(signedRun.standardOutput), std::vector<std::string>{});
  EXPECT_EQ(testsupport::leftInTmp(sampleName_), std::vector<std::string>{});
  const std::vector<std::string> archives = testsupport::archivesOf(sampleName_);
  ASSERT_EQ(archives.size(), 2u) << unsignedRun.standardOutput << signedRun.standardOutput;
  for (const std::string& archive : archives) {
    auto listing = platform::runTool("/usr/bin/unzip", {"-Z1", archive});
    ASSERT_TRUE(listing.ok());
    const std::vector<std::string> names = testsupport::lines(listing.value().standardOutput);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].ends_with("_" + sampleName_ + "_sa.json")) << names[0];
    auto contents = platform::runTool("/usr/bin/unzip", {"-p", archive, names[0]});
    ASSERT_TRUE(contents.ok());
    for (const char* key :
         {"\"file\"", "\"md5\"", "\"sha256\"", "\"stat\"", "\"size\"", "\"codesign\"",
          "\"otool_shared_libs\"", "\"codesign_entitlements\"", "\"nm_apis\""}) {
      EXPECT_NE(contents.value().standardOutput.find(key), std::string::npos) << key;
    }
  }
}

// A millisecond of this test process's own for runs whose wall clock stands still, so that test
// programs running side by side never share one.
std::int64_t fixedStartTime() { return 1600000000000 + std::int64_t{::getpid()} * 1000; }

// The archiver gets the result names that exist, bare, from their folder, and writes the archive
// into a new file of the run's own named by the same start time. The wall clock stands at a
// millisecond of this process's own: a run of another test in the same millisecond would take the
// archive name first, and this one the next.
TEST_F(WholeRun, HandsTheResultFilesToTheArchiverUnderOneStartTime) {
  const char* path = std::getenv("PATH");
  dhtest::ScopedVariable tools("PATH", std::string(DH_TOOLS_DIR) + ":" + (path ? path : ""));
  const std::string record = dir_ / "zip-arguments";
  testsupport::writeScript(dir_ / "zip",
                           "printf '%s\\n' \"$PWD\" \"$@\" > " + dhtest::shellQuoted(record));
  dhtest::ScopedVariable zipTool("DUSKHOLLOW_ZIP", dir_ / "zip");
  const std::int64_t startTime = fixedStartTime();
  testsupport::FixedWallClock clock(startTime);
  const platform::ToolOutput output = testsupport::runDuskhollow({sample("exit 0"), "-r", "s"});
  EXPECT_EQ(output.status, 0);

  const std::vector<std::string> zip = testsupport::lines(dhtest::readFile(record));
  ASSERT_EQ(zip.size(), 4u);
  EXPECT_EQ(zip[0], "/tmp");
  EXPECT_EQ(zip[1], "-r");
  EXPECT_EQ(zip[2], "-");
  EXPECT_EQ(zip[3], std::to_string(startTime) + "_" + sampleName_ + "_sa.json");
  const std::string archive = "/tmp/" + std::to_string(startTime) + "_dh.zip";
  struct stat status {};
  ASSERT_EQ(::lstat(archive.c_str(), &status), 0) << archive;
  std::filesystem::remove(archive);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// Puts a file tool first on PATH, beside the stand-ins, while the variable lives: for this sample
// it makes `started` and then waits (bounded, as a hang guard) until `release` exists, which holds
// the run in its static analysis, after its reservation and before its first store.
dhtest::ScopedVariable gatedFileTool(const dhtest::ScratchFolder& dir, const std::string& sample,
                                     const std::string& started, const std::string& release) {
  testsupport::writeScript(dir / "bin/file",
                           "if [ \"$1\" = " + dhtest::shellQuoted(sample) + " ]; then\n  : > " +
                               dhtest::shellQuoted(started) + "\n  n=0\n  while [ ! -e " +
                               dhtest::shellQuoted(release) +
                               " ] && [ $n -lt 2400 ]; do sleep 0.05; "
                               "n=$((n + 1)); done\nfi\nexec /usr/bin/file \"$@\"");
  const char* path = std::getenv("PATH");
  return dhtest::ScopedVariable("PATH",
                                (dir / "bin") + ":" + DH_TOOLS_DIR + ":" + (path ? path : ""));
}

// Two runs that start in the same millisecond on samples of the same name from different folders,
// the second while the first is in its static analysis: each archives its own complete static
// results and nothing of the other's, and leaves nothing behind.
TEST_F(WholeRun, TwoRunsOfOneMillisecondAndOneSampleNameNeverShareAResultFile) {
  const std::string first = dir_ / ("first/" + sampleName_);
  const std::string second = dir_ / ("second/" + sampleName_);
  testsupport::writeScript(first, "exit 0");
  testsupport::writeScript(second, "exit 0");
  // The first run's file tool waits (bounded, as a hang guard) until the second run is over.
  const std::string started = dir_ / "started";
  const std::string release = dir_ / "release";
  dhtest::ScopedVariable tools = gatedFileTool(dir_, first, started, release);
  const std::int64_t startTime = fixedStartTime();
  testsupport::FixedWallClock clock(startTime);

  platform::LaunchOptions options;
  options.executable = DH_BINARY;
  options.arguments = {first, "-r", "s"};
  options.input = platform::StreamMode::discard;
  options.output = platform::StreamMode::discard;
  auto launched = platform::Process::launch(options);
  ASSERT_TRUE(launched) << launched.error().message();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!std::filesystem::exists(started) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const bool firstStarted = std::filesystem::exists(started);
  if (firstStarted) testsupport::runDuskhollow({second, "-r", "s"});
  dhtest::writeFile(release, "");
  launched.value()->wait();
  ASSERT_TRUE(firstStarted) << "the first run never reached its static analysis";

  // The first run keeps its start time; the second took the next millisecond for all its files
  // and its archive.
  EXPECT_EQ(testsupport::leftInTmp(sampleName_), std::vector<std::string>{});
  const std::vector<std::pair<std::string, std::string>> runs = {{first, second}, {second, first}};
  std::vector<std::string> expectedArchives;
  for (std::size_t run = 0; run < runs.size(); ++run) {
    const std::string name =
        std::to_string(startTime + static_cast<std::int64_t>(run)) + "_" + sampleName_ + "_sa.json";
    const std::string archive = duskhollow::archivePath(startTime + static_cast<std::int64_t>(run));
    expectedArchives.push_back(archive);
    auto listing = platform::runTool("/usr/bin/unzip", {"-Z1", archive});
    ASSERT_TRUE(listing) << listing.error().message();
    EXPECT_EQ(testsupport::lines(listing.value().standardOutput), std::vector<std::string>{name})
        << archive;
    auto contents = platform::runTool("/usr/bin/unzip", {"-p", archive, name});
    ASSERT_TRUE(contents) << contents.error().message();
    const std::string& file = contents.value().standardOutput;
    for (const char* key :
         {"\"file\"", "\"md5\"", "\"sha256\"", "\"stat\"", "\"size\"", "\"codesign\"",
          "\"otool_shared_libs\"", "\"codesign_entitlements\"", "\"nm_apis\""}) {
      EXPECT_NE(file.find(key), std::string::npos) << key << " in " << archive;
    }
    EXPECT_NE(file.find("MD5 (" + runs[run].first + ")"), std::string::npos) << file;
    EXPECT_EQ(file.find(runs[run].second), std::string::npos) << file;
  }
  std::vector<std::string> archives = testsupport::archivesOf(sampleName_);
  std::sort(archives.begin(), archives.end());
  EXPECT_EQ(archives, expectedArchives);
}

// What a run left in a /tmp of its own: a new tmpfs in a mount namespace of its own, with room for
// `inodes` files and folders (the folder itself takes one), where `prepare` (shell, run inside
// that /tmp) has made what other runs left there first. The command runs in the test's folder,
// which lies in the system's temporary folder: the new /tmp may hide its path, but not the folder
// that the command works in. Each call writes and reads the folder anew, so a test may call it
// more than once.
struct RunInOwnTmp {
  int status = -1;
  std::vector<std::string> lines;
  std::map<std::string, std::string> tmp;  // by name, with contents
  std::string standardError;               // of the script and the command
};

// How a command run behind the mount over /tmp names the files it starts from outside its working
// folder: the checkout and the build tree may lie in /tmp too. A path that the mount leaves in
// sight stays as it is. One that it hides is named relative to the working folder, where the file
// or folder lies already or where a link to it (a copy, from another file system) is made; that
// name holds no space and no colon, at which LD_PRELOAD and PATH would split it. The command
// reaches them as long as it has not changed folders.
class ReachableBehindTheMount {
 public:
  explicit ReachableBehindTheMount(const std::filesystem::path& workingFolder)
      : folder_(std::filesystem::canonical(workingFolder)), copies_(folder_ / "reachable") {
    std::filesystem::remove_all(copies_);
  }

  std::string path(const std::string& path) {
    if (path.empty() || path.front() != '/') return path;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path);
    if ((!hidden(path) && !hidden(target)) || !std::filesystem::exists(target)) return path;
    if (const std::string inside = target.lexically_relative(folder_).string();
        !inside.empty() && !inside.starts_with("..") && !splits(inside)) {
      return "./" + inside;
    }
    std::string name = target.filename().string();
    std::replace_if(
        name.begin(), name.end(), [](char c) { return splits(std::string(1, c)); }, '_');
    const std::filesystem::path copy = copies_ / std::to_string(copies_made_++) / name;
    std::filesystem::create_directories(copy.parent_path());
    using Options = std::filesystem::copy_options;
    std::error_code error;
    std::filesystem::copy(target, copy, Options::recursive | Options::create_hard_links, error);
    if (error) {
      std::filesystem::remove_all(copy);
      std::filesystem::copy(target, copy, Options::recursive);
    }
    return "./" + copy.lexically_relative(folder_).string();
  }

  // A list of paths, split at any of the separators (none: one path) and joined by the first: each
  // entry as path() names it; empty entries (the current folder, in PATH) kept.
  std::string list(const std::string& paths, const std::string& separators) {
    if (separators.empty()) return path(paths);
    std::string joined;
    std::size_t start = 0;
    for (bool first = true;; first = false) {
      const std::size_t end = paths.find_first_of(separators, start);
      if (!first) joined += separators.front();
      joined += path(paths.substr(start, end - start));
      if (end == std::string::npos) return joined;
      start = end + 1;
    }
  }

 private:
  static bool splits(const std::string& text) {
    return text.find_first_of(" :") != std::string::npos;
  }

  // Whether the mount over /tmp hides the path.
  static bool hidden(const std::filesystem::path& path) {
    const std::filesystem::path inTmp =
        path.lexically_normal().lexically_relative(std::filesystem::canonical("/tmp"));
    return !inTmp.empty() && *inTmp.begin() != "..";
  }

  std::filesystem::path folder_;
  std::filesystem::path copies_;
  int copies_made_ = 0;
};

// Runs the command (its first argument the program) in a /tmp of its own, in the folder. What it
// starts from outside the folder comes as ReachableBehindTheMount names it: the program and any
// other argument that is an absolute path, the entries of PATH and LD_PRELOAD, and the tools that
// their variables name (DUSKHOLLOW_ZIP, ...). Other arguments are passed as they are.
std::optional<RunInOwnTmp> runInOwnTmp(const dhtest::ScratchFolder& dir, int inodes,
                                       const std::string& prepare,
                                       const std::vector<std::string>& arguments) {
  for (const char* output : {"stdout", "status", "after"})
    std::filesystem::remove_all(dir / output);
  // The script enters the folder before the mount, which may hide its path; the command's own
  // environment comes with the command (through env), since nothing else there reaches the clock
  // library that LD_PRELOAD names.
  testsupport::writeScript(
      dir / "in-own-tmp",
      "set -e\ncd \"$1\"\nshift\nunset LD_PRELOAD\n"
      "mount -t tmpfs -o \"size=8m,nr_inodes=$DH_INODES,mode=1777\" dh-tmp /tmp\n"
      "(cd /tmp && eval \"$DH_PREPARE\")\n"
      "set +e\n\"$@\" > stdout\necho $? > status\n"
      "mkdir after && cp -a /tmp/. after/\n");
  dhtest::ScopedVariable inodeCount("DH_INODES", std::to_string(inodes));
  dhtest::ScopedVariable preparation("DH_PREPARE", prepare);
  ReachableBehindTheMount reachable(dir.path());
  std::vector<std::string> command = {"--mount",          "--propagation",     "private",
                                      dir / "in-own-tmp", dir.path().string(), "/usr/bin/env"};
  const auto pass = [&](const char* variable, const std::string& separators) {
    if (const char* value = std::getenv(variable)) {
      command.push_back(std::string(variable) + "=" + reachable.list(value, separators));
    }
  };
  pass("PATH", ":");
  pass("LD_PRELOAD", ": ");
  for (platform::Tool tool : {platform::Tool::eslogger, platform::Tool::open, platform::Tool::which,
                              platform::Tool::zip, platform::Tool::tail}) {
    pass(platform::toolPathVariable(tool), "");
  }
  for (const std::string& argument : arguments) command.push_back(reachable.path(argument));
  auto ran = platform::runTool("/usr/bin/unshare", command);
  if (!ran || ran.value().status != 0) {
    ADD_FAILURE() << (ran ? ran.value().standardError : ran.error().message());
    return std::nullopt;
  }
  RunInOwnTmp run;
  run.status = std::stoi(dhtest::readFile(dir / "status"));
  run.lines = testsupport::lines(dhtest::readFile(dir / "stdout"));
  run.standardError = ran.value().standardError;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "after")) {
    run.tmp[entry.path().filename().string()] = dhtest::readFile(entry.path().string());
  }
  return run;
}

bool canMountATmpOfItsOwn() {
  auto tried = platform::runTool(
      "/usr/bin/unshare",
      {"--mount", "--propagation", "private", "/bin/sh", "-c", "mount -t tmpfs dh-tmp /tmp"});
  return tried && tried.value().status == 0;
}

// A shell function for the scripts below: waits (bounded, as a hang guard) until the file named
// exists, and fails if it never does.
const std::string kWaitFor =
    "waitFor() { n=0; while [ ! -e \"$1\" ] && [ $n -lt 2400 ]; do sleep 0.05; "
    "n=$((n + 1)); done; [ -e \"$1\" ]; }\n";

// Runs the script (its first argument the command) with sh, in the folder, in a /tmp of its own
// whose room files named filler-0 to filler-15 take up whole.
std::optional<RunInOwnTmp> runInAFullTmp(const dhtest::ScratchFolder& dir,
                                         const std::string& script) {
  constexpr int kFillers = 16;
  return runInOwnTmp(dir, 1 + kFillers,
                     "i=0; while [ $i -lt " + std::to_string(kFillers) +
                         " ]; do : > filler-$i; i=$((i + 1)); done",
                     {"/bin/sh", script, DH_BINARY});
}

// Another run of the same name holds the seven names of the start time, written or reserved, and
// /tmp has room for no further file: the run takes the next millisecond, whose names nobody holds,
// though it cannot reserve them. It reports what it cannot write there and touches none of the
// other run's files. (No room at all: a sanitizer's runtime may take a file for itself.)
TEST_F(WholeRun, ARunThatCanReserveNothingNeverTouchesAnotherRunsFiles) {
  if (!canMountATmpOfItsOwn()) GTEST_SKIP() << "no mount namespace with a tmpfs of its own here";
  testsupport::writeScript(dir_ / sampleName_, "exit 0");
  const std::int64_t startTime = fixedStartTime();
  const std::string other = std::to_string(startTime) + "_" + sampleName_;
  std::map<std::string, std::string> others = {
      {other + "_sa.json", "{\n    \"file\": \"another run\"\n}"}};
  for (const char* suffix : {"_main_esf.json", "_extra_esf.json", "_rare_esf.json", "_aul.json",
                             "_nw.json", "_packet.pcap"}) {
    others[other + suffix] = "";
  }
  std::string prepare;
  for (const auto& [name, contents] : others) {
    prepare +=
        "printf '%s' " + dhtest::shellQuoted(contents) + " > " + dhtest::shellQuoted(name) + "\n";
  }
  const char* path = std::getenv("PATH");
  dhtest::ScopedVariable tools("PATH", std::string(DH_TOOLS_DIR) + ":" + (path ? path : ""));
  testsupport::FixedWallClock clock(startTime);

  const auto run = runInOwnTmp(dir_, 1 + 7, prepare, {DH_BINARY, "./" + sampleName_, "-r", "s"});
  ASSERT_TRUE(run) << "the run in its own /tmp did not start";
  EXPECT_EQ(run->status, 0) << run->standardError;
  const std::string own = "/tmp/" + std::to_string(startTime + 1) + "_" + sampleName_ + "_sa.json";
  EXPECT_NE(std::find(run->lines.begin(), run->lines.end(), kStaticLimited), run->lines.end());
  for (const std::string& line : run->lines) {
    if (line == kStaticLimited) continue;
    EXPECT_TRUE(line.starts_with("Failed to write JSON data to file: open(" + own) &&
                line.ends_with("): No space left on device"))
        << line;
  }
  EXPECT_EQ(run->tmp, others);
}

// Every name of the milliseconds a run tries is taken: it says so and ends, with nowhere of its own
// to write, and leaves what it found as it was.
TEST_F(WholeRun, ARunWhoseEveryNameIsTakenSaysSoAndTouchesNothing) {
  if (!canMountATmpOfItsOwn()) GTEST_SKIP() << "no mount namespace with a tmpfs of its own here";
  testsupport::writeScript(dir_ / sampleName_, "exit 0");
  const std::int64_t startTime = fixedStartTime();
  const std::int64_t last = startTime + duskhollow::kRunNameAttempts - 1;
  const std::string prepare = "t=" + std::to_string(startTime) + "\nwhile [ $t -le " +
                              std::to_string(last) + " ]; do echo taken > ${t}_" + sampleName_ +
                              "_aul.json; t=$((t + 1)); done";
  testsupport::FixedWallClock clock(startTime);

  const auto run = runInOwnTmp(dir_, 4 * duskhollow::kRunNameAttempts, prepare,
                               {DH_BINARY, "./" + sampleName_, "-r", "s"});
  ASSERT_TRUE(run) << "the run in its own /tmp did not start";
  EXPECT_EQ(run->status, 0) << run->standardError;
  EXPECT_EQ(run->lines, std::vector<std::string>{"Failed to reserve result files: open(/tmp/" +
                                                 std::to_string(last) + "_" + sampleName_ +
                                                 "_aul.json): File exists"});
  EXPECT_EQ(run->tmp.size(), static_cast<std::size_t>(duskhollow::kRunNameAttempts));
  for (const auto& [name, contents] : run->tmp) {
    EXPECT_TRUE(name.ends_with("_" + sampleName_ + "_aul.json")) << name;
    EXPECT_EQ(contents, "taken\n") << name;
  }
}

// Two real runs of one sample name in one millisecond, in a /tmp that first has no room: the first
// can reserve nothing and goes on with names nobody holds; then room comes back and the second
// reserves those very names while the first is in its static analysis. The first writes none of
// the second's files: each of its stores is a failed write of a name taken, and it archives and
// removes nothing. The second's archive holds its own results alone.
TEST_F(WholeRun, ARunWithoutAReservationNeverWritesIntoFilesAnotherRunReservedLater) {
  if (!canMountATmpOfItsOwn()) GTEST_SKIP() << "no mount namespace with a tmpfs of its own here";
  for (const char* run : {"first", "second"}) {
    testsupport::writeScript(dir_ / (std::string(run) + "/" + sampleName_), "exit 0");
  }
  // Each run's file tool waits (bounded, as a hang guard) at its gate: the first until the second
  // holds its names, the second until the first has ended.
  testsupport::writeScript(
      dir_ / "bin/file",
      "gate() { : > \"$1\"; n=0; while [ ! -e \"$2\" ] && [ $n -lt 2400 ]; do sleep 0.05; "
      "n=$((n + 1)); done; }\n"
      "case \"$1\" in\n  */first/*) gate first-started go-first ;;\n"
      "  */second/*) gate second-started first-done ;;\nesac\nexec /usr/bin/file \"$@\"");
  testsupport::writeScript(dir_ / "two-runs",
                           kWaitFor + "\"$1\" ./first/" + sampleName_ +
                               " -r s > first.out &\nfirst=$!\n"
                               "waitFor first-started || exit 3\n"
                               "rm /tmp/filler-*\n"
                               "\"$1\" ./second/" +
                               sampleName_ +
                               " -r s > second.out &\nsecond=$!\n"
                               "waitFor second-started || exit 4\n"
                               ": > go-first\nwait $first\necho $? > first.status\n"
                               ": > first-done\nwait $second\necho $? > second.status\n");
  const char* path = std::getenv("PATH");
  dhtest::ScopedVariable tools("PATH",
                               (dir_ / "bin") + ":" + DH_TOOLS_DIR + ":" + (path ? path : ""));
  const std::int64_t startTime = fixedStartTime();
  testsupport::FixedWallClock clock(startTime);

  const auto run = runInAFullTmp(dir_, "./two-runs");
  ASSERT_TRUE(run) << "the runs in their own /tmp did not start";
  ASSERT_EQ(run->status, 0) << "a run never reached its gate";
  EXPECT_EQ(dhtest::readFile(dir_ / "first.status"), "0\n");
  EXPECT_EQ(dhtest::readFile(dir_ / "second.status"), "0\n");

  const std::string stem = "/tmp/" + std::to_string(startTime) + "_" + sampleName_;
  const std::vector<std::string> firstLines =
      testsupport::lines(dhtest::readFile(dir_ / "first.out"));
  EXPECT_NE(std::find(firstLines.begin(), firstLines.end(),
                      "Failed to write JSON data to file: open(" + stem + "_sa.json): File exists"),
            firstLines.end());
  for (const std::string& line : firstLines) {
    EXPECT_TRUE(line == kStaticLimited || line == "Failed to write JSON data to file: open(" +
                                                      stem + "_sa.json): File exists")
        << line;
  }
  for (const std::string& line : testsupport::lines(dhtest::readFile(dir_ / "second.out"))) {
    EXPECT_EQ(line, kStaticLimited);
  }

  // Only the second run's archive is left; it holds the second run's results alone.
  const std::string archive = std::to_string(startTime) + "_dh.zip";
  std::vector<std::string> left;
  for (const auto& [name, contents] : run->tmp) left.push_back(name);
  EXPECT_EQ(left, std::vector<std::string>{archive});
  const std::string archived = dir_ / ("after/" + archive);
  const std::string name = std::to_string(startTime) + "_" + sampleName_ + "_sa.json";
  auto listing = platform::runTool("/usr/bin/unzip", {"-Z1", archived});
  ASSERT_TRUE(listing) << listing.error().message();
  EXPECT_EQ(testsupport::lines(listing.value().standardOutput), std::vector<std::string>{name});
  auto contents = platform::runTool("/usr/bin/unzip", {"-p", archived, name});
  ASSERT_TRUE(contents) << contents.error().message();
  const std::string& file = contents.value().standardOutput;
  EXPECT_NE(file.find("MD5 (./second/" + sampleName_ + ")"), std::string::npos) << file;
  EXPECT_EQ(file.find("/first/"), std::string::npos) << file;
}

// A run that could reserve nothing in a /tmp without room, where one file's room comes back while
// it is in its static analysis: that is room enough for its static results, which it writes and
// keeps. With no room for an archive left, it says so and where the results are kept.
TEST_F(WholeRun, ARunWithoutAReservationWritesItsFirstResultsInTheOneFileOfRoomThatComesBack) {
  if (!canMountATmpOfItsOwn()) GTEST_SKIP() << "no mount namespace with a tmpfs of its own here";
  const std::string samplePath = "./" + sampleName_;
  testsupport::writeScript(dir_ / sampleName_, "exit 0");
  dhtest::ScopedVariable tools = gatedFileTool(dir_, samplePath, "started", "release");
  testsupport::writeScript(dir_ / "one-run",
                           kWaitFor + "\"$1\" " + samplePath +
                               " -r s > run.out &\nrun=$!\nwaitFor started || exit 3\n"
                               "rm /tmp/filler-0\n: > release\nwait $run\necho $? > run.status\n");
  const std::int64_t startTime = fixedStartTime();
  testsupport::FixedWallClock clock(startTime);

  const auto run = runInAFullTmp(dir_, "./one-run");
  ASSERT_TRUE(run) << "the run in its own /tmp did not start";
  ASSERT_EQ(run->status, 0) << "the run never reached its static analysis";
  EXPECT_EQ(dhtest::readFile(dir_ / "run.status"), "0\n");

  const std::string stem = std::to_string(startTime) + "_" + sampleName_;
  const std::string zipFailed = "Failed to zip results: open(/tmp/" + std::to_string(startTime) +
                                "_dh.zip): No space left on device; the result files are kept at "
                                "/tmp/" +
                                stem + "_*";
  const std::vector<std::string> lines = testsupport::lines(dhtest::readFile(dir_ / "run.out"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), zipFailed), lines.end());
  for (const std::string& line : lines) {
    EXPECT_TRUE(line == kStaticLimited || line == zipFailed) << line;
  }
  std::vector<std::string> left;
  for (const auto& [name, contents] : run->tmp) {
    if (!name.starts_with("filler-")) left.push_back(name);
  }
  EXPECT_EQ(left, std::vector<std::string>{stem + "_sa.json"});
  const auto kept = run->tmp.find(stem + "_sa.json");
  ASSERT_NE(kept, run->tmp.end());
  const std::string& results = kept->second;
  for (const char* key :
       {"\"file\"", "\"md5\"", "\"sha256\"", "\"stat\"", "\"size\"", "\"codesign\"",
        "\"otool_shared_libs\"", "\"codesign_entitlements\"", "\"nm_apis\""}) {
    EXPECT_NE(results.find(key), std::string::npos) << key << " in " << results;
  }
  EXPECT_NE(results.find("MD5 (" + samplePath + ")"), std::string::npos) << results;
}

struct FailedZipCase {
  const char* name;
  const char* zipBody;
  std::string failure;
};

void PrintTo(const FailedZipCase& c, std::ostream* out) { *out << c.name; }

class WholeRunWithAFailingZip : public WholeRun,
                                public ::testing::WithParamInterface<FailedZipCase> {};

// A zip that fails leaves no archive and says so in one line that names where the written result
// files are kept; the files reserved and never written are gone.
TEST_P(WholeRunWithAFailingZip, PrintsWhyAndWhereTheWrittenResultFilesAreKept) {
  const char* path = std::getenv("PATH");
  dhtest::ScopedVariable tools("PATH", std::string(DH_TOOLS_DIR) + ":" + (path ? path : ""));
  testsupport::writeScript(dir_ / "zip", GetParam().zipBody);
  dhtest::ScopedVariable zipTool("DUSKHOLLOW_ZIP", dir_ / "zip");
  const std::int64_t startTime = fixedStartTime();
  testsupport::FixedWallClock clock(startTime);

  const platform::ToolOutput output = testsupport::runDuskhollow({sample("exit 0"), "-r", "s"});
  EXPECT_EQ(output.status, 0);
  const std::string prefix = std::to_string(startTime) + "_" + sampleName_;
  EXPECT_EQ(testsupport::lines(output.standardOutput),
            (std::vector<std::string>{kStaticLimited,
                                      "Failed to zip results: " + GetParam().failure +
                                          "; the result files are kept at /tmp/" + prefix + "_*"}));
  EXPECT_EQ(testsupport::leftInTmp(sampleName_), std::vector<std::string>{prefix + "_sa.json"});
  EXPECT_FALSE(std::filesystem::exists(duskhollow::archivePath(startTime)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WholeRunWithAFailingZip,
    ::testing::Values(FailedZipCase{"exitStatus", "exit 12", "zip exited with status 12"},
                      FailedZipCase{"signal", "kill -KILL $$", "zip was ended by signal 9"}),
    [](const auto& info) { return std::string(info.param.name); });

bool appears(const std::string& path) {
  return testsupport::waitUntil([&] { return std::filesystem::exists(path); });
}

struct ZipInterruptCase {
  const char* name;
  // Before the archive step, once the sample runs; none: the run is not interrupted before zip.
  std::optional<int> before;
  int during;  // once zip has started and stopped itself
};

void PrintTo(const ZipInterruptCase& c, std::ostream* out) { *out << c.name; }

class WholeRunInterruptedWhileZipping : public WholeRun,
                                        public ::testing::WithParamInterface<ZipInterruptCase> {};

// A zip that never ends (here one that stopped itself) does not hold the run: an interrupt that
// comes while it runs ends it, and the run ends as for a failed zip, keeping its written files and
// leaving no archive. After an interrupt that ended the observation the archive is still made,
// and the second interrupt ends the process, again leaving no archive.
TEST_P(WholeRunInterruptedWhileZipping, EndsZipAndLeavesNoArchive) {
  const ZipInterruptCase& c = GetParam();
  const std::string zipStarted = dir_ / "zip-started";
  const std::string sampleStarted = dir_ / "sample-started";
  testsupport::writeScript(dir_ / "zip",
                           ": > " + dhtest::shellQuoted(zipStarted) + "\nkill -STOP $$");
  dhtest::ScopedVariable zipTool("DUSKHOLLOW_ZIP", dir_ / "zip");
  const char* path = std::getenv("PATH");
  dhtest::ScopedVariable tools("PATH", std::string(DH_TOOLS_DIR) + ":" + (path ? path : ""));
  const std::int64_t startTime = fixedStartTime();
  testsupport::FixedWallClock clock(startTime);

  const std::string outputPath = dir_ / "output";
  auto output = platform::openOwnFile(outputPath, platform::OwnFileMode::createNew);
  ASSERT_TRUE(output) << output.error().message();
  std::vector<std::string> arguments = {
      sample(": > " + dhtest::shellQuoted(sampleStarted) + "\nexec sleep 60"), "-r", "s"};
  // Observing for long, with the sample launched, so that the first interrupt ends the observation.
  if (c.before) arguments.insert(arguments.end(), {"-a", "-t", "60"});
  auto launched = testsupport::startDuskhollow(arguments, output.value().fd.get());
  ASSERT_TRUE(launched) << launched.error().message();
  const std::unique_ptr<platform::Process> run = std::move(launched).value();
  if (c.before) {
    const bool sampleRuns = appears(sampleStarted);
    if (sampleRuns) ::kill(run->pid(), *c.before);
    EXPECT_TRUE(sampleRuns) << "the sample never ran";
  }
  const bool zipping = appears(zipStarted);
  if (zipping) {
    // A run interrupted before zip started is still zipping: that interrupt did not end zip.
    EXPECT_TRUE(run->isRunning());
    ::kill(run->pid(), c.during);
  } else {
    run->terminate();
  }
  const int status = run->wait();
  ASSERT_TRUE(zipping) << "zip never ran: " << dhtest::readFile(outputPath);

  const std::string prefix = "/tmp/" + std::to_string(startTime) + "_" + sampleName_;
  if (c.before) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.during) << status;
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(testsupport::lines(dhtest::readFile(outputPath)),
              (std::vector<std::string>{kStaticLimited,
                                        "Failed to zip results: zip was ended by signal 9; the "
                                        "result files are kept at " +
                                            prefix + "_*"}));
  }
  EXPECT_FALSE(std::filesystem::exists(duskhollow::archivePath(startTime)));
  EXPECT_EQ(testsupport::leftInTmp(sampleName_),
            std::vector<std::string>{std::to_string(startTime) + "_" + sampleName_ + "_sa.json"});
}

INSTANTIATE_TEST_SUITE_P(Table, WholeRunInterruptedWhileZipping,
                         ::testing::Values(ZipInterruptCase{"FirstInterrupt", std::nullopt, SIGINT},
                                           ZipInterruptCase{"SecondInterrupt", SIGINT, SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

// Timeout 0: the launcher, still running right after its launch, is terminated at once.
TEST_F(WholeRun, TimeoutZeroTerminatesTheLaunchedBundleAtOnce) {
  const std::string bundle = dir_ / (sampleName_ + ".app");
  testsupport::writeScript(bundle + "/Contents/MacOS/" + sampleName_, "exec sleep 30");
  const platform::ToolOutput output =
      testsupport::runDuskhollow({bundle, "-a", "-r", "s", "-t", "0", "-d"});
  EXPECT_EQ(output.status, 0);
  const std::vector<std::string> expected =
      configuration(bundle, 0, "s", true) +
      std::vector<std::string>{kStaticRunning, kStaticLimited, kLogging, kExec,     kDeadline,
                               kTerminate,     kGrace,         kWaiting, kFinished, kCompressing};
  EXPECT_EQ(timelineLines(output.standardOutput), expected);
}

TEST_F(WholeRun, NegativeTimeoutStillGivesTheCollectorsTheirStartAndGrace) {
  const std::string path = sample("exit 0");
  const platform::ToolOutput output =
      testsupport::runDuskhollow({path, "-r", "a", "-t", "-1", "-d"});
  EXPECT_EQ(output.status, 0);
  const std::vector<std::string> expected =
      configuration(path, -1, "a", false) +
      std::vector<std::string>{kLogging, kDeadline, kGrace, kWaiting, kFinished, kCompressing};
  EXPECT_EQ(timelineLines(output.standardOutput), expected);
}

// The sample runs through the open stand-in and is terminated at the deadline, which its wall
// clock, held, reaches only once the sample has started.
TEST_F(WholeRun, AutoExecLaunchesTheSampleAndTerminatesItAtTheDeadline) {
  const std::string pidFile = dir_ / "pid";
  const std::string path = sample("echo $$ > " + dhtest::shellQuoted(pidFile) + "\nexec sleep 600");
  testsupport::HeldWallClock clock;
  const platform::ToolOutput output =
      clock.run({path, "--auto-exec-sample", "-r", "n", "-t", "2", "-d"},
                [&] { return !dhtest::readFile(pidFile).empty(); });
  EXPECT_EQ(output.status, 0);
  const std::vector<std::string> expected =
      configuration(path, 2, "n", true) +
      std::vector<std::string>{kStartingCapture, kLogging, kExec,     kDeadline,   kTerminate,
                               kGrace,           kWaiting, kFinished, kCompressing};
  EXPECT_EQ(timelineLines(output.standardOutput), expected);
  const std::string pid = dhtest::readFile(pidFile);
  ASSERT_FALSE(pid.empty()) << "the sample never ran";
  EXPECT_TRUE(testsupport::waitUntilGone(std::stoi(pid)));
}

// A sample that has ended by the deadline is not terminated: its wall clock, held, reaches the
// deadline only once the sample has ended.
TEST_F(WholeRun, AutoExecOfASampleThatEndsBeforeTheDeadline) {
  const std::string marker = dir_ / "ran";
  const std::string pidFile = dir_ / "pid";
  const std::string path = sample("echo $$ > " + dhtest::shellQuoted(pidFile) + "\necho ran > " +
                                  dhtest::shellQuoted(marker));
  testsupport::HeldWallClock clock;
  const platform::ToolOutput output = clock.run({path, "-a", "-r", "", "-t", "2", "-d"}, [&] {
    // The pid is written whole before the marker.
    return dhtest::readFile(marker) == "ran\n" &&
           testsupport::waitUntilGone(std::stoi(dhtest::readFile(pidFile)));
  });
  EXPECT_EQ(output.status, 0);
  const std::vector<std::string> expected =
      configuration(path, 2, "", true) + std::vector<std::string>{kLogging,    kExec,    kDeadline,
                                                                  kGrace,      kWaiting, kFinished,
                                                                  kCompressing};
  EXPECT_EQ(timelineLines(output.standardOutput), expected);
  EXPECT_EQ(dhtest::readFile(marker), "ran\n");
}

// With the letter a, an entry that the log store holds about the sample reaches the archive. The
// run's wall clock, held, reaches the deadline only once the entry is stored.
TEST_F(WholeRun, UnifiedLogEntriesAboutTheSampleAreArchived) {
  const std::string path = sample("exit 0");
  testsupport::HeldWallClock clock;
  const std::time_t now = clock.startSecond();
  dhtest::LogStoreFile store;
  store.write({{"1", static_cast<double>(now), "exec " + path},
               {"2", static_cast<double>(now), "exec /bin/unrelated"}});
  const platform::ToolOutput output = clock.run({path, "-r", "a", "-t", "1", "-d"}, [&] {
    return testsupport::holdsResults(sampleName_, "_aul.json");
  });
  EXPECT_EQ(output.status, 0);
  EXPECT_NE(output.standardOutput.find("Starting AUL logging.\n"), std::string::npos);

  const std::optional<std::string> contents = archivedUnifiedLogFile(sampleName_);
  ASSERT_TRUE(contents);
  simdjson::dom::parser parser;
  simdjson::dom::object pairs;
  ASSERT_FALSE(parser.parse(*contents).get(pairs));
  ASSERT_EQ(pairs.size(), 1u);
  for (auto [key, value] : pairs) {
    EXPECT_EQ(key, logDateText(now) + "_0");
    EXPECT_EQ(value.get_string().value(), "com.example.agent: general - exec " + path);
  }
}

// A busy log store: the unified-log work item may still be storing when the observation ends. Its
// last pair lands before the archive is made, so the archived file is whole JSON holding the
// entries in the order the store gave them: every one of them, unless the run reported the work
// item as late and asked it to end. Nothing is written after the archive. The run's wall clock,
// held, reaches the deadline once the work item has stored its first pair; the entries are of
// that second, so that however long the store takes to write, they lie within the run's look back.
TEST_F(WholeRun, TheArchivedUnifiedLogFileIsWholeEvenFromABusyStore) {
  const std::string path = sample("exit 0");
  testsupport::HeldWallClock clock;
  const std::time_t now = clock.startSecond();
  constexpr int kEntries = 100000;
  const auto message = [&](int index) { return "exec " + path + " #" + std::to_string(index); };
  std::vector<dhtest::StoreEntry> entries;
  entries.reserve(kEntries);
  for (int index = 0; index < kEntries; ++index) {
    entries.push_back({std::to_string(index), static_cast<double>(now), message(index)});
  }
  dhtest::LogStoreFile store;
  store.write(entries);
  entries.clear();

  const platform::ToolOutput output = clock.run({path, "-r", "a", "-t", "1", "-d"}, [&] {
    return testsupport::holdsResults(sampleName_, "_aul.json");
  });
  EXPECT_EQ(output.status, 0);
  const std::vector<std::string> lines = testsupport::lines(output.standardOutput);
  const bool late =
      std::find(lines.begin(), lines.end(),
                "Work item did not end in time: unified-log collection") != lines.end();
  const std::vector<std::string> expected =
      configuration(path, 1, "a", false) +
      std::vector<std::string>{
          kLogging, kDeadline, kGrace, kWaiting, late ? kEnforced : kFinished, kCompressing};
  EXPECT_EQ(timelineLines(output.standardOutput), expected);
  EXPECT_EQ(testsupport::leftInTmp(sampleName_), std::vector<std::string>{});

  const std::vector<std::string> archives = testsupport::archivesOf(sampleName_);
  if (archives.empty()) {
    // Only a work item asked to end before its first pair leaves no file, and so no archive.
    EXPECT_TRUE(late) << output.standardOutput;
    return;
  }
  const std::optional<std::string> contents = archivedUnifiedLogFile(sampleName_);
  ASSERT_TRUE(contents);
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  ASSERT_FALSE(parser.parse(*contents).get(object)) << "the archived file is not whole JSON";
  std::unordered_map<std::string, std::string> pairs;
  for (auto [key, value] : object)
    pairs[std::string(key)] = std::string(value.get_string().value());
  if (!late) {
    EXPECT_EQ(pairs.size(), std::size_t{kEntries});
  }
  // The first entries of the store, as many as were stored, each under its number in its second.
  for (std::size_t index = 0; index < pairs.size(); ++index) {
    auto pair = pairs.find(logDateText(now) + "_" + std::to_string(index));
    ASSERT_NE(pair, pairs.end()) << index;
    ASSERT_EQ(pair->second, "com.example.agent: general - " + message(static_cast<int>(index)));
  }
}

// The event workers with an eslogger stand-in of the test's own, a copy, so that its processes
// can be told from those of other tests, playing the three recordings.
class EventRun : public WholeRun {
 protected:
  void SetUp() override {
    WholeRun::SetUp();
    std::filesystem::copy_file(tidewatch::testing::EsloggerStandIn::path(), eslogger_);
    standIn_.set("DUSKHOLLOW_ESLOGGER", eslogger_);
    standIn_.set("ESLOGGER_STANDIN_RECORDING", testsupport::allEventRecordings());
  }

  // The archive holds the three event files and nothing else, each with exactly what its worker
  // keeps of its recording; no eslogger outlives the run.
  void expectTheEventFilesArchived() {
    const auto entries = testsupport::archivedEntries(sampleName_);
    ASSERT_TRUE(entries);
    std::vector<std::string> names;
    for (const testsupport::EventRecording& recording : testsupport::kEventRecordings) {
      auto entry = std::find_if(entries->begin(), entries->end(), [&](const auto& named) {
        return named.first.ends_with("_" + sampleName_ + recording.resultSuffix);
      });
      ASSERT_NE(entry, entries->end()) << recording.resultSuffix << " is not archived";
      names.push_back(entry->first);
      EXPECT_EQ(dhtest::readListText(entry->second), testsupport::recordedEventPairs(recording))
          << recording.resultSuffix;
    }
    EXPECT_EQ(entryNames(*entries).size(), names.size());
    EXPECT_EQ(testsupport::processesOf(eslogger_), std::vector<pid_t>{});
  }

  const std::string eslogger_ = dir_ / "eslogger";
  tidewatch::testing::EsloggerStandIn standIn_;
};

struct EventRunCase {
  const char* name;
  bool ignoresSigterm;
  int timeout;
};

void PrintTo(const EventRunCase& c, std::ostream* out) { *out << c.name; }

class EventRunTable : public EventRun, public ::testing::WithParamInterface<EventRunCase> {};

// With the letter e each worker asks for the list, runs eslogger for the names of its set and
// stores what its filter keeps. An eslogger that SIGTERM alone does not end is killed by its
// worker's stop after a grace, within the time the run waits for its workers, and the run
// archives and ends as usual. The run's wall clock, held, reaches the deadline only once every
// eslogger has written its playback.
TEST_P(EventRunTable, ArchivesWhatEachWorkerKeepsOfItsEventsAndEndsWithinItsBound) {
  const EventRunCase& c = GetParam();
  if (c.ignoresSigterm) standIn_.set("ESLOGGER_STANDIN_IGNORE_TERM", "1");
  const std::string path = sample("exit 0");
  testsupport::HeldWallClock clock;
  const platform::ToolOutput output =
      clock.run({path, "-r", "e", "-t", std::to_string(c.timeout), "-d"},
                [&] { return standIn_.playbacksWritten().size() >= 3; });
  EXPECT_EQ(output.status, 0);
  const std::vector<std::string> expected =
      configuration(path, c.timeout, "e", false) +
      std::vector<std::string>{
          kStartingEventMonitor, kLogging, kDeadline, kGrace, kWaiting, kFinished, kCompressing};
  EXPECT_EQ(timelineLines(output.standardOutput), expected);
  EXPECT_EQ(output.standardOutput.find("Tidewatch"), std::string::npos) << output.standardOutput;
  EXPECT_EQ(output.standardOutput.find("Work item did not end in time"), std::string::npos);
  const std::vector<std::string> calls = standIn_.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "--list-events"), 3);
  EXPECT_EQ(calls.size(), 6u);
  expectTheEventFilesArchived();
}

INSTANTIATE_TEST_SUITE_P(Table, EventRunTable,
                         ::testing::Values(EventRunCase{"endsBySigterm", false, 1},
                                           EventRunCase{"ignoresSigterm", true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second interrupt ends a run whose main thread is stuck for good printing, on an output nobody
// reads, that it could not remove a file it reserved: nothing the second interrupt takes is held
// meanwhile. It ends the process by that signal, and the reserved files that nobody wrote go.
TEST_F(WholeRun, ASecondInterruptEndsARunStuckPrintingOnAnOutputNobodyReads) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of its own undeletable";
  const std::string samplePath = sample("exit 0");
  // Signed for the codesign stand-in, so that static analysis prints nothing: the line that cannot
  // be printed is the failed removal.
  dhtest::writeFile(samplePath + ".codesign", "com.example.e2e\n00aa11bb\n");
  const std::string started = dir_ / "started";
  const std::string release = dir_ / "release";
  dhtest::ScopedVariable tools = gatedFileTool(dir_, samplePath, started, release);

  // Standard output is a pipe nobody reads, filled to the brim while the run waits in its static
  // analysis: its first line blocks for good.
  const std::string pipe = dir_ / "output";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
  const platform::FileDescriptor unread(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const platform::FileDescriptor output(::open(pipe.c_str(), O_WRONLY | O_CLOEXEC));
  const platform::FileDescriptor filler(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(unread.valid() && output.valid() && filler.valid()) << std::strerror(errno);
  auto launched = testsupport::startDuskhollow({samplePath, "-r", "s"}, output.get());
  ASSERT_TRUE(launched) << launched.error().message();
  platform::Process& run = *launched.value();
  const auto endRun = [&run] {
    ::kill(run.pid(), SIGKILL);
    run.wait();
  };
  if (!testsupport::waitUntil([&] { return std::filesystem::exists(started); })) {
    endRun();
    FAIL() << "the run never reached its static analysis";
  }
  const std::string unremovable = testsupport::resultFileOf(sampleName_, "_aul.json");
  std::optional<dhtest::Undeletable> undeletable;
  undeletable.emplace(dir_.path(), unremovable);
  if (undeletable->expectedError().empty()) {
    dhtest::writeFile(release, "");
    endRun();
    GTEST_SKIP() << "no way to make a file undeletable in /tmp here";
  }
  const std::string page(4096, 'x');
  while (::write(filler.get(), page.data(), page.size()) > 0) {
  }
  while (::write(filler.get(), page.data(), 1) > 0) {
  }
  dhtest::writeFile(release, "");

  // The reserved files are removed in the archive's order: once the one before the undeletable
  // file is gone, the run is at the line that says it could not remove that one.
  const bool reachedTheFailedRemoval = testsupport::waitUntil(
      [&] { return testsupport::resultFileOf(sampleName_, "_rare_esf.json").empty(); });
  ::kill(run.pid(), SIGINT);
  ::kill(run.pid(), SIGTERM);
  const bool ended = testsupport::waitUntilGone(run.pid());
  undeletable.reset();
  if (!ended) endRun();
  ASSERT_TRUE(reachedTheFailedRemoval) << "the run never removed its unwritten files";
  ASSERT_TRUE(ended) << "the second interrupt did not end the run";
  const int status = run.wait();
  // Either may come second: the process ends by that one.
  EXPECT_TRUE(WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM))
      << status;
  const std::string prefix = std::filesystem::path(unremovable).filename().string();
  const std::string stem = prefix.substr(0, prefix.size() - std::string("_aul.json").size());
  std::vector<std::string> left = testsupport::leftInTmp(sampleName_);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{stem + "_aul.json", stem + "_sa.json"}));
  EXPECT_EQ(testsupport::archivesOf(sampleName_), std::vector<std::string>{});
}

}  // namespace
