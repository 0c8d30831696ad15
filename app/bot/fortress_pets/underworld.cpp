/*
 * Makes one pass over the underworld: refresh, status log, collecting, time machine, running
 * upgrade, next upgrade, unit upgrade and at last a lure fight. run_underworld fixes this order; a
 * step answers Next to go on, End to stop the run, or an error, and uw_recheck confirms the state
 * again after commands. Buildings are chosen from a custom order, a guide or even levels, all
 * bound by heart_rule. Several commands are watched through a text of the values they should
 * change, so that one without effect waits instead of repeating. Throttles, refusals and day
 * counters live in day.regs.
 */
#include "app/bot/fortress_pets/underworld.hpp"

#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/engine/server_start.hpp"
#include "app/bot/fortress_pets/fortress/mod.hpp"
#include "app/bot/fortress_pets/fortress/order.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "core/log.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::underworld {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
using B = UnderworldBuildingType;
using R = UnderworldResourceType;
using tovik_sf_core::LocalDateTime;
using tovik_sf_core::gamestate::GameState;

spdlog::logger& uw_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::underworld");
  return *logger;
}

// A step means raising a building to a level, so one entry can take several upgrades: {Keeper, 3}
// is returned by underworld_guide_next until the Keeper stands at 3. The order is the priority,
// and a building's targets have to rise down the list, or a later lower one would never be used.
// In each round the Heart comes before the others, because heart_rule does not let them pass it.
// Gold Pit 100 closes the list for the levels past 15.
constexpr std::array<GuideStep, 81> kUwGuideA = {{{B::HeartOfDarkness, 1},
                                                  {B::SoulExtractor, 1},
                                                  {B::HeartOfDarkness, 2},
                                                  {B::SoulExtractor, 2},
                                                  {B::Gate, 2},
                                                  {B::HeartOfDarkness, 3},
                                                  {B::SoulExtractor, 3},
                                                  {B::Gate, 3},
                                                  {B::TortureChamber, 1},
                                                  {B::HeartOfDarkness, 4},
                                                  {B::SoulExtractor, 4},
                                                  {B::Gate, 4},
                                                  {B::GladiatorTrainer, 1},
                                                  {B::HeartOfDarkness, 5},
                                                  {B::SoulExtractor, 5},
                                                  {B::Gate, 5},
                                                  {B::Keeper, 3},
                                                  {B::Adventuromatic, 2},
                                                  {B::TortureChamber, 2},
                                                  {B::GladiatorTrainer, 3},
                                                  {B::TortureChamber, 3},
                                                  {B::HeartOfDarkness, 6},
                                                  {B::SoulExtractor, 6},
                                                  {B::Gate, 6},
                                                  {B::Keeper, 4},
                                                  {B::GladiatorTrainer, 5},
                                                  {B::Adventuromatic, 4},
                                                  {B::TortureChamber, 4},
                                                  {B::GoldPit, 4},
                                                  {B::HeartOfDarkness, 7},
                                                  {B::SoulExtractor, 7},
                                                  {B::Gate, 7},
                                                  {B::GladiatorTrainer, 6},
                                                  {B::Keeper, 5},
                                                  {B::TortureChamber, 5},
                                                  {B::Adventuromatic, 5},
                                                  {B::GoldPit, 5},
                                                  {B::HeartOfDarkness, 8},
                                                  {B::SoulExtractor, 8},
                                                  {B::Gate, 8},
                                                  {B::GladiatorTrainer, 7},
                                                  {B::Keeper, 6},
                                                  {B::TortureChamber, 6},
                                                  {B::Adventuromatic, 6},
                                                  {B::GoldPit, 6},
                                                  {B::HeartOfDarkness, 9},
                                                  {B::SoulExtractor, 9},
                                                  {B::Gate, 9},
                                                  {B::GladiatorTrainer, 8},
                                                  {B::Keeper, 7},
                                                  {B::TortureChamber, 7},
                                                  {B::Adventuromatic, 7},
                                                  {B::GoldPit, 7},
                                                  {B::HeartOfDarkness, 10},
                                                  {B::SoulExtractor, 10},
                                                  {B::Gate, 10},
                                                  {B::GladiatorTrainer, 10},
                                                  {B::Keeper, 8},
                                                  {B::TortureChamber, 8},
                                                  {B::Adventuromatic, 8},
                                                  {B::GoldPit, 8},
                                                  {B::HeartOfDarkness, 11},
                                                  {B::SoulExtractor, 11},
                                                  {B::HeartOfDarkness, 12},
                                                  {B::SoulExtractor, 12},
                                                  {B::HeartOfDarkness, 13},
                                                  {B::SoulExtractor, 13},
                                                  {B::HeartOfDarkness, 14},
                                                  {B::SoulExtractor, 14},
                                                  {B::HeartOfDarkness, 15},
                                                  {B::SoulExtractor, 15},
                                                  {B::GladiatorTrainer, 11},
                                                  {B::Adventuromatic, 15},
                                                  {B::GladiatorTrainer, 15},
                                                  {B::Gate, 15},
                                                  {B::GoldPit, 15},
                                                  {B::TortureChamber, 15},
                                                  {B::Keeper, 15},
                                                  {B::TrollBlock, 15},
                                                  {B::GoblinPit, 15},
                                                  {B::GoldPit, 100}}};

// Ends at Gladiator Trainer 8 without a far target, so once its steps are met
// underworld_guide_next returns nothing and choose_underworld_building goes on with the even
// order. The Goblin Pit is asked for at level 1 only and the Troll Block not at all.
constexpr std::array<GuideStep, 50> kUwGuideB = {{{B::HeartOfDarkness, 1},
                                                  {B::SoulExtractor, 1},
                                                  {B::GoblinPit, 1},
                                                  {B::HeartOfDarkness, 2},
                                                  {B::Gate, 2},
                                                  {B::SoulExtractor, 2},
                                                  {B::HeartOfDarkness, 3},
                                                  {B::SoulExtractor, 3},
                                                  {B::Gate, 3},
                                                  {B::TortureChamber, 1},
                                                  {B::HeartOfDarkness, 4},
                                                  {B::SoulExtractor, 4},
                                                  {B::Gate, 4},
                                                  {B::GladiatorTrainer, 1},
                                                  {B::HeartOfDarkness, 5},
                                                  {B::SoulExtractor, 5},
                                                  {B::Gate, 5},
                                                  {B::Keeper, 3},
                                                  {B::Adventuromatic, 1},
                                                  {B::TortureChamber, 2},
                                                  {B::Adventuromatic, 2},
                                                  {B::GladiatorTrainer, 3},
                                                  {B::TortureChamber, 3},
                                                  {B::HeartOfDarkness, 6},
                                                  {B::SoulExtractor, 6},
                                                  {B::Gate, 6},
                                                  {B::Keeper, 4},
                                                  {B::GladiatorTrainer, 5},
                                                  {B::Adventuromatic, 4},
                                                  {B::TortureChamber, 4},
                                                  {B::GoldPit, 5},
                                                  {B::HeartOfDarkness, 7},
                                                  {B::SoulExtractor, 7},
                                                  {B::Gate, 7},
                                                  {B::GladiatorTrainer, 6},
                                                  {B::Adventuromatic, 5},
                                                  {B::TortureChamber, 5},
                                                  {B::Keeper, 5},
                                                  {B::HeartOfDarkness, 8},
                                                  {B::SoulExtractor, 8},
                                                  {B::Gate, 8},
                                                  {B::GladiatorTrainer, 7},
                                                  {B::TortureChamber, 6},
                                                  {B::GoldPit, 6},
                                                  {B::Keeper, 6},
                                                  {B::Adventuromatic, 6},
                                                  {B::HeartOfDarkness, 9},
                                                  {B::SoulExtractor, 9},
                                                  {B::Gate, 9},
                                                  {B::GladiatorTrainer, 8}}};

