// The daily chores over the loopback game server: what each run sends, in order, and that the fake's
// mushrooms fall only by what was asked for.

#include <gtest/gtest.h>

#include "app/bot/achievements.hpp"
#include "app/bot/black_market.hpp"
#include "app/bot/rewards.hpp"
#include "app/bot/tavern.hpp"
#include "tests/integration/fake_day.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using tovik_sf_fake::AnswerBuilder;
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

}  // namespace
