/*
 * Spends mushrooms on the time machine, finishes or collects a running upgrade, and starts a new
 * one. A step answers Next to let the run go on, End to stop it, or passes an error up; a held
 * send counts as nothing done. After sending, the time machine and start steps compare day.state()
 * with values copied beforehand, because an accepted request does not prove that anything
 * happened. The steps read state.underworld without testing it, so the caller must have made sure
 * it is there.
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

// Reads the balance from the session's present state, not from the one the step was given. The
// fallback stands in when there is no state, and a caller passing the old balance then sees no
// change.
std::uint32_t uw_mushrooms(module_run::DayContext& day, std::uint32_t fallback) {
  const auto* state = day.state();
  return state ? state->character.mushrooms : fallback;
}

// The running upgrade as the answer gave it: the building, its finish and the building's level.
std::string uw_upgrade_state_text(const GameState& state) {
  if (!state.underworld) return {};
  const auto& u = *state.underworld;
  const auto building = u.upgrade_building;
  // Without a running upgrade the building reads as -1 and the level as 0, so the text still has
  // its three parts.
  return fmt::format("{}/{}/{}", building ? static_cast<int>(*building) : -1, u.upgrade_finish_stamp,
                     building ? uw_at(u, *building).level : 0);
}

}  // namespace

UwStep uw_time_machine(module_run::DayContext& day, const GameState& state) {
  const auto& c = day.config;
  const auto& u = *state.underworld;
  if (uw_at(u, B::Adventuromatic).level < 1 || !c.time_machine_mushrooms) return UwNext::Next;
  const auto used = day.regs.day_counters.day_counter_get("time_machine", day.key);
  // The comparison comes first because the subtraction is unsigned: a limit of 10 with 12 already
  // used gives 0 instead of wrapping to a huge number.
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
  // The balance is read after this extra update, so that the comparison below rests on a fresh
  // answer.
  if (auto sent = day.session.send(cmd::Update{}); !sent) return std::unexpected(sent.error());
  const auto after = uw_mushrooms(day, before);
  const auto spent = before > after ? before - after : 0u;
  // The larger figure counts against the day. If 5 were sent and the balance did not move, 5 are
  // still counted; otherwise the same amount would be tried again on later runs without the limit
  // ever being reached.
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

UwStep uw_running_upgrade(module_run::DayContext& day, const GameState& state) {
  const auto& c = day.config;
  const auto& u = *state.underworld;
  if (!u.upgrade_finish || !u.upgrade_building) return UwNext::Next;
  const auto building = *u.upgrade_building;
  const auto name = underworld_building_name(building);
  const auto now = day.now();
  const auto left = std::chrono::floor<std::chrono::seconds>(*u.upgrade_finish - now).count();
  // The setting is in minutes and left is in seconds, so 10 allows an early finish within the last
  // 600 seconds. The cast comes before the multiplication to keep it in 64 bits. An upgrade
  // already due has nothing to skip and goes to the collection below.
  if (c.underworld_build_skip && c.underworld_build_skip_time != 0 && left > 0 &&
      left <= static_cast<std::int64_t>(c.underworld_build_skip_time) * 60) {
    const auto estimate = fortress::early_finish_estimate(left);
    const auto level = uw_at(u, building).level;
    // Recognises the upgrade as still running: the same building at the same level. Building and
    // level are captured by value, so the test does not depend on the old state when it is given a
    // newer one.
    const fortress::RunningUpgrade running{uw_upgrade_state_text, [building, level](const GameState& s) {
                                             return s.underworld &&
                                                    s.underworld->upgrade_building == building &&
                                                    uw_at(*s.underworld, building).level == level;
                                           }};
    auto finished = fortress::finish_early_with_mushrooms(
        day, "underworld_build", "tovik_sf_lib::bot::underworld", "Underworld", name, estimate, left,
        cmd::UnderworldUpgradeFinish{building, estimate}, running);
    if (!finished) return std::unexpected(finished.error());
    // False means that the upgrade was not finished early. The finish time still lies ahead, so
    // the collection below is passed over too.
    if (*finished) return UwNext::End;
  }
  // Collecting a finished upgrade uses the same command with 0 in place of the estimate. The
  // comparison is strict and on the exact time, so an upgrade with a fraction of a second left
  // waits for a later run.
  if (*u.upgrade_finish < now) {
    auto sent = day.session.send(cmd::UnderworldUpgradeFinish{building, 0});
    if (module_run::held(sent)) return UwNext::Next;
    if (sent) return UwNext::End;
    // A failed collection is logged and not returned as an error, so it does not cost the run its
    // remaining steps.
    uw_log().info(
        "Underworld: could not collect the finished {} upgrade: {}. Carrying on with the rest of the "
        "underworld.",
        name, log_gate::error_text(sent.error()));
  }
  return UwNext::Next;
}

UwStep uw_start_upgrade(module_run::DayContext& day, const GameState& state, std::uint64_t spendable) {
  const auto& c = day.config;
  const auto& u = *state.underworld;
  // An upgrade that is due but not collected still has its finish set and blocks a new start, so
  // collection has to come first.
  if (!c.upgrade_underworld_building || u.upgrade_finish) return UwNext::Next;
  std::string upgrade_line;
  const auto chosen = choose_underworld_building(day, u, spendable, upgrade_line);
  if (!chosen) return UwNext::Next;
  const auto b = *chosen;
  // The values from here to before_stamp are taken before the send and describe the state the
  // choice was made from. The old stamp matters most: without it, a finish left from an earlier
  // upgrade could not be told from a new one.
  const auto target = static_cast<std::uint32_t>(uw_at(u, b).level) + 1;
  const auto cost = uw_at(u, b).upgrade_cost;
  const auto souls = u.souls_current;
  const auto name = underworld_building_name(b);
  const auto before_stamp = u.upgrade_finish_stamp;
  auto& refusals = day.regs.fortress.underworld_refusals;
  // Each building waits on its own, so the Even order's mark can pass a refused one over; the orders
  // that ignore the marks choose it again and it waits for a changed underworld. While the chosen one
  // waits the step does nothing; no other building goes instead.
  const auto sent = module_run::send_with_line(day.session, cmd::UnderworldUpgradeStart{b, 0}, [&] {
    if (!upgrade_line.empty()) uw_log().debug("{}", upgrade_line);
  });
  if (module_run::held(sent)) return UwNext::Next;
  if (!sent) {
    // The mark is set before the throttle is asked, so a refusal counts even when no message is
    // written.
    refusals.mark(uw_refusal_key(day.key, b));
    const auto text = log_gate::error_text(sent.error());
    if (day.regs.log_gate.log_throttled(day.key + "|uw_upgrade_refused", 5)) {
      // This refusal text has a known cause and gets a message that names it. Any other text is
      // logged with the price and the holdings, so that a reader can rule out a lack of funds.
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
    // A confirmed start lifts the mark, so an earlier refusal no longer keeps this building out of
    // the even order.
    refusals.clear(uw_refusal_key(day.key, b));
    day.regs.activity_events.push_activity_event(
        day.key, "Upgrading {building} to level {level} (Underworld)", "info",
        {{"building", std::string(name)}, {"level", std::to_string(target)}});
    return UwNext::End;
  }
  // The request was accepted but no new upgrade shows. This shares its throttle key with the
  // refusal message above, so one of them can silence the other for a while. No refusal mark is
  // set on this path.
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

}  // namespace tovik_sf_lib::bot::underworld
