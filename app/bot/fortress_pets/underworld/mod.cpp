/*
 * Drives one pass through the Underworld: refresh, status report, collection, time machine,
 * running upgrade, new upgrade, unit upgrade and lastly a lure fight. Steps answer with Next, End
 * or an error, and anything but Next finishes the pass, so the order sets the priority for
 * resources. Commands change the shared session state, so it is checked and fetched again between
 * steps.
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

// The state and its underworld again after a command: the empty-answer error without a state, the
// end of the run without an underworld.
UwStep uw_recheck(module_run::DayContext& day) {
  const auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  return state->underworld ? UwNext::Next : UwNext::End;
}

}  // namespace

ModuleResult run_underworld(module_run::DayContext& day) {
  const auto& c = day.config;
  if (!c.auto_underworld) return {};
  // Everything below dereferences the state and its underworld without testing them, so this check
  // has to come first.
  auto checked = uw_recheck(day);
  if (!checked) return std::unexpected(checked.error());
  if (*checked == UwNext::End) return {};
  // Turns a step's answer into a return decision: nothing means carry on, a value means return it
  // now. End becomes a plain success.
  auto step = [](const UwStep& r) -> std::optional<ModuleResult> {
    if (!r) return std::unexpected(r.error());
    if (*r == UwNext::End) return ModuleResult{};
    return std::nullopt;
  };
  // Between refreshes the steps work with the state already held.
  if (day.regs.log_gate.log_throttled(day.key + "|uw_refresh", 5)) {
    if (auto sent = day.session.send(cmd::UpdateDungeons{}); !sent) return std::unexpected(sent.error());
    if (auto r = step(uw_recheck(day))) return *r;
  }
  {
    // The pointer stays inside this block because the collection that follows sends commands and
    // may change the state.
    const auto* state = day.state();
    const auto spendable = fortress::order::spendable_silver(state->character.silver, c);
    plan_upgrades(day, *state->underworld, spendable, state->character.silver);
  }
  std::uint32_t collections = 0;
  if (auto r = step(uw_collect(day, collections))) return *r;
  // This refresh is not throttled: the spending steps should compare costs with balances from
  // after the collection.
  if (collections != 0) {
    if (auto sent = day.session.send(cmd::UpdateDungeons{}); !sent) return std::unexpected(sent.error());
    if (auto r = step(uw_recheck(day))) return *r;
  }
  // Placed after the collection, so income continues in each phase while spending waits for
  // Expansion.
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
  // The least upgraded unit goes first, and the stable sort keeps Goblin, Troll, Keeper on a tie.
  // Amounts of 4, 2 and 2 give Troll, Keeper, Goblin.
  std::stable_sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
    return u.units[static_cast<std::size_t>(a.first)].upgraded_amount <
           u.units[static_cast<std::size_t>(b.first)].upgraded_amount;
  });
  for (const auto& [unit, on] : pairs) {
    // The first souls test also keeps the unsigned subtraction from wrapping. With 1000 souls, a
    // cost of 300 and a reserve of 800, the remaining 700 is too little and the unit is skipped.
    const auto& cost = u.units[static_cast<std::size_t>(unit)].upgrade_cost;
    if (!on || u.souls_current < cost.souls ||
        u.souls_current - cost.souls < c.underworld_upgrade_units_keep_souls || spendable < cost.silver)
      continue;
    // The first affordable unit ends the run, whether its command succeeds or fails, unless it is
    // held.
    auto sent = day.session.send(cmd::UnderworldUnitUpgrade{unit});
    // Held, the next unit does not get the turn: the step has nothing to do this run.
    if (module_run::held(sent)) break;
    return sent;
  }
  // Reached only when no unit could be upgraded or the chosen one was held, so a run never both
  // upgrades a unit and fights.
  return uw_lure(day, u);
}

namespace {

// Handed to locked_run as the on/off test; run_underworld checks the same setting again for direct
// callers.
bool uw_enabled(const BotConfig& config) {
  return config.auto_underworld;
}

}  // namespace

std::unique_ptr<ModuleFuture> underworld_module(const RunContext& context, const BotConfig& config) {
  return module_run::locked_run(context, config, uw_enabled, run_underworld);
}

}  // namespace tovik_sf_lib::bot::underworld
