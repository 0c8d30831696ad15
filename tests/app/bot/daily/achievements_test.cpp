// The achievements module: the status report's exact lines, Naturism and St. Nicholas with their
// slot holds, Heavy Spinner's coin reserve, the charged unlock that stops unlocking for the rewards
// module too, and the claim that waits an hour.

#include "app/bot/daily/achievements.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <functional>

#include "app/bot/daily/coupon_marks.hpp"
#include "app/bot/daily/rewards.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/bot/registries/slot_holds.hpp"
#include "app/bot/shared/diag.hpp"
#include "core/log.hpp"
#include "tests/support/bot_day.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/port_day.hpp"

namespace {

namespace achievements = tovik_sf_lib::bot::achievements;
namespace cmd = tovik_sf_core::command::cmd;
using tovik_sf_core::GameError;
using tovik_sf_core::gamestate::GameState;

// The fixtures give the day this key, and the tests then ask the registries with it for slot
// holds, coupons, refusals and disabled unlocks. With any other key the checks that expect no
// entry would pass without proving anything.
constexpr char kAchievementsKey[] = "https://s1.sfgame.net/|Anna";

// Every step off; each test switches on what it looks at.
template <class Day>
void start_with_every_step_off(Day& day) {
  auto& config = day.config;
  config.auto_unlock_features = config.auto_claim_rewards = config.open_task_rewards = false;
  config.early_game_auto_unlock_features = config.early_game_spin_wheel = config.early_game_buy_beer = false;
  config.achievement_naturism = config.achievement_st_nicholas = false;
  config.smart_early_game = true;
  config.early_game_max_level = 50;
  day.state().character.level = 10;
  // Five empty places, so that the Naturism and St. Nicholas moves have somewhere to put the item.
  day.state().character.backpack.resize(5);
}

// Runs the module on a day that starts by default at 12:00 UTC on 10 January 2024, which is 13:00
// in Berlin and far from the St. Nicholas days. run() builds a new context each time, but state,
// clock and registries live in the day, so calling it again plays the next run of the same
// account.
struct AchievementsDay : tovik_sf_test::BotDay {
  explicit AchievementsDay(date::sys_seconds at = date::sys_days{date::year{2024} / 1 / 10} +
                                                  std::chrono::hours(12))
      : tovik_sf_test::BotDay({.start = at, .zone = "Europe/Berlin", .key = kAchievementsKey}) {
    start_with_every_step_off(*this);
  }
  tovik_sf_core::LocalTime local_now() const {
    return tovik_sf_core::LocalTime{std::chrono::floor<std::chrono::seconds>(
        date::make_zoned(zone, clock.system_now()).get_local_time().time_since_epoch())};
  }
  tovik_sf_lib::bot::ModuleResult run() {
    auto day = context();
    return achievements::run_achievements(day);
  }
};

// The same day on the port the module really sends through, with its wait for a changed world.
struct PortAchievementsDay : tovik_sf_test::PortDay {
  PortAchievementsDay(date::sys_seconds at = date::sys_days{date::year{2024} / 1 / 10} +
                                             std::chrono::hours(12))
      : tovik_sf_test::PortDay({.start = at, .zone = "Europe/Berlin", .key = kAchievementsKey}) {
    start_with_every_step_off(*this);
  }
  tovik_sf_lib::bot::ModuleResult run() {
    auto day = context();
    return achievements::run_achievements(day);
  }
};

TEST(Achievements, StatusReport) {
  struct Case {
    std::size_t entries;
    bool album;
    std::vector<std::string> lines;
  };
  // The lines are compared as one list, so their order and number count too. With no achievement
  // entries both lines that name achievements are left out; with 20 entries and only index 1
  // reached, the total reads 1/20 and both appear.
  const Case cases[] = {
      {0,
       false,
       {"=== Character Status ===", "Class: Mage (Intelligence-based, cancels abilities) | Level: 10",
        "Achievements: 0/0", "Scrapbook: Not yet unlocked (need level 10)",
        "Arena strategy: Control - cancel enemy abilities, high INT", "========================"}},
      {20,
       true,
       {"=== Character Status ===", "Class: Mage (Intelligence-based, cancels abilities) | Level: 10",
        "Achievements: 1/20", "  being worked on: Globetrotter",
        "  not automated (purchases, rankings, fixed dates): Shroomer", "Scrapbook: 0 items collected",
        "Arena strategy: Control - cancel enemy abilities, high INT", "========================"}},
  };
  for (const auto& c : cases) {
    GameState state;
    state.character.class_ = tovik_sf_core::command::Class::Mage;
    state.character.level = 10;
    state.achievements.resize(c.entries);
    if (c.entries > 1) state.achievements[1].achieved = true;
    // The presence of the book decides the scrapbook line, not the level: without one a level 10
    // character still reads as not yet unlocked, and an empty one reports 0 items.
    if (c.album) state.character.scrapbook.emplace();
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::achievements"});
    tovik_sf_lib::bot::log_character_status(state);
    EXPECT_EQ(logs.lines(), c.lines) << c.entries;
  }
  // Nothing below info.
  GameState state;
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::achievements"});
  auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::achievements");
  // The logger is shared by name with the module, which is why raising its level here silences the
  // report. The old level is put back before the check, so that later tests still capture info
  // lines.
  const auto level = logger->level();
  logger->set_level(spdlog::level::warn);
  tovik_sf_lib::bot::log_character_status(state);
  logger->set_level(level);
  EXPECT_TRUE(logs.lines().empty());
}

TEST(Achievements, NaturismTakesOffOneItemPerRunAndHoldsEverySlot) {
  AchievementsDay day;
  day.config.achievement_naturism = true;
  auto& equipment = day.state().character.equipment;
  for (std::size_t slot : {0u, 3u, 9u})
    equipment[slot] = tovik_sf_core::gamestate::Item{};
  // Takes the first backpack place, so each move has to aim at position 1, the first free one.
  day.state().character.backpack[0] = tovik_sf_core::gamestate::Item{};
  for (std::size_t slot : {0u, 3u, 9u}) {
    ASSERT_TRUE(day.run());
    const auto* move = day.session.sent.back().get_if<cmd::PlayerItemMove>();
    ASSERT_TRUE(move);
    EXPECT_EQ(move->from.position, slot);
    EXPECT_EQ(move->to.position, 1u);
    // The test takes the item off itself, so that the next run finds the next worn slot, lowest
    // first. Left on, slot 0 would be picked again.
    equipment[slot].reset();
  }
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 3u);
  // The hold is there even for a slot that had nothing on and after a run with nothing left to
  // take off. Once 26 hours have passed without another run, it has lapsed.
  EXPECT_TRUE(day.regs.slot_holds.is_slot_held(kAchievementsKey, 7));
  day.clock.advance(std::chrono::hours(26) + std::chrono::seconds(1));
  EXPECT_FALSE(day.regs.slot_holds.is_slot_held(kAchievementsKey, 7));

