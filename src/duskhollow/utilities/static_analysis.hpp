// Static analysis: runs the system's inspection tools on the sample once, before any collector,
// records what each printed in the "sa" result file and takes the file type, size, signing
// identifier and code-directory hash out of their output. Failures are printed and skipped; nothing
// is reported to the caller. Runs on the calling thread; one StaticResults is not thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace duskhollow {

// The eight tools, in the order the result file lists them. The text form is the tool's key.
class toolArgs {
 public:
  enum Case {
    file,
    md5,
    sha256,
    stat,
    codesign,
    otool_shared_libs,
    codesign_entitlements,
    nm_apis
  };

  constexpr toolArgs(Case value) : value_(value) {}
  constexpr operator Case() const { return value_; }

  std::string description() const;
  // The fixed leading arguments; the sample path or paths follow them.
  std::vector<std::string> returnArgs() const;

 private:
  Case value_;
};

// The shortest time any one tool may run before it is killed; a longer run timeout lengthens it.
inline constexpr std::chrono::seconds kShortestToolTimeLimit{60};

// How long one tool may run in a run of the given timeout (seconds): the run's timeout, but never
// less than kShortestToolTimeLimit.
std::chrono::duration<double> toolTimeLimitFor(std::int64_t timeout);

class StaticResults {
 public:
  StaticResults(std::vector<std::string> samplePaths, std::string outputPath,
                std::chrono::duration<double> toolTimeLimit = kShortestToolTimeLimit,
                std::stop_token stop = {});

  // Runs `file`, then every tool of toolCommands that /usr/bin/which finds, and fills the fields.
  // Once `stop` is requested, the tool running is stopped (what it printed is recorded as for a
  // tool past its time limit) and no further tool runs.
  void performStaticAnalysis();
  // The command's full path as /usr/bin/which prints it, trimmed, or empty text.
  std::string setPath(const std::string& command);
  // Runs the tool at path on sampleNew (samplePaths when empty), records its output in
  // outputPath and updates the extracted fields. A tool that cannot be launched records nothing;
  // one still running after toolTimeLimit is killed and what it printed is recorded as usual.
  void runTool(toolArgs tool, const std::string& path, const std::vector<std::string>& sampleNew);

  std::vector<std::string> samplePaths;
  std::string outputPath;
  std::map<toolArgs, std::string> toolCommands;
  std::vector<std::string> bundleTools;
  std::string signingIdentifier;
  std::string cdHash;
  std::string fileType;
  std::string fileSize;
  // Bounds each tool, /usr/bin/which included: a sample that is a FIFO or a link to an endless
  // device would otherwise keep a tool reading forever.
  std::chrono::duration<double> toolTimeLimit;
  // The run's interrupt.
  std::stop_token stop;
};

// Analyses the sample into the result file under "sa" of logPaths, each tool bounded by
// toolTimeLimitFor(timeout) and stopped with the rest of the analysis once `stop` is requested;
// returns the signing identifier and the code-directory hash, each empty when codesign did not
// report it.
std::pair<std::string, std::string> staticAnalysis(const std::string& samplePath,
                                                   std::int64_t timeout, std::stop_token stop = {});

}  // namespace duskhollow