// Starts like guide B without the Goblin Pit, then from level 10 raises the Heart and the Soul
// Extractor ahead of the rest, while the Gate stays at 8 until its last step to 15. The
// underworld_guide_order setting picks this guide over the other two.
constexpr std::array<GuideStep, 69> kUwGuideC = {{{B::HeartOfDarkness, 1},
                                                  {B::SoulExtractor, 1},
                                                  {B::HeartOfDarkness, 2},
                                                  {B::Gate, 2},
                                                  {B::SoulExtractor, 2},
                                                  {B::HeartOfDarkness, 3},
                                                  {B::SoulExtractor, 3},
                                                  {B::Gate, 3},
                                                  {B::TortureChamber, 1},
                                                  {B::HeartOfDarkness, 4},
                                                  {B::SoulExtractor, 4},
                                                  {B::Gate, 4},
                                                  {B::GladiatorTrainer, 1},
                                                  {B::HeartOfDarkness, 5},
                                                  {B::SoulExtractor, 5},
                                                  {B::Gate, 5},
                                                  {B::Keeper, 3},
                                                  {B::Adventuromatic, 1},
                                                  {B::TortureChamber, 2},
                                                  {B::Adventuromatic, 2},
                                                  {B::GladiatorTrainer, 3},
                                                  {B::TortureChamber, 3},
                                                  {B::HeartOfDarkness, 6},
                                                  {B::SoulExtractor, 6},
                                                  {B::Gate, 6},
                                                  {B::Keeper, 4},
                                                  {B::GladiatorTrainer, 5},
                                                  {B::Adventuromatic, 4},
                                                  {B::TortureChamber, 4},
                                                  {B::GoldPit, 5},
                                                  {B::HeartOfDarkness, 7},
                                                  {B::SoulExtractor, 7},
                                                  {B::Gate, 7},
                                                  {B::GladiatorTrainer, 6},
                                                  {B::Adventuromatic, 5},
                                                  {B::TortureChamber, 5},
                                                  {B::Keeper, 5},
                                                  {B::HeartOfDarkness, 8},
                                                  {B::SoulExtractor, 8},
                                                  {B::Gate, 8},
                                                  {B::GladiatorTrainer, 7},
                                                  {B::TortureChamber, 6},
                                                  {B::GoldPit, 6},
                                                  {B::Keeper, 6},
                                                  {B::Adventuromatic, 6},
                                                  {B::HeartOfDarkness, 9},
                                                  {B::SoulExtractor, 9},
                                                  {B::HeartOfDarkness, 10},
                                                  {B::SoulExtractor, 10},
                                                  {B::HeartOfDarkness, 11},
                                                  {B::SoulExtractor, 11},
                                                  {B::HeartOfDarkness, 12},
                                                  {B::SoulExtractor, 12},
                                                  {B::GladiatorTrainer, 11},
                                                  {B::HeartOfDarkness, 13},
                                                  {B::SoulExtractor, 13},
                                                  {B::Adventuromatic, 8},
                                                  {B::GladiatorTrainer, 13},
                                                  {B::HeartOfDarkness, 15},
                                                  {B::GladiatorTrainer, 15},
                                                  {B::Adventuromatic, 15},
                                                  {B::SoulExtractor, 15},
                                                  {B::Gate, 15},
                                                  {B::Keeper, 15},
                                                  {B::TortureChamber, 15},
                                                  {B::GoldPit, 15},
                                                  {B::TrollBlock, 15},
                                                  {B::GoblinPit, 15},
                                                  {B::GoldPit, 100}}};

// Ceiling for sums and products of amounts that could pass 64 bits: the value stops here instead
// of wrapping to a small number.
constexpr std::uint64_t kUwMax = std::numeric_limits<std::uint64_t>::max();

// The enum value is the index, so UnderworldBuildingType and the buildings array must keep the
// same order.
const tovik_sf_core::gamestate::UnderworldBuilding& uw_at(const Underworld& u, B b) {
  return u.buildings[static_cast<std::size_t>(b)];
}

// A price of neither silver nor souls is read as no further upgrade. heart_rule starts with this
// test, so a building at its end drops out of the custom, guided and even orders alike.
bool uw_has_next(const Underworld& u, B b) {
  const auto& cost = uw_at(u, b).upgrade_cost;
  return cost.silver != 0 || cost.souls != 0;
}

bool uw_excluded(std::span<const B> excluded, B b) {
  return std::find(excluded.begin(), excluded.end(), b) != excluded.end();
}

// Souls are compared with what is held, silver with the spendable part, which can be lower than
// the balance when Save Money holds some back.
bool uw_affordable(const Underworld& u, B b, std::uint64_t spendable) {
  const auto& cost = uw_at(u, b).upgrade_cost;
  return u.souls_current >= cost.souls && spendable >= cost.silver;
}

bool uw_unit_building(B b) {
  return b == B::GoblinPit || b == B::TortureChamber || b == B::GladiatorTrainer || b == B::TrollBlock ||
         b == B::Keeper;
}

B uw_producer(R r) {
  return r == R::Souls ? B::SoulExtractor : r == R::Silver ? B::GoldPit : B::Adventuromatic;
}

std::string_view uw_log_name(R r) {
  return r == R::Souls ? "Souls" : r == R::Silver ? "Gold (Gold Pit)" : "Thirst for Adventure";
}

std::string_view uw_event_name(R r) {
  return r == R::Souls ? "Souls" : r == R::Silver ? "Gold from the Gold Pit" : "Thirst for Adventure";
}

// The separate guide switch wins over the building order. Callers test uw_guided first, because a
// custom or even order would otherwise end up with guide B here.
std::span<const GuideStep> uw_guide_for(const config::BotConfig& c) {
  if (c.underworld_guide_order) return underworld_guide_c();
  return c.underworld_building_order == config::BuildingOrder::DurqGhost ? underworld_guide_a()
                                                                         : underworld_guide_b();
}

bool uw_guided(const config::BotConfig& c) {
  return c.underworld_building_order == config::BuildingOrder::DurqGhost ||
         c.underworld_building_order == config::BuildingOrder::SFTavern;
}

// Tells whether a custom entry has nothing to do right now. An entry with target 5 for the Gate is
// passed over from level 5 on. Without has_target the target is not looked at, so its stored 0
// does not count as reached.
bool uw_entry_blocked(const Underworld& u, const UnderworldOrderEntry& e, std::span<const B> excluded) {
  return !uw_has_next(u, e.building) || (e.has_target && uw_at(u, e.building).level >= e.target) ||
         uw_excluded(excluded, e.building) || !heart_rule(u, e.building);
}

// The lowest level wins and, through the strict comparison, the first index on a tie. It serves
// the status line; the building that is really started comes from choose_underworld_building,
// which also weighs price and refusals.
std::optional<B> uw_even_plain(const Underworld& u, std::span<const B> excluded) {
  std::optional<B> best;
  for (std::size_t i = 0; i < u.buildings.size(); ++i) {
    const auto b = static_cast<B>(i);
    if (!uw_has_next(u, b) || uw_excluded(excluded, b) || !heart_rule(u, b)) continue;
    if (!best || uw_at(u, b).level < uw_at(u, *best).level) best = b;
  }
  return best;
}

