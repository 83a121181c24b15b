// Helpers for tests that run the built command or launch samples: executable scripts, the
// command's output as lines, and the timeline's progress lines.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "scratch.hpp"

namespace testsupport {

using dhtest::lines;
using dhtest::writeScript;

// Runs the built command with the arguments and returns its status and both outputs.
inline platform::ToolOutput runDuskhollow(const std::vector<std::string>& arguments) {
  auto output = platform::runTool(DH_BINARY, arguments);
  if (!output) throw std::runtime_error(output.error().message());
  return std::move(output).value();
}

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

// Waits (generously) until the process has ended (a zombie that nobody reaped yet counts as
// ended); false if it still runs.
inline bool waitUntilGone(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    const std::string stat = dhtest::readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The timeline's progress lines, printed with debug output.
namespace progress {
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
