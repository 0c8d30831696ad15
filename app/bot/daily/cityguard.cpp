/*
 * Each run first collects a shift whose end has passed, then serves a shift asked for by hand, and
 * only then considers an automatic start. The automatic path is a chain of hold-backs that each
 * end the run with success, so the first reason that applies decides and the later ones are not
 * looked at. What survives the chain gets a shift length from the configured hours, the time
 * window, the tavern start and a running gold event. The request and the "town watch closed" mark
 * live in the shared tavern marks under the character key, so they carry over between runs.
 */
#include "app/bot/daily/cityguard.hpp"

#include <date/date.h>

#include <algorithm>

#include "app/bot/daily/quest_arena.hpp"
#include "app/bot/daily/server_shop.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/registries/text_forms.hpp"
#include "app/bot/shared/beer.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/server/shop.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::cityguard {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
using tovik_sf_core::gamestate::CurrentAction;
using tovik_sf_core::gamestate::Event;
using tovik_sf_core::gamestate::GameState;

spdlog::logger& guard_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::cityguard");
  return *logger;
}

// The throttle key holds both the character and the tag, so a repeated reason is muted without
// silencing a different one.
void watch_why(module_run::DayContext& day, std::string_view tag, std::string_view text) {
  if (day.regs.log_gate.log_throttled(fmt::format("{}|watch_why|{}", day.key, tag), 30))
    guard_log().info("CityGuard: not starting a watch: {}", text);
}

std::string guard_local_time_text(std::chrono::local_seconds when) {
  return date::format("%a %H:%M", date::local_seconds{when.time_since_epoch()});
}

// The end of a run that sent StartWork: a "not unlocked" refusal closes the watch for a while.
ModuleResult started(module_run::DayContext& day, std::expected<void, tovik_sf_core::GameError> sent) {
  if (sent) return {};
  note_town_watch_closed(day, sent.error());
  return std::unexpected(sent.error());
}

}  // namespace

// The end time must lie strictly before the current whole second. With busy_until at 12:00:00, a
// call at 12:00:00.9 still gives NoneOver, and one at 12:00:01 sends FinishWork. An action without
// an end time also counts as not over.
std::expected<ShiftEnd, tovik_sf_core::GameError> finish_city_guard_shift(module_run::DayContext& day) {
  auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  const auto& action = state->tavern.current_action;
  if (action.kind != CurrentAction::Kind::CityGuard || !action.busy_until ||
      *action.busy_until >= std::chrono::floor<std::chrono::seconds>(day.now()))
    return ShiftEnd::NoneOver;
  auto sent = module_run::send_with_line(day.session, cmd::FinishWork{}, [] {
    guard_log().info("CityGuard: the shift is over, collecting the reward");
  });
  // Tested before the error branch, so a held send reaches the caller as its own result and not as
  // a failed run.
  if (module_run::held(sent)) return ShiftEnd::Held;
  if (!sent) return std::unexpected(sent.error());
  return ShiftEnd::Collected;
}

void note_town_watch_closed(module_run::DayContext& day, const tovik_sf_core::GameError& error) {
  note_town_watch_closed(day.regs.tavern, day.key, error);
}

// Only a server error whose text contains "not unlocked" sets the mark; other failures leave the
// watch open for the next run. The text is lowered first, so the phrase searched for has to stay
// in lower case.
void note_town_watch_closed(tavern_marks::TavernMarks& marks, std::string_view key,
                            const tovik_sf_core::GameError& error) {
  if (error.kind() != tovik_sf_core::GameError::Kind::ServerError) return;
  const std::string text = tovik_sf_core::ascii_lower(error.to_string());
  if (text.find("not unlocked") == std::string::npos) return;
  guard_log().info("CityGuard: the town watch is not open for this character yet; asking again later");
  marks.mark_town_watch_closed(key);
}

// t is minutes since midnight, and the window includes its start but not its end. A window may
// cross midnight: from 22 to 6 gives 1320 and 360, so 1380 (23:00) is inside and 360 (6:00) is
// outside. Hour 24 wraps to 0, and equal hours mean no window, which is never inside.
bool in_watch_window(std::uint32_t t, std::uint8_t from_hour, std::uint8_t until_hour) {
  const std::uint32_t from = (from_hour % 24) * 60u, until = (until_hour % 24) * 60u;
  if (from == until) return false;
  return from < until ? (from <= t && t < until) : (t >= from || t < until);
}

