// The statistics commands that walk a whole Hall-of-Fame cache under the registry's lock (which the
// bots' arena work waits for): the scrapbook targets and the guild overview over 200,000 cached
// players, and the calibration fit at 10,000 samples.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>

#include "app/bot/registries/registries.hpp"
#include "app/bot/registries/scrapbook_cache.hpp"
#include "app/commands/analytics.hpp"
#include "app/state.hpp"
#include "bench/bench_home.hpp"
#include "core/session.hpp"

namespace {

namespace analytics = tovik_sf_lib::commands::analytics;
namespace sc = tovik_sf_lib::bot::scrapbook_cache;
using tovik_sf_lib::dispatch::CommandContext;

constexpr char kServer[] = "https://s1.sfgame.net/";
constexpr std::size_t kCachedPlayers = 200'000;

// One character of level 300 with a small album, and its cache filled once.
struct StatsBenchState {
  // `call` below keeps a pointer to this member, so the object has to stay where it was built;
  // bench_state() hands it out by reference only.
  tovik_sf_lib::AppState state;
  CommandContext call;

  StatsBenchState() {
    tsf_bench::data_home();
    auto slot = std::make_shared<tovik_sf_lib::SessionSlot>();
    auto session = std::make_shared<tovik_sf_core::session::Session>();
    session->server_url = *tovik_sf_core::Url::parse(kServer);
    session->login_data = tovik_sf_core::session::DirectLogin{"Bencher", ""};
    // The game state and the scrapbook start out empty and have to be created before anything can
    // be written into them.
    session->game_state.emplace();
    session->game_state->character.level = 300;
    session->game_state->character.scrapbook.emplace();
    for (std::uint16_t model = 0; model < 40; ++model)
      session->game_state->character.scrapbook->items.insert({model, 1, 0, 1});
    slot->session = std::move(session);
    // The slot and its info go into parallel lists at the same position, 0, which is the index
    // both benchmarks pass.
    state.sessions->list.slots.push_back(slot);
    state.sessions->list.infos.push_back(tovik_sf_lib::SessionInfo{kServer, "Bencher", "bench"});
    call.state = &state;
    // The cache goes into the process-wide registries, not into `state`, under the server address
    // and character name joined by "|". Both parts repeat the values given to the session above.
    tovik_sf_lib::bot::process_registries().hof_caches.with_cache(
        std::string(kServer) + "|Bencher", [](sc::HofCache& cache) {
          for (std::size_t i = 0; i < kCachedPlayers; ++i) {
            auto& p = cache.players[fmt::format("Player{:06}", i)];
            // Levels run from 100 to 499, on both sides of the character's 300. Every seventh
            // player has stats of 0: player 7 gets 0, player 8 gets 1008.
            p.level = static_cast<std::uint16_t>(100 + i % 400);
            p.stats = static_cast<std::uint32_t>(i % 7 == 0 ? 0 : 1000 + i % 50'000);
            // 200,000 players over 5,000 guilds make 40 members in each guild.
            p.guild = fmt::format("Guild{}", i % 5'000);
            p.last_seen = 1'700'000'000 + static_cast<std::int64_t>(i);
            // Steps of 11 modulo 100 give a player eight different models, of which the album
            // holds those below 40. Player 95 gets 95, 6, 17, 28, 39, 50, 61 and 72: four are in
            // the album and four are missing from it.
            for (std::uint16_t k = 0; k < 8; ++k)
              p.idents.push_back({static_cast<std::uint16_t>((i + k * 11) % 100), 1, 0, 1});
          }
        });
  }
};

StatsBenchState& bench_state() {
  // Built on the first call, which both callers make before their timed loop, so filling the cache
  // is never measured and happens once however often the benchmarks are run.
  static StatsBenchState s;
  return s;
}

void BM_ScrapbookTargets200k(benchmark::State& state) {
  auto& s = bench_state();
  const nlohmann::json args = {{"index", 0}};
  for (auto _ : state) {
    auto reply = analytics::get_scrapbook_targets(s.call, args);
    // A refused call marks the run as failed, so that the short time of an error path does not
    // pass for a result.
    if (!reply) state.SkipWithError(reply.error().c_str());
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_ScrapbookTargets200k)->Unit(benchmark::kMillisecond);

void BM_GuildOverview200k(benchmark::State& state) {
  auto& s = bench_state();
  const nlohmann::json args = {{"index", 0}};
  for (auto _ : state) {
    auto reply = analytics::guild_overview(s.call, args);
    if (!reply) state.SkipWithError(reply.error().c_str());
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_GuildOverview200k)->Unit(benchmark::kMillisecond);

void BM_CalibrationFit10k(benchmark::State& state) {
  std::vector<std::pair<double, bool>> samples;
  // The first value sweeps 0.05 to 0.95 in 97 steps (i = 48 gives 0.5) and two of three samples
  // are true. As 97 and 3 share no factor, each value meets both outcomes.
  for (int i = 0; i < 10'000; ++i)
    samples.emplace_back(0.05 + 0.9 * (i % 97) / 96.0, i % 3 != 0);
  for (auto _ : state)
    benchmark::DoNotOptimize(analytics::fit_calibration(samples));
}
BENCHMARK(BM_CalibrationFit10k)->Unit(benchmark::kMillisecond);

}  // namespace
