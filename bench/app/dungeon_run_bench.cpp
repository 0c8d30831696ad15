// One Dungeon run with every light and shadow dungeon open at its first stage, on the real
// simulator, with a game that answers at once: the rating of each candidate (100 fights each), then
// the precise re-measure race within its 20,000-fight budget and the fight request. The run holds
// the session lock from start to end, so the time per run is the time the lock is held. Args: the
// character's base attributes (a character that wins everywhere keeps every candidate in the race;
// a middling one sends only the close ones on), and whether the race runs at all.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/bot/dungeons/dungeon.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/registries/registries.hpp"
#include "bench/bench_home.hpp"
#include "core/clock.hpp"
#include "core/simulate/monsters.hpp"
#include "tests/support/game_session.hpp"

namespace {

namespace dungeon_bench_sim = tovik_sf_core::simulate;
namespace dungeon_bench_gs = tovik_sf_core::gamestate;

void BM_DungeonRunEveryDungeonOpen(benchmark::State& state) {
  const auto& home = tsf_bench::data_home();  // for the decision tally
  auto& clock = tovik_sf_core::clock::system_clock();
  tovik_sf_lib::bot::Registries regs(clock, tovik_sf_lib::files::fixed_data_folder(home / "data"));
  tovik_sf_lib::config::BotConfig config;
  config.auto_dungeon = config.auto_twister = true;
  config.auto_tower = config.auto_dungeon_portal = config.auto_class_dungeon = false;
  config.dungeon_choice_precise = state.range(1) != 0;
  config.dungeon_choice_by_xp = config.dungeon_priority_enabled = false;
  config.dungeon_min_level_diff_enabled = config.dungeon_max_level_diff_enabled = false;
  config.portal_after_quests = false;

  tovik_sf_test::GameSession session;
  auto& game = *session.state;
  game.character.name = "Bencher";
  game.character.level = 300;
  const auto a = static_cast<std::uint32_t>(state.range(0));
  game.character.attribute_basis = {a, a, a, a, a};
  game.character.backpack.resize(5);
  std::size_t open = 0;
  for (std::size_t i = 0; i < dungeon_bench_sim::kLightDungeonCount; ++i) {
    const auto number = dungeon_bench_sim::light_identifier(i);
    if (number == 14) continue;  // the Tower has a module switch of its own
    game.dungeons.light[number] = {dungeon_bench_gs::DungeonProgress::Kind::Open, 0};
    ++open;
  }
  for (std::size_t i = 0; i < dungeon_bench_sim::kShadowDungeonCount; ++i) {
    game.dungeons.shadow[dungeon_bench_sim::shadow_identifier(i)] = {
        dungeon_bench_gs::DungeonProgress::Kind::Open, 0};
    ++open;
  }
  const std::string key = "https://s1.sfgame.net/|Bencher";
  std::size_t fought = 0;
  for (auto _ : state) {
    session.sent.clear();
    tovik_sf_lib::bot::module_run::DayContext day{session, config, regs, clock, key, {}};
    auto done = tovik_sf_lib::bot::dungeon::dungeon_cycle(day);
    benchmark::DoNotOptimize(done);
    fought += session.sent.size() == 2 ? 1 : 0;
  }
  state.counters["open_dungeons"] = static_cast<double>(open);
  state.counters["runs_that_fought"] =
      benchmark::Counter(static_cast<double>(fought), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DungeonRunEveryDungeonOpen)
    ->Args({3'000, 1})
    ->Args({3'000, 0})
    ->Args({30'000, 1})
    ->Args({30'000, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