  AchievementsDay eleven;
  eleven.config.achievement_naturism = true;
  // Level 10 above still acts, level 11 no longer does: the item stays on and no slot is held.
  eleven.state().character.level = 11;
  eleven.state().character.equipment[0] = tovik_sf_core::gamestate::Item{};
  ASSERT_TRUE(eleven.run());
  EXPECT_TRUE(eleven.session.sent.empty());
  EXPECT_FALSE(eleven.regs.slot_holds.is_slot_held(kAchievementsKey, 1));

  // An achievement list shorter than the index counts Naturism as open; reached, it is left.
  AchievementsDay reached;
  reached.config.achievement_naturism = true;
  reached.state().achievements.resize(42);
  reached.state().achievements[41].achieved = true;
  reached.state().character.equipment[0] = tovik_sf_core::gamestate::Item{};
  ASSERT_TRUE(reached.run());
  EXPECT_TRUE(reached.session.sent.empty());
}

TEST(Achievements, StNicholasOnTheFifthAndSixthOfDecember) {
  for (unsigned d : {4u, 5u, 6u, 7u}) {
    // 10:00 UTC is 11:00 in Berlin, so the date under test is the same in both zones.
    AchievementsDay day(date::sys_days{date::year{2024} / 12 / d} + std::chrono::hours(10));
    day.config.achievement_st_nicholas = true;
    day.state().character.equipment[3] = tovik_sf_core::gamestate::Item{};
    ASSERT_TRUE(day.run());
    const bool due = d == 5 || d == 6;
    EXPECT_EQ(day.session.sent.size(), due ? 1u : 0u) << d;
    // Holds count slots from 1 while equipment counts from 0, so slot 4 stands for equipment[3].
    // Unlike Naturism, this step leaves slot 1 free.
    EXPECT_EQ(day.regs.slot_holds.is_slot_held(kAchievementsKey, 4), due) << d;
    EXPECT_FALSE(day.regs.slot_holds.is_slot_held(kAchievementsKey, 1)) << d;
  }
}