std::string uw_refusal_key(std::string_view character_key, B b) {
  return fmt::format("{}|{}", character_key, underworld_building_name(b));
}

}  // namespace

std::span<const GuideStep> underworld_guide_a() {
  return kUwGuideA;
}
std::span<const GuideStep> underworld_guide_b() {
  return kUwGuideB;
}
std::span<const GuideStep> underworld_guide_c() {
  return kUwGuideC;
}

std::string_view underworld_building_name(UnderworldBuildingType building) {
  return tovik_sf_core::command::name_of(building);
}

std::string_view underworld_resource_name(UnderworldResourceType resource) {
  return tovik_sf_core::command::name_of(resource);
}

// Both sides go through the same normalisation, so a text from the settings is compared with the
// display name in one common form. The loop covers the enum values 0 to 9 and has to grow with the
// enum. A text that matches none gives nothing, and the two list parsers below drop such entries
// silently.
std::optional<UnderworldBuildingType> parse_underworld_building(std::string_view text) {
  const auto name = fortress::order::normalise_building_name(text);
  for (std::size_t i = 0; i < 10; ++i) {
    const auto b = static_cast<B>(i);
    if (name == fortress::order::normalise_building_name(underworld_building_name(b))) return b;
  }
  return std::nullopt;
}

std::vector<UnderworldBuildingType> underworld_exclude_ids(std::span<const std::string> texts) {
  std::vector<UnderworldBuildingType> out;
  for (const auto& text : texts)
    if (auto b = parse_underworld_building(text)) out.push_back(*b);
  return out;
}

// Keeps the order and the duplicates of the settings, so a building may appear several times with
// rising targets, such as Gate 5, Keeper 3, Gate 10. has_target tells a missing target from a
// target of 0.
std::vector<UnderworldOrderEntry> parse_underworld_custom_order(std::span<const std::string> texts) {
  std::vector<UnderworldOrderEntry> out;
  for (const auto& text : texts) {
    const auto [name, target] = fortress::order::split_custom_entry(text);
    if (auto b = parse_underworld_building(name)) out.push_back({*b, target.has_value(), target.value_or(0)});
  }
  return out;
}

// No building may stand above the Heart of Darkness, so another building goes up only while its
// level is below the Heart's: with the Heart at 5, a Gate at 4 may rise and a Gate at 5 may not.
// The Heart itself needs nothing more than a next upgrade.
bool heart_rule(const Underworld& u, UnderworldBuildingType b) {
  if (!uw_has_next(u, b)) return false;
  if (b == B::HeartOfDarkness) return true;
  const auto level = uw_at(u, b).level;
  // From level 15 on the Gold Pit leaves the Heart's limit behind, but only after all other
  // buildings have reached 15. Without this branch the closing Gold Pit 100 step of the guides
  // would stop at the Heart's level.
  if (b == B::GoldPit && level >= 15) {
    for (std::size_t i = 0; i < u.buildings.size(); ++i)
      if (static_cast<B>(i) != B::GoldPit && u.buildings[i].level < 15) return false;
    return true;
  }
  return level < uw_at(u, B::HeartOfDarkness).level;
}

// Returns the first step that is still open, not the first affordable one; the price is the
// caller's matter. Steps that are excluded or blocked by the Heart are passed over. With the Heart
// excluded at level 3, a Keeper at 2 is still raised for {Keeper, 3}, while {Gate, 4} with the
// Gate at 3 is skipped.
std::optional<UnderworldBuildingType> underworld_guide_next(
    const Underworld& u, std::span<const GuideStep> guide, std::span<const UnderworldBuildingType> excluded) {
  for (const auto& [b, target] : guide)
    if (uw_at(u, b).level < target && !uw_excluded(excluded, b) && heart_rule(u, b)) return b;
  return std::nullopt;
}

// Makes one plan per requested resource, in the given order, and sends nothing. A set reason means
// that collecting would achieve nothing; the estimate is filled in all the same, because
// plan_upgrades shows both.
std::vector<ResourcePlan> underworld_collect_rule(std::span<const UnderworldResourceType> resources,
                                                  const Underworld& u, LocalDateTime now) {
  std::vector<ResourcePlan> plans;
  for (const auto r : resources) {
    const auto p = uw_producer(r);
    const auto& production = u.production[static_cast<std::size_t>(r)];
    ResourcePlan plan;
    plan.resource = r;
    plan.stored = production.last_collectable;
    plan.limit = production.limit;
    // The first matching reason is kept. A building under upgrade blocks its resource, except for
    // a Gold Pit at level 25 or above. A soul limit of 0 is taken as unknown and does not block.
    if (uw_at(u, p).level == 0)
      plan.reason = "the producing building is not built yet";
    else if (u.upgrade_building == p && !(r == R::Silver && uw_at(u, B::GoldPit).level >= 25))
      plan.reason = "the producing building is being upgraded";
    else if (r == R::Souls && u.souls_limit != 0 && u.souls_current >= u.souls_limit)
      plan.reason = "the soul store is full";
    plan.estimate = plan.stored;
    // The stored amount dates from last_collectable_update, so the production since then is added.
    // Without a rate or a time the estimate stays at the stored amount, and a time ahead of now
    // adds nothing.
    if (production.per_hour != 0 && u.last_collectable_update) {
      const auto elapsed = std::max<std::int64_t>(
          0, std::chrono::floor<std::chrono::seconds>(now - *u.last_collectable_update).count());
      // For Thirst for Adventure the rate is spread over a day, for the others over an hour. A
      // value of 7200 gives 2 souls per second, so 90 seconds add 180; a Thirst value of 8640
      // gives 0.1 per second, so 90 seconds add 9.
      const double rate =
          static_cast<double>(production.per_hour) / (r == R::ThirstForAdventure ? 86400.0 : 3600.0);
      const double grown = std::floor(static_cast<double>(elapsed) * rate);
      // The range test comes before the cast because converting a double beyond the 64-bit range
      // is undefined behaviour. As a double the literal rounds up to 2 to the power of 64, so >=
      // also catches that value.
      const std::uint64_t more = grown >= 18446744073709551615.0 ? kUwMax : static_cast<std::uint64_t>(grown);
      // The sum stops at the maximum instead of wrapping, and is then cut to the capacity if one
      // is known: 950 stored plus 180 grown with a limit of 1000 gives 1000.
      plan.estimate = plan.stored > kUwMax - more ? kUwMax : plan.stored + more;
      if (production.limit != 0) plan.estimate = std::min(plan.estimate, production.limit);
    }
    plans.push_back(std::move(plan));
  }
  return plans;
}

