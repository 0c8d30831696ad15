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
#include "core/clock.hpp"
#include "core/server_url.hpp"

namespace tovik_sf_lib::account_handover {

enum class HandoverSet : std::uint8_t { Requested, Parked, SessionReplaced };
enum class HandoverOutcome : std::uint8_t { LeftAlone = 0, Parked = 1, Stopped = 2 };

inline constexpr std::chrono::seconds kParkDeadline{20};
inline constexpr std::chrono::milliseconds kParkPoll{250};

// The one form of the key both sides use: the user name, "@" and the server URL's host ("unknown"
// without one).
std::string handover_key(std::string_view user_name, const tovik_sf_core::Url& server_url);
std::string handover_key(std::string_view user_name, std::string_view server_url_text);

bool handover_is_marked(HandoverSet set, std::string_view key);
void handover_mark(HandoverSet set, std::string_view key, bool on);
void handover_outcome(std::size_t index, HandoverOutcome outcome);
// Takes the index's outcome out of the map (LeftAlone when there is none).
HandoverOutcome take_outcome(std::size_t index);

// What the handover waits with and how it starts a bot (tests put fakes here).
struct HandoverEnv {
  tovik_sf_core::clock::Clock* clock = &tovik_sf_core::clock::system_clock();
  std::function<std::expected<void, std::string>(AppState&, std::size_t, config::BotConfig)> start_bot;
};

void handover_park(AppState& state, std::size_t index, const std::string& key, const HandoverEnv& env = {});
void handover_restart(AppState& state, const std::string& key, std::size_t index, std::string_view reason,
                      const HandoverEnv& env = {});

// Empties the sets and the outcome map (tests).
void forget_for_testing();

}  // namespace tovik_sf_lib::account_handover
