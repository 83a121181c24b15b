#include "duskhollow/orchestrator.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <variant>

#include "duskhollow/flags.hpp"
#include "duskhollow/log_paths.hpp"
#include "duskhollow/monitor/es_collector.hpp"
#include "duskhollow/monitor/network_observer.hpp"
#include "duskhollow/monitor/unified_log_monitor.hpp"
#include "duskhollow/output.hpp"
#include "duskhollow/utilities/path_components.hpp"
#include "duskhollow/utilities/result_files.hpp"
#include "duskhollow/utilities/static_analysis.hpp"
#include "platform/dispatch.hpp"
#include "platform/interrupt.hpp"
#include "platform/tool_paths.hpp"

namespace duskhollow {

namespace {

struct ResultFile {
  const char* key;
  const char* suffix;
};

constexpr ResultFile kResultFiles[] = {
    {"sa", "_sa.json"},
    {"main_esf", "_main_esf.json"},
    {"extra_esf", "_extra_esf.json"},
    {"rare_esf", "_rare_esf.json"},
    {"aul", "_aul.json"},
    {"network", "_nw.json"},
    {"packet", "_packet.pcap"},
};

// The archive takes the capture file before the per-packet list.
constexpr const char* kArchiveOrder[] = {"sa",  "main_esf", "extra_esf", "rare_esf",
                                         "aul", "packet",   "network"};

class SystemClock : public RunClock {
 public:
  double now() override {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  void sleep(double seconds) override {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
  void sleepUnlessInterrupted(double seconds, const std::stop_token& interrupt) override {
    std::mutex mutex;
    std::condition_variable_any interrupted;
    std::unique_lock lock(mutex);
    interrupted.wait_for(lock, interrupt, std::chrono::duration<double>(seconds),
                         [] { return false; });
  }
  std::chrono::steady_clock::time_point dispatchTime(double seconds) override {
    return platform::dispatchTimeFromNow(seconds);
  }
};

const char* text(bool value) { return value ? "true" : "false"; }

}  // namespace

RunClock& systemClock() {
  static SystemClock clock;
  return clock;
}

std::int64_t startTimeMilliseconds(double secondsSince1970) {
  return static_cast<std::int64_t>(std::trunc(secondsSince1970 * 1000.0));
}

std::string runPrefix(std::int64_t startTime, std::string_view samplePath) {
  std::string name = lastPathComponent(samplePath);
  // Only the root path has a last component with a "/" in it, which would make the prefix name a
  // folder: the run's files go nowhere but directly into /tmp.
  if (name.find('/') != std::string::npos) name = "root";
  return "/tmp/" + resultFileStem(std::to_string(startTime) + "_" + name);
}

std::string archivePath(std::int64_t startTime) {
  return "/tmp/" + std::to_string(startTime) + "_dh.zip";
}

void fillLogPaths(const std::string& prefix) {
  logPaths.clear();
  for (const ResultFile& file : kResultFiles) logPaths[file.key] = prefix + file.suffix;
}

platform::Result<std::int64_t> reserveRunFiles(std::int64_t startTime,
                                               std::string_view samplePath) {
  platform::Error taken;
  for (int attempt = 0; attempt < kRunNameAttempts; ++attempt) {
    const std::int64_t time = startTime + attempt;
    fillLogPaths(runPrefix(time, samplePath));
    std::vector<std::string> paths;
    for (const ResultFile& file : kResultFiles) paths.push_back(logPaths.at(file.key));
    std::optional<platform::Error> failed = createResultFiles(paths);
    if (!failed) return time;
    // Without files of its own the run may still go on with names nobody holds, each of which
    // becomes its own only once it has made the file there; a name that is taken is another run's.
    const bool anyTaken = failed->code == EEXIST ||
                          std::any_of(paths.begin(), paths.end(), [](const std::string& path) {
                            struct stat status;
                            return ::lstat(path.c_str(), &status) == 0;
                          });
    if (!anyTaken) {
      createResultFilesAtFirstWrite(paths);
      return time;
    }
    taken = *failed;
  }
  return taken;
}

std::vector<std::string> archivedResultPaths() {
  std::vector<std::string> paths;
  for (const char* key : kArchiveOrder) paths.push_back(logPaths.at(key));
  return paths;
}

platform::Result<std::unique_ptr<platform::Process>> execSample(const std::string& samplePath) {
  platform::LaunchOptions options;
  options.executable = platform::toolPath(platform::Tool::open);
  if (samplePath.ends_with(".app")) options.arguments.push_back("-a");
  options.arguments.push_back(notAnOption(samplePath));
  return platform::Process::launch(options);
}

bool runTimeline(const MainArguments& arguments, RunClock& clock, std::stop_token interrupt) {
  const auto debug = [&](std::string_view line) {
    if (arguments.debugOutput) printLine(line);
  };

  // Shared with the collectors' work items, each of which holds its own references.
  const auto stopFlag = std::make_shared<Atomic<bool>>(false);
  const auto loggingFlag = std::make_shared<LogAtomic<bool>>(false);
  platform::DispatchGroup dispatchGroup;
  // Every work item the run starts; should this function leave early, the group still asks its
  // items to end and joins them.
  platform::WorkItemGroup workItems;

  const platform::Result<std::int64_t> reserved =
      reserveRunFiles(startTimeMilliseconds(clock.now()), arguments.samplePath);
  if (!reserved) {
    printLine("Failed to reserve result files: " + reserved.error().message());
    return true;
  }
  const std::int64_t startTime = reserved.value();

  debug("Sample Path: " + arguments.samplePath);
  debug("Timeout: " + std::to_string(arguments.timeout));
  debug("Run Modes:");
  debug(std::string("  Static Analysis: ") + text(arguments.staticAnalysEnable));
  debug(std::string("  AUL Collection: ") + text(arguments.aulCollectionEnable));
  debug(std::string("  Network Capture: ") + text(arguments.networkCaptureEnable));
  debug(std::string("  ESF Collection: ") + text(arguments.esfCollectionEnable));
  debug(std::string("Sample Auto Execution: ") + text(arguments.autoExecSample));
  debug("Debug Output: true");

  // Empty unless static analysis finds them; the identifier serves only the test below.
  std::string signingIdentifier;
  std::string cdHash;
  if (arguments.staticAnalysEnable) {
    debug("Running static analysis.");
    std::tie(signingIdentifier, cdHash) =
        staticAnalysis(arguments.samplePath, arguments.timeout, interrupt);
    if (signingIdentifier.empty() && cdHash.empty()) {
      printLine("Static analysis limited output.");
    } else {
      debug("Static analysis finished.");
    }
  }

  const auto archive = [&] {
    debug("Compressing logs.");
    // An interrupt that ended the observation leaves the archive to be made; one that comes while
    // it is made ends zip.
    std::stop_token zipInterrupt = interrupt.stop_requested() ? std::stop_token() : interrupt;
    // The first free millisecond from the start time on: a run never writes into an archive it
    // did not create.
    zipResults(
        archivedResultPaths(),
        [startTime](int attempt) {
          return attempt < kRunNameAttempts ? archivePath(startTime + attempt) : std::string();
        },
        true, zipInterrupt);
  };
  // Interrupted before any collector started, the run has nothing to stop: the deadline's way is
  // to archive what there is.
  if (interrupt.stop_requested()) {
    archive();
    return true;
  }
  if (arguments.esfCollectionEnable) {
    debug("Starting event monitor.");
    for (std::int64_t eventSet : {0, 1, 2}) {
      startEventMonitoring(stopFlag, eventSet, dispatchGroup, cdHash, logPaths, workItems);
    }
  }
  if (arguments.networkCaptureEnable) {
    debug("Starting packet capture.");
    startPacketCapture("en0", stopFlag, loggingFlag,
                       CaptureFiles{logPaths.at("packet"), logPaths.at("network")}, workItems);
  }
  if (arguments.aulCollectionEnable) {
    debug("Starting AUL logging.");
    startAUL(arguments.samplePath, cdHash, stopFlag, loggingFlag, logPaths.at("aul"), workItems);
  }

  // Work items are started only for the letters a, n and e, which always lead into the wait below.
  bool everyWorkItemEnded = true;
  const bool collecting = arguments.aulCollectionEnable || arguments.networkCaptureEnable ||
                          arguments.esfCollectionEnable;
  if (collecting || arguments.autoExecSample) {
    loggingFlag->setValue(true);
    debug("Logging enabled. Will give a sec to start.");
    // The workers begin before the sample does.
    if (collecting) clock.sleepUnlessInterrupted(1.0, interrupt);

    std::unique_ptr<platform::Process> launcher;
    // An interrupted run starts nothing more.
    if (arguments.autoExecSample && !interrupt.stop_requested()) {
      auto launched = execSample(arguments.samplePath);
      if (launched.ok()) {
        launcher = std::move(launched).value();
      } else {
        printLine(launched.error().message());
      }
      debug("Trying to exec sample.");
    }

    const double deadline = clock.now() + static_cast<double>(arguments.timeout);
    debug(
        "Starting Logging - timeout starts now. If manual execution, time to start the sample "
        "now.");
    while (!interrupt.stop_requested() && clock.now() < deadline) {
      clock.sleepUnlessInterrupted(1.0, interrupt);
    }

    if (launcher && launcher->isRunning()) {
      debug("Trying to terminate process.");
      launcher->terminate();
    }

    stopFlag->setValue(true);
    debug("Allow logs to be collected one last time.");
    clock.sleep(5.0);
    debug("Waiting for tasks to finish");
    everyWorkItemEnded =
        waitForCollectors(dispatchGroup, workItems, 2.0 * static_cast<double>(arguments.timeout),
                          arguments.debugOutput, clock);
  }

  archive();
  return everyWorkItemEnded;
}

bool waitForCollectors(const platform::DispatchGroup& dispatchGroup,
                       platform::WorkItemGroup& workItems, double seconds, bool debugOutput,
                       RunClock& clock) {
  const auto deadline = clock.dispatchTime(seconds);
  const bool groupFinished = dispatchGroup.wait(deadline) == platform::WaitResult::success;
  const std::vector<std::string> late = workItems.wait(deadline);
  if (debugOutput) {
    printLine(groupFinished && late.empty() ? "All tasks finished." : "Timeout enforced.");
  }
  for (const std::string& name : late) printLine("Work item did not end in time: " + name);

  // No work item may write once the archive is being made: those still running stop now, and
  // the wait for them is bounded as well.
  workItems.requestEnd();
  if (workItems.wait(clock.dispatchTime(kEndGraceSeconds)).empty()) return true;
  workItems.abandonRunning();
  return false;
}

void Duskhollow::main(const std::vector<std::string>& arguments) {
  try {
    auto parsed = parseCommandLine(arguments);
    if (const auto* exit = std::get_if<ParseExit>(&parsed)) exitWith(*exit);
    std::get<duskhollow>(parsed).run();
  } catch (const std::exception& failure) {
    exitWith(ParseExit{ParseExit::Kind::failure, failure.what(), {}, false});
  }
  if (!mainArguments) {
    printLine("Error: Failed to parse command-line arguments.");
    return;
  }
  std::stop_source interruption;
  // The watcher's thread only asks; the run, on the main thread, does what an interrupt means.
  // At a second signal nothing more is asked of the run: what the capture files buffer is
  // written out, the children are ended, and what the run reserved and never wrote, or an archive
  // it had not completed, goes before the process ends. The capture files come first: until they
  // are written out, a capture file that will hold packets may still look empty.
  platform::InterruptWatcher watcher([&interruption](int) { interruption.request_stop(); },
                                     [](int) {
                                       PacketCapture::flushCaptureFilesForExit();
                                       platform::endUnreapedChildren();
                                       removeUnfinishedRunFiles();
                                     });
  if (!runTimeline(*mainArguments, systemClock(), interruption.get_token())) {
    // A work item stuck in the system still runs: returning would run the static destructors
    // under it. The archive is made and every line is out, so the process ends here.
    std::fflush(stdout);
    std::_Exit(0);
  }
}

}  // namespace duskhollow
