#pragma once
// Handing a character's account to the game window and back: the bot is asked to park between two
// cycles (or stopped when it does not within 20 s), and after the window is gone a parked bot is
// released and told its session was replaced, a stopped one started again. The two sides meet only
// through the three sets of handover keys and the outcome map.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "app/config/bot_config.hpp"
#include "app/state.hpp"
#include "app/twitch/handover_marks.hpp"
#include "core/clock.hpp"

namespace tovik_sf_lib::account_handover {

// What the handover waits with and how it starts a bot (tests put fakes here).
struct HandoverEnv {
  tovik_sf_core::clock::Clock* clock = &tovik_sf_core::clock::system_clock();
  std::function<std::expected<void, std::string>(AppState&, std::size_t, config::BotConfig)> start_bot;
};

void handover_park(AppState& state, std::size_t index, const std::string& key, const HandoverEnv& env = {});
void handover_restart(AppState& state, const std::string& key, std::size_t index, std::string_view reason,
                      const HandoverEnv& env = {});

}  // namespace tovik_sf_lib::account_handover
