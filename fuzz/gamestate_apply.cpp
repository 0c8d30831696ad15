// Answer text through the split and into a game state: a new state from it, then the same answer
// applied once more to that state. Run with a memory bound, e.g.
//   fuzz_gamestate_apply -rss_limit_mb=512 -max_total_time=60 new-inputs fuzz/corpus/gamestate_apply

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/gamestate/mod.hpp"
#include "core/log.hpp"
#include "core/response.hpp"

namespace {

void quiet(spdlog::logger& logger) {
  logger.set_level(spdlog::level::off);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool silenced = [] {
    spdlog::set_level(spdlog::level::off);
    tovik_sf_core::log::set_setup(&quiet);
    return true;
  }();
  (void)silenced;
  using tovik_sf_core::Response;
  using tovik_sf_core::gamestate::GameState;
  std::string text(reinterpret_cast<const char*>(data), size);
  auto received = Response::LocalTime{std::chrono::seconds(1'700'000'000)};
  auto first = Response::parse(text, received);
  if (!first) return 0;
  GameState state;
  (void)state.apply_response(*first);
  (void)GameState::create(std::move(*first));
  auto again = Response::parse(std::move(text), received);
  if (again) (void)state.apply_response(*again);
  return 0;
}