// Picks at most one building. An empty result can mean saving for the next one as well as having
// nothing to do. upgrade_line is filled for guide and even picks and left alone for custom ones,
// so the caller logs it only if it is not empty. The custom and guided paths do not ask the
// refusal marks; for them the watched send in uw_start_upgrade does the waiting.
std::optional<UnderworldBuildingType> choose_underworld_building(module_run::DayContext& day,
                                                                 const Underworld& u, std::uint64_t spendable,
                                                                 std::string& upgrade_line) {
  const auto& c = day.config;
  const auto excluded = underworld_exclude_ids(c.underworld_exclude);
  if (c.underworld_building_order == config::BuildingOrder::Custom && !c.underworld_custom_order.empty()) {
    // The two lists run in parallel: the decision's index points into pending, so a skipped entry
    // has to be left out of both.
    std::vector<B> pending;
    std::vector<bool> affordable;
    for (const auto& entry : parse_underworld_custom_order(c.underworld_custom_order)) {
      const auto& cost = uw_at(u, entry.building).upgrade_cost;
      // A price above the soul store's limit cannot be saved up, so such an entry is passed over
      // rather than waited for. With a limit of 500 a cost of 600 is dropped until the limit has
      // grown.
      const bool fits = u.souls_limit == 0 || cost.souls <= u.souls_limit;
      if (uw_entry_blocked(u, entry, excluded) || !fits) continue;
      pending.push_back(entry.building);
      affordable.push_back(uw_affordable(u, entry.building, spendable));
    }
    const auto decision = fortress::order::custom_order_decision(affordable, c.underworld_custom_no_wait);
    using Kind = fortress::order::OrderDecision::Kind;
    // A decision that is neither Upgrade nor Wait falls through to the even order at the end.
    if (decision.kind == Kind::Upgrade) return pending[decision.index];
    if (decision.kind == Kind::Wait) {
      const auto b = pending[decision.index];
      if (day.regs.log_gate.log_throttled(day.key + "|uw_saving", 5)) {
        const auto& cost = uw_at(u, b).upgrade_cost;
        uw_log().info(
            "Underworld: saving for {} ({} souls, {} silver): it is next in your custom order, so nothing "
            "cheaper "
            "is upgraded ahead of it unless \"Do not wait\" is on.",
            underworld_building_name(b), cost.souls, cost.silver);
      }
      return std::nullopt;
    }
  } else if (uw_guided(c)) {
    if (auto b = underworld_guide_next(u, uw_guide_for(c), excluded)) {
      // An unaffordable guide step ends the choice, so souls and silver are not spent on something
      // further down. Only a guide without an open step leads on to the even order.
      if (!uw_affordable(u, *b, spendable)) return std::nullopt;
      const auto& cost = uw_at(u, *b).upgrade_cost;
      upgrade_line = fmt::format("Underworld ({}): Upgrading {} (cost: {} silver, {} souls)",
                                 config::enum_name(c.underworld_building_order), underworld_building_name(*b),
                                 cost.silver, cost.souls);
      return b;
    }
  }
  std::vector<B> candidates;
  for (std::size_t i = 0; i < u.buildings.size(); ++i) {
    const auto b = static_cast<B>(i);
    // The unit-building switch and the refusal marks apply to the even order only, so here a
    // refused building makes room for another one.
    if (c.ignore_underworld_unit_buildings && uw_unit_building(b)) continue;
    if (day.regs.fortress.underworld_refusals.refused_recently(uw_refusal_key(day.key, b))) continue;
    if (uw_excluded(excluded, b) || !heart_rule(u, b)) continue;
    candidates.push_back(b);
  }
  // Lowest level first, then the lower silver price, then index order. The loop below takes the
  // first affordable one, so a level 6 building may go ahead of a level 5 one that is still too
  // expensive.
  std::stable_sort(candidates.begin(), candidates.end(), [&](B a, B b) {
    if (uw_at(u, a).level != uw_at(u, b).level) return uw_at(u, a).level < uw_at(u, b).level;
    return uw_at(u, a).upgrade_cost.silver < uw_at(u, b).upgrade_cost.silver;
  });
  for (const auto b : candidates) {
    if (!uw_affordable(u, b, spendable)) continue;
    const auto& cost = uw_at(u, b).upgrade_cost;
    upgrade_line = fmt::format("Underworld (Even): Upgrading {} from level {} (cost: {} silver, {} souls)",
                               underworld_building_name(b), uw_at(u, b).level, cost.silver, cost.souls);
    return b;
  }
  return std::nullopt;
}

// Writes a status report and sends nothing. The throttle guards the whole function, so the report
// appears at most once per window and character. silver is the full balance and spendable the part
// that may be used; the last line explains the difference.
void plan_upgrades(module_run::DayContext& day, const Underworld& u, std::uint64_t spendable,
                   std::uint64_t silver) {
  if (!day.regs.log_gate.log_throttled(day.key + "|uw_status", 5)) return;
  const auto& c = day.config;
  const auto now = day.now();
  if (u.upgrade_building && u.upgrade_finish) {
    // Whole seconds, which the message splits into hours and minutes: 7500 seconds become 2h and
    // 125 - 120 = 5m. Anything below 1 counts as finished.
    const auto left = std::chrono::floor<std::chrono::seconds>(*u.upgrade_finish - now).count();
    if (left < 1)
      uw_log().info("Underworld: {} has finished upgrading: collecting it on this cycle.",
                    underworld_building_name(*u.upgrade_building));
    else
      uw_log().info(
          "Underworld: upgrading {}, {}h {}m left. No other building can be started until it finishes, and "
          "the "
          "resource it produces cannot be collected while it is being built.",
          underworld_building_name(*u.upgrade_building), left / 3600, left / 60 - 60 * (left / 3600));
  } else {
    uw_log().info("Underworld: no upgrade in progress.");
  }
  const R order[] = {R::Silver, R::Souls, R::ThirstForAdventure};
  const auto plans = underworld_collect_rule(order, u, now);
  for (const auto& plan : plans) {
    // Silver is shown in gold at 100 to 1, so 12345 silver reads as 123; the other two are shown
    // as they are.
    const auto div = plan.resource == R::Silver ? 100u : 1u;
    const bool on = plan.resource == R::Silver  ? c.auto_underworld_gather_silver
                    : plan.resource == R::Souls ? c.auto_underworld_gather_souls
                                                : c.auto_underworld_gather_tfa;
    uw_log().info("Underworld: {}: about {} ready (server last said {}, capacity {}){}{}",
                  uw_log_name(plan.resource), plan.estimate / div, plan.stored / div, plan.limit / div,
                  plan.reason ? fmt::format(" [{}]", *plan.reason) : std::string(),
                  on ? "" : " [collection switched off in settings]");
  }
  const auto excluded = underworld_exclude_ids(c.underworld_exclude);
  std::optional<B> next;
  if (c.underworld_building_order == config::BuildingOrder::Custom && !c.underworld_custom_order.empty()) {
    for (const auto& entry : parse_underworld_custom_order(c.underworld_custom_order))
      if (!uw_entry_blocked(u, entry, excluded)) {
        next = entry.building;
        break;
      }
  } else if (uw_guided(c)) {
    next = underworld_guide_next(u, uw_guide_for(c), excluded);
  }
  if (!next) next = uw_even_plain(u, excluded);
  if (!next) {
    uw_log().info("Underworld: nothing left to upgrade in the configured order.");
    return;
  }
  const auto name = underworld_building_name(*next);
  if (uw_affordable(u, *next, spendable)) {
    uw_log().info("Underworld: next up is {}, and it is affordable now.", name);
    return;
  }
  const auto& cost = uw_at(u, *next).upgrade_cost;
  // Lists just what is short, and at least one part is, since the building was not affordable.
  // Each subtraction stands behind its own comparison, so the unsigned values cannot wrap. Holding
  // 300 of 450 souls gives "150 souls (have 300)".
  std::vector<std::string> parts;
  if (u.souls_current < cost.souls)
    parts.push_back(fmt::format("{} souls (have {})", cost.souls - u.souls_current, u.souls_current));
  if (spendable < cost.silver)
    parts.push_back(fmt::format("{} silver (spendable {})", cost.silver - spendable, spendable));
  const std::string held =
      c.save_money && spendable < silver
          ? fmt::format(" (Save Money is holding back {} of your {} silver)", silver - spendable, silver)
          : std::string();
  uw_log().info("Underworld: saving for {}: still needs {}{}.", name, fmt::join(parts, ", "), held);
}

