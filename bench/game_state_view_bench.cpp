// The game state view of the full synthetic login state with the witch and the world boss:
// `from_state` (the time the session's lock is held) and `from_state` plus `view_to_json` (one
// poll's view), without looked-up players and with 200 and 5,000 of them. "bytes" is the length of
// the view's text, "allocs" the heap requests per view.

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include "app/views/game_state_view.hpp"
#include "bench/alloc_counter.hpp"
#include "core/gamestate/mod.hpp"
#include "core/log.hpp"
#include "core/response.hpp"
#include "tests/support/full_login_state.hpp"

namespace {

using tovik_sf_core::Response;
using tovik_sf_core::gamestate::GameState;
using tovik_sf_lib::view::GameStateView;

GameState view_bench_state(std::size_t looked_up) {
  tovik_sf_core::log::set_setup([](spdlog::logger& logger) { logger.set_level(spdlog::level::err); });
  auto login = Response::parse(tovik_sf_test::full_login_answer_with_events(1'714'564'800),
                               Response::LocalTime{std::chrono::seconds(1'714'564'800)});
  auto state = GameState::create(std::move(*login));
  for (std::size_t k = 0; k < looked_up; ++k) {
    tovik_sf_core::gamestate::OtherPlayer player;
    player.player_id = static_cast<std::uint32_t>(100'000 + k);
    player.name = "Player " + std::to_string(k);
    player.guild = "Guild " + std::to_string(k % 50);
    player.equipment = state->character.equipment;
    state->lookup.insert_player(std::move(player));
  }
  return std::move(*state);
}

void BM_ViewFromState(benchmark::State& bench) {
  const auto state = view_bench_state(static_cast<std::size_t>(bench.range(0)));
  const auto clock = GameStateView::Clock::system();
  const auto before = tovik_sf_bench::allocations();
  for (auto _ : bench) {
    auto view = GameStateView::from_state(state, bench.range(0) > 0, clock);
    benchmark::DoNotOptimize(view);
  }
  bench.counters["allocs"] = benchmark::Counter(static_cast<double>(tovik_sf_bench::allocations() - before),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ViewFromState)->Arg(0)->Arg(200)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_ViewFromStateToJson(benchmark::State& bench) {
  const auto state = view_bench_state(static_cast<std::size_t>(bench.range(0)));
  const auto clock = GameStateView::Clock::system();
  std::size_t bytes = 0;
  const auto before = tovik_sf_bench::allocations();
  for (auto _ : bench) {
    auto text = tovik_sf_lib::view::view_to_json(GameStateView::from_state(state, bench.range(0) > 0, clock));
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  bench.counters["allocs"] = benchmark::Counter(static_cast<double>(tovik_sf_bench::allocations() - before),
                                                benchmark::Counter::kAvgIterations);
  bench.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ViewFromStateToJson)->Arg(0)->Arg(200)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
