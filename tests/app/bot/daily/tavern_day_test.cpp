// The tavern day: task chests, beer, thirst marks, quest choice, the guide's scores, the city
// guard's shift length and the quest run against a session whose answers a test writes down.

#include <date/tz.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "app/accounts/credentials.hpp"
#include "app/bot/daily/cityguard.hpp"
#include "app/bot/daily/expedition_plan.hpp"
#include "app/bot/daily/quest.hpp"
#include "app/bot/daily/server_shop.hpp"
#include "app/bot/daily/task_chests.hpp"
#include "app/bot/dungeons/dungeon.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/bot/shared/beer.hpp"
#include "core/http/game_client.hpp"
#include "core/server/shop.hpp"
#include "tests/fakes/web_shop.hpp"
#include "tests/support/bot_day.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/port_day.hpp"

namespace {

namespace cmd = tovik_sf_core::command::cmd;
using tovik_sf_core::GameError;
using tovik_sf_core::command::Command;
using tovik_sf_core::gamestate::GameState;
using tovik_sf_lib::bot::BotConfig;
using tovik_sf_lib::bot::module_run::DayContext;

// The tests take one DayContext at the start and go on editing config, state and clock afterwards.
// Later calls with that same context see the edits, so it need not be built again after each
// change.
struct Day : tovik_sf_test::BotDay {
  using tovik_sf_test::BotDay::BasicBotDay;
  tovik_sf_core::LocalDateTime now() { return context().now(); }
};

// Commands are compared by the text they send to the server, which covers their arguments as well
// as their kind. A command that yields no text becomes an empty string.
std::string request_of(const Command& command) {
  return command.request_text().value_or("");
}

// --- task chests -----------------------------------------------------------------------------------

tovik_sf_core::gamestate::RewardChest chest(std::uint32_t points, bool opened = false,
                                            std::uint64_t beer = 0) {
  tovik_sf_core::gamestate::RewardChest c;
  c.required_points = points;
  c.opened = opened;
  // An amount of 0 leaves the reward list empty; it does not add a beer reward of zero.
  if (beer)
    c.rewards.push_back(
        {tovik_sf_core::gamestate::RewardType{tovik_sf_core::gamestate::RewardType::Kind::Beer}, beer});
  return c;
}

TEST(TaskChests, FirstReachableChestIsClaimedEvenBehindAnUnmetOne) {
  // The result is the chest's index and the beer in it. With 30 points the chest at 20 is the
  // first in reach and holds no beer, hence {0, 0}.
  EXPECT_EQ(tovik_sf_lib::bot::tasks::first_claimable_chest({chest(20), chest(60), chest(100)}, 30),
            (std::pair<std::size_t, std::uint32_t>{0, 0}));
  // Index 0 is already opened and index 1 needs 60 points, so the search goes on to index 2, which
  // needs 20 and holds 2 beers. Chests therefore need not be sorted by points.
  EXPECT_EQ(
      tovik_sf_lib::bot::tasks::first_claimable_chest({chest(0, true), chest(60), chest(20, false, 2)}, 30),
      (std::pair<std::size_t, std::uint32_t>{2, 2}));
  EXPECT_FALSE(tovik_sf_lib::bot::tasks::first_claimable_chest({chest(40), chest(60), chest(100)}, 30));
  // Chests the server never sent (a state without a task list) are not claimed.
  EXPECT_FALSE(tovik_sf_lib::bot::tasks::first_claimable_chest({chest(0), chest(0), chest(0)}, 0));
}

TEST(TaskChests, BonusBeerIsBookedOnlyAfterASuccessfulClaim) {
  Day day;
  day.config.auto_do_tasks = day.config.open_task_rewards = day.config.use_task_bonus_beer = true;
  auto& daily = day.state().specials.tasks.daily;
  // Each task is type, payload, current, target and points. The first two are complete and give 10
  // + 20 = 30 points; the silver task is at 1 of 9 and gives none. That reaches the chest at 20
  // but not the one at 60.
  daily.tasks = {{tovik_sf_core::gamestate::TaskType::DrinkBeer, 0, 1, 1, 10},
                 {tovik_sf_core::gamestate::TaskType::GainXP, 0, 5, 5, 20},
                 {tovik_sf_core::gamestate::TaskType::GainSilver, 0, 1, 9, 30}};
  daily.rewards = {chest(20, false, 3), chest(60), chest(100)};
  auto ctx = day.context();

  // This answer serves the first claim only. The second run finds no prepared step and its claim
  // succeeds, so both outcomes are seen with the same chest. The refused claim is still listed in
  // sent, which is why two commands are expected below.
  day.session.steps.push_back([](GameState&) { return std::unexpected(GameError::server_error("refused")); });
  EXPECT_FALSE(tovik_sf_lib::bot::tasks::run_tasks(ctx));
  EXPECT_EQ(day.regs.tavern.task_bonus_beer_today(ctx.key), 0u);

  // Five beers booked beforehand show that a claim adds to the day's count: 5 + 3 from the chest
  // gives 8.
  day.regs.tavern.add_task_bonus_beer(ctx.key, 5);
  EXPECT_TRUE(tovik_sf_lib::bot::tasks::run_tasks(ctx));
  ASSERT_EQ(day.session.sent.size(), 2u);
  EXPECT_EQ(request_of(day.session.sent[1]), request_of(cmd::CollectDailyQuestReward{0}));
  EXPECT_EQ(day.regs.tavern.task_bonus_beer_today(ctx.key), 8u);

  day.clock.advance(std::chrono::hours(24));  // yesterday's beer counts no more
  day.regs.tavern.add_task_bonus_beer(ctx.key, 3);
  EXPECT_EQ(day.regs.tavern.task_bonus_beer_today(ctx.key), 3u);
}

TEST(TaskChests, AnEndedEventClaimsNothing) {
  Day day;
  day.config.open_task_rewards = true;
  // The daily chests are all opened, so a request can come from the event alone.
  day.state().specials.tasks.daily.rewards = {chest(0, true), chest(0, true), chest(0, true)};
  auto& event = day.state().specials.tasks.event;
  event.tasks = {{tovik_sf_core::gamestate::TaskType::GainXP, 0, 1, 1, 50}};
  event.rewards = {chest(10), chest(60), chest(100)};
  // The event's task is worth 50 points, enough for its chest at 10. Only the end an hour ago
  // keeps that chest from being claimed; once the end is reset, the same state sends the claim.
  event.end = std::chrono::floor<std::chrono::seconds>(day.now()) - std::chrono::hours(1);
  auto ctx = day.context();
  EXPECT_TRUE(tovik_sf_lib::bot::tasks::run_tasks(ctx));
  EXPECT_TRUE(day.session.sent.empty());
  event.end.reset();
  EXPECT_TRUE(tovik_sf_lib::bot::tasks::run_tasks(ctx));
  ASSERT_EQ(day.session.sent.size(), 1u);
  EXPECT_EQ(request_of(day.session.sent[0]), request_of(cmd::CollectEventTaskReward{0}));
}

// Nothing was claimed: the run goes on to the report, as with no chest to claim.
TEST(TaskChests, AHeldClaimSaysNothingBooksNoBeerAndClaimsNoEventChestInstead) {
  tovik_sf_test::PortDay day;
  day.config.auto_do_tasks = day.config.open_task_rewards = day.config.use_task_bonus_beer = true;
  auto& tasks = day.state().specials.tasks;
  // Both lists reach their first chest: 50 points against 10 each. An empty sent list therefore
  // also shows that the run does not move on to the event chest when the daily claim is held.
  tasks.daily.tasks = {{tovik_sf_core::gamestate::TaskType::GainXP, 0, 1, 1, 50}};
  tasks.daily.rewards = {chest(10, false, 2), chest(20), chest(100)};
  tasks.event.tasks = tasks.daily.tasks;
  tasks.event.rewards = {chest(10), chest(60), chest(100)};
  // A held command is kept back before it is sent. It differs from a refusal, which shows up in
  // sent and makes the run return an error; here the run still succeeds.
  day.session.hold(cmd::CollectDailyQuestReward{0});
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::tasks"});
  auto ctx = day.context();
  ASSERT_TRUE(tovik_sf_lib::bot::tasks::run_tasks(ctx));
  EXPECT_TRUE(day.session.sent.empty());
  EXPECT_FALSE(logs.contains("Tasks: claiming"));
  EXPECT_EQ(day.regs.tavern.task_bonus_beer_today(ctx.key), 0u);
}

// --- beer costs and allowance ----------------------------------------------------------------------

TEST(BeerCosts, FileFormsSplitAtFirstAndLastBarAndOnlyFreeIsFree) {
  Day day;
  day.dir.write(
      "beer_cost.txt",
      "2024-01-01|https://a/|Anna|free\n2024-01-01|https://a/|Bob|Free\n2023-12-31|https://a/|Cid|free\n");
  // Spaces around a key are trimmed and blank lines skipped. These entries carry no date.
  day.dir.write("belt_beer_costs.txt", "  zed|Z  \n\nalpha|A\n");
  auto& marks = day.regs.tavern;
  EXPECT_TRUE(marks.beer_known_free_today("https://a/|Anna"));
  EXPECT_TRUE(marks.beer_known_cost_today("https://a/|Bob"));
  EXPECT_FALSE(marks.beer_cost_known_today("https://a/|Cid"));
  EXPECT_TRUE(marks.belt_beer_known_to_cost("zed|Z"));

  // One mushroom taken records the beer as costing. Saving writes the whole file anew: Bob's odd
  // spelling becomes costs, and Cid's line from yesterday is gone.
  marks.record_beer_cost("https://a/|Dan", 1, false);
  EXPECT_EQ(
      tovik_sf_lib::files::read(day.dir / "beer_cost.txt"),
      "2024-01-01|https://a/|Anna|free\n2024-01-01|https://a/|Bob|costs\n2024-01-01|https://a/|Dan|costs\n");
  // The belt list is written back sorted, whatever order it was read in.
  marks.record_belt_beer_cost("mid|M");
  EXPECT_EQ(tovik_sf_lib::files::read(day.dir / "belt_beer_costs.txt"), "alpha|A\nmid|M\nzed|Z\n");
  // The saved file is readable and writable by its owner and by nobody else.
  EXPECT_EQ(
      std::filesystem::status(day.dir / "belt_beer_costs.txt").permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A file that is no UTF-8 counts as empty, whatever lines of it would parse.
TEST(BeerCosts, AFileThatIsNoUtf8CountsAsEmpty) {
  Day day;
  // Anna's line is well formed, but the stray byte in Bob's line spoils the whole file, so she is
  // unknown as well. In the belt file a lead byte without its continuation does the same to zed.
  day.dir.write("beer_cost.txt", "2024-01-01|https://a/|Anna|free\n2024-01-01|https://a/|B\xFF|free\n");
  day.dir.write("belt_beer_costs.txt", "zed|Z\n\xC3\n");
  auto& marks = day.regs.tavern;
  EXPECT_FALSE(marks.beer_cost_known_today("https://a/|Anna"));
  EXPECT_FALSE(marks.belt_beer_known_to_cost("zed|Z"));
}

TEST(BeerAllowance, BeltSliderAndCap) {
  using tovik_sf_core::gamestate::Enchantment;
  // The slider is the number of beers wanted and beer_max the game's cap, where 0 means that no
  // cap was sent. The belt lifts a cap only as far as 11: a cap of 10 becomes 11, while a cap of
  // 13 stays 13.
  struct Case {
    std::uint32_t slider;
    std::uint8_t beer_max;
    bool belt;
    bool belt_costs;
    std::uint32_t allowance;
  } cases[] = {
      {0, 10, true, false, 1},    // the belt's free beer
      {0, 10, true, true, 0},     // seen to cost
      {15, 0, false, false, 15},  // no cap from the game
      {15, 0, true, false, 11},   // the belt lifts the cap to 11
      {15, 10, true, false, 11}, {15, 13, true, false, 13},
  };
  for (const auto& c : cases) {
    Day day;
    day.config.beer_buy_amount = c.slider;
    // This is off in every row, and the first row still allows one beer, so the allowance counts
    // the belt's beer without this switch.
    day.config.use_enchantment_beer = false;
    day.state().tavern.beer_max = c.beer_max;
    if (c.belt) {
      tovik_sf_core::gamestate::Item belt;
      belt.enchantment = Enchantment::ThirstyWanderer;
      day.state().character.equipment[5] = belt;
    }
    auto ctx = day.context();
    // The record is kept under the account key. It turns the first row's single beer into the
    // second row's 0.
    if (c.belt_costs) day.regs.tavern.record_belt_beer_cost(ctx.key);
    EXPECT_EQ(tovik_sf_lib::bot::beer::beer_allowance(ctx, day.state()), c.allowance)
        << c.slider << " " << int{c.beer_max};
  }
}

TEST(BeerAllowance, EventListsAndEndedEventStatus) {
  using tovik_sf_core::gamestate::Event;
  Day day;
  day.config.beer_buy_amount = 2;
  day.config.beer_event_amount = 7;
  day.config.beer_on_events = true;
  // The running event is not on this list, so the event amount of 7 does not apply and the
  // slider's 2 stands.
  day.config.worthwhile_events = {"LuckyDay"};
  day.state().specials.events.active = {Event::ExceptionalXPEvent};
  auto ctx = day.context();
  EXPECT_EQ(tovik_sf_lib::bot::beer::beer_allowance(ctx, day.state()), 2u);
  // An empty list means that every event is worthwhile, not that none is. The allowance rises from
  // 2 to 7.
  day.config.worthwhile_events.clear();
  EXPECT_EQ(tovik_sf_lib::bot::beer::beer_allowance(ctx, day.state()), 7u);
  day.config.beer_on_events = false;
  day.config.event_auto_beer_during_event = true;
  // The second way to the event amount depends on the event status. Its end lies a minute back, so
  // the amount falls back to 2 although the event is still in the active list.
  day.state().event_status.emplace().end =
      std::chrono::floor<std::chrono::seconds>(day.now()) - std::chrono::minutes(1);
  EXPECT_EQ(tovik_sf_lib::bot::beer::beer_allowance(ctx, day.state()), 2u);
}

TEST(BeerStep, NoMushroomsRefusesAndANotEnoughAnswerHoldsBack) {
  Day day;
  day.config.beer_buy_amount = 5;
  day.config.beer_ignores_mushroom_reserve = true;
  day.state().character.silver = 1000;
  day.state().tavern.beer_max = 10;
  auto ctx = day.context();
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::quest"});
  day.regs.refusals.mark_recent(ctx.key);  // the last purchase was refused too: the first reason wins
  auto none = tovik_sf_lib::bot::beer::beer_step(ctx);  // 0 mushrooms, beer not known free
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_TRUE(day.session.sent.empty());
  EXPECT_TRUE(logs.contains("Quest: not buying beer: a beer costs a mushroom and there are none left"));

  // This day can pay by its own count, with 3 mushrooms in hand and the reserve ignored, so the
  // purchase goes out and it is the server that refuses.
  Day other;
  other.config.beer_auto_detect_free = false;
  other.config.beer_buy_amount = 5;
  other.config.beer_ignores_mushroom_reserve = true;
  other.state().character.silver = 1000;
  other.state().character.mushrooms = 3;
  other.state().tavern.beer_max = 10;
  other.session.steps.push_back(
      [](GameState&) { return std::unexpected(GameError::server_error("not enough mushrooms")); });
  auto octx = other.context();
  EXPECT_FALSE(tovik_sf_lib::bot::beer::beer_step(octx));
  // The refusal names mushrooms, and that is taken as proof that beer costs today.
  EXPECT_TRUE(other.regs.tavern.beer_known_cost_today(octx.key));
  // The hold-back lasts 600 seconds from the refusal: 599 are still inside it, and one second
  // later the next step buys again. The two commands in sent are the refused purchase and this
  // one.
  other.clock.advance(std::chrono::seconds(599));
  EXPECT_TRUE(tovik_sf_lib::bot::beer::marked_recently(octx));  // a step now would refuse and renew the mark
  other.clock.advance(std::chrono::seconds(1));
  EXPECT_TRUE(*tovik_sf_lib::bot::beer::beer_step(octx));
  EXPECT_EQ(other.session.sent.size(), 2u);
}

TEST(BeerStep, TheCostProbeAsksTheGuardAndARefusedOneCountsTheDayAsCosting) {
  Day day;
  day.config.beer_buy_amount = 5;
  day.config.beer_auto_detect_free = true;
  day.config.beer_ignores_mushroom_reserve = false;
  day.config.mushroom_budget_enabled = false;
  // With 3 mushrooms and a reserve of 3, a beer would leave 2. The guard turns the probe down, so
  // no request goes out to learn the price, and the day is booked as costing. The step reports
  // false, meaning nothing was bought, and not an error.
  day.config.min_mushrooms = 3;
  day.state().character.silver = 1000;
  day.state().character.mushrooms = 3;  // one beer would cut into the reserve
  day.state().tavern.beer_max = 10;
  auto ctx = day.context();
  auto step = tovik_sf_lib::bot::beer::beer_step(ctx);
  ASSERT_TRUE(step);
  EXPECT_FALSE(*step);
  EXPECT_TRUE(day.session.sent.empty());
  EXPECT_TRUE(day.regs.tavern.beer_known_cost_today(ctx.key));
}

TEST(BeerStep, OnlyBeerKnownToTakeNoMushroomSkipsTheGuard) {
  using tovik_sf_core::gamestate::Enchantment;
  // All rows share a stock equal to the reserve, so the guard would refuse any beer it is asked
  // about. A purchase therefore shows that the guard was skipped, either by the setting or because
  // the beer is known to take no mushroom.
  struct Case {
    const char* what;
    bool ignores_reserve;
    bool recorded_free;
    bool belt;
    bool bought;
  } cases[] = {
      {"a cap above the base one, no cost recorded yet", false, false, false, false},
      {"\"Beer ignores the mushroom reserve\"", true, false, false, true},
      {"beer recorded as free today", false, true, false, true},
      {"the belt's free beer", false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Day day;
    day.config.beer_buy_amount = 5;
    day.config.beer_auto_detect_free = day.config.use_enchantment_beer = true;
    day.config.beer_ignores_mushroom_reserve = c.ignores_reserve;
    day.config.mushroom_budget_enabled = false;
    day.config.min_mushrooms = 3;
    day.state().character.silver = 1000;
    day.state().character.mushrooms = 3;  // one beer would cut into the reserve
    // A cap of 12 is above the base one, but as the first row shows, that alone is no proof of a
    // free beer.
    day.state().tavern.beer_max = 12;
    if (c.belt) {
      tovik_sf_core::gamestate::Item belt;
      belt.enchantment = Enchantment::ThirstyWanderer;
      day.state().character.equipment[5] = belt;
    }
    auto ctx = day.context();
    // Zero mushrooms taken is what marks the day's beer as free; the mark must be in place before
    // the step looks for it.
    if (c.recorded_free) day.regs.tavern.record_beer_cost(ctx.key, 0, false);
    auto step = tovik_sf_lib::bot::beer::beer_step(ctx);
    ASSERT_TRUE(step);
    EXPECT_EQ(*step, c.bought);
    EXPECT_EQ(!day.session.sent.empty(), c.bought);
  }
}

// --- thirst marks ----------------------------------------------------------------------------------

TEST(ThirstMarks, ExpeditionNotesAndExtraBeers) {
  Day day;
  auto& tavern = day.state().tavern;
  // A full day is 6000 seconds, or 100 minutes. The first expedition takes 3600 of them and stays
  // below the mark of 100 minutes.
  tavern.thirst_for_adventure_sec = 6000;
  tavern.expeditions.available.resize(2);
  tavern.expeditions.available[0].thirst_for_adventure_sec = 3600;
  tavern.expeditions.available[1].thirst_for_adventure_sec = 3600;
  auto ctx = day.context();
  auto first = tovik_sf_lib::bot::beer::expedition_note(ctx, day.state(), 0);
  EXPECT_FALSE(first.passes_mark);
  tovik_sf_lib::bot::beer::note_expedition_started(ctx, first, 10, 10);
  // The rest is 2400 seconds while the offer asks for 3600, so the note counts just the 2400 that
  // can be spent. 3600 + 2400 = 6000 seconds lands exactly on the mark, and landing on it counts
  // as passing.
  tavern.thirst_for_adventure_sec = 2400;
  auto second = tovik_sf_lib::bot::beer::expedition_note(ctx, day.state(), 1);
  EXPECT_EQ(second.thirst, 2400u);
  EXPECT_TRUE(second.passes_mark);
  EXPECT_EQ(second.mark_minutes, 100u);
  // An index past the two offers gives an empty note with zero thirst.
  EXPECT_EQ(tovik_sf_lib::bot::beer::expedition_note(ctx, day.state(), 5).thirst, 0u);

  // 5999 spent and one second more pass the 100 mark; 6000 spent (ten beers in) and 12000 more, 300.
  Day late;
  auto& lt = late.state().tavern;
  lt.expeditions.available.resize(1);
  lt.thirst_for_adventure_sec = lt.expeditions.available[0].thirst_for_adventure_sec = 1;
  auto lctx = late.context();
  auto last_second = tovik_sf_lib::bot::beer::expedition_note(lctx, late.state(), 0);
  EXPECT_TRUE(last_second.passes_mark);
  EXPECT_EQ(last_second.mark_minutes, 100u);
  // A beer adds 1200 seconds, so ten beers bring the day to 6000 + 12000 = 18000. With 12000 left,
  // 6000 are spent, and the mark at 100 minutes is already behind. Spending the rest crosses 200
  // and 300 minutes in one go, and the note names the higher.
  lt.beer_drunk = 10;
  lt.thirst_for_adventure_sec = lt.expeditions.available[0].thirst_for_adventure_sec = 12000;
  auto long_one = tovik_sf_lib::bot::beer::expedition_note(lctx, late.state(), 0);
  EXPECT_TRUE(long_one.passes_mark);
  EXPECT_EQ(long_one.mark_minutes, 300u);

  Day beers;
  beers.config.auto_expedition = true;
  beers.config.expedition_mark_extra_beers = 2;
  auto& t = beers.state().tavern;
  t.thirst_for_adventure_sec = 6000;
  t.questing_preference = tovik_sf_core::command::ExpeditionSetting::PreferExpeditions;
  const auto now = std::chrono::floor<std::chrono::seconds>(beers.now());
  t.expeditions.start = now - std::chrono::hours(1);
  t.expeditions.end = now + std::chrono::hours(1);
  auto bctx = beers.context();
  // Nine beers make 6000 + 9 * 1200 = 16800 seconds, one beer short of the mark at 18000, or 300
  // minutes. Eight are two beers short, which the setting of 2 still covers.
  EXPECT_EQ(tovik_sf_lib::bot::beer::thirst_mark_extra_beers(bctx, beers.state(), 9), 1u);
  EXPECT_EQ(tovik_sf_lib::bot::beer::thirst_mark_extra_beers(bctx, beers.state(), 8), 2u);
  // With one extra beer allowed, the two needed from eight would not be reached, so none is added:
  // a part of the way to a mark is worth nothing. From ten the day is on the mark already and
  // needs none.
  beers.config.expedition_mark_extra_beers = 1;
  EXPECT_EQ(tovik_sf_lib::bot::beer::thirst_mark_extra_beers(bctx, beers.state(), 8), 0u);
  EXPECT_EQ(tovik_sf_lib::bot::beer::thirst_mark_extra_beers(bctx, beers.state(), 10), 0u);
}

// --- quest choice and the guide --------------------------------------------------------------------

tovik_sf_core::gamestate::Quest offer(std::uint32_t length, std::uint32_t xp, std::uint8_t location = 1) {
  tovik_sf_core::gamestate::Quest q;
  q.base_length = length;
  q.base_experience = xp;
  q.location_id = static_cast<tovik_sf_core::gamestate::Location>(location);
  return q;
}

TEST(QuestChoice, TiesGoToTheLaterOfferAndGlobetrotterTakesAnUnseenPlace) {
  Day day;
  day.config.quest_priority = tovik_sf_lib::config::QuestPriority::Xp;
  day.config.achievement_engine_enabled = false;
  auto& quests = day.state().tavern.quests;
  // Offers are valued by experience per second: the first two give 1.0 each and the third 10 / 50
  // = 0.2. Of the equal pair, the one with the higher index wins.
  quests = {offer(100, 100), offer(100, 100), offer(50, 10)};
  auto ctx = day.context();
  EXPECT_EQ(tovik_sf_lib::bot::quest::choose_quest_offer(ctx, day.state(), false), 1u);
  // Taking the length as at least one second avoids a division by zero and values this offer at 5
  // per second, well above the other two.
  quests = {offer(0, 5), offer(100, 100), offer(100, 100)};  // length 0 counts as 1 s
  EXPECT_EQ(tovik_sf_lib::bot::quest::choose_quest_offer(ctx, day.state(), false), 0u);

  day.config.achievement_engine_enabled = day.config.achievement_globetrotter = true;
  day.regs.tavern.mark_location_visited(ctx.key, 3);
  day.regs.tavern.mark_location_visited(ctx.key, 7);
  // Places 3 and 7 have been visited, place 12 has not. The unseen place is worth 96 per second
  // against the best offer's 100 and is taken in spite of the small loss.
  quests = {offer(100, 10000, 3), offer(100, 9600, 12), offer(100, 100, 7)};
  EXPECT_EQ(tovik_sf_lib::bot::quest::choose_quest_offer(ctx, day.state(), false), 1u);
  // At 94 against 100 the loss is too large, and the best value wins again.
  quests[1].base_experience = 9400;
  EXPECT_EQ(tovik_sf_lib::bot::quest::choose_quest_offer(ctx, day.state(), false), 0u);
}

TEST(QuestChoice, AKeyIsTakenWhateverItIsWorthAndAnEggFromHalfTheBestValue) {
  using tovik_sf_core::gamestate::ItemType;
  Day day;
  day.config.quest_priority = tovik_sf_lib::config::QuestPriority::Xp;
  day.config.achievement_engine_enabled = false;
  day.config.quest_prefer_keys_and_eggs = true;
  auto& quests = day.state().tavern.quests;
  // The offers are worth 1.0, 0.1 and 0.4 per second. The key goes on the worst one to show that
  // its value plays no part, and the egg on the one at 40 percent of the best.
  quests = {offer(100, 100), offer(100, 10), offer(100, 40)};
  tovik_sf_core::gamestate::Item key, egg;
  key.typ.kind = ItemType::Kind::DungeonKey;
  egg.typ.kind = ItemType::Kind::PetItem;
  egg.typ.pet_item = tovik_sf_core::gamestate::PetItemType{tovik_sf_core::gamestate::PetItemType::Kind::Egg,
                                                           tovik_sf_core::command::HabitatType::Fire};
  quests[1].item = key;
  quests[2].item = egg;
  auto ctx = day.context();
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::quest"});
  EXPECT_EQ(tovik_sf_lib::bot::quest::choose_quest_offer(ctx, day.state(), false), 1u);
  EXPECT_TRUE(logs.contains("Quest: taking the quest that carries a dungeon key"));
  // The key has to go first, as it would win over any egg.
  quests[1].item.reset();
  EXPECT_EQ(tovik_sf_lib::bot::quest::choose_quest_offer(ctx, day.state(), false), 0u);  // the egg at 40 %
  // Exactly half of the best value is enough for the egg.
  quests[2].base_experience = 50;
  EXPECT_EQ(tovik_sf_lib::bot::quest::choose_quest_offer(ctx, day.state(), false), 2u);
  EXPECT_TRUE(logs.contains("Quest: taking the quest that carries a pet egg"));
}

TEST(QuestSkips, AnHourglassOnlyForTheSetMinutes) {
  using tovik_sf_core::command::TimeSkip;
  // The setting below is 30 minutes. A quest with 29 left is waited out, and one with exactly 30
  // left is skipped.
  for (const auto& [minutes, skipped] : {std::pair{29, false}, {30, true}}) {
    Day day;
    day.config.auto_quest = day.config.skip_quests = true;
    // With the mushroom skip off and five glasses in stock, an hourglass is the only means left,
    // so the minutes alone decide.
    day.config.skip_quests_with_mush = false;
    day.config.skip_quests_hourglass_minutes = 30;
    day.config.event_planner = false;
    auto& tavern = day.state().tavern;
    tavern.quicksand_glasses = 5;
    tavern.current_action.kind = tovik_sf_core::gamestate::CurrentAction::Kind::Quest;
    tavern.current_action.busy_until =
        std::chrono::floor<std::chrono::seconds>(day.now()) + std::chrono::minutes(minutes);
    auto ctx = day.context();
    ASSERT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx)) << minutes;
    ASSERT_EQ(day.session.sent.empty(), !skipped) << minutes;
    if (skipped) {
      EXPECT_EQ(request_of(day.session.sent[0]), request_of(cmd::FinishQuest{TimeSkip::Glass}));
    }
  }
}

TEST(QuestSkips, EventPlannerWindowAndMushroomRefusals) {
  namespace quest = tovik_sf_lib::bot::quest;
  Day day;  // 12:00 local
  // The local time stays the same through all three checks, and the offset to the server's clock
  // alone changes the answer. The window is thus judged in server time, and only while the second
  // argument is true.
  day.state().server_time_diff = 2 * 3600;
  EXPECT_FALSE(quest::event_planner_allows_skip(day.state(), true, day.now()));
  EXPECT_TRUE(quest::event_planner_allows_skip(day.state(), false, day.now()));
  day.state().server_time_diff = 12 * 3600 + 45 * 60;
  EXPECT_TRUE(quest::event_planner_allows_skip(day.state(), true, day.now()));

  day.config.skip_quests_with_mush = false;
  // The refusals are tested in the order in which they are checked: the user's own switch, then
  // the game's offer, then the reserve. Each step below removes one reason and uncovers the next.
  EXPECT_NE(quest::mushroom_skip_refusal(day.config, day.state())->find("deliberately its own switch"),
            std::string::npos);
  day.config.skip_quests_with_mush = true;
  EXPECT_EQ(quest::mushroom_skip_refusal(day.config, day.state()),
            "the game is not offering a mushroom skip for this quest");
  day.state().tavern.mushroom_skip_allowed = true;
  day.state().character.mushrooms = 10;
  // Ten in hand with a reserve of ten leaves nothing to spend. Lowering the reserve to nine frees
  // one mushroom, and the empty result then means that the skip may go ahead.
  day.config.min_mushrooms = 10;
  EXPECT_NE(quest::mushroom_skip_refusal(day.config, day.state())->find("10 mushroom(s) in hand"),
            std::string::npos);
  day.config.min_mushrooms = 9;
  EXPECT_FALSE(quest::mushroom_skip_refusal(day.config, day.state()));
}

TEST(ExpeditionPlan, BountiesAndChains) {
  using T = tovik_sf_core::gamestate::ExpeditionThing;
  namespace plan = tovik_sf_lib::bot::expedition_plan;
  plan::PlanContext context;
  context.remaining = 3;
  // The first argument is the encounter's plain value, here 10. With three remaining, the bounty
  // raises it to 12.9; with two, it drops to 8.0, below the plain value, so a late bounty loses to
  // an ordinary encounter.
  EXPECT_NEAR(plan::plan_expedition(10, T::DragonBounty, context), 12.9, 1e-9);
  context.remaining = 2;
  EXPECT_NEAR(plan::plan_expedition(10, T::DragonBounty, context), 8.0, 1e-9);
  context.remaining = 5;
  EXPECT_NEAR(plan::plan_expedition(10, T::ToiletPaperBounty, context), 8.0, 1e-9);
  // Holding Feet while Klaus is the open target makes Hand part of a chain. It scores 38.7, three
  // times the 12.9 of the bounty above.
  context.items[0] = T::Feet;
  context.target = T::Klaus;
  context.target_open = true;
  EXPECT_NEAR(plan::plan_expedition(10, T::Hand, context), 38.7, 1e-9);
  // With one bounty already among the items, a second one is worth its plain 10, with neither
  // bonus nor deduction.
  context.items[1] = T::FrogBounty;
  EXPECT_NEAR(plan::plan_expedition(10, T::DragonBounty, context), 10.0, 1e-9);
}

TEST(Expeditions, OfferPreferenceAndStars) {
  namespace quest = tovik_sf_lib::bot::quest;
  BotConfig config;
  std::vector<tovik_sf_core::gamestate::AvailableExpedition> offers(3);
  offers[0].thirst_for_adventure_sec = 600;
  offers[1].thirst_for_adventure_sec = 900;
  offers[2].thirst_for_adventure_sec = 900;
  config.expedition_preference = tovik_sf_lib::config::ExpeditionPreference::Long;
  // Two offers share the longest time of 900 seconds, and the later one is taken.
  EXPECT_EQ(quest::choose_expedition_offer(offers, config), 2u);
  offers[1].thirst_for_adventure_sec = 600;
  config.expedition_preference = tovik_sf_lib::config::ExpeditionPreference::Short;
  // For the shortest time the tie goes the other way: offers 0 and 1 both take 600 seconds, and
  // the earlier one is taken.
  EXPECT_EQ(quest::choose_expedition_offer(offers, config), 0u);
  // Stars begin exactly at their bounds: 20 gives the first and 40 the third, while 19 and 39 stay
  // a step lower.
  EXPECT_EQ(quest::hero_stars(40), 3u);
  EXPECT_EQ(quest::hero_stars(39), 2u);
  EXPECT_EQ(quest::hero_stars(20), 1u);
  EXPECT_EQ(quest::hero_stars(19), 0u);
}

// --- city guard and the shop address ---------------------------------------------------------------

TEST(CityGuard, ShiftHours) {
  using tovik_sf_lib::bot::cityguard::shift_hours;
  // The arguments are the minute of the day, the wanted hours, the window's first and last hour
  // and a minute of the day to be back by. At 23:30 a window from 22 to 6 has 6.5 hours left
  // across midnight, so ten wanted hours are cut to 6 full ones. Noon lies outside that window and
  // gives 0, which means no shift.
  EXPECT_EQ(shift_hours(23 * 60 + 30, 10, 22, 6, 0), 6);
  EXPECT_EQ(shift_hours(12 * 60, 10, 22, 6, 0), 0);
  // A window whose two hours are equal sets no limit, so the full ten hours stand.
  EXPECT_EQ(shift_hours(12 * 60, 10, 8, 8, 0), 10);
  // Minute 480 is 08:00. From 05:10 there are 2 hours and 50 minutes, which makes 2 full hours;
  // from 07:30 there is less than one, so no shift starts.
  EXPECT_EQ(shift_hours(5 * 60 + 10, 10, 0, 0, 480), 2);
  EXPECT_EQ(shift_hours(7 * 60 + 30, 10, 0, 0, 480), 0);
  // With no limit in force, the wanted hours are brought into the range from 1 to 10: 0 becomes 1
  // and 15 becomes 10.
  EXPECT_EQ(shift_hours(0, 0, 0, 0, 0), 1);
  EXPECT_EQ(shift_hours(0, 15, 0, 0, 0), 10);
}

TEST(CityGuard, WaitsForTheArenaFightDueWithinTheHour) {
  for (const auto& [minutes, starts] : {std::pair{50, false}, {61, true}}) {
    Day day;
    day.config.auto_cityguard = day.config.auto_arena = day.config.no_town_watch_before_arena_wins = true;
    day.config.auto_dungeon = false;
    day.config.beer_buy_amount = 0;
    day.config.cityguard_hours = 10;
    auto& state = day.state();
    // No thirst and no beer to buy means that no quest stands in the way, so the arena fight is
    // the only possible reason to wait.
    state.tavern.thirst_for_adventure_sec = 0;
    state.tavern.beer_max = 10;
    // Seven of ten fights are done, so the arena still matters. A fight due in 50 minutes holds
    // the watch back; one due in 61 is far enough away for the shift to start.
    state.arena.fights_for_xp = 7;
    state.arena.next_free_fight =
        std::chrono::floor<std::chrono::seconds>(day.now()) + std::chrono::minutes(minutes);
    auto ctx = day.context();
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::cityguard"});
    ASSERT_TRUE(tovik_sf_lib::bot::cityguard::run_cityguard(ctx)) << minutes;
    ASSERT_EQ(day.session.sent.size(), starts ? 1u : 0u) << minutes;
    if (starts) {
      EXPECT_EQ(request_of(day.session.sent[0]), request_of(cmd::StartWork{10}));
    }
    EXPECT_EQ(logs.contains("CityGuard: waiting: 7 of the day's ten arena fights are done"), !starts);
  }
}

TEST(CityGuard, AParkedDungeonDoesNotHoldTheWatchOrStartTheQuestsHoldBack) {
  Day day({.key = "https://s1.pandorasf.com/|Anna"});
  day.session.server = "https://s1.pandorasf.com/";  // one thing at a time
  day.config.auto_cityguard = day.config.auto_dungeon = true;
  day.config.auto_arena = day.config.server_shop_thirst = false;
  day.config.beer_buy_amount = 0;
  day.config.cityguard_hours = 10;
  auto& state = day.state();
  state.tavern.thirst_for_adventure_sec = 0;
  state.tavern.beer_max = 10;
  state.character.level = 120;  // the dungeon fight is free, but the dungeon module has parked
  auto ctx = day.context();
  // The park is stored with the level and the number of open dungeons. Both are taken from the
  // present state here, so the park still applies when the watch looks at it.
  day.regs.dungeon.set_dungeon_park(ctx.key, 120, tovik_sf_lib::bot::dungeon::open_dungeon_count(state));
  ASSERT_TRUE(tovik_sf_lib::bot::cityguard::run_cityguard(ctx));
  ASSERT_EQ(day.session.sent.size(), 1u);
  EXPECT_EQ(request_of(day.session.sent[0]), request_of(cmd::StartWork{10}));
  // The shared hold-back was not started by that look: the quest run's first wait is a fresh one.
  day.clock.advance(std::chrono::seconds(200));
  // The hold-back lasts 180 seconds from the first look. Had the watch started it, it would have
  // run out by now, after 200 seconds, and this would be false.
  EXPECT_TRUE(day.regs.tavern.quest_waits_for_dungeon(ctx.key));
}

TEST(CityGuard, ByHandRequestWaitsForAFreeTavernAndSkipsTheChecks) {
  Day day;
  day.config.auto_cityguard = false;
  auto ctx = day.context();
  day.regs.tavern.request_shift_by_hand(ctx.key, 3);
  // The request is made while a quest has an hour to run. The run sends nothing and keeps the
  // request, and it goes out as soon as the tavern is idle.
  day.state().tavern.current_action.kind = tovik_sf_core::gamestate::CurrentAction::Kind::Quest;
  day.state().tavern.current_action.busy_until =
      std::chrono::floor<std::chrono::seconds>(day.now()) + std::chrono::hours(1);
  EXPECT_TRUE(tovik_sf_lib::bot::cityguard::run_cityguard(ctx));
  EXPECT_TRUE(day.session.sent.empty());
  day.state().tavern.current_action = {};
  EXPECT_TRUE(tovik_sf_lib::bot::cityguard::run_cityguard(ctx));
  ASSERT_EQ(day.session.sent.size(), 1u);
  // The shift takes the three hours of the request, although the automatic watch is switched off.
  EXPECT_EQ(request_of(day.session.sent[0]), request_of(cmd::StartWork{3}));
}

// A day whose automatic watch starts at once: nothing else to do and no reason against it.
struct GuardDay : Day {
  GuardDay() {
    // From here on the session holds back a command whose last answer changed nothing, until the
    // state changes. The tests below rely on that when they run the same state twice and expect a
    // single command.
    session.watched_by(regs, key);
    config.auto_quest = config.auto_arena = config.auto_dungeon = false;
    config.cityguard_hours = 8;
  }
  // Builds an eight-hour shift that ended a minute ago, ready to be collected. It changes nothing
  // by itself; the test has to put the result into the state.
  tovik_sf_core::gamestate::CurrentAction shift_over() {
    tovik_sf_core::gamestate::CurrentAction action;
    action.kind = tovik_sf_core::gamestate::CurrentAction::Kind::CityGuard;
    action.hours = 8;
    action.busy_until = std::chrono::floor<std::chrono::seconds>(now()) - std::chrono::minutes(1);
    return action;
  }
};

TEST(CityGuard, AByHandShiftGoesOutWhateverTheAutomaticStartsWaitAndIsClearedOnceItWent) {
  // A request counts as done once the game has answered, even with a refusal. Without a connection
  // the game never saw it, so it is kept for the next run.
  struct Case {
    const char* name;
    std::optional<GameError> answer;
    bool cleared;
  };
  const std::vector<Case> cases = {
      {"answered", std::nullopt, true},
      {"refused by the game", GameError::server_error("not now"), true},
      {"no connection", GameError::connection_error(), false},
  };
  for (const auto& c : cases) {
    GuardDay day;
    auto ctx = day.context();
    // The automatic start's answer left the character idle: it waits for a change.
    ASSERT_TRUE(tovik_sf_lib::bot::cityguard::run_cityguard(ctx)) << c.name;
    ASSERT_TRUE(tovik_sf_lib::bot::cityguard::run_cityguard(ctx)) << c.name;
    // The second run would have sent the same automatic start again and was held, so one command
    // stands here. The request by hand is not stopped by that hold.
    ASSERT_EQ(day.session.sent.size(), 1u) << c.name;
    day.regs.tavern.request_shift_by_hand(ctx.key, 3);
    // The answer is added only now, after the automatic start, because steps are used up in order
    // and it would otherwise go to the wrong command.
    if (c.answer)
      day.session.steps.push_back([error = *c.answer](GameState&) -> std::expected<void, GameError> {
        return std::unexpected(error);
      });
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::cityguard"});
    EXPECT_EQ(tovik_sf_lib::bot::cityguard::run_cityguard(ctx).has_value(), !c.answer) << c.name;
    ASSERT_EQ(day.session.sent.size(), 2u) << c.name;
    // Three hours from the request, not the eight set for the automatic watch.
    EXPECT_EQ(request_of(day.session.sent[1]), request_of(cmd::StartWork{3})) << c.name;
    EXPECT_TRUE(logs.contains("CityGuard: starting the 3h shift that was asked for by hand")) << c.name;
    EXPECT_EQ(!day.regs.tavern.valid_shift_request(ctx.key), c.cleared) << c.name;
  }
}

TEST(CityGuard, AHeldCollectionKeepsTheByHandRequestAndItsLine) {
  GuardDay day;
  day.state().tavern.current_action = day.shift_over();
  auto ctx = day.context();
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::cityguard"});
  // The collection's answer left the shift as it was; the next run holds it.
  ASSERT_TRUE(tovik_sf_lib::bot::cityguard::run_cityguard(ctx));
  // The request arrives while the finished shift still blocks the tavern. The second run must
  // neither collect again nor start the new shift nor lose the request; it logs that it is
  // waiting, and the line about collecting stays at one.
  day.regs.tavern.request_shift_by_hand(ctx.key, 3);
  ASSERT_TRUE(tovik_sf_lib::bot::cityguard::run_cityguard(ctx));
  ASSERT_EQ(day.session.sent.size(), 1u);
  EXPECT_EQ(request_of(day.session.sent[0]), request_of(cmd::FinishWork{}));
  EXPECT_EQ(logs.count("CityGuard: the shift is over, collecting the reward"), 1u);
  EXPECT_EQ(day.regs.tavern.valid_shift_request(ctx.key), 3u);
  EXPECT_TRUE(logs.contains("CityGuard: shift requested; waiting for the tavern to be free"));
  // Once the tavern is free the request goes out.
  day.state().tavern.current_action = {};
  ASSERT_TRUE(tovik_sf_lib::bot::cityguard::run_cityguard(ctx));
  ASSERT_EQ(day.session.sent.size(), 2u);
  EXPECT_EQ(request_of(day.session.sent[1]), request_of(cmd::StartWork{3}));
}

TEST(CityGuard, TheGoldEventLineGoesWithTheStartNotWithAHeldOne) {
  GuardDay day;
  day.config.event_planner = day.config.event_city_guard = true;
  auto& events = day.state().specials.events;
  events.active.insert(tovik_sf_core::gamestate::Event::GloriousGoldGalore);
  // Far enough out that the shift is still 2h half an hour later: the same start.
  events.ends = std::chrono::floor<std::chrono::seconds>(day.now()) + std::chrono::minutes(160);
  auto ctx = day.context();
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::cityguard"});
  ASSERT_TRUE(tovik_sf_lib::bot::cityguard::run_cityguard(ctx));
  ASSERT_EQ(day.session.sent.size(), 1u);
  // Of the eight hours set, only the two full ones that fit into 160 minutes are used, so the
  // shift ends before the event does. After the 31 minutes below, 129 are left, which is still two
  // hours and thus the same command.
  EXPECT_EQ(request_of(day.session.sent[0]), request_of(cmd::StartWork{2}));
  // Past the line's half hour, the start's answer still stands: held, and no line says it starts.
  day.clock.advance(std::chrono::minutes(31));
  ASSERT_TRUE(tovik_sf_lib::bot::cityguard::run_cityguard(ctx));
  EXPECT_EQ(day.session.sent.size(), 1u);
  EXPECT_EQ(logs.count("CityGuard: the gold event ends at"), 1u);
}

TEST(WebShop, Address) {
  using tovik_sf_core::server::shop::web_shop_address;
  // The bare domain has no world in its name and leads to the play host. A world's host is kept
  // and turned to lower case.
  EXPECT_EQ(web_shop_address("https://pandorasf.com/"), "https://play.pandorasf.com/shop/");
  EXPECT_EQ(web_shop_address("https://S12.PANDORASF.COM/"), "https://s12.pandorasf.com/shop/");
  // No address comes back for a world number of four digits, a host that is no world, a foreign
  // domain or text that is no address at all.
  EXPECT_FALSE(web_shop_address("https://s1234.pandorasf.com/"));
  EXPECT_FALSE(web_shop_address("https://abc.pandorasf.com/"));
  EXPECT_FALSE(web_shop_address("https://s1.sfgame.net/"));
  EXPECT_FALSE(web_shop_address("not an address"));
}

// --- the quest run ---------------------------------------------------------------------------------

TEST(QuestRun, IdleWithThirstStartsTheBestQuestAndFinishesADueOne) {
  Day day;
  day.config.auto_quest = true;
  day.config.quest_priority = tovik_sf_lib::config::QuestPriority::Xp;
  day.config.achievement_engine_enabled = false;
  day.config.skip_quests_with_mush = false;
  auto& tavern = day.state().tavern;
  tavern.thirst_for_adventure_sec = 3000;
  // All offers take 600 seconds, so the 60 experience at index 1 decides.
  tavern.quests = {offer(600, 10), offer(600, 60), offer(600, 30)};
  auto ctx = day.context();
  ASSERT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));
  ASSERT_EQ(day.session.sent.size(), 1u);
  EXPECT_EQ(request_of(day.session.sent[0]), request_of(cmd::StartQuest{1, false}));

