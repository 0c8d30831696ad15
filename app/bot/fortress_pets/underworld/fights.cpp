/*
 * Picks one player to lure and attacks them, at most once per call. uw_lure applies the daily and
 * configured limits, then turns either the first favorite or the game's suggestion into a player
 * id for uw_fight. Every lookup is a command whose answer lands in the session state, so the sends
 * must keep their order and the state is fetched again after each one.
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

ModuleResult uw_fight(module_run::DayContext& day, std::uint32_t id) {
  auto sent = day.session.send(cmd::UnderworldAttack{id});
  if (sent) {
    // Read after the attack so the record sees its outcome. The player may be null when the lookup
    // does not hold the id.
    const auto* state = day.state();
    const auto* player = state ? state->lookup.player_by_id(id) : nullptr;
    battle_history::record_fight(state, day.key, battle_history::BattleKind::Underworld, "Underworld",
                                 player);
    return {};
  }
  // The used-up case is recognised by the error text, lowercased and needing both parts: "No more
  // lures today" would match. It counts as success so the run does not fail; other errors go to
  // the caller.
  const auto lower = tovik_sf_core::wire::unicode_lower(log_gate::error_text(sent.error()));
  if (lower.find("no more") != std::string::npos && lower.find("today") != std::string::npos) {
    uw_log().debug("Underworld: no attacks left today: carrying on with buildings and resources");
    return {};
  }
  return std::unexpected(sent.error());
}

}  // namespace

// The Gate level sets the daily allowance, capped at 5: level 3 allows 3 lures, level 8 allows 5,
// level 0 none. The underworld reference is used only before the first send, since later answers
// can change what it refers to.
ModuleResult uw_lure(module_run::DayContext& day, const Underworld& u) {
  const auto& c = day.config;
  const std::uint16_t lures = std::min<std::uint16_t>(uw_at(u, B::Gate).level, 5);
  if (u.lured_today >= lures)
    uw_log().debug("Underworld: daily lures used up ({}/{}): skipping fights", u.lured_today, lures);
  // The throttle comes last, so it is consulted only when a fight is otherwise allowed.
  if (!c.auto_underworld_enable_fights || u.lured_today >= lures ||
      c.underworld_attack_mode == config::UnderworldAttackMode::None ||
      !day.regs.log_gate.log_throttled(day.key + "|uw_fight", 10))
    return {};
  if (c.underworld_attack_mode == config::UnderworldAttackMode::Favorized) {
    if (c.underworld_attack_favorite_chars.empty()) {
      uw_log().debug("Underworld: no favorite players configured");
      return {};
    }
    // Only the first entry is tried; a name that cannot be found does not move on to the next.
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
  // Copied out of the state, because the following sends may overwrite it.
  const auto suggestion = *state->underworld->lure_suggestion;
  // Only a list this answer fills names the suggested player; an earlier one would pick a stale player.
  state->hall_of_fames.players.clear();
  if (auto sent = day.session.send(cmd::ViewLureSuggestion{{suggestion}}); !sent)
    return std::unexpected(sent.error());
  state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  if (state->hall_of_fames.players.empty()) return {};
  const auto name = state->hall_of_fames.players.front().name;
  // The list supplies only a name here. This second lookup brings the player into the lookup
  // table, where the id for the attack is found.
  if (auto sent = day.session.send(cmd::ViewPlayer{name}); !sent) return std::unexpected(sent.error());
  state = day.state();
  const auto* player = state ? state->lookup.player_by_name(name) : nullptr;
  if (!player || player->player_id == 0) {
    uw_log().warn("Underworld: lure suggestion resolved but no player_id found");
    return {};
  }
  uw_log().info("Underworld: attacking suggested player {}", player->player_id);
  return uw_fight(day, player->player_id);
}

}  // namespace tovik_sf_lib::bot::underworld
