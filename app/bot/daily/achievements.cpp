/*
 * Walks one character through a fixed order of steps: a pending feature unlock, two achievements
 * that need worn items taken off, wheel spins, help at a low level, a reward mail and last the
 * task chests. The first step whose command is not held ends the run, whether it worked or failed,
 * so the order is also the priority. After a held command the run goes on, and flags keep later
 * steps off the equipment or wheel it wanted. Holds, marks and refusals sit in registries keyed by
 * character. The status report at the end only reads the state and logs it.
 */
#include "app/bot/daily/achievements.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <array>
#include <string>
#include <vector>

#include "app/bot/daily/task_chests.hpp"
#include "app/bot/daily/wheel_marks.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/registries/slot_holds.hpp"
#include "app/bot/registries/tavern_marks.hpp"
#include "app/bot/shared/beer.hpp"
#include "app/bot/shared/diag.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::achievements {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
using tovik_sf_core::command::PlayerItemPlace;
using tovik_sf_core::gamestate::GameState;

// The static keeps the logger alive, so the returned reference stays valid; the lookup by name
// happens on the first call alone.
spdlog::logger& achievements_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::achievements");
  return *logger;
}

// Builds the move for one item and sends nothing. Both `first` and `last` are included, so 3 and 3
// means slot 3 alone. Whoever wants several slots emptied has to ask again with a newer state.
std::optional<cmd::PlayerItemMove> achievements_take_off(const GameState& state, std::size_t first,
                                                         std::size_t last) {
  const auto& equipment = state.character.equipment;
  const auto& bag = state.character.backpack;
  // The free slot is looked for before the equipment: with a full bag there is no target, whatever
  // is worn.
  const auto free = std::find_if(bag.begin(), bag.end(), [](const auto& slot) { return !slot.has_value(); });
  if (free == bag.end()) return std::nullopt;
  // The second bound covers an equipment list shorter than `last`. Empty slots are passed over, so
  // with slots 0 and 1 empty and slot 2 worn, the move names slot 2.
  for (std::size_t i = first; i <= last && i < equipment.size(); ++i) {
    if (!equipment[i]) continue;
    // The target is the free slot's position in the bag: when slots 0 to 2 are filled and 3 is
    // empty, the item goes to 3. The last value identifies the item that the move is about.
    return cmd::PlayerItemMove{
        {PlayerItemPlace::Equipment, i},
        {PlayerItemPlace::MainInventory, static_cast<std::uint64_t>(free - bag.begin())},
        tovik_sf_core::gamestate::command_ident(*equipment[i])};
  }
  return std::nullopt;
}

// Sends the step's command after its line. One the wait holds back goes nowhere and says nothing.
std::expected<void, tovik_sf_core::GameError> achievements_send(
    module_run::DayContext& day, const tovik_sf_core::command::Command& command, const std::string& line) {
  // The line is handed over as a callback, so it is written only when the command really goes out.
  return module_run::send_with_line(day.session, command, [&] { achievements_log().info("{}", line); });
}

// The level limit is included: with a limit of 20, level 20 still counts as early and level 21
// does not.
bool achievements_early_game(const GameState& state, const BotConfig& c) {
  return c.smart_early_game && state.character.level <= c.early_game_max_level;
}

// Sends the first ready chest of the task list, when there is one.
std::optional<ModuleResult> achievements_chests(module_run::DayContext& day, const GameState& state) {
  // Daily chests come before event chests, and one call sends at most one of them. An empty result
  // means no chest was ready; a filled one carries the outcome of the send, which may also be
  // held.
  const auto& chore_tasks = state.specials.tasks;
  if (auto chest = tasks::first_claimable_chest(chore_tasks.daily.rewards,
                                                tasks::tasks_finished_points(chore_tasks.daily.tasks))) {
    return achievements_send(day, cmd::CollectDailyQuestReward{chest->first},
                             fmt::format("Achievements: Collecting daily quest reward {}", chest->first));
  }
  // Event rewards can still be in the state when no event runs, so the time is checked before they
  // are looked at.
  if (!tasks::event_tasks_running(chore_tasks.event, std::chrono::floor<std::chrono::seconds>(day.now())))
    return std::nullopt;
  if (auto chest = tasks::first_claimable_chest(chore_tasks.event.rewards,
                                                tasks::tasks_finished_points(chore_tasks.event.tasks))) {
    return achievements_send(day, cmd::CollectEventTaskReward{chest->first},
                             fmt::format("Achievements: Collecting event task reward {}", chest->first));
  }
  return std::nullopt;
}

}  // namespace