  tavern.current_action.kind = tovik_sf_core::gamestate::CurrentAction::Kind::Quest;
  // An end equal to the current second is already due. The finish carries no skip, as nothing
  // needs to be paid for.
  tavern.current_action.busy_until = std::chrono::floor<std::chrono::seconds>(day.now());
  ASSERT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));
  // At least two, because the run may go on to further commands after collecting the quest.
  ASSERT_GE(day.session.sent.size(), 2u);
  EXPECT_EQ(request_of(day.session.sent[1]), request_of(cmd::FinishQuest{std::nullopt}));
}

TEST(QuestRun, TheStatusLineNamesTheActionSoANewQuestEndIsAChange) {
  Day day;
  day.config.auto_quest = true;
  // With every skip switched off the running quest is left alone, so the runs do nothing but write
  // their status.
  day.config.skip_quests = day.config.skip_quests_with_hourglass = day.config.skip_quests_with_mush = false;
  auto& action = day.state().tavern.current_action;
  action.kind = tovik_sf_core::gamestate::CurrentAction::Kind::Quest;
  action.quest_idx = 1;
  // The clock stands at 12:00, so the line shows 12:10. The later change by one minute alters the
  // text, and a changed text is what lets the line through a second time.
  action.busy_until = std::chrono::floor<std::chrono::seconds>(day.now()) + std::chrono::minutes(10);
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::quest"});
  auto ctx = day.context();
  ASSERT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));
  ASSERT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));  // the same summary is held back
  EXPECT_EQ(logs.count("Quest: thirst="), 1u);
  EXPECT_TRUE(logs.contains("action=Quest { quest_idx: 1, busy_until: "));
  EXPECT_TRUE(logs.contains("T12:10:00 } silver="));
  *action.busy_until += std::chrono::minutes(1);
  ASSERT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));
  EXPECT_EQ(logs.count("Quest: thirst="), 2u);
  EXPECT_TRUE(logs.contains("T12:11:00 } silver="));
  EXPECT_TRUE(day.session.sent.empty());
}

