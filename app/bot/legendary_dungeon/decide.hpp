#pragma once
// The legendary dungeon's choices: the fight-or-flee weighing and the scores of the two doors.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "app/bot/legendary_dungeon/bookkeeping.hpp"
#include "core/gamestate/legendary_dungeon.hpp"

namespace tovik_sf_lib::bot::legendary_dungeon {

// The weighing with the estimate's losses, its keys and keep_keys, at health share `lp` (percent).
LdFightVerdict ld_fight_or_flee(const LdEstimate& estimate, double lp);
inline LdFightVerdict ld_fight_or_flee(const LdEstimate& estimate) {
  const double lp = estimate.max_hp <= 0
                        ? 0
                        : static_cast<double>(std::max<std::int64_t>(estimate.effective_hp, 0)) * 100 /
                              static_cast<double>(estimate.max_hp);
  return ld_fight_or_flee(estimate, lp);
}

struct LdDoorSettings {
  std::uint32_t keep_keys = 1;
  std::uint8_t trial_risk = 50;  // at most 100
  std::uint8_t escape_hp_percent = 25;
  bool take_sacrificial = false, take_cursed = false, take_hungry = true, climb = true, rechner = true;
};
LdDoorSettings ld_door_settings(const config::BotConfig& config);

// A door without a score is one the program takes only when nothing better is offered.
std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>> ld_door_scores(
    const std::array<tovik_sf_core::gamestate::Door, 2>& doors, std::uint32_t keys, std::uint32_t share,
    std::uint32_t floor, const LdDoorSettings& settings);

}  // namespace tovik_sf_lib::bot::legendary_dungeon