// from belongs to the window and until does not. 22 to 6 covers the hours 23 and 3 but not 6,
// since a window across midnight needs only one of the two tests to hold. Equal ends mean no
// window, not a whole day.
bool quiet_window(std::uint8_t from, std::uint8_t until, std::uint32_t hour) {
  if (from == until) return false;
  if (from < until) return from <= hour && hour < until;
  return hour >= from || hour < until;
}

namespace {

// End stops the whole run without an error; Next passes control to the following step.
enum class UwNext : std::uint8_t { End, Next };
using UwStep = std::expected<UwNext, tovik_sf_core::GameError>;

// The state and its underworld again after a command: the empty-answer error without a state, the
// end of the run without an underworld.
UwStep uw_recheck(module_run::DayContext& day) {
  const auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  return state->underworld ? UwNext::Next : UwNext::End;
}

// The holding that a collection of this resource should raise, read before and after the command.
// Missing data reads as 0, so a caller that must tell it from a real 0 has to check the state
// itself.
std::uint64_t uw_reading(const GameState* state, R r) {
  if (!state) return 0;
  if (r == R::Souls) return state->underworld ? state->underworld->souls_current : 0;
  if (r == R::Silver) return state->character.silver;
  return state->tavern.thirst_for_adventure_sec;
}

std::string uw_collect_state_text(const GameState& state, R r) {
  if (!state.underworld) return {};
  const auto& u = *state.underworld;
  const auto& production = u.production[static_cast<std::size_t>(r)];
  // Holding, store and update stamp in one text, such as 300/120/500. If all three are the same
  // after a collection, it had no effect.
  return fmt::format("{}/{}/{}", uw_reading(&state, r), production.last_collectable,
                     u.last_collectable_update_stamp);
}

// Collects the allowed resources in turn and counts the commands that went through in collections,
// which makes run_underworld refresh before the later steps. It needs a state with an underworld,
// as confirmed by the caller's uw_recheck. The plans are made once, from the state before the
// first command.
UwStep uw_collect(module_run::DayContext& day, std::uint32_t& collections) {
  const auto& c = day.config;
  const auto now = day.now();
  // The time since local midnight, rounded down to hours, so 23:59 gives 23.
  const auto hour = static_cast<std::uint32_t>(
      std::chrono::floor<std::chrono::hours>(now - std::chrono::floor<std::chrono::days>(now)).count());
  std::vector<R> resources;
  // Inside the quiet window the list stays empty, so nothing is collected but the run still goes
  // on to the other steps.
  if (!quiet_window(c.underworld_gather_stop_from_hour, c.underworld_gather_stop_until_hour, hour)) {
    if (c.auto_underworld_gather_silver) resources.push_back(R::Silver);
    if (c.auto_underworld_gather_souls) resources.push_back(R::Souls);
    if (c.auto_underworld_gather_tfa) resources.push_back(R::ThirstForAdventure);
  }
  const auto plans = underworld_collect_rule(resources, *day.state()->underworld, now);
  for (const auto& plan : plans) {
    const auto name = underworld_resource_name(plan.resource);
    if (plan.reason) {
      if (day.regs.log_gate.log_throttled(fmt::format("{}|uw_blocked_{}", day.key, name), 5))
        uw_log().info(
            "Underworld: not collecting {}: {}. That is the game's rule, not a setting; sending the command "
            "anyway "
            "is accepted and does nothing.",
            name, *plan.reason);
      continue;
    }
    if (plan.stored == 0 && plan.estimate == 0) {
      uw_log().debug("Underworld: {} nothing to collect (last_collectable={}, limit={}, estimated={})", name,
                     plan.stored, plan.limit, plan.estimate);
      continue;
    }
    // The estimate can lie below the stored amount when it was cut to the limit, so the larger of
    // the two is used for the fill level.
    const auto amount = std::max(plan.estimate, plan.stored);
    const std::uint32_t interval = plan.resource == R::Souls    ? c.underworld_collect_souls_interval_min
                                   : plan.resource == R::Silver ? c.underworld_collect_gold_interval_min
                                                                : 0;
    // Percent of the capacity, or 0 when the capacity is unknown. 850 of 1000 gives 85. An amount
    // too large to multiply by 100 is replaced by the maximum before the division, so the product
    // cannot wrap.
    const std::uint64_t fill =
        plan.limit == 0 ? 0 : (amount > kUwMax / 100 ? kUwMax : amount * 100) / plan.limit;
    // A collection that waits for a changed world is neither announced nor counted against the interval.
    const auto resource = plan.resource;
    const auto action = fmt::format("uw_collect|{}", name);
    const module_run::StateText text = [resource](const GameState& s) {
      return uw_collect_state_text(s, resource);
    };
    if (module_run::send_watched_holds(day, action, text)) {
      uw_log().trace("Underworld: {} waiting, the last collection's answer changed nothing", name);
      continue;
    }
    uw_log().debug("Underworld: Collecting {} (stale: {}, estimated: {})", name, plan.stored, plan.estimate);
    // At 80% or more the store is emptied whatever the interval says, and the throttle is not even
    // asked. Below that the throttle decides.
    if (plan.limit != 0 && fill >= 80) {
      uw_log().info("Underworld: {} is {}% full: collecting now rather than waiting out the {} min interval",
                    name, fill, interval);
    } else if (!day.regs.log_gate.log_throttled(fmt::format("{}|uw_collect_{}", day.key, name), interval)) {
      uw_log().debug("Underworld: {} holding off ({} of {}, next collection in under {} min)", name,
                     plan.estimate, plan.limit, interval);
      continue;
    }
    // Read directly before the command, so the gain measured below belongs to this collection and
    // not to an earlier one in the loop.
    const auto before = uw_reading(day.state(), plan.resource);
    // A collection empties the building's store and raises what it holds; an answer that does
    // neither would have it collected again every cycle.
    auto watched = module_run::send_watched(
        day, action, text, cmd::UnderworldCollect{resource}, "tovik_sf_lib::bot::underworld",
        fmt::format("Underworld: the game's answer to collecting {} left the building's store and the "
                    "character's {} as they were, so it is not collected again until one of them changes or "
                    "the day turns",
                    name, name));
    if (watched.waited) continue;
    if (!watched.sent) return std::unexpected(watched.sent.error());
    // An unchanged answer is still reported once, without an amount; the wait holds the next one.
    const auto* state = day.state();
    const auto kind = plan.resource == R::ThirstForAdventure ? "info" : "success";
    if (state && (plan.resource != R::Souls || state->underworld)) {
      const auto after = uw_reading(state, plan.resource);
      // The gain uses the same units as the status log: 12345 more silver is reported as 123.
      // Without a rise the event goes out without an amount and the collection is still counted.
      if (after > before) {
        const auto gain = plan.resource == R::Silver ? (after - before) / 100 : after - before;
        day.regs.activity_events.push_activity_event(
            day.key, "Collected {amount} {resource}", kind,
            {{"amount", std::to_string(gain)}, {"resource", std::string(uw_event_name(plan.resource))}});
        ++collections;
        continue;
      }
    }
    uw_log().debug("Underworld: collected {}; the reply did not say how much (estimate was {})", name,
                   plan.estimate);
    day.regs.activity_events.push_activity_event(day.key, "Collected {resource}", kind,
                                                 {{"resource", std::string(uw_event_name(plan.resource))}});
    ++collections;
  }
  return UwNext::Next;
}

std::uint32_t uw_mushrooms(module_run::DayContext& day, std::uint32_t fallback) {
  const auto* state = day.state();
  return state ? state->character.mushrooms : fallback;
}

// Feeds the time machine up to the daily number of mushrooms. With 20 allowed, 5 used and 8 in
// hand, remaining is 15 and amount is 8. A load that went in ends the run, so upgrades and fights
// wait for a later one.
UwStep uw_time_machine(module_run::DayContext& day, const GameState& state) {
  const auto& c = day.config;
  const auto& u = *state.underworld;
  if (uw_at(u, B::Adventuromatic).level < 1 || !c.time_machine_mushrooms) return UwNext::Next;
  const auto used = day.regs.day_counters.day_counter_get("time_machine", day.key);
  // Clamped at 0 because the limit can be set below what was already used today, and the unsigned
  // subtraction would wrap.
  const std::uint32_t remaining =
      c.time_machine_mushrooms_per_day > used ? c.time_machine_mushrooms_per_day - used : 0;
  const auto before = state.character.mushrooms;
  const auto amount = std::min(before, remaining);
  // The guard is asked for what goes in: with fewer mushrooms than the day allows, that is all of them.
  if (amount == 0 ||
      !day.regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(state), c, day.key, amount))
    return UwNext::Next;
  if (auto sent = day.session.send(cmd::UnderworldLoadTimeMachine{amount}); !sent) {
    // Held, nothing went in: nothing is counted against the day and the run goes on as when the
    // time machine has nothing to do.
    if (module_run::held(sent.error())) return UwNext::Next;
    return std::unexpected(sent.error());
  }
  if (auto sent = day.session.send(cmd::Update{}); !sent) return std::unexpected(sent.error());
  const auto after = uw_mushrooms(day, before);
  const auto spent = before > after ? before - after : 0u;
  // The larger of asked and spent is booked, so a load that leaves the balance unchanged still
  // uses up the day's allowance: 8 asked and 0 spent books 8.
  const auto total =
      day.regs.day_counters.day_counter_increment("time_machine", day.key, std::max(amount, spent));
  if (spent > 0)
    uw_log().info("Underworld: put {} mushroom(s) into the time machine ({} of {} today).", spent, total,
                  c.time_machine_mushrooms_per_day);
  else
    uw_log().warn(
        "Underworld: the time machine took {} mushroom(s) and the balance did not move ({}). Either the "
        "command "
        "was ignored or it costs nothing; it is counted against today's limit either way so this cannot "
        "repeat "
        "all day.",
        amount, before);
  return UwNext::End;
}