TEST(QuestRun, TheEncounterPickIsADecisionLineWhenDiagnosticsAreOn) {
  using tovik_sf_core::gamestate::ExpeditionThing;
  for (const bool diagnostics : {true, false}) {
    Day day;
    day.config.auto_quest = true;
    day.config.diagnostic_logging = diagnostics;
    auto& tavern = day.state().tavern;
    tavern.thirst_for_adventure_sec = 3000;
    tavern.current_action.kind = tovik_sf_core::gamestate::CurrentAction::Kind::Expedition;
    tovik_sf_core::gamestate::Expedition expedition;
    expedition.floor_stage = 1;
    expedition.target_thing = ExpeditionThing::Bait;
    expedition.target_current = 1;
    expedition.target_amount = 3;
    // The target thing comes before a higher value: the middle encounter has 30 against 10 and is
    // still passed over. Of the two that match, the later is taken, index 2 in the command and
    // position 3 of 3 in the log line.
    expedition.encounters = {
        {ExpeditionThing::Bait, 10}, {ExpeditionThing::Dummy1, 30}, {ExpeditionThing::Bait, 10}};
    tavern.expeditions.active = expedition;
    // The answer takes the tavern out of the expedition, so the run has no further encounter to
    // pick and ends with one command.
    day.session.steps.push_back([](GameState& s) {
      s.tavern.current_action.kind = tovik_sf_core::gamestate::CurrentAction::Kind::Idle;
      return std::expected<void, GameError>{};
    });
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::diag"});
    auto ctx = day.context();
    ASSERT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));
    ASSERT_EQ(day.session.sent.size(), 1u);
    EXPECT_EQ(request_of(day.session.sent[0]), request_of(cmd::ExpeditionPickEncounter{2}));
    const std::string line =
        "[DECIDE quest] action=pick_encounter pos=3/3 typ=Some(Bait) heroism=10 target=Bait progress=1/3 "
        "reason=matches_expedition_target";
    // The setting decides about the line alone; the pick checked above is the same with and
    // without it.
    EXPECT_EQ(logs.contains(line), diagnostics) << testing::PrintToString(logs.lines());
  }
}

