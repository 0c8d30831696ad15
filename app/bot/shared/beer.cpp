/*
 * Decides whether to buy one beer in the tavern and tracks the day's expedition thirst against the
 * marks at 100 and 300 minutes. beer_step gets the day's total from beer_allowance, checks whether
 * the next beer may cost a mushroom, sends at most one purchase per call and, with detection on,
 * reads from the mushroom balance what it cost. That knowledge goes into day.regs.tavern and
 * steers later calls, while day.regs.refusals holds back retries for a while. The thirst functions
 * share a counter named after the server's date, which beer_allowance consults when extra beers
 * could reach a mark.
 */
#include "app/bot/shared/beer.hpp"

#include <algorithm>
#include <limits>

#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/local_day.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/registries/tavern_marks.hpp"
#include "app/bot/shared/diag.hpp"
#include "core/gamestate/server_clock.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::beer {

namespace {

using tovik_sf_core::gamestate::Event;

spdlog::logger& beer_quest_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::quest");
  return *logger;
}

// The sum is formed in 64 bits and capped at the 32-bit maximum, so a huge setting cannot wrap
// round to a small allowance.
std::uint32_t beer_add(std::uint32_t a, std::uint64_t b) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{a} + b, std::numeric_limits<std::uint32_t>::max()));
}

bool beer_event_flag(const BotConfig& config, const GameState& state) {
  if (!config.beer_on_events) return false;
  const auto& active = state.specials.events.active;
  // A list set by the user replaces the default events entirely; its names must match event_name
  // exactly.
  if (!config.worthwhile_events.empty()) {
    for (Event event : active)
      for (const auto& name : config.worthwhile_events)
        if (tovik_sf_core::gamestate::event_name(event) == name) return true;
    return false;
  }
  constexpr Event kDefaults[] = {Event::ExceptionalXPEvent, Event::GloriousGoldGalore,
                                 Event::EpicQuestExtravaganza, Event::OneBeerTwoBeerFreeBeer,
                                 Event::CrazyMushroomHarvest};
  return std::any_of(std::begin(kDefaults), std::end(kDefaults), [&](Event e) { return active.contains(e); });
}

bool speedrun_spends(const BotConfig& config, const GameState& state) {
  // With a target level and the stop option set, spending ends once the level is reached;
  // otherwise the level plays no part.
  if (config.speedrun_target_level != 0 && config.speedrun_stop_at_target)
    return state.character.level < config.speedrun_target_level && config.speedrun_spend_mushrooms;
  return config.speedrun_spend_mushrooms;
}

// The usual daily maximum. beer_reserve_exempt and beer_refusal read a higher beer_max as a hint
// that beer is free, so the belt's eleventh beer has to be counted here or it would look like that
// hint.
std::uint32_t beer_base_cap(const GameState& state) {
  return thirsty_wanderer_belt(state) ? 11 : 10;
}

}  // namespace

bool thirsty_wanderer_belt(const GameState& state) {
  const auto& belt = state.character.equipment[5];
  return belt && belt->enchantment == tovik_sf_core::gamestate::Enchantment::ThirstyWanderer;
}

std::uint32_t game_beer_cap(const GameState& state) {
  const std::uint32_t cap = state.tavern.beer_max;
  // A reported cap of 0 stays 0 without the belt, and beer_allowance then applies no cap.
  return thirsty_wanderer_belt(state) ? std::max<std::uint32_t>(cap, 11) : cap;
}