TEST(Achievements, HeavySpinnerKeepsTheCoinReserve) {
  // The pair sits on either side of the limit: with 12 coins a coin turn goes out at a reserve of
  // 2, but not at 3.
  for (const auto& [reserve, spins] : {std::pair{2u, true}, {3u, false}}) {
    AchievementsDay day;
    day.config.achievement_heavy_spinner = day.config.auto_lucky_turn = true;
    day.config.smart_early_game = false;
    day.config.min_lucky_coins = reserve;
    auto& wheel = day.state().specials.wheel;
    wheel.lucky_coins = 12;
    // The next free turn is an hour away, so a turn sent here can only be one paid with coins.
    wheel.next_free_spin = day.local_now() + std::chrono::hours(1);
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::achievements"});
    ASSERT_TRUE(day.run());
    EXPECT_EQ(logs.contains("Achievements: Heavy Spinner - lucky coin spin (1/20)"), spins) << reserve;
    EXPECT_EQ(!day.session.sent.empty(), spins) << reserve;
  }
  AchievementsDay full;
  full.config.achievement_heavy_spinner = full.config.auto_lucky_turn = true;
  full.config.smart_early_game = false;
  // No next_free_spin is set, and the next test shows that a free turn goes out in that case, so
  // it is the 20 turns already made today that stop this run.
  full.state().specials.wheel.spins_today = 20;
  ASSERT_TRUE(full.run());
  EXPECT_TRUE(full.session.sent.empty());
}

TEST(Achievements, HeavySpinnerTakesTheFreeTurnOnceADayWhenTheClassicWheelStaysAsItWas) {
  AchievementsDay day(date::sys_days{date::year{2024} / 1 / 10} + std::chrono::hours(12));
  day.session.server = "https://s1.pandorasf.com/";  // the classic wheel: its answer here moves nothing
  day.key = "https://s1.pandorasf.com/|Anna";
  day.config.achievement_heavy_spinner = day.config.auto_lucky_turn = true;
  day.config.smart_early_game = false;
  for (int run = 0; run < 5; ++run)
    ASSERT_TRUE(day.run());
  // The state looks the same after each run and still offers the free turn, so it cannot be what
  // stops runs two to five. That takes a mark kept outside the game state, and the mark has to
  // give way on the next date.
  ASSERT_EQ(day.session.sent.size(), 1u);
  EXPECT_EQ(day.session.sent[0].get_if<cmd::SpinWheelOfFortune>()->payment,
            tovik_sf_core::command::FortunePayment::FreeTurn);
  day.clock.advance(std::chrono::hours(24));  // the next day's free turn
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 2u);
}

TEST(Achievements, AChargedUnlockStopsUnlockingHereAndInTheRewardsModule) {
  AchievementsDay day;
  day.config.auto_unlock_features = true;
  day.state().pending_unlocks = {{5, 0}, {6, 0}};
  day.state().character.mushrooms = 10;
  // The balance stays: unlocking goes on, one per run, the first in the game's order.
  ASSERT_TRUE(day.run());
  // One unlock takes three commands: a sample of the balance, the unlock itself and a second
  // sample. That puts the unlock at index 1, while {6, 0} is left for a later run.
  ASSERT_EQ(day.session.sent.size(), 3u);
  EXPECT_EQ(day.session.sent[1].get_if<cmd::UnlockFeature>()->unlockable.main_ident, 5);
  // Then one mushroom goes between the two samples.
  day.session.steps = {[](GameState&) { return std::expected<void, GameError>{}; },
                       [](GameState& s) {
                         // The second answer is the one to the unlock, so the sample before it
                         // reads 10 and the one after it 9, as in the balance=10->9 of the log
                         // line.
                         s.character.mushrooms = 9;
                         return std::expected<void, GameError>{};
                       }};
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::achievements", "tovik_sf_lib::bot::diag"});
  ASSERT_TRUE(day.run());
  EXPECT_TRUE(
      logs.contains("Feature unlocking charged MUSHROOM(S) and has been disabled for this \n                 "
                    "account. Unlock "
                    "remaining features manually in-game."));
  EXPECT_TRUE(
      logs.contains("module=unlock_feature amount=1 balance=10->9 reserve=0 reason=unexpected_charge"));
  // From here on the count must not move. The switch-off is kept under the account's key in the
  // registries both modules share, so the rewards module stops unlocking too, although the charge
  // happened in the other module.
  const auto sent = day.session.sent.size();
  ASSERT_TRUE(day.run());
  auto rewards_day = day.context();
  day.config.open_reward_mail = false;
  ASSERT_TRUE(tovik_sf_lib::bot::rewards::run_rewards(rewards_day));
  EXPECT_EQ(day.session.sent.size(), sent);
}

