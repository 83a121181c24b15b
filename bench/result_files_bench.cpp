// Stores pairs with unique keys and ~3 KB values, as an event worker does, into a fresh result file
// and reports the time per stored pair for 10k and for 1M pairs, and their ratio. A cost per pair
// that grows with the file shows as a ratio well above 1. The 1M file takes ~3.5 GB in the temp
// folder while it runs; it is removed afterwards.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "duskhollow/utilities/result_files.hpp"

namespace {

std::map<long, double> secondsPerPair;

// A compact JSON message much like a recorded event, so escaping costs what it costs in a run.
std::string messageOfAbout3KB() {
  std::string process =
      R"({"executable":{"path":"/System/Library/PrivateFrameworks/Example.framework/Versions/A/)"
      R"(Resources/exampled","path_truncated":false,"stat":{"st_dev":16777232,"st_ino":1152921500)"
      R"(312170000,"st_mode":33261,"st_nlink":1,"st_uid":0,"st_gid":0,"st_size":1234567}},)"
      R"("audit_token":{"pid":412,"euid":0,"ruid":0,"egid":0,"rgid":0,"asid":100001},)"
      R"("signing_id":"com.example.exampled","team_id":null,"is_platform_binary":true,)"
      R"("start_time":"2026-03-01T12:00:05.123456Z","cdhash":"0123456789abcdef0123456789abcdef"})";
  std::string message = R"({"version":7,"time":"2026-03-01T12:00:06.000000Z","seq_num":0,)"
                        R"("global_seq_num":0000000000,"process":)" +
                        process + R"(,"event":{"open":{"fflag":1,"file":)";
  while (message.size() < 3000) message += process + ",";
  message += R"("end":true}}})";
  return message;
}

void storePairs(benchmark::State& state) {
  const long pairs = state.range(0);
  std::string folder = (std::filesystem::temp_directory_path() / "dh-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::string path = folder + "/1718000000123_sample_main_esf.json";
  std::string value = messageOfAbout3KB();
  const std::size_t sequenceAt = value.find("0000000000");

  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < pairs; ++i) {
      std::string sequence = std::to_string(i);
      value.replace(sequenceAt + 10 - sequence.size(), sequence.size(), sequence);
      duskhollow::appendToJSONFile({{"2026-03-01T12:00:05.123456Z_" + sequence, value}}, path);
    }
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    secondsPerPair[pairs] = elapsed.count() / static_cast<double>(pairs);
    state.counters["us_per_pair"] = 1e6 * secondsPerPair[pairs];
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["max_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  std::filesystem::remove_all(folder);
}

BENCHMARK(storePairs)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (secondsPerPair.count(10'000) != 0 && secondsPerPair.count(1'000'000) != 0) {
    std::printf("time per pair: %.2f us at 10k pairs, %.2f us at 1M pairs, ratio %.2f\n",
                1e6 * secondsPerPair[10'000], 1e6 * secondsPerPair[1'000'000],
                secondsPerPair[1'000'000] / secondsPerPair[10'000]);
  }
  return 0;
}