// Builds the total in layers: event, speedrun and planner raise the base to the largest amount,
// then task, belt and thirst beers are added, and the cap comes last. With 3 set, 5 for a running
// event and a belt bonus of 1, the result is 6 if nothing else adds to it.
std::uint32_t beer_allowance(module_run::DayContext& day, const GameState& state) {
  const auto& c = day.config;
  const auto now = std::chrono::floor<std::chrono::seconds>(day.now());
  const bool flag = beer_event_flag(c, state);
  // The event status is consulted only when no listed event matched; a status without an end time
  // counts as still running.
  bool event_amount = flag;
  if (!flag && state.event_status && c.event_auto_beer_during_event)
    event_amount = !state.event_status->end || *state.event_status->end > now;
  std::uint32_t base = event_amount ? std::max(c.beer_buy_amount, c.beer_event_amount) : c.beer_buy_amount;
  if (c.speedrun_enabled && speedrun_spends(c, state))
    base = std::max({base, c.speedrun_beer_per_day, c.beer_buy_amount});
  const std::uint32_t cap = game_beer_cap(state);
  if (c.event_planner && state.specials.events.active.contains(Event::OneBeerTwoBeerFreeBeer))
    base = std::max(base, cap);
  const bool belt = thirsty_wanderer_belt(state);
  // With a base of zero no task or thirst beers are added. Only the belt's beer remains, until it
  // is known to cost a mushroom.
  if (base == 0) return belt && !day.regs.tavern.belt_beer_known_to_cost(day.key) ? 1 : 0;
  std::uint32_t total = base;
  if (c.use_task_bonus_beer) total = beer_add(total, day.regs.tavern.task_bonus_beer_today(day.key));
  const std::uint32_t belt_bonus = c.use_enchantment_beer && belt ? 1 : 0;
  total = beer_add(total, belt_bonus);
  // The thirst calculation may count only on beers the cap lets through: a total of 12 under a cap
  // of 10 is passed on as 10.
  const std::uint32_t planned = cap != 0 ? std::min(cap, total) : total;
  total = beer_add(total, thirst_mark_extra_beers(day, state, planned));
  // Applied again because the beers added for a thirst mark can exceed the cap.
  if (cap != 0) total = std::min(total, cap);
  if (day.regs.log_gate.log_throttled(day.key + "|beer_budget", 30))
    beer_quest_log().info(
        "Quest: today's beer allowance is {} — slider {}, belt +{}, the game's own cap {}. {} drunk so far.",
        total, c.beer_buy_amount, belt_bonus, cap, state.tavern.beer_drunk);
  return total;
}

// Exempt by setting, by a beer seen to be free today, or by a raised cap as long as no cost was
// recorded today. In beer_step the answer only decides whether a spend intent is logged; the
// permission to buy comes from beer_skips_mushroom_guard.
bool beer_reserve_exempt(module_run::DayContext& day, const GameState* state) {
  if (day.config.beer_ignores_mushroom_reserve) return true;
  if (!day.config.beer_auto_detect_free) return false;
  if (day.regs.tavern.beer_known_free_today(day.key)) return true;
  if (!state) return false;
  if (state->tavern.beer_max <= beer_base_cap(*state)) return false;
  return !day.regs.tavern.beer_known_cost_today(day.key);
}

// Stricter than beer_reserve_exempt: a raised cap is only a hint and does not get past the guard
// here.
bool beer_skips_mushroom_guard(module_run::DayContext& day) {
  return day.config.beer_ignores_mushroom_reserve || day.regs.tavern.beer_known_free_today(day.key);
}

bool marked_recently(module_run::DayContext& day) {
  return day.regs.refusals.recent(day.key);
}

// Returns the reason not to buy, or none when nothing speaks against it. The allowance, the silver
// and the mushroom reserve are not checked here; beer_step does that.
std::optional<std::string> beer_refusal(module_run::DayContext& day, const GameState& state, bool belt_flag) {
  constexpr std::string_view kRefused = "the last one was refused, so the next is left for a few minutes";
  // The belt's first beer of the day may be free, so until it is known to cost, an empty mushroom
  // balance does not block it.
  const bool belt_pending = belt_flag && thirsty_wanderer_belt(state) && state.tavern.beer_drunk == 0 &&
                            !day.regs.tavern.belt_beer_known_to_cost(day.key);
  auto& marks = day.regs.tavern;
  // Known or presumed free: the mushroom balance is skipped and only a recent refusal counts.
  if (marks.beer_known_free_today(day.key) ||
      (state.tavern.beer_max > beer_base_cap(state) && !marks.beer_known_cost_today(day.key))) {
    if (marked_recently(day)) return std::string(kRefused);
    return std::nullopt;
  }
  if (!belt_pending && state.character.mushrooms == 0)
    return std::string("a beer costs a mushroom and there are none left");
  if (marked_recently(day)) return std::string(kRefused);
  return std::nullopt;
}