// A missing entry counts as open, so a short or still empty list does not switch the achievement
// steps off. The status report below treats missing entries the other way and leaves them out.
bool achievement_open(const GameState& state, std::size_t index) {
  return index >= state.achievements.size() || !state.achievements[index].achieved;
}

std::optional<cmd::PlayerItemMove> naturism_move(const GameState& state) {
  // Slots 0 to 9 are ten slots and each call yields one move, so undressing fully takes up to ten
  // runs with a bag that has room.
  return achievements_take_off(state, 0, 9);
}

std::optional<cmd::PlayerItemMove> st_nicholas_move(const GameState& state) {
  return achievements_take_off(state, 3, 3);
}

ModuleResult unlock_feature(module_run::DayContext& day,
                            const tovik_sf_core::gamestate::Unlockable& unlockable,
                            std::string_view log_target, const std::string& line) {
  // The line comes before the charge check's first sample, once the wait lets the unlock out: none
  // for an unlock the wait holds.
  const auto say = [&] {
    if (!line.empty()) tovik_sf_core::log::get(std::string(log_target))->info("{}", line);
  };
  // The callback goes along with the command, so the line appears between the wait and the balance
  // samples. The result has three levels: an error of the command, no measured charge, or the
  // amount charged.
  auto charge = diag::check_unexpected_charge(
      day.session, "unlock_feature", cmd::UnlockFeature{{unlockable.main_ident, unlockable.sub_ident}}, say);
  // The command's error, which includes being held, goes back unchanged; the caller tells the two
  // apart.
  if (!charge) return std::unexpected(charge.error());
  // A charge that could not be measured counts as 0 and leaves unlocking switched on.
  if (charge->value_or(0) > 0) {
    // The stop is per character and is read by `run_achievements` before its next unlock. The
    // unlock itself went through, so the result is still success.
    day.regs.feature_unlocks.disable_feature_unlocks(day.key);
    tovik_sf_core::log::get(std::string(log_target))
        ->error(
            "Feature unlocking charged MUSHROOM(S) and has been disabled for this \n                 "
            "account. "
            "Unlock remaining features manually in-game.");
  }
  return {};
}

