// The tavern: one chore per run in priority order, the calendar's leave-and-return rule, the wheel's
// turn limit, the gamble stakes and their five-minute gate.

#include "app/bot/daily/tavern.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/bot/daily/coupon_marks.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/registries.hpp"
#include "tests/support/bot_day.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/port_day.hpp"

namespace {

namespace tavern = tovik_sf_lib::bot::tavern;
namespace cmd = tovik_sf_core::command::cmd;
using tovik_sf_core::GameError;
using tovik_sf_core::gamestate::CalendarReward;
using tovik_sf_core::gamestate::CalendarRewardType;
using tovik_sf_core::gamestate::Event;
using tovik_sf_core::gamestate::GameState;
using Collect = tovik_sf_lib::config::CalendarCollectType;

// The registries file an account's marks under this key, so the tests that touch them directly
// (the redeemed coupon, the kept inbox) must pass the same text the fixture is built with.
constexpr char kTavernKey[] = "https://s1.sfgame.net/|Anna";

// One account's day on a fake clock. Commands the module sends pile up in session.sent, and
// session.steps holds scripted answers for the next commands. With no step queued, the answer
// succeeds and leaves the game state as it was, which many tests below rely on.
struct TavernDay : tovik_sf_test::BotDay {
  TavernDay() : tovik_sf_test::BotDay({.key = kTavernKey}) {
    session.watched_by(regs, key);
    // Every chore off; each test switches on what it looks at.
    config.auto_clear_inbox = config.auto_lucky_turn = config.auto_calendar = false;
    config.open_task_rewards = config.collect_advent_calendar = false;
    // With no general mushroom reserve, a test's result depends only on the gamble, budget and
    // griffin settings it sets itself.
    config.min_mushrooms = 0;
  }
  // Calendar and wheel times in the game state are local times, so tests set them relative to the
  // fake clock seen through the account's zone. The value is floored to whole seconds to fit
  // LocalTime, and it must be read again after the clock advances.
  tovik_sf_core::LocalTime local_now() const {
    return tovik_sf_core::LocalTime{std::chrono::floor<std::chrono::seconds>(
        date::make_zoned(zone, clock.system_now()).get_local_time().time_since_epoch())};
  }
  // Takes a new context for each run, so config, state and clock changes made between two runs
  // count for the second one.
  tovik_sf_lib::bot::ModuleResult run() {
    auto day = context();
    return tavern::run_tavern(day);
  }
  // Counts over the whole life of the session, not per run: after a second collection the expected
  // value is 2, and an unchanged count proves that a run sent nothing of this type.
  template <typename C>
  std::size_t sent_count() const {
    std::size_t n = 0;
    for (const auto& command : session.sent)
      n += command.get_if<C>() ? 1 : 0;
    return n;
  }
};

// Each reward gets amount 5 and no payload, so two lists of the same kinds are equal in content.
// The fingerprint checks need that, and they change one amount to 6 to break it.
std::vector<CalendarReward> tavern_rewards(std::initializer_list<CalendarRewardType> kinds) {
  std::vector<CalendarReward> out;
  for (auto kind : kinds)
    out.push_back({kind, {}, {}, {}, 5});
  return out;
}

TEST(Tavern, CalendarSkipReasons) {
  const auto silver = tavern_rewards({CalendarRewardType::Silver, CalendarRewardType::Wood});
  const auto xp = tavern_rewards({CalendarRewardType::Silver, CalendarRewardType::Experience});
  const auto fp = tavern::calendar_fingerprint(silver);
  // The checks below pass 10 as the current day, so a mark with day 9 was made yesterday and one
  // with day 10 today. Both carry the fingerprint of the silver calendar.
  const std::optional<tavern::CalendarLeft> yesterday = tavern::CalendarLeft{fp, 9};
  const std::optional<tavern::CalendarLeft> today = tavern::CalendarLeft{fp, 10};
  struct Case {
    Collect type;
    // A reference, so the reward lists, the empty one included, are named variables declared ahead
    // of the table and living as long as it does.
    const std::vector<CalendarReward>& rewards;
    std::uint64_t collected;
    std::optional<tavern::CalendarLeft> left;
    // An empty optional means the calendar is to be collected; a text is the reason for leaving
    // it.
    std::optional<std::string> reason;
  };
  const std::vector<CalendarReward> none;
  // An empty reward list never counts as lacking a kind, so XP and Mushroom both collect it. A
  // mark from today keeps the calendar left, one from yesterday releases it. For XPPlus the number
  // of days collected decides on the same silver calendar: 10, 19 and 35 collect, while 9 and 20,
  // just outside the first stretch, fall back to the XP rule and skip.
  const Case cases[] = {
      {Collect::None, xp, 0, {}, "collecting is off"},
      {Collect::All, silver, 0, {}, {}},
      {Collect::XP, xp, 0, {}, {}},
      {Collect::XP, none, 0, {}, {}},
      {Collect::XP, silver, 0, {}, "this calendar has no XP days"},
      {Collect::XP, silver, 0, today, "this calendar has no XP days"},
      {Collect::XP, silver, 0, yesterday, {}},  // left yesterday and still there
      {Collect::Mushroom, silver, 0, {}, "this calendar has no mushroom days"},
      {Collect::Mushroom, none, 0, {}, {}},
      {Collect::XPPlus, silver, 10, {}, {}},
      {Collect::XPPlus, silver, 19, {}, {}},
      {Collect::XPPlus, silver, 35, {}, {}},
      {Collect::XPPlus, silver, 9, {}, "this calendar has no XP days"},
      {Collect::XPPlus, silver, 20, {}, "this calendar has no XP days"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.type) << " collected " << c.collected);
    EXPECT_EQ(tavern::calendar_skip_reason(c.type, c.rewards, c.collected, c.left, fp, 10), c.reason);
  }
  // The kind texts with their payloads, and amounts, enter the fingerprint.
  CalendarReward luck{CalendarRewardType::Attribute, tovik_sf_core::command::AttributeType::Luck, {}, {}, 1};
  CalendarReward water{CalendarRewardType::Fruit, {}, tovik_sf_core::command::HabitatType::Water, {}, 1};
  EXPECT_EQ(tavern::calendar_reward_text(luck), "Attribute(Luck)");
  EXPECT_EQ(tavern::calendar_reward_text(water), "Fruit(Water)");
  auto more = silver;
  more[0].amount = 6;
  EXPECT_NE(tavern::calendar_fingerprint(more), fp);
  // A second list built from the same kinds gives the same value: the fingerprint depends on
  // content alone, so it can recognise a calendar on a later day.
  EXPECT_EQ(
      tavern::calendar_fingerprint(tavern_rewards({CalendarRewardType::Silver, CalendarRewardType::Wood})),
      fp);
}