// The running upgrade as the answer gave it: the building, its finish and the building's level.
std::string uw_upgrade_state_text(const GameState& state) {
  if (!state.underworld) return {};
  const auto& u = *state.underworld;
  const auto building = u.upgrade_building;
  return fmt::format("{}/{}/{}", building ? static_cast<int>(*building) : -1, u.upgrade_finish_stamp,
                     building ? uw_at(u, *building).level : 0);
}

// Deals with an upgrade already under way: shortens its last minutes with mushrooms if configured,
// or collects it once its time is past. A finish that went through ends the run; a failed collect
// is only logged and the run goes on.
UwStep uw_running_upgrade(module_run::DayContext& day, const GameState& state) {
  const auto& c = day.config;
  const auto& u = *state.underworld;
  if (!u.upgrade_finish || !u.upgrade_building) return UwNext::Next;
  const auto building = *u.upgrade_building;
  const auto name = underworld_building_name(building);
  const auto now = day.now();
  const auto left = std::chrono::floor<std::chrono::seconds>(*u.upgrade_finish - now).count();
  // The skip applies to the last underworld_build_skip_time minutes only: a setting of 10 means 1
  // to 600 seconds left. An upgrade whose time is over is left to the collect below.
  if (c.underworld_build_skip && c.underworld_build_skip_time != 0 && left > 0 &&
      left <= static_cast<std::int64_t>(c.underworld_build_skip_time) * 60) {
    const auto estimate = fortress::early_finish_estimate(left);
    const auto level = uw_at(u, building).level;
    // The lambda recognises the same upgrade in a later state by its building and level. Both are
    // captured by value, because the state they were read from can change with the answers.
    const fortress::RunningUpgrade running{uw_upgrade_state_text, [building, level](const GameState& s) {
                                             return s.underworld &&
                                                    s.underworld->upgrade_building == building &&
                                                    uw_at(*s.underworld, building).level == level;
                                           }};
    auto finished = fortress::finish_early_with_mushrooms(
        day, "underworld_build", "tovik_sf_lib::bot::underworld", "Underworld", name, estimate, left,
        cmd::UnderworldUpgradeFinish{building, estimate}, running);
    if (!finished) return std::unexpected(finished.error());
    if (*finished) return UwNext::End;
  }
  // This is the same command as the early finish, with 0 in place of the mushroom estimate.
  if (*u.upgrade_finish < now) {
    // A finish the answer leaves running would go out again every cycle.
    auto watched = module_run::send_watched(
        day, "uw_finish", uw_upgrade_state_text, cmd::UnderworldUpgradeFinish{building, 0},
        "tovik_sf_lib::bot::underworld",
        fmt::format("Underworld: the game's answer to collecting the finished {} upgrade left the upgrade "
                    "running, so it is not collected again until the underworld changes or the day turns",
                    name));
    if (watched.waited) return UwNext::Next;
    auto sent = std::move(watched.sent);
    if (sent) return UwNext::End;
    uw_log().info(
        "Underworld: could not collect the finished {} upgrade: {}. Carrying on with the rest of the "
        "underworld.",
        name, log_gate::error_text(sent.error()));
  }
  return UwNext::Next;
}

// What a start changes: the running upgrade, the buildings' levels, the souls and the silver.
std::string uw_start_state_text(const GameState& state) {
  if (!state.underworld) return {};
  const auto& u = *state.underworld;
  // Silver and souls are part of the text, so a building that waits can be tried again once either
  // has moved, for example after a collection.
  std::string text =
      fmt::format("{}/{}|{}/{}|", u.upgrade_building ? static_cast<int>(*u.upgrade_building) : -1,
                  u.upgrade_finish_stamp, u.souls_current, state.character.silver);
  for (const auto& b : u.buildings)
    text += fmt::format("{},", b.level);
  return text;
}

