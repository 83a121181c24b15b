// One Endpoint Security worker under a flood: the eslogger stand-in repeats realistic lines (those
// of event_corpus.hpp whose kind is in the extra event set, 1 to 4 KB, the Spotlight worker's
// among them, which the filter drops) as fast as the pipe takes them, global_seq_num counting up,
// for a fixed time, and the worker's handler reads, filters, writes and stores every line as in a
// run. Beside it, in the same run and on the same lines: the raw simdjson parse, the driver's read
// alone, and the read with the filter and the writing but no store.
//
// The flood reports lines handled per second and MB/s (the worker's pace: what it falls behind
// by fills eslogger's pipe), messages stored per second, events the driver counted as lost, and
// the process's peak memory; then it reads the result file back and checks that every line the
// filter passes is in it exactly once, holding its message.
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "bench_folder.hpp"
#include "cpu_time.hpp"
#include "duskhollow/monitor/es_collector.hpp"
#include "duskhollow/utilities/generic_utilities.hpp"
#include "duskhollow/utilities/result_files.hpp"
#include "event_corpus.hpp"
#include "line_rates.hpp"
#include "platform/logging.hpp"
#include "ratio_reporter.hpp"
#include "tidewatch/driver/tidewatch.hpp"

namespace {

using dh_bench::BenchFolder;
using dh_bench::Corpus;
using dh_bench::countLines;
using dh_bench::processCpuSeconds;
using tidewatch::ESMessage;
using tidewatch::Tidewatch;

constexpr auto kFloodTime = std::chrono::seconds(2);
constexpr std::size_t kPipeRead = 65536;  // what one read of the runner takes at most

const duskhollow::EventSet& workerSet() { return duskhollow::eventTypesExtra(); }

const Corpus& lines() {
  static const Corpus subset = dh_bench::corpusFor(workerSet());
  return subset;
}

void RawParse(benchmark::State& state) { dh_bench::rawParse(state, lines()); }
BENCHMARK(RawParse)->UseRealTime();

// The driver without a child, fed the lines in pipe-sized chunks, into the given handler.
void feedDriver(benchmark::State& state, const Tidewatch::MessageHandler& handler) {
  const Corpus& c = lines();
  long handled = 0;
  auto driver = Tidewatch::create(
      [&](const ESMessage& message) {
        ++handled;
        handler(message);
      },
      nullptr, platform::LogLevel::info);
  const std::string_view stream = c.stream;
  const double cpu = processCpuSeconds();
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += kPipeRead) {
      driver->processEvent(stream.substr(at, kPipeRead));
    }
  }
  driver->processEndOfStream();
  if (handled != state.iterations() * static_cast<long>(c.lines.size())) {
    state.SkipWithError("lines lost");
  }
  countLines(state, state.iterations() * static_cast<long>(c.lines.size()),
             state.iterations() * static_cast<long>(c.stream.size()), processCpuSeconds() - cpu);
}

void Read(benchmark::State& state) {
  feedDriver(state, [](const ESMessage& message) { benchmark::DoNotOptimize(&message); });
}
BENCHMARK(Read)->UseRealTime();

// The handler's steps before the store: the filter, the writing into the stored form, the key.
Tidewatch::MessageHandler filterAndWrite() {
  struct State {
    duskhollow::NoiseLists noise = duskhollow::makeNoiseLists();
    tidewatch::JsonEncoder encoder;
    std::string key;
  };
  return [state = std::make_shared<State>()](const ESMessage& message) {
    if (!duskhollow::keepsMessage(message, workerSet(), state->noise)) return;
    const std::optional<std::string_view> text = state->encoder.encodeAsJSONString(message);
    if (!text) return;
    state->key.assign(message.process.start_time);
    state->key += '_';
    char digits[24];
    state->key.append(digits,
                      std::to_chars(digits, digits + sizeof digits, message.global_seq_num).ptr);
    benchmark::DoNotOptimize(state->key.data());
  };
}