TEST(Achievements, ARefusedClaimWaitsAnHour) {
  AchievementsDay day;
  day.config.auto_claim_rewards = true;
  day.state().mail.claimables.resize(2);
  day.state().mail.claimables[0].msg_id = 11;
  day.state().mail.claimables[1].msg_id = 12;
  // Only one step is queued, so the refusal meets the first claim, 11, and no later one.
  day.session.steps.push_back([](GameState&) { return std::unexpected(GameError::server_error("not yet")); });
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::achievements"});
  ASSERT_TRUE(day.run());
  EXPECT_TRUE(logs.contains("Achievements: claimable 11 not ready ("));
  ASSERT_TRUE(day.run());
  // The clock has not moved, so 11 is still within its hour and the second run passes over it to
  // 12.
  EXPECT_EQ(day.session.sent.back().get_if<cmd::ClaimableClaim>()->msg_id, 12);
}

TEST(Achievements, RewardsClaimsTheNextClaimableInTheSameRunAndTriesAMailCodeOnce) {
  AchievementsDay day;
  day.config.auto_claim_rewards = true;
  day.config.open_reward_mail = true;
  day.state().mail.claimables.resize(3);
  for (int i = 0; i < 3; ++i)
    day.state().mail.claimables[static_cast<std::size_t>(i)].msg_id = 20 + i;
  day.state().mail.inbox.resize(2);
  // The code is taken from the title without the exclamation mark, so both mails yield the same
  // SF-2024-GIFT.
  day.state().mail.inbox[0].title = "Your gift: SF-2024-GIFT!";
  day.state().mail.inbox[1].title = "again SF-2024-GIFT";
  day.session.steps.push_back([](GameState&) { return std::unexpected(GameError::server_error("not yet")); });
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::rewards"});
  auto rewards_day = day.context();
  ASSERT_TRUE(tovik_sf_lib::bot::rewards::run_rewards(rewards_day));
  // 20 is refused and 21 goes through, which ends the claiming: 22 is left for another run, and no
  // mail code is tried in this one.
  ASSERT_EQ(day.session.sent.size(), 2u);
  EXPECT_EQ(day.session.sent[1].get_if<cmd::ClaimableClaim>()->msg_id, 21);
  EXPECT_TRUE(logs.contains("Rewards: claimable 20 not ready ("));

  day.state().mail.claimables.clear();
  ASSERT_TRUE(tovik_sf_lib::bot::rewards::run_rewards(rewards_day));
  EXPECT_TRUE(logs.contains("Rewards: attempting coupon code from mail subject: SF-2024-GIFT"));
  EXPECT_TRUE(day.regs.coupons.load_redeemed_coupons(kAchievementsKey).contains("SF-2024-GIFT"));
  // Both mails are still in the inbox, so it is the stored coupon mark that keeps this run from
  // trying the code again.
  ASSERT_TRUE(tovik_sf_lib::bot::rewards::run_rewards(rewards_day));
  EXPECT_EQ(logs.count("Rewards: attempting coupon code"), 1u);
}

}  // namespace