TEST(Tavern, CalendarLeftOnceThenCollectedTheNextDayWithOneWarning) {
  TavernDay day;
  day.config.auto_calendar = true;
  day.config.calendar_collect_type = Collect::XP;
  // Silver alone has no XP day, so the first run leaves the calendar and notes the day it did so.
  day.state().specials.calendar.rewards = tavern_rewards({CalendarRewardType::Silver});
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::tavern"});
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.sent_count<cmd::CollectCalendar>(), 0u);
  EXPECT_EQ(
      logs.count("Calendar: not collecting today, this calendar has no XP days (\"Calendar Collect\" is XP)"),
      1u);
  ASSERT_TRUE(day.run());  // no next time known: one look per day
  // A full day moves the local date on by one, which turns the mark from today's into yesterday's
  // while the rewards, and so the fingerprint, stay the same.
  day.clock.advance(std::chrono::hours(24));
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.sent_count<cmd::CollectCalendar>(), 1u);
  EXPECT_EQ(logs.count("Calendar: the same calendar is still there a day after it was left"), 1u);
  // Still one after three runs: the second run of the first day and the collecting run repeat
  // nothing.
  EXPECT_EQ(logs.count("Calendar: not collecting today"), 1u);

  // A next time one second ahead is not due; the advent calendar still is.
  TavernDay advent;
  advent.config.auto_calendar = advent.config.collect_advent_calendar = true;
  // The calendar comes before the advent door, so it has to be not yet due for the door to get
  // this run.
  advent.state().specials.calendar.next_possible = advent.local_now() + std::chrono::seconds(1);
  advent.state().specials.advent_calendar = tovik_sf_core::gamestate::Reward{};
  ASSERT_TRUE(advent.run());
  EXPECT_EQ(advent.sent_count<cmd::CollectCalendar>(), 0u);
  EXPECT_EQ(advent.sent_count<cmd::CollectAdventsCalendar>(), 1u);
  advent.clock.advance(std::chrono::seconds(2));
  // Taking the door away leaves the calendar, due for one second by now, as the only thing to
  // collect.
  advent.state().specials.advent_calendar.reset();
  ASSERT_TRUE(advent.run());
  EXPECT_EQ(advent.sent_count<cmd::CollectCalendar>(), 1u);
}

