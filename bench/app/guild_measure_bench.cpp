// The guild measurement and the recruit search over 10,000 and 100,000 cached players: their
// latency, and how long another user of the shared Hall-of-Fame registry waits meanwhile
// (max_wait_ms: the longest a contending look-up took while the call ran).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/bot/guild/guild_adviser.hpp"
#include "app/bot/guild/guild_rules.hpp"
#include "app/bot/registries/scrapbook_cache.hpp"
#include "core/clock.hpp"

namespace {

namespace sc = tovik_sf_lib::bot::scrapbook_cache;

sc::HofCacheRegistry& guild_bench_registry(std::size_t players) {
  static tovik_sf_core::clock::SystemClock clock;
  static sc::HofCacheRegistry registry(clock, [] { return std::optional<std::filesystem::path>(); });
  registry.with_cache("srv|" + std::to_string(players), [players](sc::HofCache& cache) {
    if (!cache.players.empty()) return;
    for (std::size_t i = 0; i < players; ++i) {
      auto& p = cache.players["Player number " + std::to_string(i)];
      p.level = static_cast<std::uint16_t>(100 + i % 300);
      p.last_seen = 1'700'000'000 - static_cast<std::int64_t>(i);
      p.stats = static_cast<std::uint32_t>(i % 7 == 0 ? 0 : 1000 + i % 5000);
      // A third without a guild, the rest in 2,000 guilds.
      if (i % 3 != 0) p.guild = "Guild " + std::to_string(i % 2'000);
    }
  });
  return registry;
}

// Runs `work` while a second thread keeps looking up another key of the same registry.
template <typename Work>
void guild_bench_contended(benchmark::State& state, Work&& work) {
  const auto players = static_cast<std::size_t>(state.range(0));
  auto& registry = guild_bench_registry(players);
  const std::string key = "srv|" + std::to_string(players);
  std::atomic<bool> running{true};
  std::atomic<std::int64_t> max_wait_ns{0};
  std::jthread contender([&] {
    while (running.load()) {
      const auto start = std::chrono::steady_clock::now();
      registry.with_cache("srv|other", [](sc::HofCache&) {});
      const auto waited = (std::chrono::steady_clock::now() - start).count();
      auto seen = max_wait_ns.load();
      while (waited > seen && !max_wait_ns.compare_exchange_weak(seen, waited)) {
      }
      std::this_thread::yield();
    }
  });
  for (auto _ : state)
    work(registry, key);
  running = false;
  state.counters["max_wait_ms"] = static_cast<double>(max_wait_ns.load()) / 1e6;
}

void BM_MeasureGuild(benchmark::State& state) {
  guild_bench_contended(state, [](sc::HofCacheRegistry& registry, const std::string& key) {
    benchmark::DoNotOptimize(tovik_sf_lib::bot::guild_adviser::measure_guild(registry, key, 1));
  });
}
BENCHMARK(BM_MeasureGuild)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_RecruitCandidates(benchmark::State& state) {
  guild_bench_contended(state, [](sc::HofCacheRegistry& registry, const std::string& key) {
    benchmark::DoNotOptimize(tovik_sf_lib::bot::guild_rules::recruit_candidates(registry, key, 150, 250, 40));
  });
}
BENCHMARK(BM_RecruitCandidates)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