TEST(Achievements, AHeldClaimSaysNothingAndNoOtherMailGoesInstead) {
  const struct {
    const char* name;
    // Puts both modules behind one signature, so that the same checks run on each with its own log
    // target.
    std::function<tovik_sf_lib::bot::ModuleResult(PortAchievementsDay&)> run;
    const char* target;
  } cases[] = {
      {"achievements", [](PortAchievementsDay& d) { return d.run(); }, "tovik_sf_lib::bot::achievements"},
      {"rewards",
       [](PortAchievementsDay& d) {
         auto day = d.context();
         return tovik_sf_lib::bot::rewards::run_rewards(day);
       },
       "tovik_sf_lib::bot::rewards"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PortAchievementsDay day;
    day.config.auto_claim_rewards = true;
    day.config.open_reward_mail = false;
    day.state().mail.claimables.resize(2);
    day.state().mail.claimables[0].msg_id = 11;
    day.state().mail.claimables[1].msg_id = 12;
    // The hold matches one exact command, so it has to name 11, the claim picked first. An empty
    // sent list then shows that 12 did not go out as a substitute.
    day.session.hold(cmd::ClaimableClaim{11});
    tovik_sf_test::LogCapture logs({c.target});
    EXPECT_TRUE(c.run(day));
    EXPECT_TRUE(day.session.sent.empty());
    // The claim may be logged only once it has really gone out, so a held one leaves neither this
    // line nor that of a refusal.
    EXPECT_FALSE(logs.contains("Claiming"));
    EXPECT_FALSE(logs.contains("not ready"));
  }
}

TEST(Achievements, AHeldStepSaysNothingAndTheRunGoesOnToTheNextStep) {
  using tovik_sf_core::command::CommandKind;
  const auto january = date::sys_days{date::year{2024} / 1 / 10} + std::chrono::hours(12);
  const auto december_fifth = date::sys_days{date::year{2024} / 12 / 5} + std::chrono::hours(10);
  // Gives the run a later step to go on to. There is a single claimable, so a claim that follows
  // the held step can only be this one.
  const auto with_mail = [](PortAchievementsDay& d) {
    d.config.auto_claim_rewards = true;
    d.config.open_reward_mail = false;
    d.state().mail.claimables.resize(1);
    d.state().mail.claimables[0].msg_id = 11;
  };
  const auto chests_on = [](PortAchievementsDay& d) {
    d.config.open_task_rewards = true;
    d.config.auto_do_tasks = false;
  };
  const struct {
    const char* name;
    date::sys_seconds at;
    std::function<void(PortAchievementsDay&)> set_up;
    // A function of the state, because the Naturism and St. Nicholas moves are worked out from
    // what is worn. It therefore has to be called after set_up, which puts the items on; before
    // that there would be no move to hold.
    std::function<tovik_sf_core::command::Command(const GameState&)> held;
    const char* line;
    std::optional<CommandKind> next;  // what the run goes on to; none: the held step was the last
  } cases[] = {
      {"unlock", january,
       [&](PortAchievementsDay& d) {
         d.config.auto_unlock_features = true;
         d.state().pending_unlocks = {{5, 0}};
         with_mail(d);
       },
       [](const GameState&) {
         return cmd::UnlockFeature{{5, 0}};
       },
       "Unlocking feature", CommandKind::ClaimableClaim},
      // The boots are the equipment the held move would have changed: no St. Nicholas move instead.
      {"naturism", december_fifth,
       [&](PortAchievementsDay& d) {
         // On 5 December both steps are due, so a St. Nicholas move for equipment[3] stands ready
         // and would show up in the sent list if the run went on to it.
         d.config.achievement_naturism = d.config.achievement_st_nicholas = true;
         d.state().character.equipment[0] = tovik_sf_core::gamestate::Item{};
         d.state().character.equipment[3] = tovik_sf_core::gamestate::Item{};
         with_mail(d);
       },
       [](const GameState& s) { return *achievements::naturism_move(s); }, "Naturism",
       CommandKind::ClaimableClaim},
      {"st nicholas", december_fifth,
       [&](PortAchievementsDay& d) {
         d.config.achievement_st_nicholas = true;
         d.state().character.equipment[3] = tovik_sf_core::gamestate::Item{};
         with_mail(d);
       },
       [](const GameState& s) { return *achievements::st_nicholas_move(s); }, "St. Nicholas",
       CommandKind::ClaimableClaim},
      {"beer", january,
       [&](PortAchievementsDay& d) {
         d.config.early_game_buy_beer = d.config.beer_ignores_mushroom_reserve = true;
         d.config.beer_buy_amount = 5;
         // Gives the character the means to pay, so that the hold and not an empty purse keeps the
         // beer from being bought.
         d.state().character.silver = 1'000;
         d.state().character.mushrooms = 10;
         with_mail(d);
       },
       [](const GameState&) { return cmd::BuyBeer{}; }, "buying beer", CommandKind::ClaimableClaim},
      {"reward mail", january,
       [&](PortAchievementsDay& d) {
         with_mail(d);
         chests_on(d);
         auto& tasks = d.state().specials.tasks;
         // One finished task and one unopened chest make the daily chest ready, so it is what the
         // run reaches once the only claim is held.
         tasks.daily.tasks.push_back({{}, 0, 3, 3, 40});
         tasks.daily.rewards[0] = {false, 20, {}};
       },
       [](const GameState&) { return cmd::ClaimableClaim{11}; }, "Claiming",
       CommandKind::CollectDailyQuestReward},
      {"daily chest", january,
       [&](PortAchievementsDay& d) {
         chests_on(d);
         auto& tasks = d.state().specials.tasks;
         tasks.daily.tasks.push_back({{}, 0, 3, 3, 40});
         tasks.daily.rewards[0] = {false, 20, {}};
         tasks.daily.rewards[1] = {false, 40, {}};  // the next chest is not claimed in its place
         // The event chest is ready as well, yet no command is expected: a held daily chest ends
         // the chest step for both kinds.
         tasks.event.tasks.push_back({{}, 0, 3, 3, 40});
         tasks.event.rewards[0] = {false, 20, {}};  // nor the event's
       },
       [](const GameState&) { return cmd::CollectDailyQuestReward{0}; }, "Collecting", std::nullopt},
      {"event chest", january,
       [&](PortAchievementsDay& d) {
         chests_on(d);
         auto& event = d.state().specials.tasks.event;
         event.tasks.push_back({{}, 0, 3, 3, 40});
         event.rewards[0] = {false, 20, {}};
         event.rewards[1] = {false, 40, {}};
       },
       [](const GameState&) { return cmd::CollectEventTaskReward{0}; }, "Collecting", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PortAchievementsDay day(c.at);
    c.set_up(day);
    day.session.hold(c.held(day.state()));
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::achievements"});
    ASSERT_TRUE(day.run());
    std::vector<CommandKind> sent;
    // Updates are left out because a step may send them around its action, as the unlock does to
    // sample the balance. The comparison is on actions alone, and since the lists must be equal,
    // an extra action fails it too.
    for (const auto& command : day.session.sent)
      if (command.kind() != CommandKind::Update) sent.push_back(command.kind());
    std::vector<CommandKind> expected;
    if (c.next) expected.push_back(*c.next);
    EXPECT_EQ(sent, expected);
    EXPECT_FALSE(logs.contains(c.line));
    // A held command is neither a refusal nor a charge, so it must not leave a mark that puts off
    // later steps or switches unlocking off for the account.
    EXPECT_FALSE(day.regs.refusals.recent(kAchievementsKey));
    EXPECT_FALSE(day.regs.feature_unlocks.feature_unlocks_disabled(kAchievementsKey));
  }
}

TEST(Achievements, AHeldUnlockLetsTheRewardsRunGoOnToTheClaims) {
  PortAchievementsDay day;
  day.config.auto_unlock_features = day.config.auto_claim_rewards = true;
  day.config.open_reward_mail = false;
  day.state().pending_unlocks = {{5, 0}};
  day.state().mail.claimables.resize(1);
  day.state().mail.claimables[0].msg_id = 11;
  day.session.hold(cmd::UnlockFeature{{5, 0}});
  auto context = day.context();
  ASSERT_TRUE(tovik_sf_lib::bot::rewards::run_rewards(context));
  // An ASSERT, because back() below needs at least one sent command.
  ASSERT_FALSE(day.session.sent.empty());
  EXPECT_EQ(day.session.count(tovik_sf_core::command::CommandKind::UnlockFeature), 0u);
  EXPECT_EQ(day.session.sent.back().kind(), tovik_sf_core::command::CommandKind::ClaimableClaim);
}