// The handler as it was before it wrote the stored form in one pass and checked the file once a
// chunk: the message written as JSON, that text checked for UTF-8, then escaped and stored by
// appendToJSONFile, which checks the file at every pair. Kept to measure the two in one run.
Tidewatch::MessageHandler storeByPair(std::string path) {
  struct State {
    duskhollow::NoiseLists noise = duskhollow::makeNoiseLists();
    tidewatch::JsonEncoder encoder;
    std::string key;
    std::string path;
  };
  auto state = std::make_shared<State>();
  state->path = std::move(path);
  return [state](const ESMessage& message) {
    if (!duskhollow::keepsMessage(message, workerSet(), state->noise)) return;
    const std::string_view text = state->encoder.encode(message);
    if (!duskhollow::isValidUTF8(text)) return;
    state->key.assign(message.process.start_time);
    state->key += '_';
    char digits[24];
    state->key.append(digits,
                      std::to_chars(digits, digits + sizeof digits, message.global_seq_num).ptr);
    duskhollow::appendToJSONFile(state->key, text, state->path);
  };
}

void ReadFilterWrite(benchmark::State& state) { feedDriver(state, filterAndWrite()); }
BENCHMARK(ReadFilterWrite)->UseRealTime();

std::string standInPath() {
  return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "tools" /
          "eslogger")
      .string();
}

// Reads the result file back member by member (one per line) and checks that it holds exactly the
// messages with global_seq_num 1 to `handled` whose line the filter passes, each once, as the
// model's writer writes it. Returns what is wrong, or empty.
std::string checkResultFile(const std::string& path, std::int64_t handled, std::int64_t& stored) {
  const Corpus& c = lines();
  const duskhollow::NoiseLists noise = duskhollow::makeNoiseLists();
  tidewatch::JsonDecoder decoder;
  tidewatch::JsonEncoder encoder;
  std::vector<ESMessage> messages;
  std::vector<bool> kept;
  for (const std::string& line : c.lines) {
    messages.push_back(decoder.decode<ESMessage>(line).value());
    kept.push_back(duskhollow::keepsMessage(messages.back(), workerSet(), noise));
  }

  std::ifstream file(path);
  simdjson::dom::parser parser;
  std::unordered_set<std::int64_t> seen;
  std::string line;
  std::string member;
  while (std::getline(file, line)) {
    if (line == "{" || line == "}" || line == "{}") continue;
    member = "{" + line.substr(0, line.ends_with(',') ? line.size() - 1 : line.size()) + "}";
    simdjson::dom::object object;
    if (parser.parse(member).get(object) != simdjson::SUCCESS || object.size() != 1) {
      return "a line that is no member: " + line.substr(0, 120);
    }
    const auto [key, value] = *object.begin();
    const std::size_t underscore = key.rfind('_');
    std::int64_t sequence = 0;
    std::from_chars(key.data() + underscore + 1, key.data() + key.size(), sequence);
    if (sequence < 1 || sequence > handled) return "a key of no line handled: " + std::string(key);
    if (!seen.insert(sequence).second) return "a key twice: " + std::string(key);
    ESMessage expected = messages[static_cast<std::size_t>(sequence - 1) % messages.size()];
    if (!kept[static_cast<std::size_t>(sequence - 1) % kept.size()]) {
      return "a line the filter drops: " + std::string(key);
    }
    expected.global_seq_num = sequence;
    if (key != expected.process.start_time + "_" + std::to_string(sequence) ||
        value.get_string().value() != encoder.encode(expected)) {
      return "a value that is not its message: " + std::string(key);
    }
  }
  stored = static_cast<std::int64_t>(seen.size());
  std::int64_t expectedStored = 0;
  for (std::int64_t sequence = 1; sequence <= handled; ++sequence) {
    expectedStored += kept[static_cast<std::size_t>(sequence - 1) % kept.size()] ? 1 : 0;
  }
  if (stored != expectedStored) {
    return std::to_string(expectedStored - stored) + " kept lines missing from the file";
  }
  return {};
}

struct FloodOutcome {
  std::int64_t handled = 0;  // lines read, numbered 1 to handled
  double seconds = 0;
};

