// A console reporter that prints, after the usual table, chosen rates as shares of others measured
// in the same run (a typed read as a share of the raw parse of the same lines), so that every
// figure comes with the ratio that makes it comparable across machines.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace dh_bench {

// "<name> <rate of name / rate of base> of the <baseLabel> rate".
struct Ratio {
  std::string name;
  std::string base;
  std::string baseLabel;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Ratio> ratios)
      : ConsoleReporter(OO_Tabular), ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      auto rate = run.counters.find("items_per_second");
      if (rate == run.counters.end()) continue;
      // With repetitions, the median stands for the benchmark.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || (run.run_type == Run::RT_Iteration && !medians_.contains(run.run_name.str()))) {
        rates_[run.run_name.str()] = rate->second.value;
      }
      if (median) medians_.insert(run.run_name.str());
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Ratio& ratio : ratios_) {
      const double base = rates_[ratio.base];
      const double rate = rates_[ratio.name];
      if (base <= 0 || rate <= 0) continue;
      std::printf("%-28s %6.2f of the %s rate\n", ratio.name.c_str(), rate / base,
                  ratio.baseLabel.c_str());
    }
  }

 private:
  std::vector<Ratio> ratios_;
  std::map<std::string, double> rates_;
  std::set<std::string> medians_;
};

// The benchmark program's main: runs what the command line selects and prints the ratios.
inline int runWithRatios(int argc, char** argv, std::vector<Ratio> ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::move(ratios));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace dh_bench
