// The statistics file at 1k, 20k, 100k and 500k snapshots (the settings' cap): serialising, the
// whole save with its fsync, and the yardstick, writing the same bytes through the same writer; a
// snapshot recorded into a 20k series with nothing old enough to thin, into a 20k series thinned to
// one per hour past its last day, and into a series at the 500k cap (the oldest drops each time);
// and a 400-record fight-history flush.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/analytics/analytics.hpp"
#include "app/battle_history/battle_history.hpp"
#include "app/files/state_file.hpp"
#include "app/runtime/runtime_limits.hpp"
#include "bench/bench_home.hpp"

namespace {

namespace analytics = tovik_sf_lib::analytics;
namespace history = tovik_sf_lib::battle_history;
namespace fs = std::filesystem;

// Inside the benchmark program's data home, which goes at exit: the saves leave hundreds of MB.
fs::path stats_bench_folder() {
  static const fs::path folder = [] {
    auto path = tsf_bench::data_home() / "stats";
    fs::create_directories(path);
    return path;
  }();
  return folder;
}

analytics::AnalyticsData stats_bench_record(std::size_t snapshots, analytics::TimePoint now) {
  analytics::AnalyticsData data;
  for (std::size_t i = 0; i < snapshots; ++i) {
    analytics::StatSnapshot s;
    s.timestamp = now - std::chrono::minutes(snapshots - i);
    s.level = 300;
    s.experience = 123456789 + i;
    s.silver = 98765432100 + i;
    s.base = analytics::BaseAttributes{1000, 2000, 3000, 4000, 5000};
    data.snapshots.push_back(s);
  }
  return data;
}

void BM_AnalyticsSerialize(benchmark::State& state) {
  const auto data =
      stats_bench_record(static_cast<std::size_t>(state.range(0)), std::chrono::system_clock::now());
  for (auto _ : state)
    benchmark::DoNotOptimize(data.serialize());
}
BENCHMARK(BM_AnalyticsSerialize)
    ->Arg(1000)
    ->Arg(20000)
    ->Arg(100000)
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond);

void BM_AnalyticsSave(benchmark::State& state) {
  const auto data =
      stats_bench_record(static_cast<std::size_t>(state.range(0)), std::chrono::system_clock::now());
  for (auto _ : state)
    benchmark::DoNotOptimize(
        analytics::save(stats_bench_folder() / "analytics", data, "https://s1.sfgame.net/", "A"));
}
BENCHMARK(BM_AnalyticsSave)->Arg(1000)->Arg(20000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);

// The same bytes, already made, through the same writer (temporary file, fsync, rename).
void BM_AnalyticsWriteItsBytes(benchmark::State& state) {
  const auto text =
      stats_bench_record(static_cast<std::size_t>(state.range(0)), std::chrono::system_clock::now())
          .serialize();
  for (auto _ : state)
    benchmark::DoNotOptimize(tovik_sf_lib::files::write(stats_bench_folder() / "bytes.json", text));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_AnalyticsWriteItsBytes)
    ->Arg(1000)
    ->Arg(20000)
    ->Arg(100000)
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond);

void BM_AnalyticsRecordInto20k(benchmark::State& state) {
  auto now = analytics::TimePoint(std::chrono::system_clock::now().time_since_epoch());
  // The last 20,000 minutes fit into a full-resolution window of 8760 hours: nothing to thin.
  tovik_sf_lib::runtime_limits::analytics_full_resolution_hours = 8760;
  auto data = stats_bench_record(20000, now);
  analytics::StatSnapshot s = data.snapshots.back();
  for (auto _ : state) {
    now += std::chrono::minutes(1);
    s.timestamp = now;
    data.record(s, now);
  }
}
BENCHMARK(BM_AnalyticsRecordInto20k);

// A series two years old: the last day at full resolution and one snapshot per hour before it,
// 20,000 in all, with the default window of 24 hours. Each minute one snapshot crosses the cut-off.
void BM_AnalyticsRecordIntoThinned20k(benchmark::State& state) {
  tovik_sf_lib::runtime_limits::analytics_full_resolution_hours = 24;
  auto now = analytics::TimePoint(std::chrono::floor<std::chrono::hours>(std::chrono::system_clock::now()));
  analytics::AnalyticsData data;
  analytics::StatSnapshot s;
  s.level = 300;
  s.base = analytics::BaseAttributes{1000, 2000, 3000, 4000, 5000};
  for (int i = 18560; i > 0; --i) {
    s.timestamp = now - std::chrono::hours(24) - std::chrono::hours(i);
    data.snapshots.push_back(s);
  }
  for (int i = 1440; i > 0; --i) {
    s.timestamp = now - std::chrono::minutes(i);
    data.snapshots.push_back(s);
  }
  for (auto _ : state) {
    now += std::chrono::minutes(1);
    s.timestamp = now;
    data.record(s, now);
  }
  state.counters["snapshots"] = static_cast<double>(data.snapshots.size());
}
BENCHMARK(BM_AnalyticsRecordIntoThinned20k);

// At the cap of 500,000 with nothing old enough to thin: each record drops the oldest snapshot.
void BM_AnalyticsRecordAtThe500kCap(benchmark::State& state) {
  tovik_sf_lib::runtime_limits::analytics_full_resolution_hours = 8760;
  tovik_sf_lib::runtime_limits::analytics_max_snapshots = 500'000;
  auto now = analytics::TimePoint(std::chrono::system_clock::now().time_since_epoch());
  auto data = stats_bench_record(500'000, now);
  analytics::StatSnapshot s = data.snapshots.back();
  for (auto _ : state) {
    now += std::chrono::minutes(1);
    s.timestamp = now;
    data.record(s, now);
  }
  state.counters["snapshots"] = static_cast<double>(data.snapshots.size());
  tovik_sf_lib::runtime_limits::analytics_max_snapshots = 20'000;
}
BENCHMARK(BM_AnalyticsRecordAtThe500kCap);

void BM_HistoryFlush400(benchmark::State& state) {
  std::vector<history::BattleRecord> records;
  for (int i = 0; i < 400; ++i)
    records.push_back(history::new_record(history::BattleKind::Arena, "Arena", "Opponent", i % 2 == 0));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        history::append_records(stats_bench_folder() / "battle_history", "s|A", records));
}
BENCHMARK(BM_HistoryFlush400)->Unit(benchmark::kMillisecond);

}  // namespace