// Gives true when a beer was bought, false when none was due or allowed, and an error when there
// is no state or the purchase failed.
std::expected<bool, tovik_sf_core::GameError> beer_step(module_run::DayContext& day) {
  namespace cmd = tovik_sf_core::command::cmd;
  auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  const auto& c = day.config;
  auto& marks = day.regs.tavern;
  const std::uint32_t allowance = beer_allowance(day, *state);
  const std::uint32_t drunk = state->tavern.beer_drunk;
  const bool exempt = beer_reserve_exempt(day, state);
  const bool belt = thirsty_wanderer_belt(*state);
  // Needs the setting and an untouched day: after the first beer the belt no longer opens this way
  // past the guard.
  const bool belt_free =
      c.use_enchantment_beer && belt && drunk == 0 && !marks.belt_beer_known_to_cost(day.key);
  // A beer that may cost a mushroom asks the guard, the probe for today's cost and a cap above the
  // base one included; a refused probe is not tried again today and the beer counts as costing.
  bool may_buy = beer_skips_mushroom_guard(day) || belt_free;
  if (!may_buy) {
    // A probe is a purchase meant to reveal today's cost, so it needs an unknown cost and at least
    // one mushroom to pay with.
    const bool probe =
        c.beer_auto_detect_free && !marks.beer_cost_known_today(day.key) && state->character.mushrooms != 0;
    may_buy =
        day.regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(*state), c, day.key, 1);
    if (probe && !may_buy) marks.record_beer_cost(day.key, 1, false);
  }
  const std::uint64_t silver = state->character.silver;
  const std::uint32_t mushrooms = state->character.mushrooms;
  // Reported as blocked only when a beer is due and the silver suffices, so that the mushroom is
  // what stands in the way.
  if (!may_buy && allowance > drunk && silver >= 100) {
    day.regs.refusals.mark_recent(day.key);
    tovik_sf_core::log::get("tovik_sf_lib::bot::diag")
        ->info("[SPEND mushrooms] module={} amount={} balance={} reserve={} reason={} BLOCKED", "quest", 1,
               mushrooms, c.min_mushrooms, "beer_costs_a_mushroom");
    if (day.regs.log_gate.log_throttled(day.key + "|beer_reserve", 30))
      beer_quest_log().info(
          "Quest: not buying beer: it costs a mushroom and the balance is at the reserve ({} mushrooms, "
          "keeping {}). "
          "City Guard may start working. If you have a VIP pass (beer is free), enable \"Beer ignores the "
          "mushroom "
          "reserve\" in Settings.",
          mushrooms, c.min_mushrooms);
  }
  bool buy = true;
  if (auto reason = beer_refusal(day, *state, c.use_enchantment_beer)) {
    if (allowance > drunk) {
      if (day.regs.log_gate.log_throttled(day.key + "|beer_unaffordable", 30))
        beer_quest_log().info("Quest: not buying beer: {}", *reason);
      day.regs.refusals.mark_recent(day.key);
    }
    buy = false;
  }
  // A used-up allowance is no refusal and sets no mark, so a raised allowance can be acted on
  // without a pause.
  if (buy && allowance <= drunk) buy = false;
  if (buy && (!may_buy || silver < 100)) {
    day.regs.refusals.mark_recent(day.key);
    buy = false;
  }
  if (!buy) {
    beer_quest_log().debug("Quest: no beer purchase ({}/{} drunk today, game cap={}, silver={})", drunk,
                           allowance, state->tavern.beer_max, silver);
    return false;
  }
  // Kept from before the send, because the cost is worked out below by comparing this balance with
  // the one afterwards.
  const std::uint32_t before = mushrooms;
  // Unlike belt_free this ignores the setting: the first beer with the belt on is a special case
  // in any event, and its refusal must not be recorded as the price of an ordinary beer.
  const bool belt_attempt = belt && drunk == 0;
  const std::uint32_t cap = state->tavern.beer_max;
  auto sent = module_run::send_with_line(day.session, cmd::BuyBeer{}, [&] {
    beer_quest_log().info("Quest: Buying beer ({}/{} today, game cap={}, silver={})", drunk + 1, allowance,
                          cap, silver);
  });
  // Held, no beer went out: no line says one is bought, and nothing is learned about its cost.
  if (module_run::held(sent)) return std::unexpected(sent.error());
  if (!sent) {
    const auto text = sent.error().to_string();
    // The error is told apart by its text. Only a lack of means starts the pause and teaches a
    // cost; other failures are just passed on.
    if (text.find("cannot afford") != std::string::npos || text.find("not enough") != std::string::npos) {
      day.regs.refusals.mark_recent(day.key);
      if (!belt_attempt) marks.record_beer_cost(day.key, 1, false);
    }
    return std::unexpected(sent.error());
  }
  // Without detection the balance is not read again, so only the intent is logged and no cost is
  // learned.
  if (!c.beer_auto_detect_free) {
    if (!exempt) diag::log_spend_intent("quest", 1, before, c.min_mushrooms, "buy_beer");
    return true;
  }
  (void)day.session.send(cmd::Update{});
  // Fetched again, since the update may have replaced the state and the old pointer must not be
  // used after it.
  state = day.state();
  const std::uint32_t after = state ? state->character.mushrooms : before;
  // 12 before and 11 after gives 1; a balance that stayed the same or rose gives 0 instead of an
  // unsigned wrap.
  const std::uint32_t spent = after < before ? before - after : 0;
  marks.record_beer_cost(day.key, spent, belt_attempt);
  // From here on belt_free is false for this day key, and a zero amount no longer yields a beer
  // for the belt.
  if (after < before && belt_attempt) marks.record_belt_beer_cost(day.key);
  if (after < before) diag::log_spend("quest", spent, before, after, c.min_mushrooms, "buy_beer");
  return true;
}

