/*
 * Works out which of silver, souls and thirst can be collected and roughly how much waits, then
 * sends the collections. underworld_collect_rule sends nothing: from an Underworld and a time it
 * returns one plan per requested resource, in the order asked. uw_collect builds that request from
 * the settings and the local hour, puts each plan through a chain of gates and sends what passes.
 * It counts accepted commands in the caller's counter, which run_underworld uses to decide on a
 * refresh.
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

constexpr std::uint64_t kUwMax = std::numeric_limits<std::uint64_t>::max();

// Any resource other than Souls and Silver falls through to Adventuromatic, so a new enum value
// needs its own case here.
B uw_producer(R r) {
  return r == R::Souls ? B::SoulExtractor : r == R::Silver ? B::GoldPit : B::Adventuromatic;
}

std::string_view uw_event_name(R r) {
  return r == R::Souls ? "Souls" : r == R::Silver ? "Gold from the Gold Pit" : "Thirst for Adventure";
}

// Taken before and after a collection, so that the difference is the amount gained. Missing data
// reads as 0.
std::uint64_t uw_reading(const GameState* state, R r) {
  if (!state) return 0;
  if (r == R::Souls) return state->underworld ? state->underworld->souls_current : 0;
  if (r == R::Silver) return state->character.silver;
  return state->tavern.thirst_for_adventure_sec;
}

}  // namespace

std::vector<ResourcePlan> underworld_collect_rule(std::span<const UnderworldResourceType> resources,
                                                  const Underworld& u, LocalDateTime now) {
  std::vector<ResourcePlan> plans;
  for (const auto r : resources) {
    const auto p = uw_producer(r);
    // The enum value is the array index, so the enum's order and the production array must stay in
    // step.
    const auto& production = u.production[static_cast<std::size_t>(r)];
    ResourcePlan plan;
    plan.resource = r;
    plan.stored = production.last_collectable;
    plan.limit = production.limit;
    // The first matching reason wins. A Gold Pit at level 25 or above is exempt from the upgrade
    // block, and a souls_limit of 0 switches the full-store check off.
    if (uw_at(u, p).level == 0)
      plan.reason = "the producing building is not built yet";
    else if (u.upgrade_building == p && !(r == R::Silver && uw_at(u, B::GoldPit).level >= 25))
      plan.reason = "the producing building is being upgraded";
    else if (r == R::Souls && u.souls_limit != 0 && u.souls_current >= u.souls_limit)
      plan.reason = "the soul store is full";
    plan.estimate = plan.stored;
    if (production.per_hour != 0 && u.last_collectable_update) {
      // A last update later than now counts as zero seconds, not as negative growth.
      const auto elapsed = std::max<std::int64_t>(
          0, std::chrono::floor<std::chrono::seconds>(now - *u.last_collectable_update).count());
      // For ThirstForAdventure the per_hour field is spread over a day. With per_hour 3600 and 90
      // seconds elapsed, souls grow by 90 but thirst by 3.75, floored to 3.
      const double rate =
          static_cast<double>(production.per_hour) / (r == R::ThirstForAdventure ? 86400.0 : 3600.0);
      const double grown = std::floor(static_cast<double>(elapsed) * rate);
      // Converting a double beyond the 64-bit range is undefined, so huge growth is pinned to the
      // maximum first; the addition below saturates for the same reason.
      const std::uint64_t more = grown >= 18446744073709551615.0 ? kUwMax : static_cast<std::uint64_t>(grown);
      plan.estimate = plan.stored > kUwMax - more ? kUwMax : plan.stored + more;
      if (production.limit != 0) plan.estimate = std::min(plan.estimate, production.limit);
    }
    plans.push_back(std::move(plan));
  }
  return plans;
}

// The start hour is inside and the end hour outside. A window from 22 until 6 wraps over midnight:
// 23 passes the first test, 3 the second, and 6 neither.
bool quiet_window(std::uint8_t from, std::uint8_t until, std::uint32_t hour) {
  if (from == until) return false;
  if (from < until) return from <= hour && hour < until;
  return hour >= from || hour < until;
}

UwStep uw_collect(module_run::DayContext& day, std::uint32_t& collections) {
  const auto& c = day.config;
  const auto now = day.now();
  const auto hour = static_cast<std::uint32_t>(
      std::chrono::floor<std::chrono::hours>(now - std::chrono::floor<std::chrono::days>(now)).count());
  std::vector<R> resources;
  if (!quiet_window(c.underworld_gather_stop_from_hour, c.underworld_gather_stop_until_hour, hour)) {
    if (c.auto_underworld_gather_silver) resources.push_back(R::Silver);
    if (c.auto_underworld_gather_souls) resources.push_back(R::Souls);
    if (c.auto_underworld_gather_tfa) resources.push_back(R::ThirstForAdventure);
  }
  // Needs a state with an underworld, which run_underworld has checked. The plans are computed
  // once, so later sends in the loop do not alter them.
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
    // Capping at the limit can push the estimate below the stored amount, so the larger of the two
    // decides how full the store is.
    const auto amount = std::max(plan.estimate, plan.stored);
    const std::uint32_t interval = plan.resource == R::Souls    ? c.underworld_collect_souls_interval_min
                                   : plan.resource == R::Silver ? c.underworld_collect_gold_interval_min
                                                                : 0;
    // Percentage of the limit, or 0 when no limit is given. 850 of 1000 gives 85; an amount too
    // large to multiply by 100 is replaced by the maximum before dividing.
    const std::uint64_t fill =
        plan.limit == 0 ? 0 : (amount > kUwMax / 100 ? kUwMax : amount * 100) / plan.limit;
    // A collection that waits for a changed world is neither announced nor counted against the interval.
    const tovik_sf_core::command::Command collect = cmd::UnderworldCollect{plan.resource};
    if (module_run::port_holds(day.session, collect)) {
      uw_log().trace("Underworld: {} waiting, the last collection's answer changed nothing", name);
      continue;
    }
    uw_log().debug("Underworld: Collecting {} (stale: {}, estimated: {})", name, plan.stored, plan.estimate);
    // From 80 percent the interval gate is not consulted at all. At 79 percent the collection goes
    // out only if the interval lets it.
    if (plan.limit != 0 && fill >= 80) {
      uw_log().info("Underworld: {} is {}% full: collecting now rather than waiting out the {} min interval",
                    name, fill, interval);
    } else if (!day.regs.log_gate.log_throttled(fmt::format("{}|uw_collect_{}", day.key, name), interval)) {
      uw_log().debug("Underworld: {} holding off ({} of {}, next collection in under {} min)", name,
                     plan.estimate, plan.limit, interval);
      continue;
    }
    // Must be read before the send, because the answer updates the same state.
    const auto before = uw_reading(day.state(), plan.resource);
    auto sent = day.session.send(collect);
    if (module_run::held(sent)) continue;
    // A real error ends the whole step, so the resources after this one are not tried; a held send
    // only skips its own.
    if (!sent) return std::unexpected(sent.error());
    // An unchanged answer is still reported once, without an amount; the wait holds the next one.
    const auto* state = day.state();
    const auto kind = plan.resource == R::ThirstForAdventure ? "info" : "success";
    if (state && (plan.resource != R::Souls || state->underworld)) {
      const auto after = uw_reading(state, plan.resource);
      if (after > before) {
        // Silver is reported in hundreds: a rise of 12345 shows as 123.
        const auto gain = plan.resource == R::Silver ? (after - before) / 100 : after - before;
        day.regs.activity_events.push_activity_event(
            day.key, "Collected {amount} {resource}", kind,
            {{"amount", std::to_string(gain)}, {"resource", std::string(uw_event_name(plan.resource))}});
        ++collections;
        continue;
      }
    }
    // Reached when the reading did not rise or no state is there. It still counts as a collection,
    // so the caller refreshes.
    uw_log().debug("Underworld: collected {}; the reply did not say how much (estimate was {})", name,
                   plan.estimate);
    day.regs.activity_events.push_activity_event(day.key, "Collected {resource}", kind,
                                                 {{"resource", std::string(uw_event_name(plan.resource))}});
    ++collections;
  }
  return UwNext::Next;
}

}  // namespace tovik_sf_lib::bot::underworld
