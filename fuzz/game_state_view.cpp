// Answer text into a game state, then the state's view written as text: whatever the answer held
// (invalid UTF-8, control bytes), the text must be one JSON value the strict reader accepts with the
// view's 21 keys. Run with a memory bound, e.g.
//   fuzz_game_state_view -rss_limit_mb=512 -max_total_time=60 new-inputs fuzz/corpus/game_state_view

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/views/game_state_view.hpp"
#include "core/gamestate/mod.hpp"
#include "core/json/dom.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/response.hpp"

namespace {

void game_state_view_quiet(spdlog::logger& logger) {
  logger.set_level(spdlog::level::off);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool silenced = [] {
    spdlog::set_level(spdlog::level::off);
    tovik_sf_core::log::set_setup(&game_state_view_quiet);
    return true;
  }();
  (void)silenced;
  using tovik_sf_core::Response;
  using tovik_sf_core::gamestate::GameState;
  using tovik_sf_lib::view::GameStateView;
  const auto received = Response::LocalTime{std::chrono::seconds(1'700'000'000)};
  auto answer = Response::parse(std::string(reinterpret_cast<const char*>(data), size), received);
  if (!answer) return 0;
  GameState state;
  (void)state.apply_response(*answer);
  const GameStateView::Clock clock{
      std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::seconds(1'700'000'000)),
      tovik_sf_core::local_time_zone()};
  for (const bool lookup : {false, true}) {
    const auto text = tovik_sf_lib::view::view_to_json(GameStateView::from_state(state, lookup, clock));
    const auto parsed = tovik_sf_core::json::parse_tree(text, {.depth_budget = 64});
    if (!parsed || !parsed->is_object() || parsed->size() != GameStateView::kKeys.size()) std::abort();
  }
  return 0;
}
