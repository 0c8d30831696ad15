// The accounts overview over 50 sessions whose characters have configuration files: the whole
// command, then its two halves apart (loading the configurations, building the rows).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "app/commands/bot.hpp"
#include "app/commands/character.hpp"
#include "app/config/methods.hpp"
#include "app/state.hpp"
#include "core/misc.hpp"
#include "core/session.hpp"

namespace {

namespace fs = std::filesystem;
namespace methods = tovik_sf_lib::config::methods;

// Three benchmarks share one lazily built fixture, which fills an AppState with sessions in memory
// and saves a configuration for each in a temporary folder. The first times the command over that
// state, the second only the loads, the third only the rows. The fixture must exist before the
// storage is asked for, because it redirects XDG_CONFIG_HOME.
constexpr int kOverviewSessions = 50;

struct OverviewFixture {
  OverviewFixture() {
    // mkdtemp replaces the trailing X characters in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "tsf-overview-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    // Fetched after the variable is set, so that a location derived from it falls in the temporary
    // folder and not in the user's own configuration.
    const auto storage = tovik_sf_lib::commands::config_storage();
    for (int i = 0; i < kOverviewSessions; ++i) {
      auto session = std::make_shared<tovik_sf_core::session::Session>();
      session->server_url = *tovik_sf_core::Url::parse("https://s1.sfgame.net/");
      session->login_data = tovik_sf_core::session::DirectLogin{"char" + std::to_string(i), ""};
      // The reference stays good when `session` is moved below, since only the shared pointer
      // moves and not the object.
      auto& state = session->game_state.emplace();
      state.character.name = "Char " + std::to_string(i);
      state.character.backpack.resize(45);
      auto& guild = state.guild.emplace();
      guild.name = "Guild";
      guild.members.resize(50);
      for (auto& member : guild.members)
        member.name = "member";
      guild.chat.resize(40);
      auto own = tovik_sf_lib::config::BotConfig::defaults();
      // Sessions 0, 2, 4 and so on get true, so 25 of the 50 files have it on.
      own.server_start_enabled = i % 2 == 0;
      (void)methods::save_for_character(storage, own, session->server_url.text, session->label());
      auto slot = std::make_shared<tovik_sf_lib::SessionSlot>();
      // Empties `session`, so the save above, which reads its address and label, has to come
      // first.
      slot->session = std::move(session);
      state_.sessions->list.slots.push_back(std::move(slot));
      // Each slot gets an entry in `infos` at the same index, here an empty one.
      state_.sessions->list.infos.push_back(std::nullopt);
    }
  }
  // Runs at normal program exit, as the fixture is a function-local static.
  ~OverviewFixture() { fs::remove_all(root); }

  std::string root;
  tovik_sf_lib::AppState state_;
};

OverviewFixture& overview_fixture() {
  // Built on the first call and reused afterwards, which keeps the 50 saves out of the timed
  // loops.
  static OverviewFixture fixture;
  return fixture;
}

void BM_AccountOverviews(benchmark::State& state) {
  auto& fixture = overview_fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(tovik_sf_lib::commands::bot::get_account_overviews(fixture.state_));
}
BENCHMARK(BM_AccountOverviews)->Unit(benchmark::kMillisecond);

// One iteration is 50 loads, using the same address and label as the saves, so each finds its
// file.
void BM_AccountOverviewsLoading(benchmark::State& state) {
  auto& fixture = overview_fixture();
  const auto storage = tovik_sf_lib::commands::config_storage();
  for (auto _ : state)
    for (const auto& slot : fixture.state_.sessions->list.slots)
      benchmark::DoNotOptimize(
          methods::load_for_character(storage, slot->session->server_url.text, slot->session->label()));
}
BENCHMARK(BM_AccountOverviewsLoading)->Unit(benchmark::kMillisecond);

void BM_AccountOverviewsRows(benchmark::State& state) {
  auto& fixture = overview_fixture();
  // One default configuration made before the loop serves all the rows, so no file is loaded per
  // row; the time zone is likewise looked up once.
  const auto own = tovik_sf_lib::config::BotConfig::defaults();
  const auto* zone = tovik_sf_core::local_time_zone();
  for (auto _ : state)
    for (std::size_t i = 0; i < fixture.state_.sessions->list.slots.size(); ++i)
      benchmark::DoNotOptimize(tovik_sf_lib::commands::bot::account_overview_row(
          i, *fixture.state_.sessions->list.slots[i]->session, std::nullopt, {}, own, zone));
}
BENCHMARK(BM_AccountOverviewsRows)->Unit(benchmark::kMillisecond);

}  // namespace