// Starts the building picked by choose_underworld_building, provided no upgrade is running. After
// the send there are three outcomes: a refusal marks the building, a confirmed start clears its
// mark and ends the run, and an accepted command without a visible start is only logged. In the
// first and the last case the run goes on to units and fights.
UwStep uw_start_upgrade(module_run::DayContext& day, const GameState& state, std::uint64_t spendable) {
  const auto& c = day.config;
  const auto& u = *state.underworld;
  if (!c.upgrade_underworld_building || u.upgrade_finish) return UwNext::Next;
  std::string upgrade_line;
  const auto chosen = choose_underworld_building(day, u, spendable, upgrade_line);
  if (!chosen) return UwNext::Next;
  const auto b = *chosen;
  // These values are taken before the command, since u refers to the live state and the messages
  // speak of the moment of asking. before_stamp is what later tells a new upgrade from an old one.
  const auto target = static_cast<std::uint32_t>(uw_at(u, b).level) + 1;
  const auto cost = uw_at(u, b).upgrade_cost;
  const auto souls = u.souls_current;
  const auto name = underworld_building_name(b);
  const auto before_stamp = u.upgrade_finish_stamp;
  auto& refusals = day.regs.fortress.underworld_refusals;
  // Each building waits on its own, so the Even order's mark can pass a refused one over; the orders
  // that ignore the marks choose it again and it waits for a changed underworld. While the chosen one
  // waits the step does nothing; no other building goes instead.
  auto watched = module_run::send_watched_refusal_holds(
      day, fmt::format("uw_start|{}", name), uw_start_state_text,
      [&] {
        if (!upgrade_line.empty()) uw_log().debug("{}", upgrade_line);
        return day.session.send(cmd::UnderworldUpgradeStart{b, 0});
      },
      "tovik_sf_lib::bot::underworld",
      fmt::format("Underworld: starting {} -> level {} left the underworld as it was, so {} is not asked "
                  "for again until the underworld changes or the day turns",
                  name, target, name));
  if (watched.waited) return UwNext::Next;
  if (!watched.sent) {
    refusals.mark(uw_refusal_key(day.key, b));
    const auto text = log_gate::error_text(watched.sent.error());
    if (day.regs.log_gate.log_throttled(day.key + "|uw_upgrade_refused", 5)) {
      if (text.find("need higher building1") != std::string::npos)
        uw_log().info(
            "Underworld: the server refused to start {} -> level {}: the Heart of Darkness has to be raised "
            "first "
            "(no building may stand above it).",
            name, target);
      else
        uw_log().info(
            "Underworld: the server refused to start {} -> level {}: {}. It costs {} souls and {} silver; we "
            "hold {} "
            "souls and may spend {} silver. If those look sufficient, something else is blocking it. Usually "
            "another upgrade still running.",
            name, target, text, cost.souls, cost.silver, souls, spendable);
    } else {
      uw_log().debug("Underworld: {} upgrade refused: {}", name, text);
    }
    return UwNext::Next;
  }
  // Only that building going up with a new finish counts: another building, or one left in the answer
  // from an earlier upgrade, is no start.
  const auto* now_state = day.state();
  const auto* after = now_state && now_state->underworld ? &*now_state->underworld : nullptr;
  if (after && after->upgrade_building == b && after->upgrade_finish &&
      after->upgrade_finish_stamp != before_stamp) {
    refusals.clear(uw_refusal_key(day.key, b));
    day.regs.activity_events.push_activity_event(
        day.key, "Upgrading {building} to level {level} (Underworld)", "info",
        {{"building", std::string(name)}, {"level", std::to_string(target)}});
    return UwNext::End;
  }
  // Shares its throttle key with the refusal message, so the two together appear at most once per
  // window.
  if (day.regs.log_gate.log_throttled(day.key + "|uw_upgrade_refused", 5))
    uw_log().info(
        "Underworld: the request to start {} -> level {} was accepted but nothing is being built. It costs "
        "{} souls "
        "and {} silver; we hold {} souls and may spend {} silver. The price is therefore not the problem. A "
        "game "
        "rule is, usually another upgrade still running.",
        name, target, cost.souls, cost.silver, souls, spendable);
  return UwNext::Next;
}

// Attacks and records the fight. An answer containing both "no more" and "today" is the expected
// end of the day's attacks and counts as success; the text is lowered first so that capitals do
// not matter. Other errors go to the caller.
ModuleResult uw_fight(module_run::DayContext& day, std::uint32_t id) {
  auto sent = day.session.send(cmd::UnderworldAttack{id});
  if (sent) {
    const auto* state = day.state();
    const auto* player = state ? state->lookup.player_by_id(id) : nullptr;
    battle_history::record_fight(state, day.key, battle_history::BattleKind::Underworld, "Underworld",
                                 player);
    return {};
  }
  const auto lower = tovik_sf_core::wire::unicode_lower(log_gate::error_text(sent.error()));
  if (lower.find("no more") != std::string::npos && lower.find("today") != std::string::npos) {
    uw_log().debug("Underworld: no attacks left today: carrying on with buildings and resources");
    return {};
  }
  return std::unexpected(sent.error());
}

// Lures either the first configured favourite or the player the game suggests. Both ways go
// through ViewPlayer, since the attack needs the id found in the lookup. The state is fetched
// again after each command, because it may be gone or changed.
ModuleResult uw_lure(module_run::DayContext& day, const Underworld& u) {
  const auto& c = day.config;
  // One lure per Gate level, up to 5: a Gate at 3 allows 3 a day, a Gate at 12 allows 5 and an
  // unbuilt one none.
  const std::uint16_t lures = std::min<std::uint16_t>(uw_at(u, B::Gate).level, 5);
  if (u.lured_today >= lures)
    uw_log().debug("Underworld: daily lures used up ({}/{}): skipping fights", u.lured_today, lures);
  // The throttle stands last, so its 10-minute window is used only when a fight is really wanted.
  // It also spaces out attempts that end without a fight, such as a player who is not found.
  if (!c.auto_underworld_enable_fights || u.lured_today >= lures ||
      c.underworld_attack_mode == config::UnderworldAttackMode::None ||
      !day.regs.log_gate.log_throttled(day.key + "|uw_fight", 10))
    return {};
  if (c.underworld_attack_mode == config::UnderworldAttackMode::Favorized) {
    if (c.underworld_attack_favorite_chars.empty()) {
      uw_log().debug("Underworld: no favorite players configured");
      return {};
    }
    // Only the front of the list is used; further names are not tried, even if the first is not
    // found.
    const auto& name = c.underworld_attack_favorite_chars.front();
    uw_log().info("Underworld: looking up favorite player {}", name);
    if (auto sent = day.session.send(cmd::ViewPlayer{name}); !sent) return std::unexpected(sent.error());
    const auto* state = day.state();
    if (!state) return std::unexpected(module_run::no_state());
    const auto* player = state->lookup.player_by_name(name);
    if (!player) {
      uw_log().warn("Underworld: favorite player {} not found in lookup", name);
      return {};
    }
    uw_log().info("Underworld: attacking favorite player {} (id={})", name, player->player_id);
    return uw_fight(day, player->player_id);
  }
  uw_log().info("Underworld: fetching lure suggestion for fight");
  if (auto sent = day.session.send(cmd::UpdateLureSuggestion{}); !sent) return std::unexpected(sent.error());
  auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  if (!state->underworld || !state->underworld->lure_suggestion) {
    uw_log().debug("Underworld: no lure suggestion available");
    return {};
  }
  const auto suggestion = *state->underworld->lure_suggestion;
  // Only a list this answer fills names the suggested player; an earlier one would pick a stale player.
  state->hall_of_fames.players.clear();
  if (auto sent = day.session.send(cmd::ViewLureSuggestion{{suggestion}}); !sent)
    return std::unexpected(sent.error());
  state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  if (state->hall_of_fames.players.empty()) return {};
  // Copied out of the list, because the name is needed for the request and again for the lookup
  // after the answer, when the list may have changed.
  const auto name = state->hall_of_fames.players.front().name;
  if (auto sent = day.session.send(cmd::ViewPlayer{name}); !sent) return std::unexpected(sent.error());
  state = day.state();
  const auto* player = state ? state->lookup.player_by_name(name) : nullptr;
  // An id of 0 is treated like a missing player, so no attack goes out for it.
  if (!player || player->player_id == 0) {
    uw_log().warn("Underworld: lure suggestion resolved but no player_id found");
    return {};
  }
  uw_log().info("Underworld: attacking suggested player {}", player->player_id);
  return uw_fight(day, player->player_id);
}

}  // namespace

