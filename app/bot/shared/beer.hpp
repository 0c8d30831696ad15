#pragma once
// Beer and thirst: how many beers a character may drink today, when a beer may pass the mushroom
// reserve, why a purchase is held back, the quest run's beer step, and the thirst marks of the
// expedition day (the game gives a mushroom at 100 and 300 minutes of expedition thirst).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "app/bot/engine/module_run.hpp"
#include "core/error.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::beer {

using tovik_sf_core::gamestate::GameState;

inline constexpr std::uint32_t kFreshThirst = 6'000;
inline constexpr std::uint32_t kThirstPerBeer = 1'200;

// The belt slot holds an item enchanted with ThirstyWanderer.
bool thirsty_wanderer_belt(const GameState& state);
// The game's own cap: `beer_max`, at least 11 with such a belt.
std::uint32_t game_beer_cap(const GameState& state);

std::uint32_t beer_allowance(module_run::DayContext& day, const GameState& state);
bool beer_reserve_exempt(module_run::DayContext& day, const GameState* state);
// The beers known to take no mushroom, which need not ask the mushroom guard: the reserve switched
// off for beer, or beer recorded as free today. (The belt's free beer is the third; the beer step
// knows it.) A cap above the base one only hints at free beer, so it still asks.
bool beer_skips_mushroom_guard(module_run::DayContext& day);
std::optional<std::string> beer_refusal(module_run::DayContext& day, const GameState& state, bool belt_flag);
bool marked_recently(module_run::DayContext& day);

// One purchase at most: true when a beer was bought, false when the quest run goes on.
std::expected<bool, tovik_sf_core::GameError> beer_step(module_run::DayContext& day);

// --- thirst marks ----------------------------------------------------------------------------------

struct ExpeditionNote {
  std::string counter;
  bool passes_mark = false;
  std::uint32_t mark_minutes = 0;
  std::uint32_t thirst = 0;
};

// "expedition_thirst@{server date}".
std::string thirst_counter_name(module_run::DayContext& day, const GameState& state);
std::uint32_t thirst_spent_today(module_run::DayContext& day, const GameState& state);
ExpeditionNote expedition_note(module_run::DayContext& day, const GameState& state, std::size_t index);
void note_expedition_started(module_run::DayContext& day, const ExpeditionNote& note, std::uint32_t before,
                             std::uint32_t after);
std::uint32_t thirst_mark_extra_beers(module_run::DayContext& day, const GameState& state,
                                      std::uint32_t planned);

}  // namespace tovik_sf_lib::bot::beer
