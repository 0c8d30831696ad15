// Many bots recording their module runs into the one habit registry at once, and the local date
// that the day registries reckon with. Figures: CPU per bot and cycle (flat from 50 to 200 bots is
// the goal) and the longest a record waited that did not write the file itself.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/bot/registries/local_day.hpp"
#include "app/bot/registries/module_habits.hpp"
#include "app/files/write_hooks.hpp"
#include "bench/bench_home.hpp"

namespace {

using namespace tovik_sf_lib::bot;
namespace files = tovik_sf_lib::files;

constexpr int kModulesPerBot = 24;
constexpr int kCyclesPerRound = 4;

thread_local bool habit_bench_wrote = false;

double process_cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One round: every bot runs kCyclesPerRound cycles of its modules, recording each run.
void BM_RecordModuleHabitContended(benchmark::State& state) {
  const int bots = static_cast<int>(state.range(0));
  const auto folder = tsf_bench::data_home() / fmt::format("habits-{}", bots);
  std::filesystem::remove_all(folder);
  module_habits::ModuleHabits habits(files::fixed_data_folder(folder));
  tovik_sf_lib::files::atomic_file_hooks::before_rename = [] { habit_bench_wrote = true; };

  std::atomic<std::int64_t> longest_ns{0};
  std::atomic<bool> stop{false};
  std::barrier start(bots + 1);
  std::barrier done(bots + 1);
  std::vector<std::thread> threads;
  for (int bot = 0; bot < bots; ++bot) {
    threads.emplace_back([&, bot] {
      std::vector<std::string> keys;
      for (int module = 0; module < kModulesPerBot; ++module)
        keys.push_back(fmt::format("s{}.example.net|Bot {}|Module {}", bot % 7, bot, module));
      std::uint32_t run = 0;
      while (true) {
        start.arrive_and_wait();
        if (stop) return;
        std::int64_t mine = 0;
        for (int cycle = 0; cycle < kCyclesPerRound; ++cycle) {
          for (const auto& key : keys) {
            habit_bench_wrote = false;
            const auto began = std::chrono::steady_clock::now();
            habits.record_module_habit(key, (++run % 3 == 0) ? 2 : 0);
            const auto took = std::chrono::steady_clock::now() - began;
            if (!habit_bench_wrote) mine = std::max<std::int64_t>(mine, took.count());
          }
        }
        auto seen = longest_ns.load();
        while (mine > seen && !longest_ns.compare_exchange_weak(seen, mine)) {
        }
        done.arrive_and_wait();
      }
    });
  }

  double cpu = 0;
  for (auto _ : state) {
    const double before = process_cpu_seconds();
    start.arrive_and_wait();
    done.arrive_and_wait();
    cpu += process_cpu_seconds() - before;
  }
  stop = true;
  start.arrive_and_wait();
  for (auto& thread : threads)
    thread.join();
  tovik_sf_lib::files::atomic_file_hooks::before_rename = nullptr;

  const double cycles = static_cast<double>(state.iterations()) * bots * kCyclesPerRound;
  state.counters["cpu_us_per_bot_cycle"] = cpu * 1e6 / cycles;
  state.counters["longest_wait_ms"] = static_cast<double>(longest_ns.load()) / 1e6;
  state.counters["records"] = cycles * kModulesPerBot;
}
BENCHMARK(BM_RecordModuleHabitContended)->Arg(50)->Arg(200)->UseRealTime()->Unit(benchmark::kMillisecond);

// `tz`: the TZ of the run, or none for the system's zone.
void local_date_in(benchmark::State& state, const char* tz) {
  std::optional<std::string> saved;
  if (const char* old = std::getenv("TZ")) saved = old;
  if (tz != nullptr) {
    ::setenv("TZ", tz, 1);
  } else {
    ::unsetenv("TZ");
  }
  auto now = std::chrono::system_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(local_day::local_date(now));
    now += std::chrono::seconds(7);
  }
  if (saved) {
    ::setenv("TZ", saved->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
}

void BM_LocalDateSystemZone(benchmark::State& state) {
  local_date_in(state, nullptr);
}
BENCHMARK(BM_LocalDateSystemZone);

void BM_LocalDateZoneFromTz(benchmark::State& state) {
  local_date_in(state, "Europe/Berlin");
}
BENCHMARK(BM_LocalDateZoneFromTz);

}  // namespace
