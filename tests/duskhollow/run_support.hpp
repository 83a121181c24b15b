// Helpers for tests that run the built command or launch samples: executable scripts, the
// command's output as lines, a wall clock that stands still for the runs or that the test holds
// until it lets it go, a run's result files, the archive's entries, the pairs the event workers
// store from the eslogger stand-in's recordings, and the timeline's progress lines.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../support/polling.hpp"
#include "duskhollow/monitor/es_collector.hpp"
#include "platform/process.hpp"
#include "scratch.hpp"
#include "tidewatch/model/json_coding.hpp"

namespace testsupport {

using dhtest::lines;
using dhtest::writeScript;

// Runs the built command with the arguments and returns its status and both outputs.
inline platform::ToolOutput runDuskhollow(const std::vector<std::string>& arguments) {
  auto output = platform::runTool(DH_BINARY, arguments);
  if (!output) throw std::runtime_error(output.error().message());
  return std::move(output).value();
}

namespace detail {

// The preloaded tests/support/fixed_wall_clock.cpp in the runs the test starts, while it lives.
// LD_PRELOAD splits its value at spaces and colons, and the build tree may lie where a path holds
// either: the runs preload the library through a link in a folder of /tmp (not TMPDIR, which may
// hold them too), whose path holds neither.
class WallClockPreload {
 public:
  WallClockPreload()
      : preload_("LD_PRELOAD", linkedLibrary(folder_)),
        // A run built with AddressSanitizer wants its runtime first; the clock comes before it.
        asan_("ASAN_OPTIONS", withOption("ASAN_OPTIONS", "verify_asan_link_order=0")) {}

 private:
  static std::string withOption(const char* variable, const std::string& option) {
    const char* options = std::getenv(variable);
    return options != nullptr && *options != '\0' ? std::string(options) + ":" + option : option;
  }
  static std::string linkedLibrary(const dhtest::ScratchFolder& folder) {
    const std::string link = folder / "libdh_fixed_wall_clock.so";
    std::error_code error;
    std::filesystem::create_symlink(DH_FIXED_WALL_CLOCK, link, error);
    if (error)
      ADD_FAILURE() << "no link to the clock library at " << link << ": " << error.message();
    if (link.find_first_of(" :") != std::string::npos)
      ADD_FAILURE() << "LD_PRELOAD would split the path of the clock library: " << link;
    return link;
  }
  dhtest::ScratchFolder folder_{"/tmp"};
  dhtest::ScopedVariable preload_;
  dhtest::ScopedVariable asan_;
};

}  // namespace detail

// Starts the built command with the arguments, without input and with its standard output into
// the descriptor, and returns at once.
inline platform::Result<std::unique_ptr<platform::Process>> startDuskhollow(
    const std::vector<std::string>& arguments, int outputDescriptor) {
  platform::LaunchOptions options;
  options.executable = DH_BINARY;
  options.arguments = arguments;
  options.input = platform::StreamMode::discard;
  options.output = platform::StreamMode::descriptor;
  options.outputDescriptor = outputDescriptor;
  return platform::Process::launch(options);
}

// While it lives, the runs the test starts read the wall clock as standing still at this
// millisecond (the preloaded tests/support/fixed_wall_clock.cpp), so that several of them start in
// one millisecond. Sets the test process's environment, which the runs inherit: one at a time.
class FixedWallClock {
 public:
  explicit FixedWallClock(std::int64_t milliseconds)
      : time_("DH_FIXED_WALL_CLOCK_MS", std::to_string(milliseconds)) {}

 private:
  detail::WallClockPreload preload_;
  dhtest::ScopedVariable time_;
};

// While it lives, the runs the test starts read the wall clock as standing still at the
// millisecond in which it was made, until the test lets it go on as the system's (the preloaded
// tests/support/fixed_wall_clock.cpp); their sleeps and the bounds of their waits keep real time.
// A run's observation lasts until its wall clock has passed its timeout: held, it lasts until the
// test has seen the collectors do what it waits for, however slow the machine, rather than a
// number of seconds that a loaded machine may need for their start alone. Let go, the clock has
// never gone back and the observation ends as usual, whenever the run took its deadline. Sets the
// test process's environment, which the runs inherit: one at a time.
class HeldWallClock {
 public:
  HeldWallClock() : time_("DH_HELD_WALL_CLOCK", file_) { set(std::to_string(start_)); }
  HeldWallClock(const HeldWallClock&) = delete;
  HeldWallClock& operator=(const HeldWallClock&) = delete;

