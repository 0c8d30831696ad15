// The daily chores over the loopback game server: what each run sends, in order, and that the fake's
// mushrooms fall only by what was asked for.

#include <gtest/gtest.h>

#include "app/bot/daily/achievements.hpp"
#include "app/bot/daily/black_market.hpp"
#include "app/bot/daily/dice_game.hpp"
#include "app/bot/daily/idle_game.hpp"
#include "app/bot/daily/rewards.hpp"
#include "app/bot/daily/tavern.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "core/protocol_settings.hpp"
#include "tests/fakes/coupon_sites.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/fake_day.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using tovik_sf_fake::AnswerBuilder;
using tovik_sf_fake::FakeWorld;
using tovik_sf_test::TavernFakeDay;

TEST(DailyChoresIntegration, AChargedUnlockStopsUnlockingForTheRewardsAndAchievementsModules) {
  TavernFakeDay day;
  auto& game = day.world.official();
  game.set_mushrooms(20);
  game.charge_mushrooms("UnlockFeature", 1);
  day.config.auto_unlock_features = true;
  day.config.achievement_engine_enabled = true;
  day.config.achievement_naturism = day.config.achievement_st_nicholas = false;
  day.config.early_game_spin_wheel = false;
  day.config.open_task_rewards = false;
  AnswerBuilder login;
  login.status({}).add("unlockfeature", "5/0/6/0");
  day.login(game, FakeWorld::kOfficialHost, login);

  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::rewards"});
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::rewards::rewards_module));
  ASSERT_EQ(game.commands(), (std::vector<std::string>{"Poll", "UnlockFeature", "Poll"}));
  EXPECT_EQ(game.requests()[1].arguments, "5/0");
  EXPECT_TRUE(logs.contains("Feature unlocking charged MUSHROOM(S) and has been disabled for this"));
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::rewards::rewards_module));
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::achievements::achievements_module));
  EXPECT_EQ(game.commands().size(), 3u);
  EXPECT_EQ(game.mushrooms(), 19u);
}

TEST(DailyChoresIntegration, TheTavernClearsTheInboxThenGamblesSilverOnce) {
  TavernFakeDay day;
  auto& game = day.world.official();
  game.set_mushrooms(20);
  day.config.auto_lucky_turn = day.config.auto_calendar = false;
  day.config.open_reward_mail = false;
  day.config.auto_gamble_silver = day.config.auto_clear_inbox = true;
  AnswerBuilder login;
  login.status({})
      .resources(20, 50'000)
      .add("messagelist", fmt::format("1,Ann,1,Hello,{0};2,Guild,0,5,{0}", day.now()));
  day.login(game, FakeWorld::kOfficialHost, login);
  AnswerBuilder emptied;
  emptied.add("messagelist", "");
  game.script("PlayerMessageDelete", {.state = emptied.text()});
  const auto silver = day.state().character.silver;
  ASSERT_GE(silver, 10u);

  ASSERT_TRUE(day.run(tovik_sf_lib::bot::tavern::tavern_module));
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::tavern::tavern_module));
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::tavern::tavern_module));  // within five minutes of the gamble
  ASSERT_EQ(game.commands(), (std::vector<std::string>{"PlayerMessageDelete", "PlayerGambleGold"}));
  EXPECT_EQ(game.requests()[1].arguments, std::to_string(silver / 10));
  EXPECT_EQ(game.mushrooms(), 20u);
}

// The fake's requests as "command:arguments".
std::vector<std::string> chores_sent(const tovik_sf_fake::FakeGameServer& game) {
  std::vector<std::string> sent;
  for (const auto& r : game.requests())
    sent.push_back(r.command + ":" + r.arguments);
  return sent;
}

// A level-120 character with account ids, an empty bag slot, 100 mushrooms and 70 lucky coins, and
// the publisher's coupon page beside the game.
struct ChoresDay : TavernFakeDay {
  tovik_sf_fake::FakeMakerService maker{world.ca()};
  tovik_sf_fake::FakeCouponSites sites{world.ca(), maker};
  tovik_sf_fake::FakeGameServer& game = world.official();