namespace {

std::string uw_unit_state_text(const GameState& state, UnderworldUnitType unit) {
  if (!state.underworld) return {};
  const auto& u = *state.underworld;
  const auto& record = u.units[static_cast<std::size_t>(unit)];
  // The three unit values and the two currencies cover what an upgrade gives and what it costs, so
  // a change in any of them shows that it had an effect.
  return fmt::format("{}/{}/{}/{}/{}", record.level, record.upgraded_amount, record.upgrade_next_lvl,
                     u.souls_current, state.character.silver);
}

}  // namespace

// The order matters: collecting comes before spending, so the later steps see the new souls and
// silver, and a finished upgrade is collected before the next start, because only one can run at a
// time. A step that answers End leaves the ones below it to a later run, so a lure fight comes
// about only when nothing above it ended the run.
ModuleResult run_underworld(module_run::DayContext& day) {
  const auto& c = day.config;
  if (!c.auto_underworld) return {};
  auto checked = uw_recheck(day);
  if (!checked) return std::unexpected(checked.error());
  if (*checked == UwNext::End) return {};
  // Turns a step's answer into what the run should return: the error, an empty result for End, or
  // no value for Next. The call sites return at once if it holds something.
  auto step = [](const UwStep& r) -> std::optional<ModuleResult> {
    if (!r) return std::unexpected(r.error());
    if (*r == UwNext::End) return ModuleResult{};
    return std::nullopt;
  };
  // Refreshed at most once per window; in between the run works with the state as it is.
  if (day.regs.log_gate.log_throttled(day.key + "|uw_refresh", 5)) {
    if (auto sent = day.session.send(cmd::UpdateDungeons{}); !sent) return std::unexpected(sent.error());
    if (auto r = step(uw_recheck(day))) return *r;
  }
  {
    const auto* state = day.state();
    const auto spendable = fortress::order::spendable_silver(state->character.silver, c);
    plan_upgrades(day, *state->underworld, spendable, state->character.silver);
  }
  std::uint32_t collections = 0;
  if (auto r = step(uw_collect(day, collections))) return *r;
  if (collections != 0) {
    if (auto sent = day.session.send(cmd::UpdateDungeons{}); !sent) return std::unexpected(sent.error());
    if (auto r = step(uw_recheck(day))) return *r;
  }
  // During a phased start the steps from here on are reserved for Expansion. Refreshing and
  // collecting stand above this check, so they happen in the other phases too.
  if (c.server_start_enabled) {
    const auto phase = server_start_phase(server_start_progress(*day.state()), c);
    if (phase != ServerStartPhase::Expansion) {
      if (day.regs.log_gate.log_throttled(day.key + "|uw_phase_hold", 5))
        uw_log().info(
            "Underworld: collecting only during the {} phase. Buildings, units and attacks wait for "
            "Expansion, "
            "because what they spend is what the opening wants elsewhere. Switch the phased start off under "
            "Server "
            "Start if you would rather build now.",
            server_start_phase_name(phase));
      return {};
    }
  }
  if (auto r = step(uw_time_machine(day, *day.state()))) return *r;
  if (auto r = step(uw_running_upgrade(day, *day.state()))) return *r;
  // A failed collect of a finished upgrade lets the run go on, so the state has to be confirmed
  // again before the next step reads it.
  if (auto r = step(uw_recheck(day))) return *r;
  {
    const auto* state = day.state();
    if (auto r = step(
            uw_start_upgrade(day, *state, fortress::order::spendable_silver(state->character.silver, c))))
      return *r;
  }
  if (auto r = step(uw_recheck(day))) return *r;
  const auto* state = day.state();
  const auto& u = *state->underworld;
  const auto spendable = fortress::order::spendable_silver(state->character.silver, c);
  const std::pair<UnderworldUnitType, bool> pairs_in[] = {
      {UnderworldUnitType::Goblin, c.auto_underworld_upgrade_goblin},
      {UnderworldUnitType::Troll, c.auto_underworld_upgrade_troll},
      {UnderworldUnitType::Keeper, c.auto_underworld_upgrade_keeper}};
  std::vector<std::pair<UnderworldUnitType, bool>> pairs(std::begin(pairs_in), std::end(pairs_in));
  // The unit with the fewest upgrades goes first; equal ones keep the order Goblin, Troll, Keeper,
  // as the sort is stable. With 4, 2 and 2 upgrades the order is Troll, Keeper, Goblin.
  std::stable_sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
    return u.units[static_cast<std::size_t>(a.first)].upgraded_amount <
           u.units[static_cast<std::size_t>(b.first)].upgraded_amount;
  });
  for (const auto& [unit, on] : pairs) {
    const auto& cost = u.units[static_cast<std::size_t>(unit)].upgrade_cost;
    // The price test for souls comes first, so the subtraction after it cannot wrap. With 900
    // souls, a cost of 300 and 500 to keep, 600 remain and the upgrade goes ahead; with 700 to
    // keep it does not.
    if (!on || u.souls_current < cost.souls ||
        u.souls_current - cost.souls < c.underworld_upgrade_units_keep_souls || spendable < cost.silver)
      continue;
    // An upgrade spends silver and souls and raises the unit; an answer that does neither would have
    // it sent again every cycle, so that unit waits.
    const std::string action = fmt::format("uw_unit|{}", static_cast<unsigned>(unit));
    auto watched = module_run::send_watched(
        day, action, [unit](const GameState& s) { return uw_unit_state_text(s, unit); },
        cmd::UnderworldUnitUpgrade{unit}, "tovik_sf_lib::bot::underworld",
        fmt::format("Underworld: the game's answer to upgrading the {} left its level, its upgrades, the "
                    "souls and the silver as they were, so it is not upgraded again until one of them "
                    "changes or the day turns",
                    tovik_sf_core::command::name_of(unit)));
    // Held, the next unit does not get the turn: the step has nothing to do this run.
    if (watched.waited) break;
    // One unit upgrade ends the run whether it succeeded or failed, so fights wait for a run
    // without one.
    return std::move(watched.sent);
  }
  // Reached when no unit could be upgraded or the one whose turn it was waits. No command has gone
  // out since the last uw_recheck, so u still describes the current state.
  return uw_lure(day, u);
}

namespace {

bool uw_enabled(const BotConfig& config) {
  return config.auto_underworld;
}

}  // namespace

// uw_enabled is handed over as the test for this module; run_underworld checks the same setting
// again at its start.
std::unique_ptr<ModuleFuture> underworld_module(const RunContext& context, const BotConfig& config) {
  return module_run::locked_run(context, config, uw_enabled, run_underworld);
}

}  // namespace tovik_sf_lib::bot::underworld