TEST(QuestRun, AWaitInExpeditionModeSaysWhyOnceAndLeavesTheReasonForTheTask) {
  using tovik_sf_core::command::ExpeditionSetting;
  Day day;
  day.config.auto_quest = day.config.auto_expedition = true;
  day.config.tavern_prefer_expedition = false;
  day.config.achievement_engine_enabled = false;
  auto& tavern = day.state().tavern;
  // The tavern is set to expeditions and the state has no running expedition period. Quests are on
  // offer, but they cannot be started in this mode, and the mode cannot be changed on a day with
  // beer drunk.
  tavern.questing_preference = ExpeditionSetting::PreferExpeditions;
  tavern.quests = {offer(600, 10), offer(600, 60), offer(600, 30)};
  tavern.thirst_for_adventure_sec = 6000;
  tavern.beer_drunk = 3;  // not a fresh day: the game keeps the tavern on expeditions
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::quest"});
  auto ctx = day.context();
  ASSERT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));
  ASSERT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));
  EXPECT_TRUE(day.session.sent.empty());
  EXPECT_EQ(logs.count("Quest: server is in expedition mode but no expedition is startable"), 1u);
  EXPECT_TRUE(
      logs.contains("(the game runs no expeditions at the moment; the game lets the tavern go back to "
                    "quests only on a fresh day, with 100 minutes of thirst and no beer drunk, and "
                    "today 3 beer(s) are drunk)"));
  // The log line is held back on the second run, but the reason is still left for whoever takes
  // it.
  EXPECT_EQ(day.regs.tavern.take_quest_wait(ctx.key),
            "Quest: the game's tavern is set to expeditions and the game runs no expeditions at the moment");
  // A run that does something leaves no reason behind.
  tavern.questing_preference = ExpeditionSetting::PreferQuests;
  // An old reason is planted by hand to show that the run clears it. Without this the empty result
  // below would prove nothing, since the reason was taken already.
  day.regs.tavern.note_quest_wait(ctx.key, "stale");
  ASSERT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));
  EXPECT_EQ(day.session.sent.size(), 1u);
  EXPECT_EQ(day.regs.tavern.take_quest_wait(ctx.key), std::nullopt);
}

