// Points the program at the built eslogger stand-in for one test and configures it through its
// environment variables (tools/README.md); everything set is undone when the object goes.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tidewatch::testing {

class EsloggerStandIn {
 public:
  EsloggerStandIn() {
    char pattern[] = "/tmp/dh_eslogger_XXXXXX";
    directory_ = ::mkdtemp(pattern);
    set("DUSKHOLLOW_ESLOGGER", path());
    set("ESLOGGER_STANDIN_CALLS", directory_ + "/calls");
    set("ESLOGGER_STANDIN_DONE", directory_ + "/done");
  }
  ~EsloggerStandIn() {
    for (const std::string& name : variables_) ::unsetenv(name.c_str());
    std::filesystem::remove_all(directory_);
  }
  EsloggerStandIn(const EsloggerStandIn&) = delete;
  EsloggerStandIn& operator=(const EsloggerStandIn&) = delete;

  static std::string path() { return DH_BUILD_TOOLS_DIR "/eslogger"; }
  const std::string& directory() const { return directory_; }

  void set(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
    variables_.insert(name);
  }

  // The exact bytes that --list-events prints.
  void setList(const std::string& bytes) { set("ESLOGGER_STANDIN_LIST", writeFile("list", bytes)); }
  // The JSON lines that the stand-in plays back for the requested events.
  void setRecording(const std::string& bytes) {
    set("ESLOGGER_STANDIN_RECORDING", writeFile("recording.jsonl", bytes));
  }

  // The arguments of every start of the stand-in so far, one entry per start.
  std::vector<std::string> calls() const { return linesOf("calls"); }
  // Forgets the starts so far, so that calls() tells of the later ones only.
  void forgetCalls() const { std::filesystem::remove(directory_ + "/calls"); }
  // The arguments of every start with event names whose whole playback has been written.
  std::vector<std::string> playbacksWritten() const { return linesOf("done"); }
  // Waits until `count` playbacks have been written; the bound only guards against a hang.
  bool awaitPlaybacks(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (playbacksWritten().size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  std::string writeFile(const std::string& name, const std::string& bytes) {
    std::string file = directory_ + "/" + name;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file;
  }

  std::vector<std::string> linesOf(const std::string& name) const {
    std::vector<std::string> lines;
    std::ifstream file(directory_ + "/" + name);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  std::string directory_;
  std::set<std::string> variables_;
};

}  // namespace tidewatch::testing
