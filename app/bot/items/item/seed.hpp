#pragma once
// The simulation seed of the item decisions (the same character in the same state always meets the
// same random numbers; each purpose its own stream), the dungeon basket they measure against, and the
// judge that counts how often the class weights agree with the fight simulator.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bot/items/item/score.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "core/command/command.hpp"
#include "core/gamestate/mod.hpp"
#include "core/simulate/basket.hpp"
#include "core/simulate/builders.hpp"

namespace tovik_sf_lib::bot::item {

// One tag per decision that runs the simulator.
namespace seed_purpose {
inline constexpr std::string_view kEquipping = "item_equip";
inline constexpr std::string_view kGemWorth = "gem_worth";
inline constexpr std::string_view kSkillsBasket = "skills-basket";
inline constexpr std::string_view kSkillsMirror = "skills-mirror";
inline constexpr std::string_view kDungeonChoice = "dungeon choice";
}  // namespace seed_purpose

// SipHash-1-3 (zero keys) of the tag, the name, the level and the bought attributes.
std::uint64_t sim_seed(const tovik_sf_core::gamestate::GameState& state, std::string_view purpose);

// The character's dungeon and tower opponents, three stages a dungeon.
std::vector<tovik_sf_core::simulate::BasketEntry> item_basket(
    const tovik_sf_core::gamestate::GameState& state, bool with_dungeons, bool with_tower);

// The build's fighter with `slot` holding `item` (emptied for none); the build is not changed.
tovik_sf_core::simulate::BattleFighter fighter_with_item(const tovik_sf_core::simulate::FighterBuild& build,
                                                         EquipmentSlot slot, const std::optional<Item>& item);

// (score difference, win difference) of a new item against the worn one, from 200 duels of the two
// fighters; none when no duel ran.
std::optional<std::pair<double, double>> item_swap_judge(const tovik_sf_core::simulate::FighterBuild& build,
                                                         EquipmentSlot slot, const Item& new_item,
                                                         const std::optional<Item>& worn);

inline constexpr double kTooCloseToCall = 0.106;
// "too_close_to_call", "weights_agreed" or "weights_disagreed".
std::string_view weights_outcome(double score_difference, double win_difference);
void weights_tally(decision_tally::DecisionTally& tally, double score_difference, double win_difference);

// Before an equip chosen by the weights: judge the named bag item against the worn one.
void tally_weighed_equip(decision_tally::DecisionTally& tally,
                         const tovik_sf_core::gamestate::GameState& state,
                         const tovik_sf_core::command::Command& command);

}  // namespace tovik_sf_lib::bot::item