TEST(Tavern, ACollectionWhoseAnswerLeavesTheCalendarAsItWasWaitsForAChangeOrTheNextDay) {
  TavernDay day;
  day.config.auto_calendar = true;
  day.config.calendar_collect_type = Collect::All;
  // A reference into the live state, so the later change to collected is what the next run sees.
  auto& calendar = day.state().specials.calendar;
  calendar.collected = 3;
  calendar.next_possible = day.local_now() - std::chrono::hours(1);
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::engine"});
  // The first run sends the command and the answer changes nothing; the other four find the
  // calendar as it was and send nothing, yet still succeed.
  for (int cycle = 0; cycle < 5; ++cycle)
    ASSERT_TRUE(day.run());
  EXPECT_EQ(day.sent_count<cmd::CollectCalendar>(), 1u);
  EXPECT_EQ(logs.count("CollectCalendar: the game's answer left what it changes as it was"), 1u);
  calendar.collected = 4;  // the calendar moved on
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.sent_count<cmd::CollectCalendar>(), 2u);
  ASSERT_TRUE(day.run());
  // The second collection changed nothing either, so the wait starts anew from the state with 4
  // collected.
  EXPECT_EQ(day.sent_count<cmd::CollectCalendar>(), 2u);
  // Here nothing in the calendar moves, only the date, and that alone ends the wait.
  day.clock.advance(std::chrono::hours(24));
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.sent_count<cmd::CollectCalendar>(), 3u);
}

TEST(Tavern, AnAdventDoorWhoseAnswerLeavesItWaitsForAChange) {
  TavernDay day;
  day.config.auto_calendar = day.config.collect_advent_calendar = true;
  // Keeps the ordinary calendar out of the way, since a due one would take the step before the
  // advent door.
  day.state().specials.calendar.next_possible = day.local_now() + std::chrono::hours(1);
  day.state().specials.advent_calendar = tovik_sf_core::gamestate::Reward{{}, 5};
  for (int cycle = 0; cycle < 5; ++cycle)
    ASSERT_TRUE(day.run());
  EXPECT_EQ(day.sent_count<cmd::CollectAdventsCalendar>(), 1u);
  // A different reward is enough to count as a change; neither the date nor the clock moves here.
  day.state().specials.advent_calendar->amount = 6;  // the next door
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.sent_count<cmd::CollectAdventsCalendar>(), 2u);
}

