/*
 * Works through small daily chores in a fixed order: web-shop gift, inbox, free wheel turn,
 * calendar, task chests, paid wheel turns, silver gamble and mushroom gamble. The first chore that
 * goes out normally ends the run, so later ones get their turn in later runs. A send held back by
 * the wait lets most chores pass the run on, but a held gamble ends it. What must be remembered
 * between runs, such as kept inboxes, gamble times and calendars left alone, sits in TavernChores
 * by character key; limits and stakes are worked out by free functions from state and config.
 */
#include "app/bot/daily/tavern.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "app/bot/daily/coupon.hpp"
#include "app/bot/daily/rewards.hpp"
#include "app/bot/daily/server_shop.hpp"
#include "app/bot/daily/task_chests.hpp"
#include "app/bot/daily/wheel.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/shared/task_points.hpp"
#include "app/config/settings_enums.hpp"
#include "core/log.hpp"
#include "core/siphash.hpp"

namespace tovik_sf_lib::bot::tavern {

namespace {

using tovik_sf_core::gamestate::Event;
using tovik_sf_core::gamestate::GameState;

spdlog::logger& tavern_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::tavern");
  return *logger;
}

bool tavern_any_event(const tovik_sf_core::gamestate::Events& events, std::initializer_list<Event> list) {
  return std::any_of(list.begin(), list.end(), [&](Event e) { return events.active.contains(e); });
}

// Counts local calendar days, so two checks at 23:50 and 00:10 lie one day apart although only
// twenty minutes have passed.
std::int64_t tavern_day_number(const module_run::DayContext& day) {
  return std::chrono::floor<std::chrono::days>(day.now()).time_since_epoch().count();
}

// Unsigned subtraction that stops at 0: 5 minus 8 gives 0 instead of wrapping to a huge number.
std::uint64_t tavern_sub_floor(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

// Pushes the gamble's event and ends the run with success.
void tavern_gamble_event(module_run::DayContext& day, bool silver) {
  using Kind = tovik_sf_core::gamestate::GambleResult::Kind;
  std::int64_t amount = 0;
  // The result counts only if its kind matches the gamble just sent. Otherwise the amount stays 0,
  // and 0 is reported as won.
  if (const auto* state = day.state();
      state && state->tavern.gamble_result &&
      state->tavern.gamble_result->kind == (silver ? Kind::SilverChange : Kind::MushroomChange))
    amount = state->tavern.gamble_result->amount;
  const bool won = amount >= 0;
  // The negation is done on the unsigned value, since the smallest signed 64-bit number has no
  // positive counterpart. A result of -25 is reported as lost with 25.
  const std::uint64_t magnitude =
      won ? static_cast<std::uint64_t>(amount) : 0 - static_cast<std::uint64_t>(amount);
  day.regs.activity_events.push_activity_event(
      day.key, silver ? "Gambled silver and {verb} {amount}" : "Gambled mushrooms and {verb} {amount}",
      won ? "success" : "error", {{"verb", won ? "won" : "lost"}, {"amount", fmt::format("{}", magnitude)}});
}

// Asks whether the stake fits into what the mushroom budget has left in its current period: with
// 30 left, 30 passes and 31 does not. A switched-off budget allows any amount.
bool tavern_budget_allows(module_run::DayContext& day, std::uint32_t amount, std::uint32_t balance) {
  const auto& c = day.config;
  if (!c.mushroom_budget_enabled) return true;
  const auto start =
      mushroom_budget::period_start_of(day.regs.mushroom_ledger.today(), c.mushroom_budget_period);
  const auto ledger = day.regs.mushroom_ledger.mushroom_ledger_read(day.key);
  return mushroom_budget::left_this_period(ledger, start, balance, c.mushroom_budget_amount) >= amount;
}

}  // namespace

bool TavernChores::inbox_kept(std::string_view key) const {
  std::lock_guard lock(inbox_mutex_);
  return inbox_kept_.find(key) != inbox_kept_.end();
}

// Marking a key twice changes nothing. Once marked, run_tavern passes over the inbox of that
// character instead of sending a clearing that has no effect.
void TavernChores::mark_inbox_kept(std::string_view key) {
  std::lock_guard lock(inbox_mutex_);
  inbox_kept_.emplace(key);
}

// Checks and stamps under one lock. The gap must be exceeded, so a call at exactly kGambleGap is
// still refused, and a refused call leaves the old time in place.
bool TavernChores::gamble_gate(std::string_view key) {
  const auto now = clock_.steady_now();
  std::lock_guard lock(gamble_mutex_);
  auto it = gamble_times_.find(key);
  if (it != gamble_times_.end() && now - it->second <= kGambleGap) return false;
  gamble_times_.insert_or_assign(std::string(key), now);
  return true;
}

// The same test without the stamp. run_tavern asks here before sending and stamps through
// gamble_gate only after the gamble went out, so one that is held back does not start the gap.
bool TavernChores::gamble_gate_open(std::string_view key) const {
  const auto now = clock_.steady_now();
  std::lock_guard lock(gamble_mutex_);
  auto it = gamble_times_.find(key);
  return it == gamble_times_.end() || now - it->second > kGambleGap;
}

// Stands in for the due time when the game gives none. The check itself uses up the day, whatever
// comes of it: the first call for a day number stores it and returns true, and further calls with
// that number return false.
bool TavernChores::calendar_first_check_today(std::string_view key, std::int64_t day) {
  return calendar_checked_.with(key, [&](auto& checked) {
    auto it = checked.find(key);
    if (it != checked.end() && it->second == day) return false;
    checked.insert_or_assign(std::string(key), day);
    return true;
  });
}

// The caller has to hold the lock from lock_calendar_left, here and in the setter below.
// run_calendar keeps it from the read to the write, so that its decision and the stored mark
// belong together.
std::optional<CalendarLeft> TavernChores::calendar_left_locked(std::string_view key) const {
  auto it = calendar_left_.find(key);
  if (it == calendar_left_.end()) return std::nullopt;
  return it->second;
}

void TavernChores::set_calendar_left_locked(std::string_view key, CalendarLeft left) {
  calendar_left_.insert_or_assign(std::string(key), left);
}

// Only message titles are searched. One code that is not among the redeemed ones is enough; an
// empty inbox gives false.
bool inbox_has_unredeemed_coupon(std::span<const tovik_sf_core::gamestate::InboxEntry> inbox,
                                 const std::set<std::string, std::less<>>& redeemed) {
  for (const auto& message : inbox)
    for (const auto& code : rewards::coupon_codes_in_text(message.title))
      if (redeemed.find(code) == redeemed.end()) return true;
  return false;
}

// The upper bound for the limits set in the config and for planned spins: 40 while one of the two
// events is active, otherwise 20.
std::uint32_t wheel_daily_cap(const tovik_sf_core::gamestate::Events& events) {
  return tavern_any_event(events, {Event::LuckyDay, Event::EpicGoodLuckExtravaganza}) ? 40 : 20;
}

bool wheel_event_running(const GameState& state) {
  return tavern_any_event(state.specials.events, {Event::ExceptionalXPEvent, Event::GloriousGoldGalore,
                                                  Event::FantasticFortressFestivity, Event::DaysOfDoomedSouls,
                                                  Event::ForgeFrenzyFestival, Event::AssemblyOfAwesomeAnimals,
                                                  Event::EpicGoodLuckExtravaganza, Event::LuckyDay});
}

// The extravaganza switches to the event limit by itself. For the other events the planner and its
// wheel-coin setting must both be on.
bool wheel_event_limit_applies(const GameState& state, bool event_planner, bool event_wheel_coins) {
  if (state.specials.events.active.contains(Event::EpicGoodLuckExtravaganza)) return true;
  return event_planner && event_wheel_coins && wheel_event_running(state);
}

// A configured limit of 0 means no limit of its own, so the daily cap remains. An event limit of 0
// falls through to the ordinary one, not directly to the cap.
std::uint32_t wheel_turn_limit(const GameState& state, const BotConfig& config, std::uint32_t plan_spins) {
  const std::uint32_t cap = wheel_daily_cap(state.specials.events);
  std::uint32_t limit = cap;
  if (wheel_event_limit_applies(state, config.event_planner, config.event_wheel_coins) &&
      config.max_lucky_turns_per_day_event > 0) {
    limit = std::min(cap, config.max_lucky_turns_per_day_event);
  } else if (config.max_lucky_turns_per_day > 0) {
    limit = std::min(cap, config.max_lucky_turns_per_day);
  }
  if (plan_spins > 0) {
    // Planned spins come on top of those already made and can raise the limit but not lower it.
    // With a cap of 20, a limit of 5, 3 spins made and 4 planned, the result is 7; with 30 planned
    // it stops at 20. The sum is formed in 64 bits so that it cannot wrap.
    const std::uint64_t wanted = std::uint64_t{state.specials.wheel.spins_today} + plan_spins;
    limit = std::max<std::uint32_t>(limit, static_cast<std::uint32_t>(std::min<std::uint64_t>(cap, wanted)));
  }
  return limit;
}

// Takes off the amounts to keep, then stakes the fixed bet or, if that is 0, a tenth of the rest.
// With 1000000 silver, a saved minimum of 2000 gold and 300000 to keep, 500000 remain, which gives
// a stake of 50000. Less than 10 left gives 0 and so no gamble.
std::uint64_t silver_stake(std::uint64_t silver, const BotConfig& config) {
  std::uint64_t s = silver;
  if (config.save_money) {
    // Gold is turned into silver at 100 to 1. Where that product would overflow, the largest value
    // is used, so a huge minimum blocks the gamble instead of wrapping to a small one.
    const std::uint64_t floor = config.min_gold > std::numeric_limits<std::uint64_t>::max() / 100
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : config.min_gold * 100;
    s = tavern_sub_floor(s, floor);
  }
  const std::uint64_t a = tavern_sub_floor(s, config.gamble_keep_silver);
  return config.gamble_bet_silver > 0 ? std::min(a, config.gamble_bet_silver) : a / 10;
}

// The larger of the two reserves applies, not their sum. With 100 mushrooms, reserves of 40 and 25
// and a bet of 80, the stake is 60 and 40 remain; a balance at or below the reserve gives 0.
std::uint64_t mushroom_stake(std::uint32_t mushrooms, const BotConfig& config) {
  const std::uint64_t keep = std::max<std::uint64_t>(config.gamble_keep_mushrooms, config.min_mushrooms);
  const std::uint64_t stake = std::min(tavern_sub_floor(mushrooms, keep), config.gamble_bet_mushrooms);
  return mushrooms - stake < keep ? 0 : stake;
}

// Attribute, fruit and potion rewards get their detail in brackets, as the type alone would not
// tell two of them apart. The fingerprint is built on this text, so a new wording changes the
// fingerprints too.
std::string calendar_reward_text(const tovik_sf_core::gamestate::CalendarReward& reward) {
  using tovik_sf_core::gamestate::CalendarRewardType;
  const std::string_view kind = tovik_sf_core::gamestate::name_of(reward.typ);
  switch (reward.typ) {
    case CalendarRewardType::Attribute:
      return fmt::format("{}({})", kind, tovik_sf_core::command::name_of(reward.attribute));
    case CalendarRewardType::Fruit:
      return fmt::format("{}({})", kind, tovik_sf_core::command::name_of(reward.habitat));
    case CalendarRewardType::Potion:
      return fmt::format("{}({})", kind, tovik_sf_core::gamestate::name_of(reward.potion));
    default:
      return std::string(kind);
  }
}

// Reduces a calendar to one number by which it is recognised on a later day. The rewards go in
// with their order, so the same rewards in another order count as another calendar.
std::uint64_t calendar_fingerprint(std::span<const tovik_sf_core::gamestate::CalendarReward> rewards) {
  std::string bytes;
  for (const auto& reward : rewards) {
    bytes += calendar_reward_text(reward);
    // A byte that does not occur in UTF-8 separates the text from the amount. The amount always
    // fills eight bytes, lowest first, so 300 goes in as 2C 01 and six zero bytes and no entry can
    // run into the next.
    bytes.push_back(static_cast<char>(0xFF));
    auto amount = static_cast<std::uint64_t>(reward.amount);
    for (int i = 0; i < 8; ++i, amount >>= 8)
      bytes.push_back(static_cast<char>(amount & 0xFF));
  }
  return tovik_sf_core::siphash::siphash13(bytes);
}

// Returns the reason to leave the calendar alone today, or nothing if it should be collected.
std::optional<std::string> calendar_skip_reason(
    CalendarCollectType type, std::span<const tovik_sf_core::gamestate::CalendarReward> rewards,
    std::uint64_t collected, std::optional<CalendarLeft> left, std::uint64_t fingerprint,
    std::int64_t today) {
  using tovik_sf_core::gamestate::CalendarRewardType;
  auto has = [&](CalendarRewardType kind) {
    // An empty reward list counts as having the wanted kind, so a calendar whose contents are
    // unknown is collected and not skipped.
    return rewards.empty() ||
           std::any_of(rewards.begin(), rewards.end(), [&](const auto& r) { return r.typ == kind; });
  };
  auto same_calendar = [&](std::string reason) -> std::optional<std::string> {
    // Skipping is given up when the same calendar was already left on an earlier day. Left on day
    // 100, it is still skipped on day 100 and collected from day 101 on.
    if (left && left->fingerprint == fingerprint && left->day < today) return std::nullopt;
    return reason;
  };
  switch (type) {
    case CalendarCollectType::None:
      return "collecting is off";
    case CalendarCollectType::All:
      return std::nullopt;
    case CalendarCollectType::XP:
      if (has(CalendarRewardType::Experience)) return std::nullopt;
      return same_calendar("this calendar has no XP days");
    case CalendarCollectType::Mushroom:
      if (has(CalendarRewardType::Mushrooms)) return std::nullopt;
      return same_calendar("this calendar has no mushroom days");
    case CalendarCollectType::XPPlus:
      // Besides calendars with experience, this type accepts the second half of every twenty
      // collected days: 30 collected leaves 10 and collects, 29 leaves 9 and does not.
      if (has(CalendarRewardType::Experience) || collected % 20 >= 10) return std::nullopt;
      return same_calendar("this calendar has no XP days");
  }
  return std::nullopt;
}

// An empty result tells run_tavern to carry on; a filled one ends its run, whether the send worked
// or failed.
std::optional<TavernResult> run_calendar(module_run::DayContext& day) {
  namespace cmd = tovik_sf_core::command::cmd;
  auto* state = day.state();
  if (!state) return TavernResult(std::unexpected(module_run::no_state()));
  const auto& calendar = state->specials.calendar;
  const auto today = tavern_day_number(day);
  // The game's own due time decides if there is one. The once-a-day check is only reached without
  // it, so it is not used up on the other path.
  const bool due = calendar.next_possible ? *calendar.next_possible < day.now()
                                          : day.regs.tavern_chores.calendar_first_check_today(day.key, today);
  if (due) {
    const auto type = day.config.calendar_collect_type;
    const auto fingerprint = calendar_fingerprint(calendar.rewards);
    bool collect = false;
    bool after_all = false;  // the same calendar is still there a day after it was left
    {
      auto& chores = day.regs.tavern_chores;
      auto lock = chores.lock_calendar_left();
      const auto left = chores.calendar_left_locked(day.key);
      const auto reason =
          calendar_skip_reason(type, calendar.rewards, calendar.collected, left, fingerprint, today);
      const bool same = left && left->fingerprint == fingerprint;
      if (reason) {
        // The day is stored only the first time this calendar is left. Storing it again on each
        // run would add nothing but a repeated log line, and with collecting switched off no mark
        // is made at all.
        if (type != CalendarCollectType::None && !same) {
          chores.set_calendar_left_locked(day.key, {fingerprint, today});
          tavern_log().info(
              "Calendar: not collecting today, {} (\"Calendar Collect\" is {}). Leaving a day lets the game "
              "move on to the next calendar.",
              *reason, config::enum_name(type));
        }
      } else {
        collect = true;
        after_all = type != CalendarCollectType::All && same && left->day < today;
      }
    }
    if (collect) {
      // The warning belongs to the collection that goes out, not to one the port's wait holds.
      auto sent = module_run::send_with_line(day.session, cmd::CollectCalendar{}, [&] {
        if (after_all && day.regs.log_gate.log_on_change(day.key + "|calendar-skip-failed",
                                                         fmt::format("{}", fingerprint)))
          tavern_log().warn(
              "Calendar: the same calendar is still there a day after it was left, so skipping does not move "
              "this server on. Collecting it after all.");
      });
      if (!module_run::held(sent)) return TavernResult(std::move(sent));
      tavern_log().trace("Calendar: skip (the last collection's answer left the calendar as it was)");
      // The advent door is the same step's other door: it is not opened in a held door's place.
      return std::nullopt;
    }
  }
  if (day.config.collect_advent_calendar && state->specials.advent_calendar) {
    auto sent = day.session.send(cmd::CollectAdventsCalendar{});
    if (!module_run::held(sent)) return TavernResult(std::move(sent));
  }
  return std::nullopt;
}

// Each chore checks its own setting, and a chore with nothing to do simply falls through to the
// next. The order is also the priority, as a chore that goes out takes the turn from those below
// it.
TavernResult run_tavern(module_run::DayContext& day) {
  namespace cmd = tovik_sf_core::command::cmd;
  using tovik_sf_core::command::FortunePayment;
  const auto& c = day.config;
  if (c.server_shop_claim_gifts && server_shop::claim_free_gift(day)) return {};
  auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());