// The stand-in floods a driver for the worker's set into the handler for kFloodTime; reports the
// rates, the events the driver counted as lost and the peak memory.
std::optional<FloodOutcome> flood(benchmark::State& state, const BenchFolder& folder,
                                  const Tidewatch::MessageHandler& handler,
                                  std::function<void()> chunkEnd = nullptr) {
  const Corpus& c = lines();
  std::ofstream(folder.file("recording.jsonl")) << c.stream;
  ::setenv("DUSKHOLLOW_ESLOGGER", standInPath().c_str(), 1);
  ::setenv("ESLOGGER_STANDIN_RECORDING", folder.file("recording.jsonl").c_str(), 1);
  ::setenv("ESLOGGER_STANDIN_FLOOD", "1", 1);
  ::unsetenv("ESLOGGER_STANDIN_COUNT");

  auto created = Tidewatch::create(workerSet(), handler, nullptr, platform::LogLevel::info);
  if (!created) {
    state.SkipWithError(created.error().description().c_str());
    return std::nullopt;
  }
  const std::shared_ptr<Tidewatch> driver = created.value();
  driver->setChunkEndHandler(std::move(chunkEnd));
  const double cpu = processCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  if (auto failure = driver->start()) {
    state.SkipWithError(failure->message().c_str());
    return std::nullopt;
  }
  std::this_thread::sleep_for(kFloodTime);
  driver->stop();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.SetIterationTime(elapsed.count());

  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const std::int64_t handled = driver->lastGlobalSeqNum();
  const auto cycles = static_cast<std::size_t>(handled) / c.lines.size();
  std::size_t bytes = cycles * c.stream.size();
  for (std::size_t i = 0; i < static_cast<std::size_t>(handled) % c.lines.size(); ++i) {
    bytes += c.lines[i].size() + 1;
  }
  countLines(state, handled, static_cast<long>(bytes), processCpuSeconds() - cpu);
  state.counters["events_lost"] = static_cast<double>(driver->eventsDropped());
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return FloodOutcome{handled, elapsed.count()};
}

// The flood with everything but the store: what the pipe, the read, the filter and the writing
// leave for it.
void FilterWriteFlood(benchmark::State& state) {
  BenchFolder folder("1718000000123_sample_extra_esf.json");
  if (!folder.ok()) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  for (auto _ : state) flood(state, folder, filterAndWrite());
}
BENCHMARK(FilterWriteFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole worker: its handler and the store, wired to the driver as a run wires them; with
// `before`, the handler as it was (storeByPair).
void workerFlood(benchmark::State& state, bool before) {
  BenchFolder folder("1718000000123_sample_extra_esf.json");
  if (!folder.ok()) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  for (auto _ : state) {
    auto recorder = std::make_shared<duskhollow::EventRecorder>(
        workerSet(), duskhollow::makeNoiseLists(), folder.resultFile());
    std::optional<FloodOutcome> outcome =
        before ? flood(state, folder, storeByPair(folder.resultFile()))
               : flood(
                     state, folder,
                     [recorder](const ESMessage& message) { recorder->handle(message); },
                     [recorder] { recorder->endChunk(); });
    if (!outcome) return;

    duskhollow::closeResultFiles({folder.resultFile()});
    state.counters["file_MB"] =
        static_cast<double>(std::filesystem::file_size(folder.resultFile())) / 1e6;
    std::int64_t stored = 0;
    const std::string wrong = checkResultFile(folder.resultFile(), outcome->handled, stored);
    if (!wrong.empty()) {
      state.SkipWithError(wrong.c_str());
      return;
    }
    state.counters["stored_per_second"] = static_cast<double>(stored) / outcome->seconds;
    state.counters["every_kept_line_once"] = 1;
  }
}
void WorkerFlood(benchmark::State& state) { workerFlood(state, false); }
BENCHMARK(WorkerFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
void WorkerFloodBefore(benchmark::State& state) { workerFlood(state, true); }
BENCHMARK(WorkerFloodBefore)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return dh_bench::runWithRatios(
      argc, argv,
      {{"Read/real_time", "RawParse/real_time", "raw parse"},
       {"ReadFilterWrite/real_time", "RawParse/real_time", "raw parse"},
       {"FilterWriteFlood/iterations:1/manual_time", "RawParse/real_time", "raw parse"},
       {"WorkerFlood/iterations:1/manual_time", "RawParse/real_time", "raw parse"},
       {"WorkerFloodBefore/iterations:1/manual_time", "RawParse/real_time", "raw parse"},
       {"WorkerFlood/iterations:1/manual_time", "WorkerFloodBefore/iterations:1/manual_time",
        "earlier handler"}});
}