TEST(Tavern, AHeldCalendarDoorHandsItsTurnToNoAdventDoor) {
  TavernDay day;
  day.config.auto_calendar = day.config.collect_advent_calendar = true;
  day.config.calendar_collect_type = Collect::All;
  // Both doors are open to collection, with the calendar first in line.
  day.state().specials.calendar.next_possible = day.local_now() - std::chrono::hours(1);
  day.state().specials.advent_calendar = tovik_sf_core::gamestate::Reward{{}, 5};
  ASSERT_TRUE(day.run());  // collected; its answer moved nothing, so the door now waits
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.sent_count<cmd::CollectCalendar>(), 1u);
  // In the second run the calendar is due but waiting, and it still occupies the step: the run
  // goes by without falling through to the advent door.
  EXPECT_EQ(day.sent_count<cmd::CollectAdventsCalendar>(), 0u);
  // Once the calendar is no longer due, the advent door has the step to itself.
  day.state().specials.calendar.next_possible = day.local_now() + std::chrono::hours(20);
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.sent_count<cmd::CollectAdventsCalendar>(), 1u);
}

TEST(Tavern, WheelTurnLimit) {
  struct Case {
    std::vector<Event> events;
    // The plan counts turns still wanted on top of those already spun, while limit is the total
    // for the day.
    std::uint32_t per_day, per_event, plan, spins, limit;
  };
  // A daily setting of 0 means the default, 20 turns, or 40 on a lucky day. The plan can raise the
  // limit but not lower it: 5 spun plus 2 planned is 7, so the configured 10 stands. On an
  // ordinary day 20 is the ceiling, while an event lets 25 through. In the last row the event
  // setting of 30 replaces the daily 10.
  const Case cases[] = {
      {{}, 0, 0, 0, 19, 20},
      {{Event::LuckyDay}, 25, 0, 0, 0, 25},
      {{Event::LuckyDay}, 0, 0, 0, 0, 40},
      {{}, 10, 0, 30, 5, 20},  // the plan's 35 cut to the cap
      {{}, 10, 0, 2, 5, 10},
      {{Event::EpicGoodLuckExtravaganza}, 10, 30, 0, 0, 30},
  };
  for (const auto& c : cases) {
    GameState state;
    for (auto e : c.events)
      state.specials.events.active.insert(e);
    // The game state keeps the spins in one byte, so table values must stay below 256.
    state.specials.wheel.spins_today = static_cast<std::uint8_t>(c.spins);
    tovik_sf_lib::bot::BotConfig config;
    config.max_lucky_turns_per_day = c.per_day;
    config.max_lucky_turns_per_day_event = c.per_event;
    EXPECT_EQ(tavern::wheel_turn_limit(state, config, c.plan), c.limit) << c.per_day << " " << c.plan;
  }
}