  // Inbox.
  auto& chores = day.regs.tavern_chores;
  if (c.auto_clear_inbox && !state->mail.inbox.empty() && !chores.inbox_kept(day.key)) {
    bool wait_for_coupon = false;
    // The inbox is spared only while reward mail is to be opened, since clearing would delete a
    // code before it is redeemed. With that setting off, codes do not stop the clearing.
    if (c.open_reward_mail &&
        inbox_has_unredeemed_coupon(state->mail.inbox, day.regs.coupons.load_redeemed_coupons(day.key))) {
      tavern_log().debug("Tavern: not clearing the inbox: an unredeemed coupon code is still in it");
      wait_for_coupon = true;
    }
    if (!wait_for_coupon) {
      const std::size_t n = state->mail.inbox.size();
      // An inbox the answer leaves full is marked kept as the answer comes in, so the port's wait only
      // holds a clearing whose answer could not be read; held, the run goes on past the inbox.
      auto sent = day.session.send(cmd::MessageDelete{-1});
      const auto* after = day.state();
      // Compares with the size from before the send: 12 messages before and 12 after means the
      // server kept them, while 11 already counts as cleared. Without a state after a successful
      // send, the clearing is taken as done.
      const bool cleared = sent && (!after || after->mail.inbox.size() < n);
      if (sent && !cleared) chores.mark_inbox_kept(day.key);
      if (module_run::held(sent)) {
        tavern_log().trace("Tavern: skip the inbox (the last clearing's answer could not be read)");
      } else if (!sent) {
        return std::unexpected(sent.error());
      } else if (cleared) {
        day.regs.activity_events.push_activity_event(day.key, "Cleared {count} inbox messages", "info",
                                                     {{"count", fmt::format("{}", n)}});
        return {};
      } else {
        tavern_log().info(
            "Tavern: the inbox still holds {} message(s) after being cleared, so this server keeps them. "
            "Leaving it "
            "alone and carrying on.",
            n);
      }
      // The clearing brought an answer, so the state is fetched again before the chores below use
      // it.
      state = day.state();
      if (!state) return std::unexpected(module_run::no_state());
    }
  }

