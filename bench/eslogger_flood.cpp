// Lines per second that the eslogger stand-in floods through the child-process runner to a
// handler on the delivery queue: the ceiling for load tests of the event-stream driver.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/child_process.hpp"

namespace {

// A line of the size and shape eslogger writes for an exec event.
const char* kLine = R"({"schema_version":1,"version":7,"time":"2024-03-01T11:00:00.000000000Z",)"
                    R"("mach_time":123456789,"seq_num":1,"global_seq_num":1,"action_type":1,)"
                    R"("action":{"result":{"result_type":0,"result":{"auth":0}}},"event_type":9,)"
                    R"("event":{"exec":{"args":["/bin/ls","-l"],"cwd":{"path":"/tmp"}}},)"
                    R"("process":{"executable":{"path":"/bin/ls"},"signing_id":"com.apple.ls"}})";

std::string standInPath() {
  return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "tools" /
          "eslogger")
      .string();
}

void BM_StandInFloodThroughRunner(benchmark::State& state) {
  // The expected line count comes from the benchmark's argument, 500000 as registered.
  const long lines = state.range(0);
  const std::string recording =
      (std::filesystem::temp_directory_path() / ("dh_flood_" + std::to_string(::getpid())))
          .string();
  // The recording holds the single exec line, so every line the child writes has the same size.
  std::ofstream(recording) << kLine << '\n';
  setenv("ESLOGGER_STANDIN_RECORDING", recording.c_str(), 1);
  setenv("ESLOGGER_STANDIN_FLOOD", "1", 1);
  setenv("ESLOGGER_STANDIN_COUNT", std::to_string(lines).c_str(), 1);
  setenv("ESLOGGER_STANDIN_EXIT", "0", 1);

  long totalLines = 0;
  long totalBytes = 0;
  for (auto _ : state) {
    platform::ChildProcess child({standInPath(), "exec"});
    long seen = 0;
    long bytes = 0;
    auto launched = child.launch(
        std::nullopt,
        [&](std::string_view chunk) {
          // Only line feeds are counted, so a line split across two chunks is counted once, in the
          // chunk that ends it.
          seen += std::count(chunk.begin(), chunk.end(), '\n');
          bytes += static_cast<long>(chunk.size());
        },
        nullptr, nullptr);
    if (!launched) {
      state.SkipWithError(launched.error().message().c_str());
      break;
    }
    // Waiting for the child to end lets all of its output reach the callback before `seen` is
    // compared with the line count.
    child.waitForTermination();
    if (seen != lines) state.SkipWithError("lines lost");
    totalLines += seen;
    totalBytes += bytes;
  }
  // Totals over all iterations; the library turns them into lines and bytes per second of real
  // time.
  state.SetItemsProcessed(totalLines);
  state.SetBytesProcessed(totalBytes);
  std::filesystem::remove(recording);
}
BENCHMARK(BM_StandInFloodThroughRunner)->Arg(500000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
