// The item planner on a full bag (every slot worn, every bag position a candidate, two full shops),
// with the equipping simulation off and on, and the item score alone. The simulation's verdicts are
// kept for an hour by setup, so each call changes the setup to time the simulation itself.
// Counter: allocations per call (the score must make none).

#include <benchmark/benchmark.h>

#include <date/tz.h>

#include "app/bot/items/item/equipping.hpp"
#include "app/bot/items/item/locks.hpp"
#include "bench/alloc_counter.hpp"

namespace {

namespace gs = tovik_sf_core::gamestate;
namespace item = tovik_sf_lib::bot::item;
using Kind = gs::ItemType::Kind;

gs::Item planner_bench_item(Kind kind, std::uint32_t seed) {
  gs::Item it;
  it.typ = gs::ItemType::of(kind);
  it.attributes = {seed * 7 % 500, seed * 11 % 500, seed * 13 % 500, seed * 17 % 500, seed * 19 % 500};
  it.price = 1000 + seed;
  it.full_model_id = seed;
  it.type_specific_val = seed % 300;
  it.upgrade_count = static_cast<std::uint8_t>(seed % 5);
  if (kind == Kind::Weapon) {
    it.typ.min_dmg = 100 + seed % 50;
    it.typ.max_dmg = 200 + seed % 80;
  }
  if (seed % 3 == 0) it.gem_slot = gs::GemSlot{gs::Gem{gs::GemType::Strength, seed % 90}};
  return it;
}

struct PlannerBenchWorld {
  tovik_sf_core::clock::SystemClock clock;
  tovik_sf_lib::bot::Registries regs{clock, [] { return std::optional<std::filesystem::path>(); },
                                     date::locate_zone("UTC")};
  gs::GameState state;
  tovik_sf_lib::config::BotConfig config;
  std::string key = "bench|Anna";

  explicit PlannerBenchWorld(bool simulate) {
    item::reset_item_locks_for_testing([] { return std::optional<std::filesystem::path>(); });
    auto& ch = state.character;
    ch.name = "Anna";
    ch.level = 300;
    ch.class_ = gs::Class::Warrior;
    ch.attribute_basis = {3000, 800, 800, 2500, 1200};
    constexpr Kind kKinds[] = {Kind::Hat,  Kind::BreastPlate, Kind::Gloves,   Kind::FootWear, Kind::Amulet,
                               Kind::Belt, Kind::Ring,        Kind::Talisman, Kind::Weapon,   Kind::Shield};
    for (std::uint32_t s = 0; s < 10; ++s)
      ch.equipment[s] = planner_bench_item(kKinds[s], 500 + s);
    ch.backpack.resize(45);
    for (std::uint32_t i = 0; i < ch.backpack.size(); ++i)
      ch.backpack[i] = planner_bench_item(kKinds[i % 10], i + 1);
    for (auto& shop : state.shops)
      for (std::uint32_t p = 0; p < shop.items.size(); ++p)
        shop.items[p] = planner_bench_item(kKinds[(p * 3) % 10], 900 + p);
    state.dungeons.light[1] = {gs::DungeonProgress::Kind::Open, 4};
    state.dungeons.light[14] = {gs::DungeonProgress::Kind::Open, 20};
    state.blacksmith.emplace().dismantle_left = 0;
    config.equip_by_simulation = simulate;
    config.keep_slots_free = 0;
    config.min_item_boost_percent = 1e9;  // nothing qualifies: every stage runs to its end
  }
};

void BM_ItemPlannerFullBag(benchmark::State& bench) {
  PlannerBenchWorld world(bench.range(0) != 0);
  const std::uint64_t before = tovik_sf_bench::allocations();
  for (auto _ : bench) {
    // A bought point more gives another seed, so the memo of the last verdict does not answer.
    ++world.state.character.attribute_basis[4];
    const item::ItemContext ctx{world.state, world.config, world.key, world.regs};
    benchmark::DoNotOptimize(item::equipping::run(ctx, 0));
  }
  bench.counters["allocs_per_call"] =
      static_cast<double>(tovik_sf_bench::allocations() - before) / static_cast<double>(bench.iterations());
}
BENCHMARK(BM_ItemPlannerFullBag)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ItemScore(benchmark::State& bench) {
  const auto it = planner_bench_item(Kind::Weapon, 42);
  const std::uint64_t before = tovik_sf_bench::allocations();
  for (auto _ : bench)
    benchmark::DoNotOptimize(item::item_score(it, gs::Class::Warrior,
                                              tovik_sf_lib::config::GearCompareMode::NoUpgrades,
                                              item::kDefaultItemWeights));
  bench.counters["allocs_per_call"] =
      static_cast<double>(tovik_sf_bench::allocations() - before) / static_cast<double>(bench.iterations());
}
BENCHMARK(BM_ItemScore);

}  // namespace
