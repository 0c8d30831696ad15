#pragma once
// The Hellevator module: joins the event, claims the final reward, or, while the character climbs,
// claims the daily rewards, signs up for the guild raid, buys a treat and fights one floor. After a
// lost fight without a treat it holds the fights on that floor back to save key cards for one.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/bot/shared/module_forward.hpp"
#include "app/config/bot_config.hpp"
#include "core/error.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::hellevator {

inline constexpr std::uint16_t kHellevatorLevel = 10;

// The offer with the most duration × strength per key card among those priced 1..`cap` with a
// duration and a strength; ties go to the longer one, then to the later unless it costs more.
std::optional<std::size_t> best_treat_offer(
    const std::array<tovik_sf_core::gamestate::HellevatorShopItem, 3>& offers, std::uint32_t cap);
// The shop slot the module buys a treat from: buying is on, after a loss only while a saving mark
// is held (`saving`), the current treat has at most `hellevator_treat_refresh_floors` floors left,
// and the best offer within the cards above the reserve and `hellevator_max_treat_price` (0: no cap).
std::optional<std::size_t> treat_choice(const tovik_sf_core::gamestate::HellevatorActive& active,
                                        const config::BotConfig& config, bool saving);
// The floor with the fewest names signed up today, then the most points, the most silver, the earliest.
std::optional<std::size_t> raid_floor_choice(
    const std::vector<tovik_sf_core::gamestate::HellevatorRaidFloor>& floors);

std::expected<void, tovik_sf_core::GameError> run_hellevator(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> hellevator_module(const RunContext& context, const config::BotConfig& config);

}  // namespace tovik_sf_lib::bot::hellevator
