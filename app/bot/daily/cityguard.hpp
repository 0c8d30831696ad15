#pragma once
// The City Guard module: collects finished town-watch shifts, serves shifts asked for by hand, and
// starts a shift when every reason the bot knows not to take the character off its work is clear.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/registries/tavern_marks.hpp"

namespace tovik_sf_lib::bot::cityguard {

enum class ShiftEnd : std::uint8_t {
  NoneOver,   // no shift is over: nothing to collect
  Collected,  // FinishWork went out
  Held,       // a shift is over, but an earlier collection changed nothing and waits for a change
};
std::expected<ShiftEnd, tovik_sf_core::GameError> finish_city_guard_shift(module_run::DayContext& day);
// After a failed StartWork: a "not unlocked" refusal keeps the watch closed for 21600 s.
void note_town_watch_closed(module_run::DayContext& day, const tovik_sf_core::GameError& error);
// The same for a StartWork sent outside a bot run (the interface's by-hand shift).
void note_town_watch_closed(tavern_marks::TavernMarks& marks, std::string_view key,
                            const tovik_sf_core::GameError& error);
// Shift hours at minute `t` of the day, 0 for none.
std::uint8_t shift_hours(std::uint32_t t, std::uint8_t cityguard_hours, std::uint8_t from_hour,
                         std::uint8_t until_hour, std::uint32_t tavern_quest_start);
bool in_watch_window(std::uint32_t t, std::uint8_t from_hour, std::uint8_t until_hour);
bool server_shop_thirst_due(module_run::DayContext& day, const tovik_sf_core::gamestate::GameState& state);

ModuleResult run_cityguard(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> cityguard_module(const RunContext& context, const BotConfig& config);

}  // namespace tovik_sf_lib::bot::cityguard