// --- thirst marks ----------------------------------------------------------------------------------

std::string thirst_counter_name(module_run::DayContext& day, const GameState& state) {
  // The day changes at the server's midnight: at 23:30 with a difference of 3,600 seconds the name
  // already carries the next date.
  const auto server = day.now() + std::chrono::seconds(state.server_time_diff);
  const auto date = std::chrono::floor<std::chrono::days>(server);
  return "expedition_thirst@" + local_day::date_text(local_day::Day(date.time_since_epoch()));
}

std::uint32_t thirst_spent_today(module_run::DayContext& day, const GameState& state) {
  // Thirst handed out so far minus what is left. Signed 64-bit arithmetic lets the result go below
  // zero, which counts as 0 further down.
  const std::int64_t derived = std::int64_t{kFreshThirst} +
                               std::int64_t{kThirstPerBeer} * state.tavern.beer_drunk -
                               std::int64_t{state.tavern.thirst_for_adventure_sec};
  const std::uint32_t counted =
      day.regs.day_counters.day_counter_get(thirst_counter_name(day, state), day.key);
  // The larger figure wins: the balance also reflects thirst spent without a note, while the
  // counter still holds when the balance suggests less.
  return std::max<std::uint32_t>(derived > 0 ? static_cast<std::uint32_t>(derived) : 0, counted);
}