  ChoresDay() {
    auto settings = *tovik_sf_core::protocol_settings::current();
    settings.coupon_redeem_url = tovik_sf_fake::FakeCouponSites::redeem_url();
    tovik_sf_core::protocol_settings::set(std::move(settings));
    outbound = &sites.outbound();
    game.set_mushrooms(100);
    game.set_resource(3, 70);
    tovik_sf_lib::bot::idle_game::reset_idle_marks_for_testing();
  }
  ~ChoresDay() { tovik_sf_core::protocol_settings::reset(); }

  // The login with the character's save and whatever else the test adds.
  void login(AnswerBuilder state) {
    state.add("ownplayersavecharacter", tovik_sf_test::number_list(60, {{0, 77}, {1, 4711}, {3, 120}}))
        .add("webshopid", "abc$r 123456 ")
        .add("backpack", tovik_sf_test::items({{1, 1}, {0, 0}, {0, 0}}));
    TavernFakeDay::login(game, FakeWorld::kOfficialHost, state);
  }
  std::string key() { return context().character_key(); }
  // The ledger as the engine books it once per cycle.
  std::uint32_t ledger_spent() {
    regs.mushroom_ledger.mushroom_ledger_update(key(), state().character.mushrooms,
                                                config.mushroom_budget_period);
    return regs.mushroom_ledger.mushroom_ledger_read(key()).spent;
  }
};