TEST(QuestRun, StartTimeHoldsTheDay) {
  Day day;  // 12:00 local
  day.config.auto_quest = true;
  // One minute after the current time. Nothing goes out until then; a start time equal to the
  // current minute already lets the quest begin.
  day.config.tavern_quest_start = 12 * 60 + 1;
  day.state().tavern.thirst_for_adventure_sec = 6000;
  auto ctx = day.context();
  EXPECT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));
  EXPECT_TRUE(day.session.sent.empty());
  day.config.tavern_quest_start = 12 * 60;
  EXPECT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));
  EXPECT_EQ(day.session.sent.size(), 1u);
}

TEST(QuestRun, AFreeArenaFightHoldsTheQuestBackForThreeMinutes) {
  for (const std::uint8_t fights : {3, 10}) {
    Day day;
    day.session.server = "https://s1.pandorasf.com/";  // a world that does one thing at a time
    day.config.auto_quest = day.config.auto_arena = true;
    day.config.auto_dungeon = false;
    day.config.quest_priority = tovik_sf_lib::config::QuestPriority::Xp;
    day.config.achievement_engine_enabled = false;
    day.state().tavern.thirst_for_adventure_sec = 6000;
    day.state().tavern.quests = {offer(600, 10), offer(600, 60), offer(600, 30)};
    // Three fights leave some for today and make the quest wait, while ten mean that the day's
    // fights are done and the quest starts in the first run.
    day.state().arena.fights_for_xp = fights;  // the next fight is free now
    auto ctx = day.context();
    ASSERT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));
    if (fights == 10) {  // the day's fights are done: nothing to wait for
      EXPECT_EQ(day.session.sent.size(), 1u);
      continue;
    }
    EXPECT_TRUE(day.session.sent.empty());
    // The wait is counted from the first run above, which set it going. After 179 seconds it still
    // holds; after 180 the quest starts even though the fight has not been fought.
    day.clock.advance(std::chrono::seconds(179));
    ASSERT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));
    EXPECT_TRUE(day.session.sent.empty());
    day.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));
    ASSERT_EQ(day.session.sent.size(), 1u);
    EXPECT_EQ(request_of(day.session.sent[0]), request_of(cmd::StartQuest{1, false}));
  }
}

