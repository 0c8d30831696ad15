/*
 * Moves one character a step through the event per run. Entering or claiming the final reward ends
 * the run; a climbing character goes on through daily rewards, raid signup and treat purchase to
 * at most one fight. Failures of the three middle steps are logged and passed over, while a failed
 * enter, final claim or fight is returned to the caller. Each step asks for the climbing state
 * anew, since the send before it may have changed it. The saving mark links runs: a loss without a
 * treat sets it, and a purchase, a different floor or too many holds removes it.
 */
#include "app/bot/dungeons/hellevator.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/dungeons/event_marks.hpp"
#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/shared/diag.hpp"
#include "app/bot/shared/name_fold.hpp"
#include "core/command/command.hpp"
#include "core/log.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::hellevator {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
namespace gs = tovik_sf_core::gamestate;
using tovik_sf_core::GameError;
// Holds the product of three 32-bit factors (up to 96 bits) without overflow; __extension__ quiets
// the pedantic warning about the non-standard type.
__extension__ typedef unsigned __int128 TreatWide;

// How long a refused command is left alone: one hour for claims and purchases, six hours for the
// raid signup.
constexpr std::chrono::seconds kClaimCooldown{3'600};
constexpr std::chrono::seconds kRaidCooldown{21'600};
constexpr std::chrono::seconds kBuyCooldown{3'600};

spdlog::logger& hv_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::hellevator");
  return *logger;
}

// A reward entry whose three chest counts are all zero counts as nothing to claim, so no command
// is sent for it.
bool hv_has_chest(const std::optional<gs::HellevatorDailyReward>& reward) {
  return reward && (reward->gold_chests > 0 || reward->fortress_chests > 0 || reward->blacksmith_chests > 0);
}

// One command whose failure stays here: a refusal holds its key back for the cooldown. `announce`
// names the command each time it is due, also while the cooldown holds it back, but not when the
// port holds it: that send did not happen, used up no cooldown and says nothing.
bool hv_guarded_send(module_run::DayContext& day, std::chrono::seconds cooldown, const std::string& key,
                     const tovik_sf_core::command::Command& command, std::string_view label,
                     const std::function<void()>& announce = {}) {
  auto& cooldowns = day.regs.cooldowns;
  if (cooldowns.cooldown_active(key, cooldown)) {
    if (announce) announce();
    return false;
  }
  const auto sent = module_run::send_with_line(day.session, command, announce);
  // Must come before the error handling below, which would otherwise log the held send as a
  // failure and might start a cooldown.
  if (module_run::held(sent)) return false;
  if (sent) return true;
  const auto text = log_gate::error_text(sent.error());
  const auto lower = tovik_sf_core::wire::unicode_lower(text);
  // Only refusals start the cooldown. Other failures get a warning and no mark, so the next run
  // tries again.
  if (log_gate::is_expected_refusal(text) || lower.find("mismatch") != std::string::npos ||
      lower.find("not allowed") != std::string::npos) {
    cooldowns.cooldown_mark(key);
    hv_log().info("Hellevator: {} refused ({}): leaving it alone for now", label, text);
  } else {
    hv_log().warn("Hellevator: {} failed: {}", label, text);
  }
  return false;
}

// The pointer leads into the current game state, so fetch it again after a send instead of keeping
// it.
const gs::HellevatorActive* hv_climbing(module_run::DayContext& day) {
  const auto* state = day.state();
  if (!state || gs::hellevator_status(state->hellevator, day.now()) != gs::HellevatorStatus::Climbing)
    return nullptr;
  return state->hellevator.active ? &*state->hellevator.active : nullptr;
}

}  // namespace

std::optional<std::size_t> best_treat_offer(const std::array<gs::HellevatorShopItem, 3>& offers,
                                            std::uint32_t cap) {
  std::optional<std::size_t> best;
  for (std::size_t k = 0; k < offers.size(); ++k) {
    const auto& offer = offers[k];
    // Dropping zero prices also keeps the comparison below sound, as a zero factor would wipe out
    // the other side. A cap of 0 rejects every offer.
    if (offer.price == 0 || offer.price > cap || offer.duration == 0 || offer.effect_strength == 0) continue;
    if (!best) {
      best = k;
      continue;
    }
    // Example: 10 floors × strength 5 for 20 cards against a held 6 × 10 for 30. The sides are
    // 10·5·30 = 1,500 and 6·10·20 = 1,200, so the new offer wins, as 2.5 per card beats 2.
    const auto& held = offers[*best];
    // Value per key card, compared exactly by cross multiplication.
    const TreatWide offer_side = TreatWide{offer.duration} * offer.effect_strength * held.price;
    const TreatWide held_side = TreatWide{held.duration} * held.effect_strength * offer.price;
    if (offer_side > held_side ||
        (offer_side == held_side &&
         (offer.duration > held.duration || (offer.duration == held.duration && offer.price <= held.price))))
      best = k;
  }
  return best;
}

std::optional<std::size_t> treat_choice(const gs::HellevatorActive& a, const config::BotConfig& c,
                                        bool saving) {
  // No current treat counts as due for a refresh.
  const bool refresh = !a.current_treat || a.current_treat->duration <= c.hellevator_treat_refresh_floors;
  if (!c.hellevator_buy_treats || (c.hellevator_treats_after_loss && !saving) || !refresh)
    return std::nullopt;
  // The comparison guards the unsigned subtraction, which would wrap to a huge budget when the
  // cards are below the reserve.
  const std::uint32_t budget =
      a.key_cards > c.hellevator_keep_keycards ? a.key_cards - c.hellevator_keep_keycards : 0;
  // With 50 cards and a reserve of 20 the budget is 30; a maximum price of 25 lowers the cap to
  // 25, and 0 leaves it at 30.
  const std::uint32_t cap =
      c.hellevator_max_treat_price == 0 ? budget : std::min(budget, c.hellevator_max_treat_price);
  return best_treat_offer(a.shop_items, cap);
}

std::optional<std::size_t> raid_floor_choice(const std::vector<gs::HellevatorRaidFloor>& floors) {
  std::optional<std::size_t> chosen;
  // The count is negated so that fewer names rank higher, and made signed first because negating a
  // size_t would wrap. One name (-1) beats two (-2) whatever the rewards.
  const auto rank = [](const gs::HellevatorRaidFloor& f) {
    return std::tuple(-static_cast<std::int64_t>(f.today_assigned.size()), f.point_reward, f.silver_reward);
  };
  for (std::size_t k = 0; k < floors.size(); ++k)
    if (!chosen || rank(floors[k]) > rank(floors[*chosen])) chosen = k;
  return chosen;
}

std::expected<void, GameError> run_hellevator(module_run::DayContext& day) {
  const auto& c = day.config;
  const auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  const auto name = day.session.character_name();

  // Step 2: nothing to do.
  std::optional<std::string_view> reason;
  // The first reason that applies is the one reported. The guild and event tests read the state
  // without sending anything, so an idle run costs no request.
  const auto order = module_run_order(c);
  if (std::find(order.begin(), order.end(), ModuleId::Hellevator) == order.end())
    reason = "Not on the whiteboard chain, so the cycle never reaches it";
  else if (state->character.level < kHellevatorLevel)
    reason = "The Hellevator opens at level 10";
  else if (!state->guild)
    reason = "The Hellevator needs a guild";
  else if (!event_marks::hellevator_event_live(*state, day.now()))
    reason = "Waiting for the event";
  if (reason) {
    hv_log().debug("Hellevator: nothing to do: {}", *reason);
    diag::diag_skip(c.diagnostic_logging, "hellevator", *reason);
    return {};
  }

  // Step 3: the event's state.
  switch (gs::hellevator_status(state->hellevator, day.now())) {
    case gs::HellevatorStatus::NotAvailable:
      diag::diag_skip(c.diagnostic_logging, "hellevator", "no_event_data");
      return {};
    // The run ends after entering; climbing starts with a later run.
    case gs::HellevatorStatus::NotEntered:
      return day.session.send(cmd::HellevatorEnter{});
    case gs::HellevatorStatus::RewardClaimable:
      return day.session.send(cmd::HellevatorClaimFinal{});
    case gs::HellevatorStatus::Climbing:
      break;
  }

  // Step 4: daily rewards.
  if (const auto* a = hv_climbing(day)) {
    // Read before yesterday's claim is sent, because `a` may no longer be valid afterwards. The
    // second hv_climbing call confirms that the climb still goes on.
    const bool today = hv_has_chest(a->rewards_today);
    if (hv_has_chest(a->rewards_yesterday))
      hv_guarded_send(day, kClaimCooldown, day.key + "|hellevator-claim-yesterday",
                      cmd::HellevatorClaimDailyYesterday{}, "yesterday's reward");
    if (today && hv_climbing(day))
      hv_guarded_send(day, kClaimCooldown, day.key + "|hellevator-claim-today", cmd::HellevatorClaimDaily{},
                      "today's reward");
  }

  // Step 5: the guild raid.
  if (const auto* a = hv_climbing(day); a && c.hellevator_guild_raid) {
    const auto now = day.now();
    // Signup is open from its start up to, but not including, the start of the raid.
    const bool open = a->guild_raid_signup_start <= now && a->guild_raid_start > now;
    const bool signed_up =
        std::any_of(a->guild_raid_floors.begin(), a->guild_raid_floors.end(), [&](const auto& f) {
          return std::any_of(f.today_assigned.begin(), f.today_assigned.end(),
                             [&](const std::string& n) { return guild_fights::ascii_equal_folded(n, name); });
        });
    if (open && !signed_up)
      if (const auto floor = raid_floor_choice(a->guild_raid_floors)) {
        // The floor is part of the key, so a refusal for one floor does not hold back a signup for
        // another.
        const auto key = fmt::format("{}|hellevator-raid|{}", day.key, *floor);
        // hv_guarded_send checks this too; testing it here keeps the signup line out of the log
        // while the cooldown runs.
        if (!day.regs.cooldowns.cooldown_active(key, kRaidCooldown)) {
          hv_log().info("Hellevator: signing up for guild raid floor {}", *floor + 1);
          hv_guarded_send(day, kRaidCooldown, key, cmd::HellevatorJoinHellAttack{false, *floor},
                          "guild raid signup");
        }
      }
  }

  // Step 6: a treat.
  if (const auto* a = hv_climbing(day)) {
    // Only the mark's presence counts, not its floor or count. It is what lets treat_choice buy
    // when treats are limited to after a loss.
    const bool saving = day.regs.event_marks.saving_mark(day.key).has_value();
    if (const auto slot = treat_choice(*a, c, saving)) {
      // Copied, since the log line and the cooldown key use it around a send that may replace the
      // shop. Slot, treat and price are all in that key, so a changed offer is tried at once. A
      // successful purchase drops the saving mark.
      const auto offer = a->shop_items[*slot];
      const auto treat = tovik_sf_core::command::name_of(offer.typ);
      // A held purchase leaves the step idle; the fight below goes on as without an offer.
      if (hv_guarded_send(day, kBuyCooldown,
                          fmt::format("{}|hellevator-buy|{}|{}|{}", day.key, *slot, treat, offer.price),
                          cmd::HellevatorBuy{*slot, offer.typ, offer.price, false}, "treat purchase", [&] {
                            hv_log().info("Hellevator: buying treat {} ({} key cards, {} floors)", treat,
                                          offer.price, offer.duration);
                          }))
        day.regs.event_marks.remove_saving_mark(day.key);
    }
  }

  // Step 7: one fight.
  const auto* a = hv_climbing(day);
  if (!a) return {};
  // Noted before the fight, which may use up the treat's last floor; the loss check afterwards
  // needs to know whether one was active during it.
  const bool treat_active = a->current_treat && a->current_treat->duration > 0;
  const auto floor = a->current_floor;
  bool mushroom = false;
  // The reserve is never spent on fights. With 8 cards, a reserve of 5 and a minimum of 4, only 3
  // are usable and the run ends. At or below the reserve, only a mushroom can pay.
  if (a->key_cards > c.hellevator_keep_keycards) {
    const auto usable = a->key_cards - c.hellevator_keep_keycards;
    if (c.hellevator_min_keycards != 0 && usable < c.hellevator_min_keycards) return {};
  } else {
    if (!c.use_mushrooms_hellevator || !day.regs.mushroom_guard.mushroom_guard(
                                           mushroom_budget::mushroom_state_of(*day.state()), c, day.key, 1))
      return {};
    mushroom = true;
  }
  // Floors past INT32_MAX share one key, because the mark stores a signed 32-bit floor.
  const auto floor_key = static_cast<std::int32_t>(std::min<std::uint32_t>(floor, INT32_MAX));
  // Comes after the key card and mushroom tests because saving_check counts a hold: a run that
  // could not fight anyway uses none up. With an active treat it is not called at all.
  if (!treat_active && day.regs.event_marks.saving_check(day.key, floor_key)) {
    diag::diag_skip(c.diagnostic_logging, "hellevator", "saving_for_treat");
    return {};
  }
  if (auto sent = day.session.send(cmd::HellevatorFight{mushroom}); !sent) return sent;
  // The outcome is read from the state as it stands after the fight.
  const auto* after = day.state();
  battle_history::record_fight(after, day.key, battle_history::BattleKind::Hellevator, "Hellevator", nullptr,
                               std::string("Hellevator Enemy"));
  // A missing result is not taken for a loss, and a loss with a treat active starts no saving.
  if (after && after->last_fight && after->last_fight->has_result && !after->last_fight->has_player_won &&
      !treat_active) {
    hv_log().info("Hellevator: lost on floor {} with no treat: saving key cards for one", floor);
    // The count starts at 0, so up to 20 later runs on this floor are held back before it is tried
    // again without a treat.
    day.regs.event_marks.set_saving_mark(day.key, {floor_key, 0});
  }
  return {};
}

// The auto_hellevator switch is tested only by the predicate passed here; run_hellevator itself
// does not look at it.
std::unique_ptr<ModuleFuture> hellevator_module(const RunContext& context, const config::BotConfig& config) {
  return module_run::locked_run(
      context, config, [](const config::BotConfig& c) { return c.auto_hellevator; }, run_hellevator);
}

}  // namespace tovik_sf_lib::bot::hellevator
