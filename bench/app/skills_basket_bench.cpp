// The simulated attribute choice for a level-300 character with two open dungeons: cold (every call
// measures the basket, the character key is new each time) and cached (the 600-second decision of
// the same character and level answers).

#include <benchmark/benchmark.h>
#include <date/tz.h>
#include <fmt/format.h>

#include "app/bot/items/skills_basket.hpp"
#include "app/bot/registries/registries.hpp"

namespace {

namespace gs = tovik_sf_core::gamestate;
namespace skills = tovik_sf_lib::bot::skills;

struct BasketBenchWorld {
  tovik_sf_core::clock::SystemClock clock;
  tovik_sf_lib::bot::Registries regs{clock, [] { return std::optional<std::filesystem::path>(); },
                                     date::locate_zone("UTC")};
  gs::GameState state;
  tovik_sf_lib::config::BotConfig config;

  BasketBenchWorld() {
    auto& ch = state.character;
    ch.name = "Anna";
    ch.level = 300;
    ch.class_ = gs::Class::Warrior;
    ch.attribute_basis = {3000, 800, 800, 2500, 1200};
    ch.attribute_times_bought = {400, 0, 0, 300, 200};
    state.dungeons.light[1] = {gs::DungeonProgress::Kind::Open, 4};
    state.dungeons.light[14] = {gs::DungeonProgress::Kind::Open, 20};
    config.skill_type = tovik_sf_lib::config::SkillType::Simulation;
    config.auto_dungeon = true;
    config.auto_tower = false;
  }
};

void BM_SkillsBasketSimulationCold(benchmark::State& bench) {
  BasketBenchWorld world;
  std::uint64_t n = 0;
  for (auto _ : bench)
    benchmark::DoNotOptimize(
        skills::skills_basket(world.state, world.config, fmt::format("bench|{}", ++n), world.regs));
}
BENCHMARK(BM_SkillsBasketSimulationCold)->Unit(benchmark::kMillisecond);

void BM_SkillsBasketSimulationCached(benchmark::State& bench) {
  BasketBenchWorld world;
  benchmark::DoNotOptimize(skills::skills_basket(world.state, world.config, "bench|Anna", world.regs));
  for (auto _ : bench)
    benchmark::DoNotOptimize(skills::skills_basket(world.state, world.config, "bench|Anna", world.regs));
}
BENCHMARK(BM_SkillsBasketSimulationCached)->Unit(benchmark::kMicrosecond);

}  // namespace
