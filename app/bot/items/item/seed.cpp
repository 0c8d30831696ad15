/*
 * Supplies the simulator side of the item decisions and checks the class weights against it.
 * tally_weighed_equip starts from an equip command, builds the character's fighter and hands it to
 * item_swap_judge, which duels the new item against the worn one. The resulting score and win
 * differences go through weights_outcome into one tally counter.
 */
#include "app/bot/items/item/seed.hpp"

#include <cmath>

#include "app/bot/items/item/actions.hpp"
#include "core/simulate/engine.hpp"
#include "core/siphash.hpp"

namespace tovik_sf_lib::bot::item {

namespace {
namespace sim = tovik_sf_core::simulate;
constexpr std::uint32_t kJudgeDuels = 200;
constexpr std::uint64_t kBasketStagesPerDungeon = 3;
}  // namespace

// The order of the writes is part of the seed. Worn items are not hashed, so changing gear keeps
// the seed, while a new level or a bought attribute changes it.
std::uint64_t sim_seed(const tovik_sf_core::gamestate::GameState& state, std::string_view purpose) {
  tovik_sf_core::siphash::Hasher13 hasher;
  hasher.write_text(purpose);
  hasher.write_text(state.character.name);
  hasher.write_u16(state.character.level);
  for (const std::uint32_t bought : state.character.attribute_basis)
    hasher.write_u32(bought);
  return hasher.finish();
}

std::vector<sim::BasketEntry> item_basket(const tovik_sf_core::gamestate::GameState& state,
                                          bool with_dungeons, bool with_tower) {
  // Leaves before building a fighter that no basket would use.
  if (!with_dungeons && !with_tower) return {};
  const auto builds = sim::FighterBuild::for_character(state);
  const auto own = sim::BattleFighter::from_build(builds.character);
  const auto progress = sim::progress_of(state.dungeons);
  return sim::dungeon_basket(progress.view(), with_dungeons, with_tower, kBasketStagesPerDungeon, own);
}

sim::BattleFighter fighter_with_item(const sim::FighterBuild& build, EquipmentSlot slot,
                                     const std::optional<Item>& item) {
  sim::FighterBuild changed = build;
  changed.equipment[static_cast<std::size_t>(slot) - 1] = item;
  return sim::BattleFighter::from_build(changed);
}

// Both fighters come from the same build and differ only in this slot, so whatever the build
// already holds there does not matter.
std::optional<std::pair<double, double>> item_swap_judge(const sim::FighterBuild& build, EquipmentSlot slot,
                                                         const Item& new_item,
                                                         const std::optional<Item>& worn) {
  const auto new_fighter = fighter_with_item(build, slot, new_item);
  const auto old_fighter = fighter_with_item(build, slot, worn);
  const auto outcome =
      sim::simulate_fight(std::span(&new_fighter, 1), std::span(&old_fighter, 1), kJudgeDuels, false);
  if (outcome.fights == 0) return std::nullopt;
  // The builds carry the simulator's class, whose numbers are the game's.
  const auto c = static_cast<Class>(build.fighter_class);
  const Weights w = item_weights_for_class(c);
  // An empty slot counts as 0, which makes the difference the new item's whole score.
  const double worn_score = worn ? item_score(*worn, c, config::GearCompareMode::Full, w) : 0.0;
  // Half the duels won means no difference, so a win ratio of 0.62 becomes 0.12.
  return std::pair{item_score(new_item, c, config::GearCompareMode::Full, w) - worn_score,
                   outcome.win_ratio - 0.5};
}

std::string_view weights_outcome(double score_difference, double win_difference) {
  // Checked first, so a near-even duel never counts for or against the weights: 0.05 is too close,
  // 0.12 is not.
  if (std::fabs(win_difference) <= kTooCloseToCall) return "too_close_to_call";
  // The product is positive only when both differences have the same sign; equal scores with a
  // clear duel result therefore count as a disagreement.
  if (score_difference * win_difference > 0) return "weights_agreed";
  return "weights_disagreed";
}

void weights_tally(decision_tally::DecisionTally& tally, double score_difference, double win_difference) {
  tally.decision_tally("item_model", weights_outcome(score_difference, win_difference));
}

void tally_weighed_equip(decision_tally::DecisionTally& tally,
                         const tovik_sf_core::gamestate::GameState& state,
                         const tovik_sf_core::command::Command& command) {
  const auto* equip = command.get_if<tovik_sf_core::command::cmd::Equip>();
  if (!equip) return;
  const auto index = bag_index(equip->from_pos);
  const auto& bag = state.character.backpack;
  // The source may be no bag position, lie past the bag's end or be empty; then nothing is
  // tallied.
  if (!index || *index >= bag.size() || !bag[*index]) return;
  const auto builds = sim::FighterBuild::for_character(state);
  if (const auto verdict = item_swap_judge(builds.character, equip->to_slot, *bag[*index],
                                           worn_in(state.character.equipment, equip->to_slot)))
    weights_tally(tally, verdict->first, verdict->second);
}

}  // namespace tovik_sf_lib::bot::item