  // The second since 1970 at which the clock stands while it is held.
  std::time_t startSecond() const { return static_cast<std::time_t>(start_ / 1000); }

  // Runs the built command as runDuskhollow does, with the clock held until `observed()` holds
  // (or the run has ended, or a bound that only guards against a hang has passed), then let go.
  platform::ToolOutput run(const std::vector<std::string>& arguments,
                           const std::function<bool()>& observed) {
    auto running =
        std::async(std::launch::async, [&arguments] { return runDuskhollow(arguments); });
    const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (running.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready &&
           !observed() && std::chrono::steady_clock::now() < hangGuard) {
    }
    set("");
    return running.get();
  }

 private:
  static std::int64_t millisecondsNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  // Replaces the file whole, so that a run never reads half a time.
  void set(const std::string& milliseconds) const {
    const std::string next = file_ + ".next";
    dhtest::writeFile(next, milliseconds);
    std::filesystem::rename(next, file_);
  }

  const std::int64_t start_ = millisecondsNow();
  dhtest::ScratchFolder folder_;
  const std::string file_ = folder_ / "wall-clock";
  detail::WallClockPreload preload_;
  dhtest::ScopedVariable time_;
};

// Whether a result-file name, or an archive listing, holds the run prefix of a sample of this
// name, the sample given as a file or as a bundle.
inline bool namesSample(const std::string& text, const std::string& sampleName) {
  return text.find("_" + sampleName + "_") != std::string::npos ||
         text.find("_" + sampleName + ".app_") != std::string::npos;
}

// The files a run left in /tmp for a sample of this name: result files or archives holding them.
inline std::vector<std::string> leftInTmp(const std::string& sampleName) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp")) {
    const std::string name = entry.path().filename().string();
    if (namesSample(name, sampleName)) found.push_back(name);
  }
  return found;
}

// The path in /tmp of the result file with this suffix of a run of a sample of this name; empty
// while there is none.
inline std::string resultFileOf(const std::string& sampleName, const std::string& suffix) {
  for (const auto& entry : std::filesystem::directory_iterator("/tmp")) {
    const std::string name = entry.path().filename().string();
    if (namesSample(name, sampleName) && name.ends_with(suffix)) return entry.path().string();
  }
  return {};
}

// Whether that result file holds something by now.
inline bool holdsResults(const std::string& sampleName, const std::string& suffix) {
  const std::string path = resultFileOf(sampleName, suffix);
  std::error_code error;
  return !path.empty() && std::filesystem::file_size(path, error) > 0 && !error;
}

// The archives in /tmp that hold a result file of a sample of this name.
inline std::vector<std::string> archivesOf(const std::string& sampleName) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp")) {
    const std::string path = entry.path().string();
    if (!path.ends_with("_dh.zip")) continue;
    auto listing = platform::runTool("/usr/bin/unzip", {"-Z1", path});
    if (listing && namesSample(listing.value().standardOutput, sampleName)) found.push_back(path);
  }
  return found;
}

// The entries of the one archive that holds result files of a sample of this name, by entry name,
// with their contents; nothing (and a failure) when there is no such archive or several.
inline std::optional<std::map<std::string, std::string>> archivedEntries(
    const std::string& sampleName) {
  const std::vector<std::string> archives = archivesOf(sampleName);
  if (archives.size() != 1) {
    ADD_FAILURE() << archives.size() << " archives";
    return std::nullopt;
  }
  auto listing = platform::runTool("/usr/bin/unzip", {"-Z1", archives[0]});
  if (!listing) {
    ADD_FAILURE() << listing.error().message();
    return std::nullopt;
  }
  std::map<std::string, std::string> entries;
  for (const std::string& name : lines(listing.value().standardOutput)) {
    auto contents = platform::runTool("/usr/bin/unzip", {"-p", archives[0], name});
    if (!contents) {
      ADD_FAILURE() << contents.error().message();
      return std::nullopt;
    }
    entries[name] = contents.value().standardOutput;
  }
  return entries;
}