TEST(Tavern, GambleStakes) {
  tovik_sf_lib::bot::BotConfig config;
  config.save_money = true;
  config.min_gold = 5'000;
  config.gamble_keep_silver = 100'000;
  config.gamble_bet_silver = 0;
  // Both reserves add up: 5,000 gold is 500,000 silver, plus 100,000 kept for gambling, which
  // leaves 400,000 of the million. With no fixed bet the stake is a tenth of that, 40,000.
  EXPECT_EQ(tavern::silver_stake(1'000'000, config), 40'000u);
  config.gamble_bet_silver = 5;
  EXPECT_EQ(tavern::silver_stake(1'000'000, config), 5u);
  // Wrapped arithmetic would turn this huge reserve into a small one, and the fixed bet of 5 would
  // still be placed. Saturating keeps the reserve above the silver owned, so the stake is 0.
  config.min_gold = std::numeric_limits<std::uint64_t>::max();  // the product saturates
  EXPECT_EQ(tavern::silver_stake(1'000'000, config), 0u);

  config.gamble_keep_mushrooms = 20;
  config.min_mushrooms = 25;
  config.gamble_bet_mushrooms = 10;
  // For mushrooms the larger reserve counts, not the sum: 30 less 25 leaves 5, which cuts the bet
  // of 10. At exactly 25 nothing is left, and at 100 the full bet fits.
  EXPECT_EQ(tavern::mushroom_stake(30, config), 5u);
  EXPECT_EQ(tavern::mushroom_stake(25, config), 0u);
  EXPECT_EQ(tavern::mushroom_stake(100, config), 10u);
}

TEST(Tavern, AKeptInboxIsMarkedAndTheRunGoesOnToTheWheel) {
  TavernDay day;
  day.config.auto_clear_inbox = day.config.auto_lucky_turn = true;
  // No step is queued, so the deletion is answered without error but the three messages stay.
  day.state().mail.inbox.resize(3);
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::tavern"});
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.sent_count<cmd::MessageDelete>(), 1u);
  EXPECT_TRUE(logs.contains("Tavern: the inbox still holds 3 message(s) after being cleared"));
  EXPECT_TRUE(logs.contains("Tavern: taking free Wheel of Fortune spin"));
  ASSERT_TRUE(day.run());
  // The first run marked this inbox as kept, so the second does not ask for the same deletion
  // again.
  EXPECT_EQ(day.sent_count<cmd::MessageDelete>(), 1u);

  // A server that empties it: the event, and the run ends there.
  TavernDay cleared;
  cleared.config.auto_clear_inbox = true;
  cleared.config.open_reward_mail = true;
  cleared.state().mail.inbox.resize(2);
  // The code in the title is what holds the clearing back while reward mail is being opened;
  // deleting the message would lose it.
  cleared.state().mail.inbox[0].title = "Your code: (ABC123)";
  tovik_sf_test::LogCapture quiet({"tovik_sf_lib::bot::tavern"});
  ASSERT_TRUE(cleared.run());
  EXPECT_TRUE(cleared.session.sent.empty());  // the code is not redeemed yet
  EXPECT_TRUE(quiet.contains("Tavern: not clearing the inbox: an unredeemed coupon code is still in it"));
  // The mark must carry the same account key and the same code as the title, without the
  // parentheses, for the inbox to become clearable.
  cleared.regs.coupons.record_redeemed_coupon(kTavernKey, "ABC123");
  cleared.session.steps.push_back([](GameState& s) {
    s.mail.inbox.clear();
    return std::expected<void, GameError>{};
  });
  ASSERT_TRUE(cleared.run());
  EXPECT_EQ(cleared.sent_count<cmd::MessageDelete>(), 1u);
  const auto events = nlohmann::json::parse(cleared.regs.activity_events.drain_activity_events());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["key"], "Cleared {count} inbox messages");
  // The inbox is empty once the answer is applied, so the 2 has to be the size taken before
  // clearing. Parameters are pairs of strings, numbers included.
  EXPECT_EQ(events[0]["params"], nlohmann::json::parse(R"([["count","2"]])"));
}

// A clearing whose answer cannot be read is not sent again a minute later; the run goes on past the
// inbox meanwhile, and asks again once the hold is over.
TEST(Tavern, AnInboxClearingWithAnUnreadableAnswerWaits) {
  TavernDay day;
  day.config.auto_clear_inbox = true;
  day.state().mail.inbox.resize(3);
  // The command has gone out by the time this error comes back, so whether the server deleted
  // anything is unknown.
  day.session.steps.push_back([](GameState&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::parsing_error("inbox", "?"));
  });
  EXPECT_FALSE(day.run());
  // Three minutes pass in one-minute steps, all within the hold; the runs succeed because the
  // inbox is simply passed over.
  for (int cycle = 0; cycle < 3; ++cycle) {
    day.clock.advance(std::chrono::minutes(1));
    ASSERT_TRUE(day.run());
  }
  EXPECT_EQ(day.sent_count<cmd::MessageDelete>(), 1u);
  // The kept mark is for a readable answer that left messages behind. An unreadable one proves
  // nothing about the inbox, so only the timed hold applies.
  EXPECT_FALSE(day.regs.tavern_chores.inbox_kept(kTavernKey));
  // Eight minutes after the failure the hold is over and the deletion may be sent again.
  day.clock.advance(std::chrono::minutes(5));
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.sent_count<cmd::MessageDelete>(), 2u);
}

