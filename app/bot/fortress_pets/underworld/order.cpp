/*
 * Decides which underworld building goes up next and writes the periodic status report. There are
 * three orders: a custom list from the settings, a fixed guide table, and an even order that
 * favours low levels and takes over when the other two name nothing. heart_rule gates them all, so
 * a building without an upgrade price or one that has caught up with the Heart of Darkness is left
 * out. choose_underworld_building makes the choice that uw_start_upgrade acts on, while
 * plan_upgrades walks the orders again just for the log. No progress is stored here; both read it
 * from the levels in the Underworld record.
 */
#include "app/bot/fortress_pets/underworld/steps.hpp"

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
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::underworld {

namespace {

// Steps are target levels, not single upgrades: underworld_guide_next keeps returning a building
// until it has reached the level named. With the Keeper at 0, {Keeper, 3} covers three upgrades,
// and {Adventuromatic, 15} after {Adventuromatic, 8} covers seven. The Heart of Darkness leads
// each new level because heart_rule keeps the rest from passing it. The closing {GoldPit, 100}
// opens once all the other buildings stand at 15, which the steps before it bring about. The array
// size has to grow with the list, as surplus entries do not compile.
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

// This table stops at the Gladiator Trainer's level 8, takes the Goblin Pit to 1 and never names
// the Troll Block. Once its targets are met, underworld_guide_next finds nothing and
// choose_underworld_building goes on with the even order, which starts with whatever the guide
// left lowest.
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

// From level 9 on, the Heart of Darkness and the Soul Extractor pull ahead to 12 by themselves,
// then the Gladiator Trainer follows from 7 to 11 in one step. The Gate stays at 8 until its late
// step to 15. {HeartOfDarkness, 15} comes after 13, so it stands for two upgrades. The table is
// reached through the underworld_guide_order switch, not through a building order of its own.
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

// A price of zero in both silver and souls is read as no further upgrade, and heart_rule then
// drops the building from all the orders. One part above zero is enough: 0 silver and 50 souls
// still counts as an upgrade.
bool uw_has_next(const Underworld& u, B b) {
  const auto& cost = uw_at(u, b).upgrade_cost;
  return cost.silver != 0 || cost.souls != 0;
}

bool uw_excluded(std::span<const B> excluded, B b) {
  return std::find(excluded.begin(), excluded.end(), b) != excluded.end();
}

// Both parts of the price must be covered, and holding exactly the price is enough. spendable is
// the silver the caller allows for upgrades, which can be less than the character owns. A price of
// 100 souls and 500 silver fails with 100 souls and 499 spendable.
bool uw_affordable(const Underworld& u, B b, std::uint64_t spendable) {
  const auto& cost = uw_at(u, b).upgrade_cost;
  return u.souls_current >= cost.souls && spendable >= cost.silver;
}

// The group that ignore_underworld_unit_buildings takes out of the even order. The custom and
// guide orders do not ask this, so a building named there is still raised with the setting on.
bool uw_unit_building(B b) {
  return b == B::GoblinPit || b == B::TortureChamber || b == B::GladiatorTrainer || b == B::TrollBlock ||
         b == B::Keeper;
}

// Whatever is neither Souls nor Silver gets the last name, so a further resource type would need
// its own case here.
std::string_view uw_log_name(R r) {
  return r == R::Souls ? "Souls" : r == R::Silver ? "Gold (Gold Pit)" : "Thirst for Adventure";
}

// The underworld_guide_order switch wins over the building order: with it on, DurqGhost and
// SFTavern both get table C. With it off, DurqGhost gets A and any other value gets B, even one
// that is no guide at all, which is why callers ask uw_guided first.
std::span<const GuideStep> uw_guide_for(const config::BotConfig& c) {
  if (c.underworld_guide_order) return underworld_guide_c();
  return c.underworld_building_order == config::BuildingOrder::DurqGhost ? underworld_guide_a()
                                                                         : underworld_guide_b();
}

bool uw_guided(const config::BotConfig& c) {
  return c.underworld_building_order == config::BuildingOrder::DurqGhost ||
         c.underworld_building_order == config::BuildingOrder::SFTavern;
}

// True when a custom entry cannot be acted on now. An entry with target 5 is done once the
// building stands at 5, while one without a target stays open for as long as there is a next
// upgrade. The price is not looked at here; callers weigh it themselves.
bool uw_entry_blocked(const Underworld& u, const UnderworldOrderEntry& e, std::span<const B> excluded) {
  return !uw_has_next(u, e.building) || (e.has_target && uw_at(u, e.building).level >= e.target) ||
         uw_excluded(excluded, e.building) || !heart_rule(u, e.building);
}

// Gives the status report its fallback building, the lowest one that may go up, whatever it costs.
// The strict comparison keeps the first building on a tie: levels 3, 2 and 2 give the second one.
// The result is empty when no building passes the tests.
std::optional<B> uw_even_plain(const Underworld& u, std::span<const B> excluded) {
  std::optional<B> best;
  for (std::size_t i = 0; i < u.buildings.size(); ++i) {
    const auto b = static_cast<B>(i);
    if (!uw_has_next(u, b) || uw_excluded(excluded, b) || !heart_rule(u, b)) continue;
    if (!best || uw_at(u, b).level < uw_at(u, *best).level) best = b;
  }
  return best;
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

// The text and the known names go through the same normalisation before they are compared, so both
// sides have to keep using the same function. A text that matches no building gives nullopt, and
// the two list parsers below leave such entries out.
std::optional<UnderworldBuildingType> parse_underworld_building(std::string_view text) {
  const auto name = fortress::order::normalise_building_name(text);
  // The bound and the cast rely on the building values running from 0 to 9 without a gap. A
  // further building could not be named in the settings until the bound is raised.
  for (std::size_t i = 0; i < 10; ++i) {
    const auto b = static_cast<B>(i);
    if (name == fortress::order::normalise_building_name(underworld_building_name(b))) return b;
  }
  return std::nullopt;
}

// A text that names no building is dropped without a log line, so a misspelt exclusion has no
// effect. Duplicates are kept and do no harm, since uw_excluded just searches the list.
std::vector<UnderworldBuildingType> underworld_exclude_ids(std::span<const std::string> texts) {
  std::vector<UnderworldBuildingType> out;
  for (const auto& text : texts)
    if (auto b = parse_underworld_building(text)) out.push_back(*b);
  return out;
}

// Keeps the order of the settings, because position is priority. Unknown names are dropped and the
// entries behind them move up. The same building may stand in the list more than once, say with
// target 5 and later with target 10, and each entry is judged on its own.
std::vector<UnderworldOrderEntry> parse_underworld_custom_order(std::span<const std::string> texts) {
  std::vector<UnderworldOrderEntry> out;
  for (const auto& text : texts) {
    const auto [name, target] = fortress::order::split_custom_entry(text);
    // Without a target the number is stored as 0, which any level would already satisfy. Readers
    // must therefore test has_target first, as uw_entry_blocked does.
    if (auto b = parse_underworld_building(name)) out.push_back({*b, target.has_value(), target.value_or(0)});
  }
  return out;
}

// Tells whether the levels allow this building to go up by one, leaving aside whether it can be
// paid. The Heart of Darkness needs no more than a next upgrade. Another building has to stand
// below the Heart: with the Heart at 6, a Gate at 5 may rise to 6, and a Gate at 6 waits for the
// Heart.
bool heart_rule(const Underworld& u, UnderworldBuildingType b) {
  if (!uw_has_next(u, b)) return false;
  if (b == B::HeartOfDarkness) return true;
  const auto level = uw_at(u, b).level;
  // From level 15 the Gold Pit is no longer measured against the Heart, as the comparison at the
  // end would stop it at the Heart's level. Instead all the other buildings must have reached 15.
  // A single one left at 14, perhaps because it is excluded, holds the Gold Pit at 15.
  if (b == B::GoldPit && level >= 15) {
    for (std::size_t i = 0; i < u.buildings.size(); ++i)
      if (static_cast<B>(i) != B::GoldPit && u.buildings[i].level < 15) return false;
    return true;
  }
  return level < uw_at(u, B::HeartOfDarkness).level;
}

// Scans from the top on each call, so the answer follows from the levels alone and a player may
// switch guides midway. Steps that are excluded or fail heart_rule are passed over, not waited
// for. In table A with the Heart excluded at 2, and the Soul Extractor and Gate also at 2, the
// steps to 3 are skipped and {TortureChamber, 1} goes next. The price is left to the caller.
std::optional<UnderworldBuildingType> underworld_guide_next(
    const Underworld& u, std::span<const GuideStep> guide, std::span<const UnderworldBuildingType> excluded) {
  for (const auto& [b, target] : guide)
    if (uw_at(u, b).level < target && !uw_excluded(excluded, b) && heart_rule(u, b)) return b;
  return std::nullopt;
}

// Returns the building to start now. An empty result means either that nothing can be started or
// that the order is saving for something dearer. upgrade_line is filled for guide and even picks;
// a custom pick leaves it as it came in, so the caller must pass it empty and test it.
std::optional<UnderworldBuildingType> choose_underworld_building(module_run::DayContext& day,
                                                                 const Underworld& u, std::uint64_t spendable,
                                                                 std::string& upgrade_line) {
  const auto& c = day.config;
  const auto excluded = underworld_exclude_ids(c.underworld_exclude);
  if (c.underworld_building_order == config::BuildingOrder::Custom && !c.underworld_custom_order.empty()) {
    // These two lists run in parallel. custom_order_decision sees just the flags and answers with
    // an index, which is then used on pending, so an entry must go into both lists or neither.
    std::vector<B> pending;
    std::vector<bool> affordable;
    for (const auto& entry : parse_underworld_custom_order(c.underworld_custom_order)) {
      const auto& cost = uw_at(u, entry.building).upgrade_cost;
      // A soul price above the storage limit cannot be saved up, so waiting for it would block the
      // list. With a limit of 1000 and a price of 1200 the entry is passed over and the next one
      // gets its turn. A limit of 0 switches this test off.
      const bool fits = u.souls_limit == 0 || cost.souls <= u.souls_limit;
      if (uw_entry_blocked(u, entry, excluded) || !fits) continue;
      pending.push_back(entry.building);
      affordable.push_back(uw_affordable(u, entry.building, spendable));
    }
    // If the decision is neither Upgrade nor Wait, control leaves this block and the even order
    // below picks instead.
    const auto decision = fortress::order::custom_order_decision(affordable, c.underworld_custom_no_wait);
    using Kind = fortress::order::OrderDecision::Kind;
    if (decision.kind == Kind::Upgrade) return pending[decision.index];
    if (decision.kind == Kind::Wait) {
      const auto b = pending[decision.index];
      // The throttle holds back the message, not the decision: the function returns empty here
      // whether or not the line is written.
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
      // A guide step that cannot be paid yet ends the choice, so that silver and souls build up
      // for it and the even order does not spend them elsewhere. The even order is reached from
      // here just when the guide has no open step.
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
    if (c.ignore_underworld_unit_buildings && uw_unit_building(b)) continue;
    // Refusal marks are consulted in this order alone. uw_start_upgrade sets one after the server
    // turns a building down, and here the building then makes room for the next candidate. The key
    // joins character and building, so one refusal does not hold back the others.
    if (day.regs.fortress.underworld_refusals.refused_recently(uw_refusal_key(day.key, b))) continue;
    if (uw_excluded(excluded, b) || !heart_rule(u, b)) continue;
    candidates.push_back(b);
  }
  // Lowest level first, then the cheaper one in silver; souls play no part in the sorting. The
  // sort is stable, so full ties stay in the order of the building values and the same state gives
  // the same pick.
  std::stable_sort(candidates.begin(), candidates.end(), [&](B a, B b) {
    if (uw_at(u, a).level != uw_at(u, b).level) return uw_at(u, a).level < uw_at(u, b).level;
    return uw_at(u, a).upgrade_cost.silver < uw_at(u, b).upgrade_cost.silver;
  });
  // Unlike a guide, the even order does not save up for its first candidate. With the Gate at 3
  // for 500 silver, the Keeper at 4 for 200, 300 spendable and enough souls, the Keeper is chosen.
  for (const auto b : candidates) {
    if (!uw_affordable(u, b, spendable)) continue;
    const auto& cost = uw_at(u, b).upgrade_cost;
    upgrade_line = fmt::format("Underworld (Even): Upgrading {} from level {} (cost: {} silver, {} souls)",
                               underworld_building_name(b), uw_at(u, b).level, cost.silver, cost.souls);
    return b;
  }
  return std::nullopt;
}

// Logs the running upgrade, the state of the three resources and the next building, and sends
// nothing. spendable is the silver open to upgrades and silver is the whole balance; the gap
// between them feeds the note about Save Money at the end.
void plan_upgrades(module_run::DayContext& day, const Underworld& u, std::uint64_t spendable,
                   std::uint64_t silver) {
  // One key covers the whole report, so its lines appear together or not at all.
  if (!day.regs.log_gate.log_throttled(day.key + "|uw_status", 5)) return;
  const auto& c = day.config;
  const auto now = day.now();
  if (u.upgrade_building && u.upgrade_finish) {
    // Floor rounds down below zero too: half a second left gives 0 and half a second overdue gives
    // -1, and both are shown as finished. Longer times are split by whole division, so 3725
    // seconds read as 1h and 62 - 60 = 2m.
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
    // Silver is divided by 100 to be shown as gold, so 12345 reads as 123. Souls and Thirst for
    // Adventure are shown as they are, and the upgrade prices further down stay in silver.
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
  // The orders are walked again here because choose_underworld_building returns nothing while it
  // is saving, and the report wants to name the building being saved for.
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
  // This serves the even order itself as well as a custom list or guide that has no open step
  // left.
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
  // uw_affordable was false, so at least one of the two parts is added. Each subtraction stands
  // behind its own comparison, since an unsigned difference would wrap when that resource is
  // already sufficient. A price of 500 souls with 320 held reads as 180 souls (have 320).
  std::vector<std::string> parts;
  if (u.souls_current < cost.souls)
    parts.push_back(fmt::format("{} souls (have {})", cost.souls - u.souls_current, u.souls_current));
  if (spendable < cost.silver)
    parts.push_back(fmt::format("{} silver (spendable {})", cost.silver - spendable, spendable));
  // The comparison also keeps this subtraction from wrapping. With 10000 silver and 7000
  // spendable, the note says that 3000 are held back.
  const std::string held =
      c.save_money && spendable < silver
          ? fmt::format(" (Save Money is holding back {} of your {} silver)", silver - spendable, silver)
          : std::string();
  uw_log().info("Underworld: saving for {}: still needs {}{}.", name, fmt::join(parts, ", "), held);
}

}  // namespace tovik_sf_lib::bot::underworld
