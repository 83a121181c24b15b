// One run from the parsed command line to the zip archive in /tmp: result paths, flags, the
// collectors, the launch of the sample, the observation time, the stop and the hand-over to the
// archiver. Runs on the main thread; the collectors it starts run on threads of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "duskhollow/command_line.hpp"
#include "platform/dispatch.hpp"
#include "platform/error.hpp"
#include "platform/process.hpp"

namespace duskhollow {

struct Duskhollow {
  // Parses the arguments (without the program name) and carries out the run. A help request or
  // a usage error ends the process in the parser's exit routine, and so does a run that had to
  // let a stuck work item go (after archiving, with status 0), since returning would destroy the
  // globals under it. While the run goes on, a first SIGINT or SIGTERM interrupts it (see
  // runTimeline); a second one writes out the capture files, ends the children and ends the
  // process by that signal, leaving the result files where they are.
  static void main(const std::vector<std::string>& arguments);
};

// The time the run keeps: the wall clock, sleeping the calling thread, and the monotonic deadlines
// of its waits for the collectors. Tests substitute one that does not sleep. Used from the main
// thread only; systemClock() has no state.
class RunClock {
 public:
  virtual ~RunClock() = default;
  // Seconds since 1970-01-01 00:00:00 UTC.
  virtual double now() = 0;
  virtual void sleep(double seconds) = 0;
  // A sleep that ends early once the interrupt is requested. A clock whose sleeps take no real
  // time may leave it to sleep().
  virtual void sleepUnlessInterrupted(double seconds, const std::stop_token& interrupt) {
    static_cast<void>(interrupt);
    sleep(seconds);
  }
  // Now plus the seconds on the monotonic clock (zero or negative is not after now).
  virtual std::chrono::steady_clock::time_point dispatchTime(double seconds) = 0;
};

RunClock& systemClock();

// How long work items still running when the wait for the collectors is over get to end once they
// are asked to: an event worker's stop (SIGTERM, a few seconds, SIGKILL) with room to spare.
inline constexpr double kEndGraceSeconds = 10.0;

// How many names a run tries, a millisecond apart from its start time on: for its result files
// (reserveRunFiles), and for its archive before it gives up archiving and keeps its result files.
inline constexpr int kRunNameAttempts = 1000;

// The timeline of one run after the command line, with the given values. Every work item it
// starts has made its last write before the archive is made and has ended when it returns true.
// False: a work item did not end even when asked to; it was let go and still runs, so the caller
// must end the process without returning.
// A requested `interrupt` ends the run as its deadline does, at once: the running static-analysis
// tool is stopped; before the collectors have started, none of them starts and the run goes on
// to archiving; once they run, the observation ends (and no sample is launched any more), the
// launcher is terminated, the stop flag is set and the collectors get their grace as usual.
// Requested only once the archive is being made, it ends zip, as a zip that failed.
// A run whose every name is taken (reserveRunFiles) prints "Failed to reserve result files: " and
// the error, and ends there: it has nowhere of its own to write.
[[nodiscard]] bool runTimeline(const MainArguments& arguments, RunClock& clock,
                               std::stop_token interrupt = {});

// The end of the observation, once the grace is over: waits until the deadline `seconds` from now
// for the event workers of the dispatch group and for every work item of the run, and prints with
// debug output "Timeout enforced." or "All tasks finished.". A work item still running then is
// reported ("Work item did not end in time: " and its name) and, like every other, asked to end
// at once; they get kEndGraceSeconds. Returns false when one still runs after that: the group has
// let it go.
[[nodiscard]] bool waitForCollectors(const platform::DispatchGroup& dispatchGroup,
                                     platform::WorkItemGroup& workItems, double seconds,
                                     bool debugOutput, RunClock& clock);

// Launches the sample through the open tool ("-a" and the path for a path that ends in ".app",
// else the path alone) with the program's streams, environment and folder, and returns at once.
// The path goes to the tool as notAnOption gives it, so that a relative path beginning with "-"
// names the sample and never becomes an option; the ".app" test is on the path as given.
// Prints nothing; a launch that fails returns the platform's error.
platform::Result<std::unique_ptr<platform::Process>> execSample(const std::string& samplePath);

// Whole milliseconds since 1970, truncated toward zero.
std::int64_t startTimeMilliseconds(double secondsSince1970);

// "/tmp/", the start time, "_" and the sample's last path component, shortened by resultFileStem;
// the root path's files are named "root", so that every result file lies directly in /tmp.
std::string runPrefix(std::int64_t startTime, std::string_view samplePath);

// Fixes the run's result files before anything writes to them: from `startTime` on, a millisecond
// at a time (kRunNameAttempts), the first start time whose seven result files can all be created
// new (createResultFiles) names the run; logPaths is set to them and that start time is returned.
// Two runs thus never share a result file, whatever their start times and samples.
// When the files of a start time cannot be made for another reason than a name being taken (no
// space or inode left, a quota), and none of its seven names is taken either, the run goes on with
// those names unreserved (createResultFilesAtFirstWrite): each collector creates its file new at
// its first write and reports what it cannot write, a name taken meanwhile included. A file the
// run did not create is never written, archived or removed. When every start time tried has a name
// taken, the error of the last is returned.
platform::Result<std::int64_t> reserveRunFiles(std::int64_t startTime, std::string_view samplePath);

// "/tmp/", the start time and "_dh.zip". The run's archive takes the first of these that is free
// from its start time on, a millisecond at a time (kRunNameAttempts).
std::string archivePath(std::int64_t startTime);

// Sets logPaths to the seven result paths of the run with this prefix.
void fillLogPaths(const std::string& prefix);

// The result paths in the order the archive takes them.
std::vector<std::string> archivedResultPaths();

}  // namespace duskhollow
