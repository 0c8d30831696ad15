// Files with many keys: the retention sweep's pruning of a fight history and of a statistics file
// whose record holds 50,000 or 200,000 keys (one old record dropped, so the text is written again),
// the whole sweep over a data folder holding both, and the configuration-layer command over a
// global layer of as many keys, its reply written as the dispatcher writes it. Beside each, the
// yardstick of the ordered tree the earlier versions parsed these texts into.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/commands/character.hpp"
#include "app/config/bot_config_json.hpp"
#include "app/config/methods.hpp"
#include "app/files/paths.hpp"
#include "app/runtime/retention.hpp"
#include "app/state.hpp"
#include "bench/bench_home.hpp"
#include "bench/quiet_logs.hpp"

namespace {

namespace fs = std::filesystem;
namespace retention = tovik_sf_lib::retention;

constexpr const char* kOldStamp = "2001-01-01T00:00:00.000000Z";
constexpr const char* kNewStamp = "2999-01-01T00:00:00.000000Z";

// `keys` members of small values of every kind, in the order a writer would give them.
std::string wide_members(std::size_t keys) {
  std::string out;
  out.reserve(keys * 24);
  for (std::size_t i = 0; i < keys; ++i) {
    if (i > 0) out += ',';
    switch (i % 4) {
      case 0:
        fmt::format_to(std::back_inserter(out), R"("k{:06}":{})", i, i);
        break;
      case 1:
        fmt::format_to(std::back_inserter(out), R"("k{:06}":"v{}")", i, i);
        break;
      case 2:
        fmt::format_to(std::back_inserter(out), R"("k{:06}":{}.5)", i, i);
        break;
      default:
        fmt::format_to(std::back_inserter(out), R"("k{:06}":true)", i);
        break;
    }
  }
  return out;
}

std::string wide_history(std::size_t keys) {
  return fmt::format(R"([{{"id":1,"timestamp":"{}","won":true}},{{"id":2,"timestamp":"{}",{}}}])", kOldStamp,
                     kNewStamp, wide_members(keys));
}

std::string wide_statistics(std::size_t keys) {
  return fmt::format(R"({{"snapshots":[{{"timestamp":"{}"}},{{"timestamp":"{}"}}],{}}})", kOldStamp,
                     kNewStamp, wide_members(keys));
}

const retention::Clock::time_point& cutoff() {
  static const auto when = retention::parse_timestamp("2020-01-01T00:00:00Z").value();
  return when;
}

void BM_PruneWideHistory(benchmark::State& state) {
  const auto text = wide_history(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(retention::pruned_history_text(text, cutoff()));
}
BENCHMARK(BM_PruneWideHistory)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_PruneWideStatistics(benchmark::State& state) {
  const auto text = wide_statistics(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(retention::pruned_analytics_text(text, cutoff()));
}
BENCHMARK(BM_PruneWideStatistics)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// The yardstick: the same pruning through the ordered tree, as every version before this one did
// it (a parse, the records before the cutoff dropped, a compact dump).
void BM_PruneWideHistory_OrderedTree(benchmark::State& state) {
  using Json = nlohmann::ordered_json;
  const auto text = wide_history(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const Json list = Json::parse(text, nullptr, false);
    Json kept = Json::array();
    for (const auto& item : list) {
      if (*retention::parse_timestamp(item["timestamp"].get<std::string>()) >= cutoff()) kept.push_back(item);
    }
    benchmark::DoNotOptimize(kept.dump());
  }
}
// One pass each: at 200,000 keys a pass takes a minute.
BENCHMARK(BM_PruneWideHistory_OrderedTree)
    ->Arg(50'000)
    ->Arg(200'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::trunc) << text;
}

// What the set-up hook ran on the main thread before the window could show: one sweep over a data
// folder with a wide fight history and a wide statistics file, both pruned.
void BM_RetentionSweepWideFiles(benchmark::State& state) {
  tsf_bench::quiet_logs();
  tsf_bench::data_home();
  const auto keys = static_cast<std::size_t>(state.range(0));
  const auto history = wide_history(keys);
  const auto statistics = wide_statistics(keys);
  const auto history_file = *tovik_sf_lib::files::data_dir() / "battle_history" / "s1_wide.json";
  const auto statistics_file = *tovik_sf_lib::files::analytics_dir() / "s1_wide.json";
  for (auto _ : state) {
    state.PauseTiming();
    write_text(history_file, history);
    write_text(statistics_file, statistics);
    state.ResumeTiming();
    retention::retention_sweep_now();
  }
  fs::remove(history_file);
  fs::remove(statistics_file);
}
BENCHMARK(BM_RetentionSweepWideFiles)
    ->Arg(50'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What the idle program keeps after the first sweep of a start with a wide history and statistics
// file: the resident size before the files are read and after the sweep has pruned them, in MiB.
void BM_RetentionSweepKeptMemory(benchmark::State& state) {
  tsf_bench::quiet_logs();
  tsf_bench::data_home();
  const auto keys = static_cast<std::size_t>(state.range(0));
  const auto history_file = *tovik_sf_lib::files::data_dir() / "battle_history" / "s1_kept.json";
  const auto statistics_file = *tovik_sf_lib::files::analytics_dir() / "s1_kept.json";
  double kept_mib = 0;
  for (auto _ : state) {
    state.PauseTiming();
    write_text(history_file, wide_history(keys));
    write_text(statistics_file, wide_statistics(keys));
    const long before = resident_kib();
    state.ResumeTiming();
    retention::retention_sweep_now();
    kept_mib = static_cast<double>(resident_kib() - before) / 1024.0;
  }
  state.counters["kept_mib"] = kept_mib;
  fs::remove(history_file);
  fs::remove(statistics_file);
}
BENCHMARK(BM_RetentionSweepKeptMemory)->Arg(200'000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LoadConfigStufenWideLayer(benchmark::State& state) {
  tsf_bench::quiet_logs();
  tsf_bench::data_home();
  namespace methods = tovik_sf_lib::config::methods;
  const auto data = *tovik_sf_lib::files::data_dir();
  write_text(
      methods::global_stufe_path(data),
      fmt::format(R"({{"stufen_format":1,{}}})", wide_members(static_cast<std::size_t>(state.range(0)))));
  tovik_sf_lib::AppState app;
  auto& list = app.sessions->list;
  list.slots.push_back(std::make_shared<tovik_sf_lib::SessionSlot>());
  list.infos.push_back(tovik_sf_lib::SessionInfo{"https://s1.example.net/", "Hero", "acc"});
  tovik_sf_lib::dispatch::CommandContext call{.shell = nullptr,
                                              .state = &app,
                                              .app_context = nullptr,
                                              .outbound = nullptr,
                                              .command = "load_config_stufen"};
  const nlohmann::json args = {{"index", 0}};
  for (auto _ : state) {
    auto reply = tovik_sf_lib::commands::load_config_stufen(call, args);
    if (!reply) {
      state.SkipWithError(reply.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(reply->dump());
  }
  fs::remove(methods::global_stufe_path(data));
}
// The yardstick: the reply's layer made as before, its text parsed back into the ordered tree.
void BM_LoadConfigStufenWideLayer_OrderedTree(benchmark::State& state) {
  namespace methods = tovik_sf_lib::config::methods;
  const auto data = tsf_bench::data_home() / "yardstick";
  write_text(
      methods::global_stufe_path(data),
      fmt::format(R"({{"stufen_format":1,{}}})", wide_members(static_cast<std::size_t>(state.range(0)))));
  const auto layer = methods::read_json_object(methods::global_stufe_path(data));
  for (auto _ : state) {
    const auto reply = tovik_sf_lib::dispatch::ReplyJson::parse(
        tovik_sf_lib::config::json_to_text(methods::layer_to_value(layer), false));
    benchmark::DoNotOptimize(reply.dump());
  }
  fs::remove(methods::global_stufe_path(data));
}
BENCHMARK(BM_LoadConfigStufenWideLayer_OrderedTree)
    ->Arg(50'000)
    ->Arg(200'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_LoadConfigStufenWideLayer)
    ->Arg(50'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
