// The Hall-of-Fame cache's hot paths: a shared-pool merge under the registry's lock while other
// bots wait for it, the rarity rebuild, and the pool file's encode and decode.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/bot/arena/scrapbook_index.hpp"
#include "app/bot/registries/scrapbook_cache.hpp"
#include "core/clock.hpp"

namespace {

namespace sc = tovik_sf_lib::bot::scrapbook_cache;
namespace si = tovik_sf_lib::bot::scrapbook_index;

constexpr std::int64_t kBenchNow = 1'700'000'000;

sc::AlbumIdent bench_ident(std::size_t i) {
  sc::AlbumIdent ident;
  ident.model_id = static_cast<std::uint16_t>(1 + i % 80);
  ident.color = static_cast<std::uint8_t>(1 + i % 5);
  ident.class_ = static_cast<std::uint8_t>(i % 3);
  ident.typ = static_cast<std::uint8_t>(1 + i % 10);
  return ident;
}

sc::HofCache bench_cache(std::size_t players) {
  sc::HofCache cache;
  for (std::size_t i = 0; i < players; ++i) {
    auto& p = cache.players["Player number " + std::to_string(i)];
    p.level = static_cast<std::uint16_t>(100 + i % 300);
    p.last_seen = kBenchNow - static_cast<std::int64_t>(i);
    p.player_id = static_cast<std::uint32_t>(i + 1);
    p.stats = 5000;
    p.guild = "Guild " + std::to_string(i % 500);
    for (std::size_t k = 0; k < 10; ++k)
      p.idents.push_back(bench_ident(i * 7 + k));
  }
  return cache;
}

std::vector<si::PoolPlayer> bench_pool(std::size_t players) {
  std::vector<si::PoolPlayer> out;
  for (std::size_t i = 0; i < players; ++i) {
    si::PoolPlayer p;
    p.name = "Pooled " + std::to_string(i);
    p.level = 120;
    p.age_secs = 60;
    for (std::size_t k = 0; k < 10; ++k)
      p.idents.push_back(si::ident_to_wire(bench_ident(i + k)));
    out.push_back(std::move(p));
  }
  return out;
}

// 20 bots share one registry: each thread merges 8,000 pooled players into its own character's
// cache of 40,000 under the one lock, so the time per iteration includes waiting for the others.
void BM_ScrapbookMergeUnderRegistryLock(benchmark::State& state) {
  static tovik_sf_core::clock::SystemClock clock;
  static sc::HofCacheRegistry registry(clock, [] { return std::optional<std::filesystem::path>(); });
  const std::string key = "srv|bot" + std::to_string(state.thread_index());
  registry.with_cache(key, [](sc::HofCache& cache) { cache = bench_cache(40'000); });
  const auto pool = bench_pool(8'000);
  std::int64_t now = kBenchNow;
  for (auto _ : state)
    registry.with_cache(key, [&](sc::HofCache& cache) {
      benchmark::DoNotOptimize(si::merge_pool_players(cache, pool, ++now));
    });
}
BENCHMARK(BM_ScrapbookMergeUnderRegistryLock)->Threads(1)->Threads(20)->UseRealTime();

void BM_ScrapbookRarityRebuild(benchmark::State& state) {
  auto cache = bench_cache(static_cast<std::size_t>(state.range(0)));
  const sc::IdentSet album;
  for (auto _ : state) {
    sc::rebuild_rarity(cache, album, kBenchNow);
    benchmark::DoNotOptimize(cache.rarity.size());
  }
}
BENCHMARK(BM_ScrapbookRarityRebuild)->Arg(40'000)->Arg(100'000);

void BM_ScrapbookPoolEncode(benchmark::State& state) {
  const auto cache = bench_cache(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(sc::encode_pool_file(cache, kBenchNow));
}
BENCHMARK(BM_ScrapbookPoolEncode)->Arg(40'000)->Arg(100'000);

void BM_ScrapbookPoolDecode(benchmark::State& state) {
  const auto bytes = sc::encode_pool_file(bench_cache(40'000), kBenchNow);
  for (auto _ : state)
    benchmark::DoNotOptimize(sc::decode_pool_file(bytes, kBenchNow));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ScrapbookPoolDecode);

}  // namespace