ModuleResult run_achievements(module_run::DayContext& day) {
  using tovik_sf_core::command::FortunePayment;
  // The pointer is fetched again after steps that may have changed or dropped the state. Keep that
  // up when adding a step that goes on after a send.
  auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  const auto& c = day.config;
  const auto now = day.now();
  const bool early = achievements_early_game(*state, c);
  // A step the wait held back did nothing this cycle: the run goes on as when that step has nothing
  // to do, but no other step acts on what it would have changed (the equipment, the wheel).

  if ((c.auto_unlock_features || c.early_game_auto_unlock_features) &&
      !day.regs.feature_unlocks.feature_unlocks_disabled(day.key) && !state->pending_unlocks.empty()) {
    // A copy, not a reference: the answer to the unlock may change the list that `front()` points
    // into.
    const auto first = state->pending_unlocks.front();
    auto unlocked = unlock_feature(
        day, first, "tovik_sf_lib::bot::achievements",
        fmt::format("Achievements: Unlocking feature Unlockable {{ main_ident: {}, sub_ident: {} }}",
                    first.main_ident, first.sub_ident));
    // Success and failure both end the run here. Only a held unlock falls through to the steps
    // below.
    if (!module_run::held(unlocked)) return unlocked;
    state = day.state();
    if (!state) return std::unexpected(module_run::no_state());
  }

  // The slot holds are timed by the system clock, while the calendar check further down uses the
  // day's own `now`.
  const auto wall = day.clock.system_now();
  bool equipment_held = false;
  // The hold is set before the move and again on each run that gets here, even when nothing is
  // left to take off. It covers every slot for 26 hours (93,600 seconds), so that other equipment
  // changes do not undo the undressing between runs.
  if (state->character.level < 11 && c.achievement_naturism && early && achievement_open(*state, kNaturism)) {
    day.regs.slot_holds.hold_slot(day.key, slot_holds::kEverySlot, wall + kNaturismHold);
    if (auto move = naturism_move(*state)) {
      auto sent = achievements_send(day, *move, "Achievements: Starting Naturism (unequipping all items)");
      if (!module_run::held(sent)) return sent;
      // The undressing move is still waiting, so the boots step below must not plan a second move
      // from the same equipment.
      equipment_held = true;
    }
  }

  // Cuts the time down to whole days and reads them as a calendar date, so the day changes at
  // midnight of the clock behind `day.now()`.
  const date::year_month_day date{
      date::local_days{std::chrono::floor<std::chrono::days>(now).time_since_epoch()}};
  if (!equipment_held && c.achievement_st_nicholas && achievement_open(*state, kStNicholas) &&
      date.month() == date::December && (date.day() == date::day(5) || date.day() == date::day(6))) {
    // Three days (259,200 seconds) from each run on 5 or 6 December; set on the 5th, the hold
    // reaches into the 8th. It is set even when the feet are already bare, since something could
    // otherwise be put on.
    day.regs.slot_holds.hold_slot(day.key, slot_holds::kFootWear, wall + kStNicholasHold);
    if (auto move = st_nicholas_move(*state)) {
      auto sent = achievements_send(
          day, *move, "Achievements: St. Nicholas: taking the boots off so Dec 6 starts barefoot");
      if (!module_run::held(sent)) return sent;
    }
  }

  // This reference belongs to the state as it is now. Nothing may read it after the state is
  // fetched again at the end of the wheel step; `free_at` is a copy for that reason.
  const auto& wheel = state->specials.wheel;
  bool wheel_held = false;
  std::optional<std::chrono::system_clock::time_point> free_at;
  if (wheel.next_free_spin) free_at = tovik_sf_core::local_to_instant(*wheel.next_free_spin);
  // Besides the two switches, a spin needs fewer than 20 turns today, a day not yet marked as done
  // and room in the bag for a prize.
  if (c.achievement_heavy_spinner && c.auto_lucky_turn && achievement_open(*state, kHeavySpinner) &&
      wheel.spins_today < 20 && !day.regs.day_marks.done_today(day.key) && day.session.bag_has_free_slot()) {
    // The tavern's gate: a classic wheel's answer need not move the next free turn on, so the day's
    // free turn counts as taken once spun.
    const std::uint32_t turn = wheel.spins_today + 1;
    // The free turn is preferred; coins are spent only when it is not available.
    if (day.regs.wheel.wheel_may_spin(free_at, day.key)) {
      auto spun = day.regs.wheel.spin_wheel(day.session, FortunePayment::FreeTurn, [&] {
        achievements_log().info("Achievements: Heavy Spinner - free spin ({}/20)", turn);
      });
      if (!module_run::held(spun)) return spun;
      // The test for 10 comes first so that the subtraction cannot fall below zero. With a reserve
      // of 50, a balance of 60 leaves 50 and spins, while 59 would leave 49 and does not.
      wheel_held = true;
    } else if (wheel.lucky_coins >= 10 && wheel.lucky_coins - 10 >= c.min_lucky_coins) {
      auto spun = day.regs.wheel.spin_wheel(day.session, FortunePayment::LuckyCoins, [&] {
        achievements_log().info("Achievements: Heavy Spinner - lucky coin spin ({}/20)", turn);
      });
      if (!module_run::held(spun)) return spun;
      wheel_held = true;
    }
    // Reached when the spin was held or none was possible, so the run goes on with a state fetched
    // anew.
    state = day.state();
    if (!state) return std::unexpected(module_run::no_state());
  }

  if (c.achievement_globetrotter && achievement_open(*state, kGlobetrotter))
    achievements_log().debug("Achievements: Globetrotter {}/{} locations visited today",
                             day.regs.tavern.visited_locations_today(day.key).size(), 21);

  if (early) {
    // This and the scrapbook line below only log; neither ends the run.
    if (achievement_open(*state, kInvincible) && state->arena.fights_for_xp <= 9)
      achievements_log().debug("Achievements: Invincible progress {}/10", state->arena.fights_for_xp);
    if (c.early_game_force_scrapbook && state->character.scrapbook &&
        state->character.scrapbook->items.size() < 500)
      achievements_log().info(
          "Achievements: Early game scrapbook has {} items - prioritizing scrapbook arena",
          state->character.scrapbook->items.size());
    // Beer is wanted only when the tavern is idle and the thirst is used up, and while fewer beers
    // were drunk than the allowance gives. A configured amount of 0 turns the purchase off.
    const bool beer_wanted = c.early_game_buy_beer && state->tavern.is_idle(now) &&
                             state->tavern.thirst_for_adventure_sec == 0 && state->character.silver >= 100 &&
                             c.beer_buy_amount != 0 &&
                             state->tavern.beer_drunk < beer::beer_allowance(day, *state);
    // The mushroom guard is asked about 1 mushroom unless the beer rules say it does not apply.
    // The refusal check comes last and can stop the purchase in either case.
    if (beer_wanted &&
        (beer::beer_skips_mushroom_guard(day) ||
         day.regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(*state), c, day.key, 1)) &&
        !beer::beer_refusal(day, *state, c.use_enchantment_beer)) {
      auto sent =
          achievements_send(day, cmd::BuyBeer{}, "Achievements: Early game - buying beer for more quests");
      // Only the server's no holds the next purchase back; a held one asked nothing.
      if (!sent && !module_run::held(sent.error())) {
        const auto text = sent.error().to_string();
        // The reason is recognised by the wording of the error. Other failures leave no mark, so
        // the next run may try again.
        if (text.find("cannot afford") != std::string::npos || text.find("not enough") != std::string::npos)
          day.regs.refusals.mark_recent(day.key);
      }
      if (!module_run::held(sent)) return sent;
    }
    // `wheel_held` keeps this from asking for a second spin while the one from Heavy Spinner is
    // still waiting. Only the free turn is used here, no coins.
    if (!wheel_held && c.early_game_spin_wheel && c.auto_lucky_turn &&
        day.regs.wheel.wheel_may_spin(free_at, day.key) && day.session.bag_has_free_slot()) {
      auto spun = day.regs.wheel.spin_wheel(day.session, FortunePayment::FreeTurn, [] {
        achievements_log().info("Achievements: Early game - spinning wheel of fortune");
      });
      if (!module_run::held(spun)) return spun;
    }
  }

  if (c.auto_claim_rewards) {
    // Reduces the mails to id and status, 2 for claimed and 0 for anything else. The claims
    // registry picks one from this list by its own record of attempts.
    std::vector<cooldowns::Claimable> entries;
    for (const auto& mail : state->mail.claimables)
      entries.push_back(
          {mail.msg_id, static_cast<std::uint8_t>(
                            mail.status == tovik_sf_core::gamestate::ClaimableStatus::Claimed ? 2 : 0)});
    std::size_t position = 0;
    if (auto id = day.regs.claims.next_ready_claimable(entries, position, day.key)) {
      auto sent = achievements_send(day, cmd::ClaimableClaim{*id},
                                    fmt::format("Achievements: Claiming reward mail {}", *id));
      // Held, nothing was claimed: no line says so, no attempt is counted and no other mail goes
      // instead; the run goes on to the chests.
      if (!module_run::held(sent)) {
        // A failed claim is logged and marked, and the run still reports success, so one stubborn
        // mail does not make the whole module fail.
        if (!sent) {
          achievements_log().warn("Achievements: claimable {} not ready ({}); skipping ~1h", *id,
                                  sent.error().to_string());
          day.regs.claims.mark_claim_attempt(day.key, *id);
        }
        return {};
      }
    }
  }

  // With `auto_do_tasks` on, the chests are left alone here. The outer optional says whether a
  // chest was ready, the inner result how the send went.
  if (c.open_task_rewards && !c.auto_do_tasks)
    if (auto sent = achievements_chests(day, *state); sent && !module_run::held(*sent)) return *sent;
  return {};
}