// Must be called before the expedition starts, while its offer is still listed and its thirst is
// not yet part of the spent amount.
ExpeditionNote expedition_note(module_run::DayContext& day, const GameState& state, std::size_t index) {
  const auto& available = state.tavern.expeditions.available;
  // An index past the list gives 0 thirst, hence a note that counts nothing and passes no mark.
  const std::uint32_t a = index < available.size() ? available[index].thirst_for_adventure_sec : 0;
  ExpeditionNote note;
  note.counter = thirst_counter_name(day, state);
  note.thirst = std::min(a, state.tavern.thirst_for_adventure_sec);
  const std::uint32_t spent = thirst_spent_today(day, state);
  const std::uint32_t after = beer_add(spent, note.thirst);
  // The marks are in seconds: 6,000 is 100 minutes and 18,000 is 300. With 5,400 spent, an
  // expedition of 900 reaches 6,300 and passes the first; exactly 6,000 spent means it was passed
  // before.
  if (spent < 6'000 && after >= 6'000) {
    note.passes_mark = true;
    note.mark_minutes = 100;
  } else if (spent < 18'000 && after >= 18'000) {
    note.passes_mark = true;
    note.mark_minutes = 300;
  }
  return note;
}

void note_expedition_started(module_run::DayContext& day, const ExpeditionNote& note, std::uint32_t before,
                             std::uint32_t after) {
  // Uses the counter name from the note, so the thirst is booked on the server day on which the
  // note was made, even if midnight has passed since.
  if (note.thirst != 0) day.regs.day_counters.day_counter_increment(note.counter, day.key, note.thirst);
  if (!note.passes_mark) return;
  beer_quest_log().info(
      "Expedition: this one passes the {} thirst mark of the day (mushrooms {} -> {} with the start); the "
      "game gives "
      "a mushroom for it",
      note.mark_minutes, before, after);
  day.regs.tavern.set_thirst_mark_pending(day.key, note.mark_minutes);
}

std::uint32_t thirst_mark_extra_beers(module_run::DayContext& day, const GameState& state,
                                      std::uint32_t planned) {
  const auto& c = day.config;
  if (c.expedition_mark_extra_beers == 0 || !c.auto_expedition ||
      state.tavern.questing_preference != tovik_sf_core::command::ExpeditionSetting::PreferExpeditions)
    return 0;
  if (!tovik_sf_core::gamestate::expedition_event_running(state.tavern.expeditions, day.now())) return 0;
  const std::uint32_t spent = thirst_spent_today(day, state);
  // Beers still to come under the plan; zero when more were drunk than planned, which avoids an
  // unsigned wrap.
  const std::uint32_t more = planned > state.tavern.beer_drunk ? planned - state.tavern.beer_drunk : 0;
  // All the thirst the day can reach: what is left, what is spent and what the remaining planned
  // beers bring.
  const std::uint32_t total =
      beer_add(beer_add(state.tavern.thirst_for_adventure_sec, spent), std::uint64_t{kThirstPerBeer} * more);
  std::uint32_t mark = 0;
  // Aims at the next mark the plan misses. From 18,000 on both are within reach and no extra beer
  // is needed.
  if (total < 6'000)
    mark = 6'000;
  else if (total <= 17'999)
    mark = 18'000;
  else
    return 0;
  // Rounds up, as a part of a beer cannot be bought: a gap one second larger than kThirstPerBeer
  // takes two.
  const std::uint32_t extra = (mark - total + kThirstPerBeer - 1) / kThirstPerBeer;
  // All or nothing: fewer beers than needed would miss the mark, so none is added when the limit
  // is too low.
  if (extra > c.expedition_mark_extra_beers) return 0;
  if (day.regs.log_gate.log_throttled(day.key + "|thirst_mark", 30))
    beer_quest_log().info(
        "Quest: {} more beer(s) today than the amount set, so this expedition day passes its next thirst "
        "mark (the "
        "game gives a mushroom at 100 and 300). Spent so far: {}.",
        extra, spent / 60);
  return extra;
}

}  // namespace tovik_sf_lib::bot::beer
