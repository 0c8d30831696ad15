// One `poll` with 50 running bots (handles with their cells, no threads, so no lock is ever waited
// for) and the full synthetic login state shown, beside the view alone: the snapshot should cost
// little more than the view.

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include "app/bot/engine/engine.hpp"
#include "app/commands/game_commands.hpp"
#include "app/state.hpp"
#include "app/views/game_state_view.hpp"
#include "core/log.hpp"
#include "core/response.hpp"
#include "core/session.hpp"
#include "tests/fakes/answer_builder.hpp"

namespace {

constexpr std::size_t kPollBenchBots = 50;

void poll_bench_fill(tovik_sf_lib::AppState& state) {
  tovik_sf_core::log::set_setup([](spdlog::logger& logger) { logger.set_level(spdlog::level::err); });
  auto login =
      tovik_sf_core::Response::parse(tovik_sf_test::full_login_answer(1'714'564'800),
                                     tovik_sf_core::Response::LocalTime{std::chrono::seconds(1'714'564'800)});
  auto slot = std::make_shared<tovik_sf_lib::SessionSlot>();
  slot->session = std::make_shared<tovik_sf_core::session::Session>();
  slot->session->game_state = std::move(*tovik_sf_core::gamestate::GameState::create(std::move(*login)));
  state.sessions->list.slots.push_back(slot);
  state.sessions->list.infos.push_back(std::nullopt);
  using tovik_sf_lib::bot::Cell;
  for (std::size_t k = 0; k < kPollBenchBots; ++k) {
    auto handle = std::make_shared<tovik_sf_lib::bot::BotHandle>();
    handle->status_cell =
        std::make_shared<Cell<tovik_sf_lib::bot::BotStatus>>(tovik_sf_lib::bot::BotStatus::running());
    handle->current_task_cell =
        std::make_shared<Cell<std::string>>("Fighting the arena: next opponent in 4 minutes");
    handle->current_module = std::make_shared<Cell<std::uint8_t>>(static_cast<std::uint8_t>(k % 29));
    state.bots->bots.emplace(k, std::move(handle));
  }
}

void BM_PollFiftyBots(benchmark::State& bench) {
  tovik_sf_lib::AppState state;
  poll_bench_fill(state);
  std::size_t bytes = 0;
  for (auto _ : bench) {
    auto text = tovik_sf_lib::commands::poll_snapshot(state, 0);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  bench.counters["bytes"] = static_cast<double>(bytes);
  state.bots->bots.clear();
}
BENCHMARK(BM_PollFiftyBots)->Unit(benchmark::kMicrosecond);

void BM_PollViewAlone(benchmark::State& bench) {
  tovik_sf_lib::AppState state;
  poll_bench_fill(state);
  const auto& game = *state.sessions->list.slots[0]->session->game_state;
  for (auto _ : bench) {
    auto text = tovik_sf_lib::view::view_to_json(tovik_sf_lib::view::GameStateView::from_state(game, false));
    benchmark::DoNotOptimize(text);
  }
  state.bots->bots.clear();
}
BENCHMARK(BM_PollViewAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
