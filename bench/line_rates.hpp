// The figures of the event-path benchmarks: lines and bytes per second with the CPU time per line,
// and the raw simdjson parse of a corpus that every other figure is a ratio of.
#pragma once

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <string>

#include "cpu_time.hpp"
#include "event_corpus.hpp"

namespace dh_bench {

inline void countLines(benchmark::State& state, long lines, long bytes, double cpuSeconds) {
  state.SetItemsProcessed(lines);
  state.SetBytesProcessed(bytes);
  if (lines > 0) state.counters["cpu_ns_per_line"] = cpuSeconds * 1e9 / static_cast<double>(lines);
}

// Every line of the corpus parsed by simdjson's DOM parser and nothing more.
inline void rawParse(benchmark::State& state, const Corpus& c) {
  simdjson::dom::parser parser;
  const double cpu = processCpuSeconds();
  for (auto _ : state) {
    for (const std::string& line : c.lines) {
      simdjson::dom::element root;
      if (parser.parse(line.data(), line.size()).get(root) != simdjson::SUCCESS) {
        state.SkipWithError("corpus line is not JSON");
        return;
      }
      benchmark::DoNotOptimize(root);
    }
  }
  countLines(state, state.iterations() * static_cast<long>(c.lines.size()),
             state.iterations() * static_cast<long>(c.stream.size()), processCpuSeconds() - cpu);
}

}  // namespace dh_bench