TEST(Tavern, PaidTurnsAndTasksChests) {
  struct Case {
    std::uint32_t coins, min_coins;
    bool coin_turn;
  };
  // The minimum is what must remain after paying. Ten coins with nothing to keep buy a turn, while
  // 15 with 6 to keep do not, as a ten-coin turn would leave 5.
  for (const Case c : {Case{10, 0, true}, Case{15, 6, false}}) {
    TavernDay day;
    day.config.auto_lucky_turn = true;
    day.config.max_lucky_turns_per_day = 0;
    day.config.min_lucky_coins = c.min_coins;
    auto& wheel = day.state().specials.wheel;
    wheel.lucky_coins = c.coins;
    wheel.spins_today = 3;
    // With the free turn hours away and 3 spins counted against a default limit of 20, only the
    // coins decide.
    wheel.next_free_spin = day.local_now() + std::chrono::hours(5);
    ASSERT_TRUE(day.run());
    // A turn may go out as either command, so the two counts are added.
    EXPECT_EQ(day.sent_count<cmd::SpinWheel>() + day.sent_count<cmd::SpinWheelOfFortune>(),
              c.coin_turn ? 1u : 0u)
        << c.coins;
  }

  TavernDay chests;
  chests.config.open_task_rewards = true;
  chests.config.auto_do_tasks = false;
  auto& daily = chests.state().specials.tasks.daily;
  // The finished task's 40 points reach the second chest's mark of 40. The first chest is already
  // flagged as opened, so the command must carry position 1, counted from 0.
  daily.tasks.push_back({{}, 0, 3, 3, 40});
  daily.rewards[0] = {true, 20, {}};
  daily.rewards[1] = {false, 40, {}};
  ASSERT_TRUE(chests.run());
  ASSERT_EQ(chests.sent_count<cmd::CollectDailyQuestReward>(), 1u);
  EXPECT_EQ(chests.session.sent.back().get_if<cmd::CollectDailyQuestReward>()->pos, 1u);
  chests.config.auto_do_tasks = true;  // the tasks module's then
  ASSERT_TRUE(chests.run());
  EXPECT_EQ(chests.sent_count<cmd::CollectDailyQuestReward>(), 1u);
}

