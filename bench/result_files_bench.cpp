// What storing a pair in a result file costs, beside the raw simdjson parse of the same values, all
// measured in one run so that the ratios hold.
//
// storeValue: the hot path of an event worker, one pair per call, each value an Endpoint Security
// message of about 2.5 KB as compact JSON (quotes everywhere, "\/" in its paths), under a key made
// of a start time and a sequence number; storeValueAsTable: the same through the table form.
// storePairs: 10k and 1M pairs of ~3 KB into a fresh file and the ratio of their times per pair; a
// cost per pair that grows with the file shows as a ratio well above 1. The 1M file takes ~3.5 GB
// in the temp folder while it runs; it is removed afterwards.
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_folder.hpp"
#include "duskhollow/utilities/result_files.hpp"

namespace {

constexpr int kValues = 1000;

std::map<long, double> secondsPerPair;
std::map<std::string, double> pairsPerSecond;

// An open event as eslogger writes it: compact, every "/" of a path written "\/".
std::string esMessage(std::mt19937& random, long sequence) {
  auto pick = [&](std::initializer_list<const char*> options) {
    return std::string(options.begin()[random() % options.size()]);
  };
  auto process = [&](const std::string& path, const std::string& signingId) {
    return R"({"audit_token":{"pid":)" + std::to_string(100 + random() % 90000) +
           R"(,"euid":501,"ruid":501,"egid":20,"rgid":20,"auid":501,"asid":100017,"pidversion":)" +
           std::to_string(random() % 200000) +
           R"(},"ppid":1,"original_ppid":1,"group_id":412,"session_id":100017,)"
           R"("codesigning_flags":570522385,"is_platform_binary":true,"is_es_client":false,)"
           R"("cdhash":"1f0e3dad99908345f7439f8ffabdffc4c5b2a1d0","signing_id":")" +
           signingId + R"(","team_id":null,"executable":{"path":")" + path +
           R"(","path_truncated":false,"stat":{"st_dev":16777232,"st_ino":1152921500312170012,)"
           R"("st_mode":33261,"st_nlink":1,"st_uid":0,"st_gid":0,"st_rdev":0,"st_size":1234567,)"
           R"("st_blksize":4096,"st_blocks":2416,"st_flags":524320,"st_gen":0,)"
           R"("st_mtimespec":"2026-02-11T08:12:54.000000000Z",)"
           R"("st_ctimespec":"2026-02-11T08:12:54.000000000Z"}},)"
           R"("tty":null,"start_time":"2026-03-01T12:00:05.123456Z",)"
           R"("responsible_audit_token":{"pid":1,"euid":0,"ruid":0,"egid":0,"rgid":0,"auid":-1,)"
           R"("asid":100000,"pidversion":1},"parent_audit_token":{"pid":1,"euid":0,"ruid":0,)"
           R"("egid":0,"rgid":0,"auid":-1,"asid":100000,"pidversion":1}})";
  };
  const std::string executable =
      pick({R"(\/System\/Library\/PrivateFrameworks\/CoreSpotlight.framework\/spotlightknowledged)",
            R"(\/Applications\/Example Tool.app\/Contents\/MacOS\/Example Tool)",
            R"(\/usr\/libexec\/trustd)"});
  std::string file = pick({R"(\/Users\/alice\/Library\/Caches\/com.example.tool\/Cache.db)",
                           R"(\/private\/var\/folders\/x1\/abc\/T\/tmp.quote\"d.txt)",
                           R"(\/Library\/Preferences\/SystemConfiguration\/preferences.plist)"});
  // An exec: the new image as a whole process record beside the acting one, with its arguments.
  return R"({"schema_version":1,"version":7,"time":"2026-03-01T12:00:06.282829021Z",)"
         R"("mach_time":4812993002741,"seq_num":)" +
         std::to_string(sequence) + R"(,"global_seq_num":)" + std::to_string(sequence) +
         R"(,"action_type":1,"action":{"result":{"result_type":0,"result":{"auth":0}}},)"
         R"("event_type":9,"thread":{"thread_id":812345},"event":{"exec":{"target":)" +
         process(executable, "com.example.tool") + R"(,"args":[")" + executable +
         R"(","--config",")" + file +
         R"(","-v"],"cwd":{"path":"\/","path_truncated":false,)"
         R"("stat":{"st_dev":16777232,"st_ino":2,"st_mode":16877,"st_nlink":22,"st_uid":0,)"
         R"("st_gid":0,"st_size":704}},"script":null,"last_fd":3}},"process":)" +
         process(R"(\/usr\/libexec\/xpcproxy)", "com.apple.xpc.proxy") + "}";
}