TEST(QuestRun, AFreshDaySwitchesTheQuestingPreference) {
  using tovik_sf_core::command::ExpeditionSetting;
  {  // Quests preferred, an expedition startable and wanted first: the preference goes to expeditions.
    Day day;
    day.config.auto_quest = day.config.auto_expedition = day.config.tavern_prefer_expedition = true;
    auto& tavern = day.state().tavern;
    tavern.thirst_for_adventure_sec = 6000;
    tavern.questing_preference = ExpeditionSetting::PreferQuests;
    const auto now = std::chrono::floor<std::chrono::seconds>(day.now());
    tavern.expeditions.start = now - std::chrono::hours(1);
    tavern.expeditions.end = now + std::chrono::hours(1);
    tavern.expeditions.available.resize(2);
    tavern.expeditions.available[0].thirst_for_adventure_sec = 600;
    tavern.expeditions.available[1].thirst_for_adventure_sec = 900;
    auto ctx = day.context();
    ASSERT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));
    ASSERT_GE(day.session.sent.size(), 2u);
    // The order matters: the preference has to be switched before an expedition can be started.
    // Only the start of the second request is compared, so the test does not depend on which of
    // the two offers was taken.
    EXPECT_EQ(request_of(day.session.sent[0]),
              request_of(cmd::SetQuestsInsteadOfExpeditions{ExpeditionSetting::PreferExpeditions}));
    EXPECT_TRUE(request_of(day.session.sent[1]).starts_with("ExpeditionStart:"));
  }
  {  // Expeditions preferred and none startable: a used day waits, a fresh one goes back to quests.
    Day day;
    day.config.auto_quest = true;
    day.config.auto_expedition = false;
    day.config.quest_priority = tovik_sf_lib::config::QuestPriority::Xp;
    day.config.achievement_engine_enabled = false;
    auto& tavern = day.state().tavern;
    tavern.questing_preference = ExpeditionSetting::PreferExpeditions;
    tavern.quests = {offer(600, 10), offer(600, 60), offer(600, 30)};
    // 4800 seconds mean that 20 of the day's 100 minutes are used, so the game would not allow the
    // switch back and the run waits.
    tavern.thirst_for_adventure_sec = 4800;
    auto ctx = day.context();
    ASSERT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));
    EXPECT_TRUE(day.session.sent.empty());
    // With the full 6000 seconds and no beer drunk the day counts as fresh. The switch goes out
    // first and the best quest follows in the same run.
    tavern.thirst_for_adventure_sec = 6000;
    ASSERT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));
    ASSERT_EQ(day.session.sent.size(), 2u);
    EXPECT_EQ(request_of(day.session.sent[0]),
              request_of(cmd::SetQuestsInsteadOfExpeditions{ExpeditionSetting::PreferQuests}));
    EXPECT_EQ(request_of(day.session.sent[1]), request_of(cmd::StartQuest{1, false}));
  }
}