// Gives the whole hours that fit before the nearest limit, or 0 when not even one fits or t is
// outside the window. Equal window hours lift that limit here, although in_watch_window answers
// false for them.
std::uint8_t shift_hours(std::uint32_t t, std::uint8_t cityguard_hours, std::uint8_t from_hour,
                         std::uint8_t until_hour, std::uint32_t tavern_quest_start) {
  std::uint32_t hours = std::clamp<std::uint32_t>(cityguard_hours, 1, 10);
  const std::uint32_t from = (from_hour % 24) * 60u, until = (until_hour % 24) * 60u;
  if (from != until) {
    if (!in_watch_window(t, from_hour, until_hour)) return 0;
    // Adding a day before subtracting keeps the unsigned value from wrapping when the end is
    // tomorrow. At 23:00 with an end at 6, (360 + 1440 - 1380) % 1440 is 420 minutes, so at most 7
    // hours.
    hours = std::min(hours, ((until + 1440 - t) % 1440) / 60);
  }
  // A start of 0 switches this limit off. With a start at 1200 (20:00) and t at 1110 (18:30), 90
  // minutes remain and the shift is cut to 1 hour.
  if (tavern_quest_start != 0) hours = std::min(hours, ((tavern_quest_start % 1440 + 1440 - t) % 1440) / 60);
  return static_cast<std::uint8_t>(hours);
}

// True while a Thirst purchase is still expected, which makes run_cityguard keep the character
// free for it. It applies only once the thirst is at zero.
bool server_shop_thirst_due(module_run::DayContext& day, const GameState& state) {
  const auto& c = day.config;
  const auto server = day.session.server_url();
  if (!c.server_shop_thirst || !tovik_sf_core::server::shop::web_shop_address(server) || !c.auto_quest ||
      state.tavern.thirst_for_adventure_sec != 0)
    return false;
  const bool may =
      c.beer_ignores_mushroom_reserve ||
      day.regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(state), c, day.key, 1);
  // Beer comes before the shop: while another one can be drunk and paid for, the purchase is not
  // due yet.
  if (may && beer::beer_allowance(day, state) > state.tavern.beer_drunk && state.character.silver > 99)
    return false;
  const auto check =
      server_shop::check_purchase(day, server, state.character.mushrooms, server_shop::ShopKind::Thirst, 270);
  if (!check.has_shop || !check.switched_on) return false;
  // A daily limit above 10 is treated as no limit, and so is an hourly one above 60 below.
  if (check.per_day_limit <= 10 && check.bought_today >= check.per_day_limit) return false;
  if (check.per_hour_limit <= 60 && check.bought_this_hour >= check.per_hour_limit) return false;
  if (check.waiting) return false;
  // The first test keeps the subtraction from going below zero. With a reserve of 100, at least
  // 370 mushrooms are needed.
  return check.mushrooms >= 270 && check.mushrooms - 270 >= check.reserve;
}

