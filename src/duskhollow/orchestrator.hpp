// One run from the parsed command line to the zip archive in /tmp: result paths, flags, the
// collectors, the launch of the sample, the observation time, the stop and the hand-over to the
// archiver. Runs on the main thread; the collectors it starts run on threads of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "duskhollow/command_line.hpp"
#include "platform/error.hpp"
#include "platform/process.hpp"

namespace duskhollow {

struct Duskhollow {
  // Parses the arguments (without the program name) and carries out the run. A help request or
  // a usage error ends the process in the parser's exit routine.
  static void main(const std::vector<std::string>& arguments);
};

// The time the run keeps: the wall clock, and sleeping the calling thread. Tests substitute one
// that does not sleep. Used from the main thread only; systemClock() has no state.
class RunClock {
 public:
  virtual ~RunClock() = default;
  // Seconds since 1970-01-01 00:00:00 UTC.
  virtual double now() = 0;
  virtual void sleep(double seconds) = 0;
};

RunClock& systemClock();

// The timeline of one run after the command line, with the given values.
void runTimeline(const MainArguments& arguments, RunClock& clock);

// Launches the sample through the open tool ("-a" and the path for a path that ends in ".app",
// else the path alone) with the program's streams, environment and folder, and returns at once.
// Prints nothing; a launch that fails returns the platform's error.
platform::Result<std::unique_ptr<platform::Process>> execSample(const std::string& samplePath);

// Whole milliseconds since 1970, truncated toward zero.
std::int64_t startTimeMilliseconds(double secondsSince1970);

// "/tmp/", the start time, "_" and the sample's last path component, shortened by resultFileStem.
std::string runPrefix(std::int64_t startTime, std::string_view samplePath);

// "/tmp/", the start time and "_dh.zip".
std::string archivePath(std::int64_t startTime);

// Sets logPaths to the seven result paths of the run with this prefix.
void fillLogPaths(const std::string& prefix);

// The result paths in the order the archive takes them.
std::vector<std::string> archivedResultPaths();

}  // namespace duskhollow