// Both switches must be on for a run to take place.
std::unique_ptr<ModuleFuture> achievements_module(const RunContext& context, const BotConfig& config) {
  return module_run::locked_run(
      context, config, [](const BotConfig& c) { return c.achievement_engine_enabled && c.auto_achievements; },
      run_achievements);
}

}  // namespace tovik_sf_lib::bot::achievements

namespace tovik_sf_lib::bot {

namespace {

struct StatusClassText {
  std::string_view text;
  std::string_view strategy;
};

constexpr std::string_view kStatusAggressive = "Aggressive - high STR, focus on fast wins";
constexpr std::string_view kStatusControl = "Control - cancel enemy abilities, high INT";
constexpr std::string_view kStatusCrit = "Crit-focused - high DEX, aim for crits";
constexpr std::string_view kStatusBalanced = "Balanced - STR + survivability";

// By the class's number.
constexpr std::array<StatusClassText, 13> kStatusClasses = {{
    {"Warrior (Strength-based, high weapon dmg)", kStatusAggressive},
    {"Mage (Intelligence-based, cancels abilities)", kStatusControl},
    {"Scout (Dexterity-based, high crit chance)", kStatusCrit},
    {"Assassin (Dexterity-based, 2x weapon mult)", kStatusCrit},
    {"Battle Mage (Strength-based, 2x weapon mult)", kStatusBalanced},
    {"Berserker (Strength-based, high dmg)", kStatusAggressive},
    {"Demon Hunter (Dexterity-based, 2.5x weapon)", kStatusCrit},
    {"Druid (Intelligence-based, 4.5x weapon)", kStatusControl},
    {"Bard (Intelligence-based, 4.5x weapon)", kStatusControl},
    {"Necromancer (Intelligence-based, 4.5x weapon)", kStatusControl},
    {"Paladin (Strength-based, tanky hybrid)", kStatusBalanced},
    {"Plague Doctor (Dexterity-based, versatile)", "Versatile - DEX + utility"},
    {"Bloodweaver (Strength-based, trades health for extra attacks)", kStatusAggressive},
}};

}  // namespace

// Reads the state without changing it. Passive achievements appear in neither list, as ordinary
// play brings them.
void log_character_status(const tovik_sf_core::gamestate::GameState& state) {
  auto& log = *tovik_sf_core::log::get("tovik_sf_lib::bot::achievements");
  // Skips the counting and list building when info lines would be dropped anyway.
  if (!log.should_log(spdlog::level::info)) return;
  const auto class_index = static_cast<std::size_t>(state.character.class_);
  const StatusClassText fallback{"Unknown class", "Unknown"};
  // A class number beyond the table gets the fallback. The fallback is a named local because
  // `texts` is a reference that may point to it.
  const auto& texts = class_index < kStatusClasses.size() ? kStatusClasses[class_index] : fallback;
  std::size_t achieved = 0;
  for (const auto& a : state.achievements)
    achieved += a.achieved ? 1 : 0;
  std::vector<std::string_view> worked, manual;
  for (const auto& row : ACHIEVEMENT_CATALOGUE) {
    // The row's own `index` ties it to the game's list, not its place in the catalogue. Rows
    // beyond the end of that list are skipped, since their status is unknown.
    if (row.index >= state.achievements.size() || state.achievements[row.index].achieved) continue;
    if (row.pursuit == AchievementPursuit::Nudge || row.pursuit == AchievementPursuit::Costly)
      worked.push_back(row.name);
    else if (row.pursuit == AchievementPursuit::Manual)
      manual.push_back(row.name);
  }
  log.info("=== Character Status ===");
  log.info("Class: {} | Level: {}", texts.text, state.character.level);
  // The total is the length of the list the game sent, which may differ from the catalogue's
  // count.
  log.info("Achievements: {}/{}", achieved, state.achievements.size());
  if (!worked.empty()) log.info("  being worked on: {}", fmt::join(worked, ", "));
  if (!manual.empty())
    log.info("  not automated (purchases, rankings, fixed dates): {}", fmt::join(manual, ", "));
  if (state.character.scrapbook)
    log.info("Scrapbook: {} items collected", state.character.scrapbook->items.size());
  else
    log.info("Scrapbook: Not yet unlocked (need level 10)");
  log.info("Arena strategy: {}", texts.strategy);
  log.info("========================");
}

}  // namespace tovik_sf_lib::bot