// A chore the wait holds did nothing: the run goes on to the next chore, never to another turn of the
// same wheel or another chest, and says nothing of the held one.
TEST(Tavern, AHeldChoreHandsItsTurnToTheNextChoreOnly) {
  using tovik_sf_core::command::CommandKind;
  // Each row has more than one chore ready, and the order shows in what follows the held one: free
  // turn, chest, paid turn, gamble. A held free turn goes to the chest, not to a coin turn; a held
  // chest goes to the paid turn, not to the second chest; a held coin turn goes to the silver
  // gamble, not to a mushroom turn.
  const struct {
    const char* name;
    bool free_turn;  // else the free turn is hours away
    bool chest;
    tovik_sf_core::command::Command held;  // its last answer left the world as it is
    const char* line;
    // The complete list of commands the run may send. The held command is not in it, because it
    // never leaves the port.
    std::vector<CommandKind> sent;
  } cases[] = {
      {"free turn",
       true,
       true,
       cmd::SpinWheelOfFortune{tovik_sf_core::command::FortunePayment::FreeTurn},
       "taking free Wheel",
       {CommandKind::CollectDailyQuestReward}},
      {"chest", false, true, cmd::CollectDailyQuestReward{0}, "", {CommandKind::SpinWheelOfFortune}},
      {"paid turn",
       false,
       false,
       cmd::SpinWheelOfFortune{tovik_sf_core::command::FortunePayment::LuckyCoins},
       "paid Wheel spin",
       {CommandKind::GambleSilver}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // On the port the module really sends through, with its wait for a changed world.
    tovik_sf_test::PortDay day({.key = kTavernKey});
    day.session.set_server("https://s1.pandorasf.com/");  // the classic wheel: one command a turn
    day.config.auto_clear_inbox = day.config.auto_calendar = false;
    day.config.open_task_rewards = day.config.collect_advent_calendar = false;
    day.config.min_mushrooms = 0;
    day.state().character.backpack.resize(5);
    day.config.auto_lucky_turn = day.config.auto_lucky_turn_for_mush = true;
    day.config.max_lucky_turns_per_day = 0;
    day.config.min_lucky_coins = 0;
    day.config.mushroom_budget_enabled = false;
    day.config.auto_gamble_silver = true;
    day.state().character.silver = 10'000;
    day.state().character.mushrooms = 50;
    auto& wheel = day.state().specials.wheel;
    wheel.lucky_coins = 20;  // a coin turn, and a mushroom turn after it, are both there to take
    wheel.spins_today = 3;
    // A wheel with no next free time set has its free turn ready, so the free turn row leaves the
    // field alone.
    if (!c.free_turn)
      wheel.next_free_spin =
          tovik_sf_core::LocalTime{std::chrono::floor<std::chrono::seconds>(
              date::make_zoned(day.zone, day.clock.system_now()).get_local_time().time_since_epoch())} +
          std::chrono::hours(5);
    if (c.chest) {
      day.config.open_task_rewards = true;
      day.config.auto_do_tasks = false;
      auto& daily = day.state().specials.tasks.daily;
      daily.tasks.push_back({{}, 0, 3, 3, 40});
      // Both chests are unopened and within the task's 40 points, so a second one is there to be
      // taken wrongly while the first is held.
      daily.rewards[0] = {false, 20, {}};
      daily.rewards[1] = {false, 40, {}};
    }
    day.session.hold(c.held);
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::tavern"});
    ASSERT_TRUE(day.run(tavern::run_tavern));
    std::vector<CommandKind> sent;
    for (const auto& command : day.session.sent)
      sent.push_back(command.kind());
    // Comparing the whole list also proves that the run stops after the one chore that took the
    // held one's place.
    EXPECT_EQ(sent, c.sent);
    // An empty text marks a row with no log line to look for.
    if (*c.line) {
      EXPECT_FALSE(logs.contains(c.line));
    }
  }
}

TEST(Tavern, TheMushroomGambleKeepsTheGriffinsSavings) {
  // The griffin is due (no mount at all), so 25 mushrooms stay beside a reserve of 0.
  for (const auto& [bet, gambles] : {std::pair{std::uint64_t{10}, false}, {std::uint64_t{5}, true}}) {
    TavernDay day;
    day.config.auto_gamble_mushrooms = true;
    day.config.gamble_bet_mushrooms = bet;
    // Turned off so that the savings alone can stop the gamble.
    day.config.mushroom_budget_enabled = false;
    day.config.mushrooms_hold_for_griffin = day.config.auto_mount = day.config.use_mushrooms_mount = true;
    day.config.mount_type = tovik_sf_lib::config::MountType::Dragon;
    day.state().character.mushrooms = 30;
    ASSERT_TRUE(day.run());
    EXPECT_EQ(day.sent_count<cmd::GambleMushrooms>(), gambles ? 1u : 0u) << bet;
  }
}

TEST(Tavern, GamblesWaitFiveMinutesAndTheirEvents) {
  TavernDay day;
  day.config.auto_gamble_silver = true;
  day.state().character.silver = 10'000;
  // The answer reports a loss of 500 as a negative change, which the event below must turn into a
  // verb and a plain amount.
  day.session.steps.push_back([](GameState& s) {
    s.tavern.gamble_result = {tovik_sf_core::gamestate::GambleResult::Kind::SilverChange, -500};
    return std::expected<void, GameError>{};
  });
  ASSERT_TRUE(day.run());
  ASSERT_EQ(day.sent_count<cmd::GambleSilver>(), 1u);
  // No fixed bet and no reserve: a tenth of 10,000 silver.
  EXPECT_EQ(day.session.sent.back().get_if<cmd::GambleSilver>()->amount, 1'000u);
  auto events = nlohmann::json::parse(day.regs.activity_events.drain_activity_events());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["key"], "Gambled silver and {verb} {amount}");
  EXPECT_EQ(events[0]["kind"], "error");
  // The sign ends up in the verb "lost" and in the kind "error", so the amount carries no minus.
  EXPECT_EQ(events[0]["params"], nlohmann::json::parse(R"([["verb","lost"],["amount","500"]])"));

  // Within 300 s neither gamble runs, whatever the mushrooms.
  day.config.auto_gamble_mushrooms = true;
  day.config.gamble_bet_mushrooms = 3;
  day.state().character.mushrooms = 50;
  day.clock.advance(std::chrono::seconds(299));
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 1u);
  // This makes 301 seconds since the silver gamble, just past the gate.
  day.clock.advance(std::chrono::seconds(2));
  // Silver comes first when both gambles are on, and it would take this run and close the gate
  // before the mushrooms.
  day.config.auto_gamble_silver = false;
  ASSERT_TRUE(day.run());
  ASSERT_EQ(day.sent_count<cmd::GambleMushrooms>(), 1u);

  // The budget's remainder stops the mushroom stake.
  TavernDay budget;
  budget.config.auto_gamble_mushrooms = true;
  budget.config.gamble_bet_mushrooms = 3;
  budget.config.mushroom_budget_enabled = true;
  // A remainder of 2 does not shrink the stake of 3 to fit; the gamble is left out altogether.
  budget.config.mushroom_budget_amount = 2;
  budget.state().character.mushrooms = 50;
  ASSERT_TRUE(budget.run());
  EXPECT_TRUE(budget.session.sent.empty());
  // A stake equal to the remainder is allowed. The clock has not moved, so this also shows that a
  // gamble left out does not close the five-minute gate.
  budget.config.mushroom_budget_amount = 3;
  ASSERT_TRUE(budget.run());
  EXPECT_EQ(budget.sent_count<cmd::GambleMushrooms>(), 1u);

  // A refused gamble is the run's error.
  TavernDay refused;
  refused.config.auto_gamble_silver = true;
  refused.state().character.silver = 100;
  refused.session.steps.push_back([](GameState&) { return std::unexpected(GameError::server_error("no")); });
  EXPECT_FALSE(refused.run());
  // Without a game state there is nothing to choose a chore from, and the run reports an error
  // instead of success.
  refused.session.state.reset();
  EXPECT_FALSE(refused.run());
}