// The recordings of the eslogger stand-in (tools/recordings) with the event set each is for.
struct EventRecording {
  const char* file;
  const duskhollow::EventSet& (*events)();
  const char* resultSuffix;
};
inline const EventRecording kEventRecordings[] = {
    {"main.jsonl", duskhollow::eventTypesMain, "_main_esf.json"},
    {"extra.jsonl", duskhollow::eventTypesExtra, "_extra_esf.json"},
    {"rare.jsonl", duskhollow::eventTypesRare, "_rare_esf.json"},
};

// ESLOGGER_STANDIN_RECORDING for all three recordings, so that each worker's eslogger plays its
// own.
inline std::string allEventRecordings() {
  std::string paths;
  for (const EventRecording& recording : kEventRecordings) {
    if (!paths.empty()) paths += ':';
    paths += std::string(DH_TOOLS_DIR) + "/recordings/" + recording.file;
  }
  return paths;
}

// What the worker of the recording's set stores when its eslogger plays the recording: each line
// that its filter keeps, written by the model's writer, under start time "_" sequence number.
inline std::map<std::string, std::string> recordedEventPairs(const EventRecording& recording) {
  std::map<std::string, std::string> pairs;
  tidewatch::JsonDecoder decoder;
  tidewatch::JsonEncoder encoder;
  std::ifstream file(std::string(DH_TOOLS_DIR) + "/recordings/" + recording.file);
  for (std::string line; std::getline(file, line);) {
    auto message = decoder.decode<tidewatch::ESMessage>(line);
    if (!message) {
      ADD_FAILURE() << "a recorded line that is no message: " << line;
      continue;
    }
    if (!duskhollow::keepsMessage(message.value(), recording.events(),
                                  duskhollow::makeNoiseLists())) {
      continue;
    }
    pairs[message.value().process.start_time + "_" +
          std::to_string(message.value().global_seq_num)] =
        std::string(encoder.encode(message.value()));
  }
  return pairs;
}

// The processes running the executable at this path.
inline std::vector<pid_t> processesOf(const std::string& executable) {
  std::vector<pid_t> found;
  const std::filesystem::path wanted = std::filesystem::canonical(executable);
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", error);
    if (!error && exe == wanted) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

// Waits until the predicate holds; false once a bound has passed that only a hang reaches, even on
// a busy machine, where a whole run's start takes many seconds under a sanitizer.
template <class Predicate>
bool waitUntil(Predicate predicate) {
  return dhtest::pollUntil(predicate, std::chrono::seconds(120), std::chrono::milliseconds(20));
}

// Waits (generously) until the process has ended (a zombie that nobody reaped yet counts as
// ended); false if it still runs.
inline bool waitUntilGone(pid_t pid) {
  return dhtest::pollUntil([pid] { return dhtest::hasEnded(pid); }, dhtest::kHangGuard,
                           std::chrono::milliseconds(20));
}

// The timeline's progress lines, printed with debug output.
namespace progress {
inline const std::string kStartingEventMonitor = "Starting event monitor.";
inline const std::string kStartingCapture = "Starting packet capture.";
inline const std::string kLogging = "Logging enabled. Will give a sec to start.";
inline const std::string kExec = "Trying to exec sample.";
inline const std::string kDeadline =
    "Starting Logging - timeout starts now. If manual execution, time to start the sample now.";
inline const std::string kTerminate = "Trying to terminate process.";
inline const std::string kGrace = "Allow logs to be collected one last time.";
inline const std::string kWaiting = "Waiting for tasks to finish";
inline const std::string kEnforced = "Timeout enforced.";
inline const std::string kFinished = "All tasks finished.";
inline const std::string kCompressing = "Compressing logs.";
inline const std::string kStaticRunning = "Running static analysis.";
inline const std::string kStaticLimited = "Static analysis limited output.";  // also without debug
inline const std::string kStaticFinished = "Static analysis finished.";
}  // namespace progress

}  // namespace testsupport
