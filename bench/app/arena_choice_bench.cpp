// The arena target choice end to end on the real simulator: one Hall-of-Fame page of 51 rows, the
// kept candidates looked up by a game that answers at once, 200 simulated fights each. Arg: how
// many candidates are kept (arena_compare_targets).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/bot/arena/counterattack.hpp"
#include "app/bot/registries/registries.hpp"
#include "bench/bench_home.hpp"
#include "core/clock.hpp"
#include "core/command/command.hpp"

namespace {

namespace choice_ca = tovik_sf_lib::bot::counterattack;
namespace choice_gs = tovik_sf_core::gamestate;
namespace choice_cmd = tovik_sf_core::command::cmd;

// The benchmark builds a fixed set of opponents and plays the game server itself: one callback
// answers commands by writing into a local GameState, the other lets the choice read that state.
// Each iteration clears the looked-up players and makes one full choice. Opponents depend only on
// their index, so runs compare like with like.
choice_gs::OtherPlayer choice_bench_player(std::uint32_t i) {
  choice_gs::OtherPlayer p;
  p.name = "Rival " + std::to_string(i);
  p.player_id = 1000 + i;
  p.rank = 450 + i;
  // Levels run from 180 to 219 and then wrap: index 45 gives 185.
  p.level = static_cast<std::uint16_t>(180 + i % 40);
  // From 1500 at index 0 to 3500 at index 50. The benchmark's own character has 3000, so indices
  // up to 37 (2980) are weaker and those from 38 (3020) stronger.
  const std::uint32_t a = 1500 + 40 * i;
  p.attribute_basis = {a, a, a, a, a};
  p.class_ = static_cast<choice_gs::Class>(i % 13);
  choice_gs::Item weapon;
  weapon.typ = choice_gs::ItemType::of(choice_gs::ItemType::Kind::Weapon);
  weapon.model_id = static_cast<std::uint16_t>(1 + i % 80);
  p.equipment[8] = weapon;
  return p;
}

void BM_ArenaTargetChoice(benchmark::State& state) {
  const auto& home = tsf_bench::data_home();  // the honour book the choice reads
  // Lives outside the timed loop, so what the registries gather in one choice is still there for
  // the next.
  tovik_sf_lib::bot::Registries regs(tovik_sf_core::clock::system_clock(),
                                     tovik_sf_lib::files::fixed_data_folder(home / "data"));
  tovik_sf_lib::config::BotConfig config;
  config.arena_compare_targets = static_cast<std::uint32_t>(state.range(0));
  config.hof_names_storage = tovik_sf_lib::config::HofNamesStorage::Off;

  // The full opponents; the page rows carry only name, rank and level, so attributes and equipment
  // become visible only through a ViewPlayer command.
  std::vector<choice_gs::OtherPlayer> players;
  std::vector<choice_gs::HallOfFamePlayer> page;
  for (std::uint32_t i = 0; i < 51; ++i) {
    players.push_back(choice_bench_player(i));
    choice_gs::HallOfFamePlayer row;
    row.name = players.back().name;
    row.rank = players.back().rank;
    row.level = players.back().level;
    page.push_back(row);
  }
  choice_gs::GameState game;
  game.character.name = "Bencher";
  game.character.level = 200;
  game.character.rank = 470;
  game.character.attribute_basis = {3000, 3000, 3000, 3000, 3000};

  // Both callbacks hold references to `game`, `players` and `page`, which must therefore outlive
  // the session.
  tovik_sf_lib::bot::scrapbook::CrawlSession session{
      [&](const tovik_sf_core::command::Command& c) -> std::expected<void, tovik_sf_core::GameError> {
        // Any other command, or a name not among the players, succeeds without changing the state.
        if (c.get_if<choice_cmd::HallOfFamePage>()) game.hall_of_fames.players = page;
        if (const auto* view = c.get_if<choice_cmd::ViewPlayer>())
          for (const auto& p : players)
            if (p.name == view->ident) game.lookup.insert_player(p);
        return {};
      },
      [&]() -> const choice_gs::GameState* { return &game; }};
  const choice_ca::ChoiceServices services{regs.hof_caches,   regs.vanished_names,
                                           regs.calibrations, regs.hof_names,
                                           regs.log_gate,     tovik_sf_core::clock::system_clock()};
  choice_ca::ChoiceRequest request;
  // Rank, level and attribute total repeat the character set up above; 15,000 is its five
  // attributes of 3000 each. Change them together.
  request.rank = 470;
  request.level = 200;
  request.auto_arena = true;
  request.xp_fights_left = true;
  request.attribute_total = 15'000;
  for (auto _ : state) {
    // Without this, later iterations would start with the players already looked up by earlier
    // ones.
    game.lookup = {};
    auto choice =
        choice_ca::choose_arena_target(services, "https://s1.sfgame.net/|Bencher", session, config, request);
    benchmark::DoNotOptimize(choice);
  }
}
BENCHMARK(BM_ArenaTargetChoice)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
