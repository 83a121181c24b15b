// The whole Endpoint Security path, from eslogger's pipe to the message handler: the eslogger
// stand-in floods realistic lines through the child-process runner and the driver into a handler
// that keeps nothing. Beside it, on the same lines and in the same run: the raw simdjson parse, the
// model's typed read, and the driver fed in pipe-sized chunks without a child (framing, reading,
// counting and delivery alone). All are timed by the wall clock, since the flood's work is spread
// over three processes and threads.
//
// The lines are those of event_corpus.hpp: every recorded kind, in variants of 1 to 4 KB.
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cpu_time.hpp"
#include "event_corpus.hpp"
#include "line_rates.hpp"
#include "platform/logging.hpp"
#include "ratio_reporter.hpp"
#include "tidewatch/driver/tidewatch.hpp"
#include "tidewatch/model/json_coding.hpp"
#include "tidewatch/model/message.hpp"

namespace {

using tidewatch::Tidewatch;

constexpr long kFloodLines = 200000;      // lines per flood
constexpr std::size_t kPipeRead = 65536;  // what one read of the runner takes at most

using dh_bench::Corpus;
using dh_bench::corpus;
using dh_bench::countLines;
using dh_bench::processCpuSeconds;

void RawParse(benchmark::State& state) { dh_bench::rawParse(state, corpus()); }
BENCHMARK(RawParse)->UseRealTime();

void TypedRead(benchmark::State& state) {
  const Corpus& c = corpus();
  tidewatch::JsonDecoder decoder;
  tidewatch::ESMessage message;
  const double cpu = processCpuSeconds();
  for (auto _ : state) {
    for (const std::string& line : c.lines) {
      if (decoder.decodeInto(line, message)) {
        state.SkipWithError("corpus line is no message");
        return;
      }
      benchmark::DoNotOptimize(message);
    }
  }
  countLines(state, state.iterations() * static_cast<long>(c.lines.size()),
             state.iterations() * static_cast<long>(c.stream.size()), processCpuSeconds() - cpu);
}
BENCHMARK(TypedRead)->UseRealTime();

// The driver's line processor fed the stream in pipe-sized chunks, without a child.
void DriverChunks(benchmark::State& state) {
  const Corpus& c = corpus();
  long messages = 0;
  auto driver = Tidewatch::create([&](const tidewatch::ESMessage&) { ++messages; }, nullptr,
                                  platform::LogLevel::info);
  const std::string_view stream = c.stream;
  const double cpu = processCpuSeconds();
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += kPipeRead) {
      driver->processEvent(stream.substr(at, kPipeRead));
    }
  }
  driver->processEndOfStream();
  if (messages != state.iterations() * static_cast<long>(c.lines.size())) {
    state.SkipWithError("messages lost");
  }
  countLines(state, messages, state.iterations() * static_cast<long>(c.stream.size()),
             processCpuSeconds() - cpu);
}
BENCHMARK(DriverChunks)->UseRealTime();

std::string standInPath() {
  return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "tools" /
          "eslogger")
      .string();
}

// The stand-in floods the lines through the runner and the driver to a handler that counts.
void DriverFlood(benchmark::State& state) {
  const Corpus& c = corpus();
  const std::string recording =
      (std::filesystem::temp_directory_path() / ("dh_driver_flood_" + std::to_string(::getpid())))
          .string();
  std::ofstream(recording) << c.stream;
  ::setenv("DUSKHOLLOW_ESLOGGER", standInPath().c_str(), 1);
  ::setenv("ESLOGGER_STANDIN_RECORDING", recording.c_str(), 1);
  ::setenv("ESLOGGER_STANDIN_FLOOD", "1", 1);
  ::setenv("ESLOGGER_STANDIN_COUNT", std::to_string(kFloodLines).c_str(), 1);

  long totalLines = 0;
  double totalBytes = 0;
  const double bytesPerLine = static_cast<double>(c.stream.size()) / c.lines.size();
  const double cpu = processCpuSeconds();
  for (auto _ : state) {
    state.PauseTiming();
    std::mutex mutex;
    std::condition_variable done;
    long messages = 0;  // guarded by mutex
    auto created = Tidewatch::create(
        c.events,
        [&](const tidewatch::ESMessage&) {
          std::lock_guard lock(mutex);
          if (++messages == kFloodLines) done.notify_all();
        },
        nullptr, platform::LogLevel::info);
    if (!created) {
      state.SkipWithError(created.error().description().c_str());
      break;
    }
    state.ResumeTiming();
    if (auto failure = created.value()->start()) {
      state.SkipWithError(failure->message().c_str());
      break;
    }
    {
      std::unique_lock lock(mutex);
      if (!done.wait_for(lock, std::chrono::minutes(2), [&] { return messages == kFloodLines; })) {
        state.SkipWithError("lines lost");
      }
    }
    created.value()->stop();
    totalLines += messages;
    totalBytes += static_cast<double>(messages) * bytesPerLine;
  }
  countLines(state, totalLines, static_cast<long>(totalBytes), processCpuSeconds() - cpu);
  std::filesystem::remove(recording);
}
BENCHMARK(DriverFlood)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return dh_bench::runWithRatios(argc, argv,
                                 {{"TypedRead/real_time", "RawParse/real_time", "raw parse"},
                                  {"DriverChunks/real_time", "RawParse/real_time", "raw parse"},
                                  {"DriverFlood/real_time", "RawParse/real_time", "raw parse"},
                                  {"DriverChunks/real_time", "TypedRead/real_time", "typed read"},
                                  {"DriverFlood/real_time", "TypedRead/real_time", "typed read"}});
}