  // Free wheel turn.
  const auto& wheel = state->specials.wheel;
  std::optional<std::chrono::system_clock::time_point> free_at;
  // The game gives the time of the next free spin as local time, while the wheel registry is asked
  // with an instant.
  if (wheel.next_free_spin) free_at = tovik_sf_core::local_to_instant(*wheel.next_free_spin);
  // A chore the wait held back did nothing this cycle: the run goes on as when that chore has
  // nothing to do, but no other turn of the same wheel goes in its place.
  bool wheel_held = false;
  if (c.auto_lucky_turn && day.regs.wheel.wheel_may_spin(free_at, day.key) &&
      day.session.bag_has_free_slot()) {
    auto spun = day.regs.wheel.spin_wheel(day.session, FortunePayment::FreeTurn, [] {
      tavern_log().info("Tavern: taking free Wheel of Fortune spin");
    });
    if (!module_run::held(spun)) return spun;
    wheel_held = true;
  }

  // Calendar.
  if (c.auto_calendar)
    if (auto sent = run_calendar(day)) return *sent;
  state = day.state();
  if (!state) return std::unexpected(module_run::no_state());

  // Task chests, while the tasks module does not handle them.
  if (c.open_task_rewards && !c.auto_do_tasks) {
    const auto& chore_tasks = state->specials.tasks;
    // A held claim hands its turn to no other chest; the run goes on to the paid turns.
    if (auto chest = tasks::first_claimable_chest(chore_tasks.daily.rewards,
                                                  tasks::tasks_finished_points(chore_tasks.daily.tasks))) {
      // Only a held claim goes on from here. The event chest hangs on the else branch, so a daily
      // chest that can be claimed keeps it out of this run.
      if (auto sent = day.session.send(cmd::CollectDailyQuestReward{chest->first}); !module_run::held(sent))
        return sent;
    } else if (tasks::event_tasks_running(chore_tasks.event,
                                          std::chrono::floor<std::chrono::seconds>(day.now()))) {
      if (auto event_chest = tasks::first_claimable_chest(
              chore_tasks.event.rewards, tasks::tasks_finished_points(chore_tasks.event.tasks)))
        if (auto sent = day.session.send(cmd::CollectEventTaskReward{event_chest->first});
            !module_run::held(sent))
          return sent;
    }
  }

