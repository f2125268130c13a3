#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qln::bench {

// Shared machines are noisy: ratios are taken between medians of this many runs.
constexpr int kRepetitions = 5;

// Console output, plus the median of every benchmark kept by its name without
// the repetition decorations ("BM_Pool/4080/real_time/threads:2"), so that a
// program can print its ratios against a baseline measured in the same run.
class CMedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      const std::string name = undecorated(run.benchmark_name());
      nanos[name] = run.GetAdjustedRealTime();
      cpuNanos[name] = run.GetAdjustedCPUTime();
      const auto items = run.counters.find("items_per_second");
      if (items != run.counters.end()) rates[name] = items->second;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    printRatios();
  }

 protected:
  virtual void printRatios() = 0;

  // Median real time per run in nanoseconds, when the benchmark ran.
  std::optional<double> medianNanos(const std::string& name) const { return find(nanos, name); }
  // Median processor time of the benchmark's thread per run in nanoseconds:
  // on a loaded machine it leaves out the time other programs held the core.
  std::optional<double> medianCpuNanos(const std::string& name) const {
    return find(cpuNanos, name);
  }
  // Median items per second, when the benchmark ran and counted items.
  std::optional<double> medianRate(const std::string& name) const { return find(rates, name); }

 private:
  static std::string undecorated(std::string name) {
    const std::string repeats = "/repeats:" + std::to_string(kRepetitions);
    if (const auto at = name.find(repeats); at != std::string::npos) name.erase(at, repeats.size());
    const std::string median = "_median";
    if (name.size() > median.size() && name.ends_with(median))
      name.resize(name.size() - median.size());
    return name;
  }
  static std::optional<double> find(const std::map<std::string, double>& values,
                                    const std::string& name) {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }

  std::map<std::string, double> nanos;
  std::map<std::string, double> cpuNanos;
  std::map<std::string, double> rates;
};

// The main of a benchmark program whose reporter prints its ratios.
template <class TReporter>
int runBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qln::bench