// A held beer or shift sends nothing else in its place (no quest over the full bag), writes no line
// that it happens and sets none of a refusal's marks; a refused shift still has its line, said before
// it goes out, and marks the watch closed.
TEST(QuestRun, AHeldBeerOrShiftEndsTheRunWithoutALineOrARefusalsMarks) {
  namespace module_run = tovik_sf_lib::bot::module_run;
  struct Case {
    const char* name;
    bool bag_full;  // else the thirst is used up and a beer is due
    bool held;      // else refused
    Command command;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"held beer", false, true, cmd::BuyBeer{}, "Quest: Buying beer"},
      {"held shift", true, true, cmd::StartWork{8}, "Quest: inventory full, working city guard 8h instead"},
      {"refused shift", true, false, cmd::StartWork{8},
       "Quest: inventory full, working city guard 8h instead"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tovik_sf_test::PortDay day;
    day.config.auto_quest = true;
    day.config.achievement_engine_enabled = false;
    day.config.tavern_inventory_full = tovik_sf_lib::config::TavernInventoryFull::DoCityguard;
    day.config.cityguard_hours = 8;
    day.config.beer_buy_amount = 5;
    day.config.beer_ignores_mushroom_reserve = true;
    day.config.beer_auto_detect_free = false;
    auto& state = day.state();
    state.character.silver = 1000;
    state.character.mushrooms = 3;
    state.tavern.beer_max = 10;
    state.tavern.quests = {offer(600, 10), offer(600, 60), offer(600, 30)};
    // The two situations exclude each other. A full bag with thirst left leads to the shift in
    // place of a quest, and used-up thirst with room in the bag leads to the beer.
    state.tavern.thirst_for_adventure_sec = c.bag_full ? 3000 : 0;
    if (c.bag_full) state.character.backpack.assign(3, tovik_sf_core::gamestate::Item{});
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::quest"});
    // Set by the session's answer at the moment the command goes out, so it tells whether the log
    // line was written before the command and not merely at some time during the run.
    bool said_before = false;
    if (c.held)
      day.session.hold(c.command);
    else
      day.session.on[c.command.kind()] = [&](GameState&, const Command&) -> std::expected<void, GameError> {
        said_before = logs.contains(c.line);
        return std::unexpected(GameError::server_error("town watch not unlocked"));
      };
    auto ctx = day.context();
    const auto result = tovik_sf_lib::bot::quest::run_quest(ctx);
    // Held and refused commands both end the run with an error. What tells them apart is held(),
    // and the marks and lines checked below must follow that difference.
    ASSERT_FALSE(result);
    EXPECT_EQ(module_run::held(result.error()), c.held);
    EXPECT_EQ(day.session.sent.size(), c.held ? 0u : 1u);
    EXPECT_EQ(logs.contains(c.line), !c.held);
    EXPECT_EQ(said_before, !c.held);
    // Only a real refusal says something about the watch being closed. A held command never
    // reached the game, so marking it would block later shifts for no reason.
    EXPECT_EQ(day.regs.tavern.town_watch_closed_recently(ctx.key), !c.held);
    EXPECT_FALSE(tovik_sf_lib::bot::beer::marked_recently(ctx));
    EXPECT_FALSE(day.regs.tavern.beer_cost_known_today(ctx.key));
    if (!c.held) continue;
    // Once the day turns, the action goes out after its line.
    day.clock.advance(std::chrono::hours(24));
    // Replaces the answer for this kind of command with one that succeeds and again notes whether
    // the line came first. The held attempt was never sent, so this is the first command in sent.
    day.session.on[c.command.kind()] = [&](GameState&, const Command&) -> std::expected<void, GameError> {
      said_before = logs.contains(c.line);
      return {};
    };
    ASSERT_TRUE(tovik_sf_lib::bot::quest::run_quest(ctx));
    ASSERT_EQ(day.session.sent.size(), 1u);
    EXPECT_EQ(request_of(day.session.sent[0]), request_of(c.command));
    EXPECT_TRUE(said_before);
  }
}

// --- web-shop purchases on the fake shop -----------------------------------------------------------

struct ShopDay : Day {
  tovik_sf_test::TestCa ca;
  tovik_sf_fake::FakeWebShop shop{ca, {"s1.pandorasf.com", "play.pandorasf.com"}, "Anna", "secret"};
  ShopDay() {
    session.server = "https://s1.pandorasf.com/";
    // This setting holds for every HTTP client in the process. It sends connections for the shop's
    // hosts to the fake one and accepts its test certificate only, so no request can reach a real
    // shop.
    tovik_sf_core::http::set_test_adjustment([options = shop.client_options()](auto& o) {
      o.connect_to = options.connect_to;
      o.extra_ca_file = options.extra_ca_file;
      o.only_extra_ca = true;
    });
    // The shop module looks the password up by server and account. It has to match the one given
    // to the fake shop, or the login fails.
    tovik_sf_lib::credentials::remember_password(session.server, "Anna", "secret");
    shop.set_offers(
        "<div class=group><h3>Hourglasses</h3><button data-action=buy-hourglass data-id=5 data-hourglass=10 "
        "data-price=200>Buy</button></div>");
    config.server_shop_hourglasses = true;
    config.server_shop_hourglasses_per_day = 10;
    config.server_shop_per_hour = 61;
    config.min_mushrooms = 0;
    config.mushroom_budget_enabled = false;
    state().character.mushrooms = 1000;
  }
  // The HTTP setting, the password cache and the shop connection live outside the fixture. If they
  // stayed, the next test would talk to a shop that is gone or start out already logged in.
  ~ShopDay() {
    tovik_sf_core::http::set_test_adjustment({});
    tovik_sf_lib::credentials::testing::clear_password_cache();
    tovik_sf_lib::bot::server_shop::forget_shop_connection("https://s1.pandorasf.com/|Anna");
  }
  DayContext ctx() {
    DayContext c = context();
    // The key must name the same server and account as the remembered password and the connection
    // dropped in the destructor. Tests of the shop therefore use this method and not context().
    c.key = "https://s1.pandorasf.com/|Anna";
    return c;
  }
};

