#pragma once
// The handover's marks: the three sets of handover keys and the outcome map through which the game
// window's side and the bot's loop meet. Apart from account_handover so the loop reads them without
// depending on the side that drives the engine.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// Empties the sets and the outcome map (tests).
void forget_for_testing();

}  // namespace tovik_sf_lib::account_handover