ModuleResult run_cityguard(module_run::DayContext& day) {
  auto ended = finish_city_guard_shift(day);
  if (!ended) return std::unexpected(ended.error());
  // A collection ends the run, so the next shift is started by a later one.
  if (*ended == ShiftEnd::Collected) return {};
  const auto& c = day.config;
  const auto server = day.session.server_url();
  // A request by hand is handled before the auto_cityguard switch and skips every hold-back below,
  // including the closed mark.
  if (auto hours = day.regs.tavern.valid_shift_request(day.key)) {
    auto* state = day.state();
    if (!state) return {};
    const auto kind = state->tavern.current_action.kind;
    if (kind == CurrentAction::Kind::Idle) {
      // What the user asked for goes out whatever an earlier automatic start answered, and the
      // request is kept until the game has seen it.
      guard_log().info("CityGuard: starting the {}h shift that was asked for by hand", *hours);
      // A server error counts as an answer and clears the request like a success does. After any
      // other error it stays for the next run.
      auto sent = module_run::send_requested(day, cmd::StartWork{*hours});
      if (sent || sent.error().kind() == tovik_sf_core::GameError::Kind::ServerError)
        day.regs.tavern.clear_city_guard_request(day.key);
      return started(day, std::move(sent));
    }
    // A shift that is over but whose collection waits still holds the tavern: the request keeps.
    if (kind == CurrentAction::Kind::CityGuard && *ended != ShiftEnd::Held) {
      // A shift is already under way, so the request is dropped and does not start a second one
      // afterwards.
      day.regs.tavern.clear_city_guard_request(day.key);
      return {};
    }
    guard_log().debug("CityGuard: shift requested; waiting for the tavern to be free");
    return {};
  }
  if (!c.auto_cityguard) {
    watch_why(day, "off", "the town watch is switched off for this character (Settings, City Guard)");
    return {};
  }
  auto* state = day.state();
  if (!state) return {};
  const auto& action = state->tavern.current_action;
  if (action.kind != CurrentAction::Kind::Idle) {
    watch_why(day, "busy",
              fmt::format("the character is busy with {} and the game will not interrupt it",
                          text_forms::current_action_debug(action)));
    return {};
  }
  const auto now = day.now();
  // Minutes since midnight of now, from 0 to 1439: 13:45 becomes 825.
  const auto t = static_cast<std::uint32_t>(
      std::chrono::floor<std::chrono::minutes>(now - std::chrono::floor<std::chrono::days>(now)).count());
  // Inside this window the thirst, beer and web shop hold-backs are all passed over; the arena and
  // dungeon ones still apply.
  const bool window =
      c.townwatch_over_thirst && in_watch_window(t, c.townwatch_from_hour, c.townwatch_until_hour);
  if (c.auto_quest && !window) {
    if (state->tavern.thirst_for_adventure_sec > 0) {
      watch_why(
          day, "thirst",
          fmt::format(
              "{} minute(s) of thirst for adventure are still unspent, and a quest is worth more than an "
              "hour of work. Turn on \"watch before thirst\" with a time window if you would rather save "
              "the thirst",
              state->tavern.thirst_for_adventure_sec / 60));
      return {};
    }
    const auto allowance = beer::beer_allowance(day, *state);
    if (allowance > state->tavern.beer_drunk && state->character.silver > 99 && !beer::marked_recently(day)) {
      watch_why(
          day, "beer",
          fmt::format("{} of today's {} beers are drunk and there is silver for more. A watch would take the "
                      "idle slot and stop the rest of them",
                      state->tavern.beer_drunk, allowance));
      return {};
    }
    if (server_shop_thirst_due(day, *state)) {
      watch_why(day, "server_shop_thirst",
                "the thirst is used up, and a Thirst for Adventure from the server's web shop is still to be "
                "bought "
                "today (Settings, Mushrooms)");
      return {};
    }
  }
  const auto rules = tovik_sf_core::wire::server_rules_for_url(server);
  // The restriction falls away once all thirteen low bits of mirror are set.
  const bool one_thing = rules.one_thing_at_a_time && (state->character.mirror & 0x1FFF) != 0x1FFF;
  if (one_thing) {
    if (c.auto_arena && quest::arena_fight_free(*state, now)) {
      watch_why(
          day, "arena_now",
          "an arena fight is free right now, and on this server a watch would take the character with it");
      return {};
    }
    // The quest run's own test, so the shared hold-back starts only for a fight the dungeon module
    // would take.
    if (c.auto_dungeon && quest::dungeon_fight_free(day, *state) &&
        day.regs.tavern.quest_waits_for_dungeon(day.key)) {
      watch_why(
          day, "dungeon_now",
          "a dungeon fight is free right now, and on this server a watch would take the character with it");
      return {};
    }
  }
  if (c.auto_arena && (c.no_town_watch_before_arena_wins || one_thing) && state->arena.fights_for_xp <= 9) {
    const auto& next = state->arena.next_free_fight;
    // An unknown next fight, an overdue one and one at most an hour away all make the watch wait.
    // With the next fight two hours off, the watch may go ahead.
    if (!next || *next - std::chrono::floor<std::chrono::seconds>(now) <= std::chrono::seconds(3600)) {
      if (day.regs.log_gate.log_throttled(day.key + "|watch_waits_for_arena", 30))
        guard_log().info(
            "CityGuard: waiting: {} of the day's ten arena fights are done, and a watch here would take the "
            "rest of "
            "them with it",
            state->arena.fights_for_xp);
      return {};
    }
  }
  if (day.regs.tavern.town_watch_closed_recently(day.key)) {
    watch_why(day, "locked",
              "the game said the town watch is not open for this character yet. Asking again in a few hours");
    return {};
  }
  // The window hours limit the length even when townwatch_over_thirst is off.
  const auto hours =
      shift_hours(t, c.cityguard_hours, c.townwatch_from_hour, c.townwatch_until_hour, c.tavern_quest_start);
  if (hours == 0) return {};
  std::uint8_t shift = hours;
  const auto& ends = state->specials.events.ends;
  if (c.event_planner && c.event_city_guard &&
      state->specials.events.active.contains(Event::GloriousGoldGalore) && ends) {
    const auto s = std::chrono::floor<std::chrono::seconds>(*ends - now).count();
    // Leaves five minutes to collect before the event ends: with 12600 seconds left, (210 - 5) /
    // 60 gives 3 hours. Under 3900 seconds the formula would give 0, so the shift then keeps its
    // full length.
    if (s >= 3900) shift = static_cast<std::uint8_t>(std::min<std::int64_t>(hours, (s / 60 - 5) / 60));
  }
  // The gold event's line and its throttle belong to the start that goes out.
  auto sent = module_run::send_with_line(day.session, cmd::StartWork{shift}, [&] {
    if (shift < hours && day.regs.log_gate.log_throttled(day.key + "|watch_gold_event", 30))
      guard_log().info(
          "CityGuard: the gold event ends at {}, so the shift is {}h instead of {}h and is collected "
          "inside it",
          ends ? guard_local_time_text(*ends) : std::string(), shift, hours);
  });
  // A held start is no failure: the run ends with success and the closed mark is left alone.
  if (module_run::held(sent)) return {};
  return started(day, std::move(sent));
}

std::unique_ptr<ModuleFuture> cityguard_module(const RunContext& context, const BotConfig& config) {
  return module_run::locked_run(context, config, nullptr, run_cityguard);
}

}  // namespace tovik_sf_lib::bot::cityguard
