// Answer text into a game state, then the state's dump: whatever the answer held (invalid UTF-8,
// control bytes, odd numbers), the dump must be one JSON object the strict reader accepts with the
// root's 31 keys. Run with a memory bound, e.g.
//   fuzz_gamestate_dump -rss_limit_mb=512 -max_total_time=60 new-inputs fuzz/corpus/gamestate_dump

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/gamestate/mod.hpp"
#include "core/json/dom.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/response.hpp"

namespace {

void gamestate_dump_quiet(spdlog::logger& logger) {
  logger.set_level(spdlog::level::off);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool silenced = [] {
    spdlog::set_level(spdlog::level::off);
    tovik_sf_core::log::set_setup(&gamestate_dump_quiet);
    return true;
  }();
  (void)silenced;
  using tovik_sf_core::Response;
  const auto received = Response::LocalTime{std::chrono::seconds(1'700'000'000)};
  auto answer = Response::parse(std::string(reinterpret_cast<const char*>(data), size), received);
  if (!answer) return 0;
  tovik_sf_core::gamestate::GameState state;
  (void)state.apply_response(*answer);
  std::string text;
  state.write_json(text);
  const auto parsed = tovik_sf_core::json::parse_tree(text, {.depth_budget = 64});
  if (!parsed || !parsed->is_object() || parsed->size() != 31) std::abort();
  return 0;
}
