// One legendary-dungeon pass without the network for 50 characters in turn, each tracing: the
// ladder's door choice with its run-record save, the progress memo and the trace line with its
// file append. What a pass costs besides the game's answer.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "app/bot/dungeons/legendary_dungeon/bookkeeping.hpp"
#include "app/bot/dungeons/legendary_dungeon/decide.hpp"
#include "app/bot/registries/registries.hpp"
#include "bench/bench_home.hpp"
#include "core/clock.hpp"
#include "core/command/json_form.hpp"
#include "core/json/dom.hpp"

namespace {

namespace ld_bench = tovik_sf_lib::bot::legendary_dungeon;
namespace ld_bench_gs = tovik_sf_core::gamestate;

void BM_LegendaryDungeonPassFiftyCharacters(benchmark::State& state) {
  const auto& home = tsf_bench::data_home();
  const auto folder = tovik_sf_lib::files::fixed_data_folder(home / "ld");
  ld_bench::reset_ld_runs_for_testing(folder);
  ld_bench::reset_ld_traces_for_testing(folder);
  ld_bench::reset_gelernt_for_testing(folder);
  auto& clock = tovik_sf_core::clock::system_clock();
  tovik_sf_lib::bot::Registries regs(clock, folder);
  tovik_sf_lib::config::BotConfig config;
  config.legendary_dungeon_trace = true;

  ld_bench_gs::GameState game;
  game.character.backpack.resize(10);
  auto& event = game.legendary_dungeon;
  event.theme = tovik_sf_core::command::EventType::AbyssOfMadness;
  auto& run = event.active.emplace();
  run.stage = ld_bench_gs::DungeonStage::DoorSelect;
  run.current_hp = 700;
  run.max_hp = 1000;
  run.current_floor = 12;
  run.keys = 2;
  run.doors = {ld_bench_gs::Door{tovik_sf_core::command::DoorType::Monster1, std::nullopt},
               ld_bench_gs::Door{tovik_sf_core::command::DoorType::LockedDoor, ld_bench_gs::DoorTrap::Shark}};
  const auto now = tovik_sf_core::LocalDateTime{std::chrono::system_clock::now().time_since_epoch()};
  ld_bench_gs::LegendaryDungeonStatus status;
  status.kind = ld_bench_gs::LegendaryDungeonStatus::Kind::DoorSelect;
  status.doors = run.doors;

  std::vector<std::string> keys;
  for (int i = 0; i < 50; ++i)
    keys.push_back(fmt::format("https://s{}.sfgame.net/|Bencher{}", i % 7, i));
  for (auto _ : state) {
    for (const auto& key : keys) {
      ld_bench::LdRunState pass;
      pass.key = key;
      ld_bench::LdDecideEnv env{regs.legendary_dungeon, regs.mushroom_guard, game, now};
      const auto action = ld_bench::ld_decide(status, pass, config, env);
      regs.legendary_dungeon.store_progress(key, ld_bench::ld_state_label(status), 0, 0);
      ld_bench::LdTraceRecord record;
      record.at = "2025-01-10T12:00:00+01:00";
      record.floor = run.current_floor;
      record.cmd = "LegendaryDungeonPickDoor";
      record.args = tovik_sf_core::json::tree_text(
          tovik_sf_core::command::to_json_value(ld_bench::ld_command(*action)));
      record.decision = pass.decision;
      record.raw = "iadungeon:1/700/700/1000&timestamp:1736506800";
      ld_bench::ld_traces().ld_trace_write(key, std::move(record));
    }
  }
  state.counters["characters"] = 50;
  ld_bench::reset_ld_runs_for_testing({});
  ld_bench::reset_ld_traces_for_testing({});
  ld_bench::reset_gelernt_for_testing({});
}
BENCHMARK(BM_LegendaryDungeonPassFiftyCharacters)->Unit(benchmark::kMillisecond);

}  // namespace