struct Values {
  std::vector<std::string> texts;
  std::size_t bytes = 0;
};

const Values& values() {
  static const Values corpus = [] {
    Values made;
    std::mt19937 random(20260301);
    for (long i = 0; i < kValues; ++i) {
      made.texts.push_back(esMessage(random, 4711 + i));
      made.bytes += made.texts.back().size();
    }
    return made;
  }();
  return corpus;
}

void count(benchmark::State& state, const Values& corpus) {
  const auto pairs = static_cast<double>(state.iterations()) * kValues;
  state.SetItemsProcessed(state.iterations() * kValues);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(corpus.bytes));
  state.counters["bytes_per_value"] = static_cast<double>(corpus.bytes) / kValues;
  state.counters["time_per_pair"] =
      benchmark::Counter(pairs, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void rawParse(benchmark::State& state) {
  const Values& corpus = values();
  simdjson::dom::parser parser;
  for (auto _ : state) {
    for (const std::string& text : corpus.texts) {
      simdjson::dom::element root;
      if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) {
        state.SkipWithError("a value is not JSON");
        return;
      }
      benchmark::DoNotOptimize(root);
    }
  }
  count(state, values());
}

// Stores every value once per iteration under keys that never repeat, into one growing file.
void store(benchmark::State& state, bool asTable) {
  const Values& corpus = values();
  dh_bench::BenchFolder folder("1718000000123_sample_main_esf.json");
  if (!folder.ok()) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::string path = folder.resultFile();
  char key[64] = "2026-03-01T12:00:05.123456Z_";
  const std::size_t prefix = std::char_traits<char>::length(key);
  long sequence = 0;
  for (auto _ : state) {
    for (const std::string& value : corpus.texts) {
      char* end = std::to_chars(key + prefix, key + sizeof key, ++sequence).ptr;
      const std::string_view keyText(key, static_cast<std::size_t>(end - key));
      if (asTable) {
        duskhollow::appendToJSONFile({{std::string(keyText), value}}, path);
      } else {
        duskhollow::appendToJSONFile(keyText, value, path);
      }
    }
  }
  count(state, corpus);
}

void storeValue(benchmark::State& state) { store(state, false); }
void storeValueAsTable(benchmark::State& state) { store(state, true); }

BENCHMARK(rawParse);
BENCHMARK(storeValue);
BENCHMARK(storeValueAsTable);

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
  dh_bench::BenchFolder folder("1718000000123_sample_main_esf.json");
  if (!folder.ok()) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::string path = folder.resultFile();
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
}

BENCHMARK(storePairs)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Prints the usual table, then each store rate as a share of the raw parse rate.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto rate = run.counters.find("items_per_second");
      if (run.error_occurred || rate == run.counters.end()) continue;
      pairsPerSecond[run.run_name.str()] = rate->second.value;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double raw = pairsPerSecond["rawParse"];
  for (const char* name : {"storeValue", "storeValueAsTable"}) {
    if (raw > 0 && pairsPerSecond.count(name) != 0) {
      std::printf("%-18s %6.2f of the raw parse rate\n", name, pairsPerSecond[name] / raw);
    }
  }
  if (secondsPerPair.count(10'000) != 0 && secondsPerPair.count(1'000'000) != 0) {
    std::printf("time per pair: %.2f us at 10k pairs, %.2f us at 1M pairs, ratio %.2f\n",
                1e6 * secondsPerPair[10'000], 1e6 * secondsPerPair[1'000'000],
                secondsPerPair[1'000'000] / secondsPerPair[10'000]);
  }
  return 0;
}