TEST(Tavern, AHeldGambleTakesNoGateNoEventAndNoOtherGamble) {
  for (const bool silver : {true, false}) {
    SCOPED_TRACE(silver ? "silver" : "mushrooms");
    TavernDay day;
    day.config.auto_gamble_silver = silver;
    day.config.auto_gamble_mushrooms = true;
    day.config.gamble_bet_mushrooms = 3;
    day.config.mushroom_budget_enabled = false;
    day.state().character.silver = 10'000;
    day.state().character.mushrooms = 50;
    // The scripted answer says the port held the command back. It is used up by the first run, so
    // the second gets the ordinary answer.
    day.session.steps.push_back(
        [](GameState&) { return std::unexpected(tovik_sf_lib::bot::module_run::held_error()); });
    const auto held = day.run();
    ASSERT_FALSE(held);
    // A held gamble, unlike the held chores above, comes back as the run's error, and held() is
    // how a caller tells it from a real failure.
    EXPECT_TRUE(tovik_sf_lib::bot::module_run::held(held.error()));
    ASSERT_EQ(day.session.sent.size(), 1u);
    // With both gambles on, the held silver one does not pass its turn to the mushrooms.
    EXPECT_EQ(day.sent_count<cmd::GambleSilver>(), silver ? 1u : 0u);
    EXPECT_TRUE(nlohmann::json::parse(day.regs.activity_events.drain_activity_events()).empty());
    // The gate is still open: the next run gambles at once.
    ASSERT_TRUE(day.run());
    ASSERT_EQ(day.session.sent.size(), 2u);
    // The clock stands still between the runs, so a gate closed by the held gamble would have
    // stopped this one. The same kind is chosen again because holding changed nothing.
    EXPECT_EQ(day.session.sent[1].kind(), day.session.sent[0].kind());
  }
}

}  // namespace
