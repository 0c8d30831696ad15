// The fight guard: runs the arena pair and the bare loop of its draws in one process, repetitions
// interleaved, and fails when the engine does less than half the bare loop's battles per CPU
// second. Both figures come from the same run on the same core, so a loaded machine slows both and
// their ratio holds; the margin is wide (the arena pair runs about as fast as the bare loop).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class Collect final : public benchmark::ConsoleReporter {
 public:
  Collect() : ConsoleReporter(OO_Tabular) {}
  std::map<std::string, std::vector<double>> rates;  // iterations per CPU second, per benchmark

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double seconds = run.GetAdjustedCPUTime();
      if (seconds > 0) rates[run.benchmark_name()].push_back(1.0 / seconds);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::vector<std::string> args = {"tsf_fight_guard", "--benchmark_filter=^BM_ArenaPair$|^BM_ArenaDrawsOnly$",
                                   "--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                                   "--benchmark_min_time=0.05"};
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  int argc = static_cast<int>(argv.size());
  benchmark::Initialize(&argc, argv.data());
  Collect collect;
  benchmark::RunSpecifiedBenchmarks(&collect);
  benchmark::Shutdown();
  const auto pair = collect.rates.find("BM_ArenaPair");
  const auto draws = collect.rates.find("BM_ArenaDrawsOnly");
  if (pair == collect.rates.end() || draws == collect.rates.end()) {
    std::fprintf(stderr, "the guard's two benchmarks did not both run\n");
    return 1;
  }
  // Each iteration of both is a thousand battles, so iterations per second compare directly.
  const double ratio = median(pair->second) / median(draws->second);
  std::printf("arena pair / bare draws: %.3f (median of %zu and %zu repetitions)\n", ratio,
              pair->second.size(), draws->second.size());
  if (ratio < 0.5) {
    std::fprintf(stderr, "the fight engine runs at %.3f of its bare draws, below half\n", ratio);
    return 1;
  }
  return 0;
}
