#pragma once
// The tavern's dice game, one roll per run: a new game when a free one is ready, then one keeping
// roll that keeps the face the running events multiply, the user's preference or the dice already
// show. Games started are counted per character and local day against a daily limit.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/bot/daily/dice_game_marks.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/shared/module_forward.hpp"
#include "core/command/arguments.hpp"
#include "core/error.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::module_run {
struct DayContext;
}

namespace tovik_sf_lib::config {
struct BotConfig;
}

namespace tovik_sf_lib::bot::dice_game {

using Face = tovik_sf_core::command::DiceType;

// The faces the running events multiply, in table order; empty unless both switches are on.
std::vector<Face> event_dice_faces(const tovik_sf_core::gamestate::GameState& state, bool event_planner,
                                   bool event_dice);
// The face to keep: an event face two dice show, then (prioritising) the first of Souls, Arcane,
// Hourglass, Silver, Stone, Wood two dice show, else the most shown face, the earliest die on a tie.
Face dice_keep_face(std::span<const Face> dice, bool prioritise, std::span<const Face> event_faces);
// "Silver" ... "Hourglasses" for the reward's type.
std::string_view prize_name(Face win_typ);
// Pushes the won prize into the activity feed when it is new since the roll.
void record_dice_prize(const tovik_sf_core::gamestate::GameState* state,
                       activity_events::ActivityEvents& events, std::string_view character_key,
                       std::optional<Face> type_before, std::uint32_t amount_before);

// One run on the locked session: a new game, a keeping roll, or nothing.
std::expected<void, tovik_sf_core::GameError> run_dice(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> dice_game_module(const RunContext& context, const config::BotConfig& config);

}  // namespace tovik_sf_lib::bot::dice_game