TEST(ServerShop, BuysTheHourglassPackageAndRaisesTheStateToTheShopsCount) {
  using tovik_sf_lib::bot::server_shop::ShopKind;
  ShopDay day;
  day.state().tavern.quicksand_glasses = 10;
  // The purchase adds 10 to the shop's own 2. The state goes from 10 to the shop's 12 and not to
  // 20, because the shop's count is taken over instead of adding the package.
  day.shop.hourglasses = 2;  // the shop reports 12 after the purchase
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::diag", "tovik_sf_lib::bot::server_shop"});
  auto ctx = day.ctx();
  EXPECT_TRUE(tovik_sf_lib::bot::server_shop::run_server_shop(ctx, ShopKind::Hourglasses));
  EXPECT_EQ(day.state().tavern.quicksand_glasses, 12u);
  EXPECT_EQ(day.state().character.mushrooms, 750u);
  // The day counter counts purchases, not the ten glasses in the package.
  EXPECT_EQ(day.regs.day_counters.day_counter_get("webladen_sanduhren", ctx.key), 1u);
  // The page is fetched and the login made first, then the currencies are read, and the purchase
  // comes last.
  EXPECT_EQ(day.shop.log(),
            (std::vector<std::string>{"GET /shop/", "POST /shop/ login=Anna&password=secret",
                                      "GET /shop/ajax.php?action=get_currencies",
                                      "POST /shop/ajax.php action=buy_hourglass&buy=5&quantity=1"}));
  EXPECT_TRUE(
      logs.contains("[SPEND mushrooms] module=server_shop amount=250 balance=1000->750 reserve=0 "
                    "reason=webladen_sanduhren"));
  EXPECT_TRUE(logs.contains("1 of 10 today"));
  // The password was sent to the shop above and must not turn up in the log.
  EXPECT_FALSE(logs.contains("secret"));
  // Within 60 s a second call ends silently.
  EXPECT_FALSE(tovik_sf_lib::bot::server_shop::run_server_shop(ctx, ShopKind::Hourglasses));
  EXPECT_EQ(day.shop.log().size(), 4u);
}

TEST(ServerShop, IdsFromThePageCannotWriteALineOfTheirOwn) {
  using tovik_sf_lib::bot::server_shop::ShopKind;
  ShopDay day;
  // Both ids carry line breaks followed by text that looks like a log line. The log must write the
  // breaks as visible escapes, so that each message stays on one line and cannot pass for two.
  day.shop.set_offers(
      "<div class=group data-gift-id=3 data-gift-amount=5><h3>Daily gift</h3><button data-action=claim-gift "
      "data-id=\"3\n[info] forged\">Claim</button></div><div class=group><h3>Hourglasses</h3><button "
      "data-action=buy-hourglass data-id=\"5\r\n[info] forged\" data-hourglass=10>Buy</button></div>");
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::server_shop"});
  auto ctx = day.ctx();
  ASSERT_TRUE(tovik_sf_lib::bot::server_shop::claim_free_gift(ctx));
  ASSERT_TRUE(tovik_sf_lib::bot::server_shop::run_server_shop(ctx, ShopKind::Hourglasses));
  EXPECT_TRUE(logs.contains("claimed the free gift 3\\u{0a}[info] forged (5 mushrooms)"));
  EXPECT_TRUE(logs.contains("(shop id 5\\u{0d}\\u{0a}[info] forged)"));
  for (const auto& line : logs.lines())
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
}

TEST(ServerShop, TheBiggestPackageAndNoDailyLimitPastTen) {
  using tovik_sf_lib::bot::server_shop::ShopKind;
  ShopDay day;
  // Ten is the highest real limit; 11 stands for none, and the log then names no maximum.
  day.config.server_shop_hourglasses_per_day = 11;
  // Amounts 3 and 5: the 5 whatever the price; between equal amounts the one without a price.
  day.shop.set_offers(
      "<div class=group><h3>Small</h3><button data-action=buy-hourglass data-id=1 data-hourglass=3 "
      "data-price=100>Buy</button></div><div class=group><h3>Big</h3><button data-action=buy-hourglass "
      "data-id=2 data-hourglass=5 data-price=300>Buy</button></div><div class=group><h3>Big too</h3><button "
      "data-action=buy-hourglass data-id=3 data-hourglass=5>Buy</button></div>");
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::server_shop"});
  auto ctx = day.ctx();
  EXPECT_TRUE(tovik_sf_lib::bot::server_shop::run_server_shop(ctx, ShopKind::Hourglasses));
  EXPECT_EQ(day.shop.log().back(), "POST /shop/ajax.php action=buy_hourglass&buy=3&quantity=1");
  EXPECT_TRUE(logs.contains("1 today, no daily limit"));
}

TEST(ServerShop, APriceAboveTheDefaultAsksTheGuardAgain) {
  using tovik_sf_lib::bot::server_shop::ShopKind;
  ShopDay day;
  day.config.server_shop_hourglasses = false;
  day.config.server_shop_thirst = true;
  day.config.server_shop_thirst_per_day = 10;
  day.config.min_mushrooms = 30;
  // The guard is asked twice: before the visit with the default price, which it allows, and again
  // with the price found on the page. 320 - 300 = 20 would fall below the reserve of 30, so the
  // second answer is no.
  day.state().character.mushrooms = 320;  // 270 leaves the reserve, 300 would not
  day.shop.set_offers(
      "<div class=group><h3>Thirst for Adventure XXL</h3><button data-action=buy-elixir data-id=7>Buy "
      "300</button></div>");
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::server_shop"});
  auto ctx = day.ctx();
  EXPECT_FALSE(tovik_sf_lib::bot::server_shop::run_server_shop(ctx, ShopKind::Thirst));
  EXPECT_TRUE(logs.contains("Web shop: not buying"));
  EXPECT_TRUE(logs.contains("the mushroom guard does not allow 300 mushrooms"));
  // The log ends with the login: the refusal came before any purchase was sent, and the mushrooms
  // are unchanged.
  EXPECT_EQ(day.shop.log(),
            (std::vector<std::string>{"GET /shop/", "POST /shop/ login=Anna&password=secret"}));
  EXPECT_EQ(day.state().character.mushrooms, 320u);
}

TEST(ServerShop, LimitsAndAGiveUpThatWaitsHalfAnHour) {
  using tovik_sf_lib::bot::server_shop::ShopKind;
  ShopDay day;
  auto ctx = day.ctx();
  // A daily limit of 0 ends the call before the shop is contacted at all.
  day.config.server_shop_hourglasses_per_day = 0;
  EXPECT_FALSE(tovik_sf_lib::bot::server_shop::run_server_shop(ctx, ShopKind::Hourglasses));
  EXPECT_TRUE(day.shop.log().empty());

  day.config.server_shop_hourglasses_per_day = 10;
  day.shop.script_ajax({200, R"({"status":"error","message":"Not today"})"});
  EXPECT_FALSE(tovik_sf_lib::bot::server_shop::run_server_shop(ctx, ShopKind::Hourglasses));
  // The number of requests so far is kept to show that the call at 1799 seconds makes none. At
  // 1800 seconds the wait is over and the purchase goes through.
  const auto asked = day.shop.log().size();
  day.clock.advance(std::chrono::seconds(1799));
  EXPECT_FALSE(tovik_sf_lib::bot::server_shop::run_server_shop(ctx, ShopKind::Hourglasses));
  EXPECT_EQ(day.shop.log().size(), asked);
  day.clock.advance(std::chrono::seconds(1));
  EXPECT_TRUE(tovik_sf_lib::bot::server_shop::run_server_shop(ctx, ShopKind::Hourglasses));
  // The give-up dropped the connection: the next attempt logged in anew.
  EXPECT_EQ(day.shop.log()[asked + 1], "POST /shop/ login=Anna&password=secret");
}

TEST(ServerShop, PerHourLimitStartsAgainWithTheNextHour) {
  using tovik_sf_lib::bot::server_shop::ShopKind;
  ShopDay day;
  // Two minutes before the hour changes, so that the limit can be seen starting again within a
  // short time.
  day.clock.set_system_now(tovik_sf_test::FakeClock::default_start() + std::chrono::hours(7) +
                           std::chrono::minutes(58));
  day.config.server_shop_per_hour = 1;
  auto ctx = day.ctx();
  day.state().tavern.quicksand_glasses = 0;
  EXPECT_TRUE(tovik_sf_lib::bot::server_shop::run_server_shop(ctx, ShopKind::Hourglasses));
  // 61 seconds get past the pause of 60 between two calls, so the refusal that follows comes from
  // the limit of one purchase per hour.
  day.clock.advance(std::chrono::seconds(61));
  EXPECT_FALSE(tovik_sf_lib::bot::server_shop::run_server_shop(ctx, ShopKind::Hourglasses));
  // Only 121 seconds after the first purchase the next one is allowed. The limit counts by the
  // hour on the clock and not over the last 60 minutes.
  day.clock.advance(std::chrono::seconds(60));  // 08:00:01
  EXPECT_TRUE(tovik_sf_lib::bot::server_shop::run_server_shop(ctx, ShopKind::Hourglasses));
}

}  // namespace