  // Paid wheel turns.
  const std::uint32_t m = state->character.mushrooms;
  if (c.auto_lucky_turn && !wheel_held) {
    const std::uint32_t s = state->specials.wheel.spins_today;
    const std::uint32_t coins = state->specials.wheel.lucky_coins;
    const bool mushroom_ok =
        day.regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(*state), c, day.key, 1);
    const std::uint32_t w =
        task_points::plan_task_points(day.regs, *state, c, day.key, day.now()).wheel_spins;
    const std::uint32_t limit = wheel_turn_limit(*state, c, w);
    // Outside an event the planner saves the coins, and no mushroom turn is taken either. Spins
    // wanted by the task-point plan lift this hold.
    if (c.event_planner && c.event_wheel_coins && w == 0 && !wheel_event_running(*state)) {
      if (s < limit && coins >= 10 && day.regs.log_gate.log_throttled(day.key + "|wheel_waits_for_event", 60))
        tavern_log().info("Tavern: keeping {} lucky coins for an event that multiplies the wheel", coins);
    } else if (s < limit && !day.regs.day_marks.done_today(day.key) && day.session.bag_has_free_slot()) {
      // A held turn is paid with nothing else; the run goes on to the gambles.
      if (coins >= 10 && coins - 10 >= c.min_lucky_coins) {
        auto spun = day.regs.wheel.spin_wheel(day.session, FortunePayment::LuckyCoins, [&] {
          tavern_log().info("Tavern: paid Wheel spin with lucky coins ({}/{}, {} left)", s + 1, limit, coins);
        });
        if (!module_run::held(spun)) return spun;
      } else if (mushroom_ok && c.auto_lucky_turn_for_mush &&
                 !wheel::runs_wheel_of_32(day.session.server_url())) {
        // Reached only when the coins fall short of ten or of the minimum to keep. The guard was
        // asked above about one mushroom.
        auto spun = day.regs.wheel.spin_wheel(day.session, FortunePayment::Mushrooms, [&] {
          tavern_log().info("Tavern: paid Wheel spin with mushroom ({}/{}, {} left)", s + 1, limit, m);
        });
        if (!module_run::held(spun)) return spun;
      }
    }
  }

  // A held turn may have read the wheel first.
  state = day.state();
  if (!state) return std::unexpected(module_run::no_state());

  // Silver gamble.
  if (c.auto_gamble_silver) {
    const auto stake = silver_stake(state->character.silver, c);
    if (stake > 0 && chores.gamble_gate_open(day.key)) {
      // The gate is the gamble's once it went out: one held back takes no gate and, being the
      // run's gamble, hands its turn to no mushroom gamble either.
      auto sent = day.session.send(cmd::GambleSilver{stake});
      if (module_run::held(sent)) return std::unexpected(sent.error());
      chores.gamble_gate(day.key);  // stamps the gamble that went out
      if (!sent) return std::unexpected(sent.error());
      tavern_gamble_event(day, true);
      return {};
    }
  }

  // Mushroom gamble.
  if (c.auto_gamble_mushrooms && c.gamble_bet_mushrooms > 0) {
    const auto stake = mushroom_stake(m, c);
    // The guard too, so a savings hold such as the griffin's keeps its mushrooms.
    const auto amount = static_cast<std::uint32_t>(stake);  // at most the balance
    // The stake has to pass the budget, the guard and the time gap. The gap is shared with the
    // silver gamble, so a recent silver gamble closes it for mushrooms too.
    if (stake > 0 && tavern_budget_allows(day, amount, m) &&
        day.regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(*state), c, day.key,
                                               amount) &&
        chores.gamble_gate_open(day.key)) {
      auto sent = day.session.send(cmd::GambleMushrooms{stake});
      if (module_run::held(sent)) return std::unexpected(sent.error());
      chores.gamble_gate(day.key);  // stamps the gamble that went out
      if (!sent) return std::unexpected(sent.error());
      tavern_gamble_event(day, false);
      return {};
    }
  }
  return {};
}

// No setting is passed as a predicate, because this module bundles chores that are switched on and
// off one by one.
std::unique_ptr<ModuleFuture> tavern_module(const RunContext& context, const BotConfig& config) {
  return module_run::locked_run(context, config, nullptr, run_tavern);
}

}  // namespace tovik_sf_lib::bot::tavern