TEST(DailyChoresIntegration, ADayOfRewardsAndTavernChoresOverTheFakes) {
  ChoresDay day;
  auto& game = day.game;
  game.charge_mushrooms("UnlockFeature", 1);
  game.charge_mushrooms("PlayerGambleCoins", 2);  // the gamble is lost
  auto& c = day.config;
  c.auto_unlock_features = c.open_reward_mail = true;
  c.auto_clear_inbox = c.auto_lucky_turn = c.auto_calendar = true;
  c.auto_gamble_silver = c.auto_gamble_mushrooms = true;
  c.gamble_bet_mushrooms = 2;
  // Three mushrooms a day: the unlock's charge and one gamble use them up.
  c.mushroom_budget_enabled = true;
  c.mushroom_budget_amount = 3;
  c.min_lucky_coins = 50;
  AnswerBuilder login;
  login.status({.calendar_next = day.now() - 60})
      .wheel(0, day.now() - 60)
      .add("unlockfeature", "5/0")
      .add("messagelist", fmt::format("1,Ann,0,Your code WINTER-GEMS24 is here,{}", day.now()));
  day.login(login);
  EXPECT_EQ(day.ledger_spent(), 0u);

  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::achievements", "tovik_sf_lib::bot::rewards",
                                  "tovik_sf_lib::bot::tavern", "tovik_sf_lib::bot::diag"});
  tovik_sf_lib::bot::log_character_status(day.state());
  EXPECT_TRUE(logs.contains("Achievements: "));

  // The unlock costs a mushroom, so unlocking stops; the next run redeems the mail's code, and the
  // one after finds it in the record.
  auto rewards = [&] { ASSERT_TRUE(day.run(tovik_sf_lib::bot::rewards::rewards_module)); };
  rewards();
  EXPECT_TRUE(logs.contains("Feature unlocking charged MUSHROOM(S) and has been disabled for this"));
  rewards();
  rewards();

  // The tavern: the inbox once the code is tried, the free turn, the calendar, a paid turn with lucky
  // coins (the day's one), then a silver gamble and, five minutes on, a mushroom gamble the budget
  // still allows; a third gamble would pass it.
  auto tavern = [&] { ASSERT_TRUE(day.run(tovik_sf_lib::bot::tavern::tavern_module)); };
  AnswerBuilder emptied;
  emptied.add("messagelist", "");
  game.script("PlayerMessageDelete", {.state = emptied.text()});
  tavern();
  AnswerBuilder spun;
  spun.wheel(0, day.now() + 86'400);
  game.script("WheelOfFortuneSpin", {.state = spun.text()});
  tavern();
  AnswerBuilder opened;
  opened.status({.calendar_collected = 1, .calendar_next = day.now() + 86'400});
  game.script("PlayerOpenCalender", {.state = opened.text()});
  tavern();
  AnswerBuilder paid;
  paid.wheel(1, day.now() + 86'400);
  game.script("WheelOfFortuneSpin", {.state = paid.text()});
  tavern();
  game.set_resource(2, 5);  // the silver is gambled away
  tavern();
  day.clock.advance(std::chrono::seconds(301));
  tavern();
  day.clock.advance(std::chrono::seconds(301));
  tavern();

  EXPECT_EQ(chores_sent(game),
            (std::vector<std::string>{
                "Poll:", "UnlockFeature:5/0", "Poll:", "PlayerMessageDelete:-1", "WheelOfFortuneEnter:1",
                "WheelOfFortuneSpin:0/4", "PlayerOpenCalender:", "WheelOfFortuneEnter:1",
                "WheelOfFortuneSpin:0/2", "PlayerGambleGold:100", "PlayerGambleCoins:2"}));
  const auto redeemed = day.sites.requests();
  ASSERT_EQ(redeemed.size(), 1u);
  EXPECT_EQ(redeemed[0].path, "/redeem");
  EXPECT_EQ(redeemed[0].body, "coupon=WINTER-GEMS24&paymentstring=4711_77_123456_1&lang=en");
  EXPECT_TRUE(day.maker.requests().empty());
  // The unlock's charge and the lost gamble, nothing else.
  EXPECT_EQ(game.mushrooms(), 97u);
  EXPECT_EQ(day.ledger_spent(), 3u);
  EXPECT_TRUE(
      logs.contains("[SPEND mushrooms] module=unlock_feature amount=1 balance=100->99 reserve=0 "
                    "reason=unexpected_charge"));
}

TEST(DailyChoresIntegration, DiceIdleGameAndBlackMarketWithinTheirLimits) {
  ChoresDay day;
  auto& game = day.game;
  auto& c = day.config;
  c.auto_dice_game = true;
  c.dice_game_max_try = 2;
  c.auto_idle_game = true;
  c.idle_game_build_strategy = tovik_sf_lib::config::IdleBuildStrategy::Cheapest;
  c.idle_game_building_max_commands = 2;
  c.idle_game_building_delay_min = c.idle_game_building_delay_max = 600;
  c.idle_game_sacrifice_active = true;
  c.idle_game_sacrifice_strategy = tovik_sf_lib::config::IdleSacrificeStrategy::StaticAmount;
  c.idle_game_sacrifice_static = 0;  // any runes at all
  c.black_market_enabled = c.black_market_potions = true;
  c.black_market_max_mushrooms_week = 40;
  const auto now = day.now();
  AnswerBuilder::IdleGame idle{.levels = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                               .upgrade_cost = {100, 900, 900, 900, 900, 900, 900, 900, 900, 900},
                               .money = 250,
                               .merchant_new_goods = now + 3600};
  AnswerBuilder login;
  login.status({}).dice(now - 60, 10).idle_game(idle);
  day.login(login);
  EXPECT_EQ(day.ledger_spent(), 0u);
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::dice_game", "tovik_sf_lib::bot::idle_game",
                                  "tovik_sf_lib::bot::black_market", "tovik_sf_lib::bot::diag"});

  // Dice: a new game, its keeping roll with the prize, nothing until the next free game, the day's
  // second game, and then the limit.
  auto dice = [&] { ASSERT_TRUE(day.run(tovik_sf_lib::bot::dice_game::dice_game_module)); };
  AnswerBuilder rolled;
  rolled.dice(now + 600, 9, {1, 1, 4, 2, 1});
  game.script("RollDice", {.state = rolled.text()});
  dice();
  AnswerBuilder won;
  won.dice(now + 600, 9, {}, {1, 500});
  game.script("RollDice", {.state = won.text()});
  dice();
  dice();
  day.clock.advance(std::chrono::seconds(601));
  AnswerBuilder second;
  second.dice(now + 1200, 8, {4, 4, 3, 2, 1}, {1, 500});
  game.script("RollDice", {.state = second.text()});
  dice();
  dice();
  EXPECT_TRUE(logs.contains("Dice: daily limit reached (2 of 2 games)"));
  const auto events = day.regs.activity_events.drain_activity_events();
  EXPECT_NE(events.find("Won {amount} {reward} at the Dice Game"), std::string::npos) << events;
  EXPECT_NE(events.find("\"500\""), std::string::npos) << events;

  // The idle game: two upgrades of the cheapest building, then a sacrifice of what they earned, then
  // nothing inside the wait between passes.
  auto idle_run = [&] { ASSERT_TRUE(day.run(tovik_sf_lib::bot::idle_game::idle_game_module)); };
  idle.levels[0] = 2;
  idle.upgrade_cost[0] = 120;
  idle.money = 150;
  AnswerBuilder up1;
  up1.idle_game(idle);
  idle.levels[0] = 3;
  idle.upgrade_cost[0] = 140;
  idle.money = 30;
  idle.sacrifice_runes = 40;
  AnswerBuilder up2;
  up2.idle_game(idle);
  game.script("IdleIncrease", {.state = up1.text()});
  game.script("IdleIncrease", {.state = up2.text()});
  idle_run();
  idle.sacrifice_runes = 0;
  idle.runes = 40;
  idle.money = 0;
  AnswerBuilder sacrificed;
  sacrificed.idle_game(idle);
  game.script("IdlePrestige", {.state = sacrificed.text()});
  idle_run();
  idle_run();

  // The black market: two potions of 30 and 20 mushrooms against a week's cap of 40. The first is
  // bought; on the remembered catalogue the next run finds the other would pass the cap.
  game.charge_mushrooms("ShopCheckout", 30);
  game.script(
      "ShopCatalog",
      {.shop_json = AnswerBuilder::black_market_catalog(
           {{"con-30", "POTION_CON", 1, "COINS", 30}, {"con-20", "POTION_CON", 1, "COINS", 20}}, 86'400)});
  game.script("ShopCheckout", {.shop_json = R"({"success":true,"completed":true,"orderId":"7"})"});
  auto market = [&] { ASSERT_TRUE(day.run(tovik_sf_lib::bot::black_market::black_market_module)); };
  market();
  market();

  EXPECT_EQ(chores_sent(game),
            (std::vector<std::string>{"RollDice:0/0/0/0/0/0", "RollDice:0/1/1/0/0/1", "RollDice:0/0/0/0/0/0",
                                      "IdleIncrease:1/1", "IdleIncrease:1/1", "IdlePrestige:0",
                                      "ShopCatalog:1//1", "ShopCheckout:1/con-30/"}));
  EXPECT_TRUE(logs.contains("Idle game: sacrificing for runes"));
  EXPECT_TRUE(
      logs.contains("Black market: nothing more to buy this week (the constitution potion: 20 mushrooms "
                    "would pass the weekly cap (30 of 40 used this black market week))"));
  EXPECT_EQ(day.regs.black_market.black_market_book(day.key()).spent, 30u);
  // The purchase counted once, in the state the checkout's answer left.
  const auto& market_state = day.slot->session->game_state->black_market;
  ASSERT_TRUE(market_state && !market_state->offers.empty());
  EXPECT_EQ(market_state->offers[0].identifier, "con-30");
  EXPECT_EQ(market_state->offers[0].bought, 1u);
  // The potion alone, granted by the guard and within the week's cap.
  EXPECT_EQ(game.mushrooms(), 70u);
  EXPECT_EQ(day.ledger_spent(), 30u);
  EXPECT_TRUE(logs.contains("[SPEND mushrooms] module=black_market amount=30 balance=100->70"));
  EXPECT_TRUE(day.sites.requests().empty());
}

}  // namespace
