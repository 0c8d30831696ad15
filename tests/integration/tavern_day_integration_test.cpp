// The tavern-day modules over the loopback game server with answers from the answer builder: what
// each run sends, in order, and that the fake's mushrooms fall only by what the guard granted.

#include <date/tz.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app/accounts/credentials.hpp"
#include "app/bot/daily/cityguard.hpp"
#include "app/bot/daily/quest.hpp"
#include "app/bot/daily/server_shop.hpp"
#include "app/bot/daily/task_chests.hpp"
#include "app/bot/daily/tavern.hpp"
#include "app/bot/engine/engine.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "core/session.hpp"
#include "tests/fakes/answer_builder.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/fakes/web_shop.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/fake_day.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using tovik_sf_fake::AnswerBuilder;
using tovik_sf_fake::FakeGameServer;
using tovik_sf_fake::FakeWorld;
using tovik_sf_test::TavernFakeDay;
using Status = tovik_sf_fake::AnswerBuilder::Status;

TEST(TavernModulesIntegration, QuestStartsTheBestOfferThenFinishesAndSkipsOnlyWhatTheGuardGrants) {
  TavernFakeDay day;
  auto& game = day.world.official();
  game.set_mushrooms(20);
  game.charge_mushrooms("PlayerAdventureFinished", 1);
  day.config.auto_quest = true;
  day.config.quest_priority = tovik_sf_lib::config::QuestPriority::Xp;
  day.config.achievement_engine_enabled = false;
  day.config.skip_quests_with_mush = false;
  AnswerBuilder login;
  login.status({.thirst = 3000}).quests({{{600, 10}, {600, 60}, {600, 30}}}).mushroom_skip(true);
  day.login(game, FakeWorld::kOfficialHost, login);

  const auto busy = day.now() + 600;
  AnswerBuilder started;
  started.status({.action = Status::Action::Quest, .action_value = 2, .busy_until = busy, .thirst = 2400});
  game.script("PlayerAdventureStart", {.state = started.text()});
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::quest::quest_module));
  EXPECT_EQ(game.commands(), (std::vector<std::string>{"PlayerAdventureStart"}));
  EXPECT_EQ(game.requests().back().arguments, "2/0");

  // Running: with mushroom skips off nothing is sent.
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::quest::quest_module));
  EXPECT_EQ(game.commands().size(), 1u);

  // Switched on, but the day's mushroom limit is used up: the skip table allows it, the guard does
  // not, and nothing is sent.
  day.config.skip_quests_with_mush = true;
  day.config.mushroom_budget_enabled = true;
  day.config.mushroom_budget_amount = 0;
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::quest::quest_module));
  EXPECT_EQ(game.commands().size(), 1u);

  // With room in the limit the guard grants one mushroom and the skip is sent.
  day.config.mushroom_budget_amount = 5;
  AnswerBuilder done;
  done.status({.thirst = 2400});
  game.script("PlayerAdventureFinished", {.state = done.text()});
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::quest::quest_module));
  auto commands = game.commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[1], "PlayerAdventureFinished");
  EXPECT_EQ(game.mushrooms(), 19u);
}

TEST(TavernModulesIntegration, CityGuardStartsAShiftWhenThirstAndBeerAreUsedUpAndCollectsIt) {
  TavernFakeDay day;
  auto& game = day.world.official();
  day.config.auto_cityguard = day.config.auto_quest = true;
  day.config.cityguard_hours = 10;
  AnswerBuilder login;
  login.status({.beer_max = 10, .thirst = 0, .beer_drunk = 0});
  day.login(game, FakeWorld::kOfficialHost, login);

  AnswerBuilder working;
  working.status({.action = Status::Action::CityGuard,
                  .action_value = 10,
                  .busy_until = day.now() + 36000,
                  .thirst = 0});
  game.script("PlayerWorkStart", {.state = working.text()});
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::cityguard::cityguard_module));
  ASSERT_EQ(game.commands(), (std::vector<std::string>{"PlayerWorkStart"}));
  EXPECT_EQ(game.requests()[0].arguments, "10");

  ASSERT_TRUE(day.run(tovik_sf_lib::bot::cityguard::cityguard_module));  // still working
  EXPECT_EQ(game.commands().size(), 1u);
  day.clock.advance(std::chrono::hours(10) + std::chrono::seconds(5));
  AnswerBuilder idle;
  idle.status({.thirst = 0});
  game.script("PlayerWorkFinished", {.state = idle.text()});
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::cityguard::cityguard_module));
  EXPECT_EQ(game.commands(), (std::vector<std::string>{"PlayerWorkStart", "PlayerWorkFinished"}));
  EXPECT_EQ(game.mushrooms(), 50u);
}

TEST(TavernModulesIntegration, TheFreeWheelTurnIsTakenOnceADayOnEitherWheel) {
  using namespace std::chrono_literals;
  for (const bool classic : {true, false}) {
    TavernFakeDay day;
    auto& game = classic ? day.world.family() : day.world.official();
    day.config.auto_lucky_turn = true;
    day.config.auto_lucky_turn_for_mush = day.config.server_shop_claim_gifts = false;
    day.config.auto_calendar = day.config.auto_clear_inbox = day.config.open_task_rewards = false;
    day.config.auto_gamble_silver = day.config.auto_gamble_mushrooms = false;
    AnswerBuilder login;
    login.status({}).wheel(0, day.now() - 60).add("backpack", tovik_sf_test::items({{1, 1}, {0, 0}}));
    day.login(game, classic ? FakeWorld::kFamilyHost : FakeWorld::kOfficialHost, login);
    // The spin's answer leaves the wheel as it was, free turn time included.
    for (int minute = 0; minute < 5; ++minute) {
      ASSERT_TRUE(day.run(tovik_sf_lib::bot::tavern::tavern_module));
      day.clock.advance(1min);
    }
    const auto commands = game.commands();
    const auto spins = std::count_if(commands.begin(), commands.end(), [](const std::string& c) {
      return c.starts_with("WheelOfFortune") && c != "WheelOfFortuneEnter";
    });
    EXPECT_EQ(spins, 1) << (classic ? "classic: " : "32 fields: ") << testing::PrintToString(commands);
  }
}

TEST(TavernModulesIntegration, AQuestRunHeldInExpeditionModeSaysWhyInItsLogLine) {
  TavernFakeDay day;
  auto& game = day.world.official();
  day.config.auto_quest = day.config.auto_expedition = true;
  day.config.achievement_engine_enabled = false;
  AnswerBuilder login;
  login.status({.thirst = 6000, .beer_drunk = 3})
      .quests({{{600, 10}, {600, 60}, {600, 30}}})
      .add("usersettings", "en/0/0/0/a");  // the game's tavern offers expeditions
  day.login(game, FakeWorld::kOfficialHost, login);

  tovik_sf_lib::bot::BotCells cells{
      std::make_shared<tovik_sf_lib::bot::Cell<tovik_sf_lib::bot::BotConfig>>(day.config),
      std::make_shared<tovik_sf_lib::bot::Cell<tovik_sf_lib::bot::BotStatus>>(
          tovik_sf_lib::bot::BotStatus::running()),
      std::make_shared<tovik_sf_lib::bot::Cell<std::string>>("Starting..."),
      std::make_shared<tovik_sf_lib::bot::Cell<std::uint8_t>>(tovik_sf_lib::bot::kNoModule)};
  tovik_sf_lib::AppState app;
  // One cycle: it ends once its closing task text is written and the pacing starts.
  day.clock.on_sleep = [&](auto) {
    if (cells.current_task->get().starts_with("All tasks done")) day.stop.request_stop();
  };
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::quest"});
  auto context = day.context();
  tovik_sf_lib::bot::engine::run_loop(day.stop.get_token(), {"tovik@" + std::string(FakeWorld::kOfficialHost),
                                                             day.slot, cells, app.notifier(), context.env});

  const auto commands = game.commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "PlayerAdventureStart"), 0);
  EXPECT_TRUE(logs.contains("Quest: server is in expedition mode but no expedition is startable"));
  EXPECT_EQ(cells.current_task->get(), "All tasks done - waiting");
}

TEST(TavernModulesIntegration, TasksClaimTheReachedChestAndBookItsBeerOnlyOnceClaimed) {
  TavernFakeDay day;
  auto& game = day.world.official();
  day.config.auto_do_tasks = day.config.open_task_rewards = day.config.use_task_bonus_beer = true;
  const std::array<AnswerBuilder::Chest, 3> chests = {
      {{false, 20, {{28, 2}}}, {false, 60, {}}, {false, 100, {}}}};  // 28: beer
  AnswerBuilder login;
  login.daily_tasks({{1, 1, 1, 10}, {98, 5, 5, 20}, {3, 0, 4, 30}}, chests);
  day.login(game, FakeWorld::kOfficialHost, login);
  const auto key = day.context().character_key();

  game.script("DailyTaskClaim", {.body = "Error:chest not ready"});
  EXPECT_FALSE(day.run(tovik_sf_lib::bot::tasks::tasks_module));
  EXPECT_EQ(day.regs.tavern.task_bonus_beer_today(key), 0u);
  // Refused, the claim waits for the tasks to change, and the silver moving is no such change;
  // then a task moves on.
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::tasks::tasks_module));
  EXPECT_EQ(game.commands(), (std::vector<std::string>{"DailyTaskClaim"}));
  day.slot->session->game_state->character.silver += 1;
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::tasks::tasks_module));
  EXPECT_EQ(game.commands(), (std::vector<std::string>{"DailyTaskClaim"}));
  ++day.slot->session->game_state->specials.tasks.daily.tasks[2].current;

  AnswerBuilder claimed;
  claimed.daily_tasks({{1, 1, 1, 10}, {98, 5, 5, 20}, {3, 0, 4, 30}},
                      {{{true, 20, {{28, 2}}}, {false, 60, {}}, {false, 100, {}}}});
  game.script("DailyTaskClaim", {.state = claimed.text()});
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::tasks::tasks_module));
  EXPECT_EQ(day.regs.tavern.task_bonus_beer_today(key), 2u);
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::tasks::tasks_module));  // chest 1 needs 60
  EXPECT_EQ(game.commands(), (std::vector<std::string>{"DailyTaskClaim", "DailyTaskClaim"}));
  EXPECT_EQ(game.requests()[1].arguments, "1/1");
  EXPECT_EQ(game.mushrooms(), 50u);
}

// The family's world s1.D with its web shop on the same host, selling for the game's mushrooms.
struct FamilyDay : TavernFakeDay {
  FakeGameServer& game = world.family();
  tovik_sf_fake::FakeWebShop shop{game.http(), std::string(FakeWorld::kUser),
                                  std::string(FakeWorld::kPassword)};
  const std::string server = "https://" + std::string(FakeWorld::kFamilyHost) + "/";

  FamilyDay() {
    shop.use_purse([this] { return game.mushrooms(); }, [this](std::uint32_t n) { game.take_mushrooms(n); });
    shop.set_offers(
        "<div class=group><h3>Hourglasses</h3><button data-action=buy-hourglass data-id=5 data-hourglass=10 "
        "data-price=200>Buy</button></div><div class=group><h3>Thirst for Adventure XXL</h3><button "
        "data-action=buy-elixir data-id=7>Buy 270</button></div>");
    tovik_sf_lib::credentials::remember_password(server, std::string(FakeWorld::kUser),
                                                 std::string(FakeWorld::kPassword));
    config.server_shop_hourglasses = config.server_shop_thirst = true;
    config.server_shop_hourglasses_per_day = config.server_shop_thirst_per_day = 10;
    config.server_shop_per_hour = 61;
  }
  ~FamilyDay() {
    tovik_sf_lib::credentials::testing::clear_password_cache();
    tovik_sf_lib::bot::server_shop::forget_shop_connection(server + "|" + std::string(FakeWorld::kUser));
  }
};

TEST(TavernModulesIntegration, AScriptedDayOverTheGameAndItsWebShop) {
  namespace quest = tovik_sf_lib::bot::quest;
  FamilyDay day;
  auto& game = day.game;
  game.set_mushrooms(1000);
  game.charge_mushrooms("PlayerBeerBuy", 1);
  auto& c = day.config;
  c.auto_do_tasks = c.open_task_rewards = c.use_task_bonus_beer = true;
  c.auto_quest = c.auto_cityguard = c.auto_expedition = true;
  c.quest_priority = tovik_sf_lib::config::QuestPriority::Xp;
  c.achievement_engine_enabled = false;
  c.beer_buy_amount = 1;
  c.beer_auto_detect_free = false;
  c.skip_quests = c.skip_quests_with_hourglass = true;
  c.cityguard_hours = 10;
  const std::array<AnswerBuilder::Chest, 3> chests = {
      {{false, 20, {{28, 2}}}, {false, 60, {}}, {false, 100, {}}}};  // 28: beer
  const std::vector<AnswerBuilder::Task> tasks = {{1, 1, 1, 10}, {98, 5, 5, 20}};
  const std::array<AnswerBuilder::Offer, 3> offers = {{{600, 10}, {600, 60}, {600, 30}}};
  AnswerBuilder login;
  login.status({.thirst = 0}).quests(offers).mushroom_skip(true).daily_tasks(tasks, chests);
  day.login(game, FakeWorld::kFamilyHost, login);
  const auto key = day.context().character_key();
  auto ledger_spent = [&] {
    day.regs.mushroom_ledger.mushroom_ledger_update(key, game.mushrooms(), c.mushroom_budget_period);
    return day.regs.mushroom_ledger.mushroom_ledger_read(key).spent;
  };
  EXPECT_EQ(ledger_spent(), 0u);
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::diag"});
  auto run = [&](tovik_sf_lib::bot::ModuleConstructor make) { ASSERT_TRUE(day.run(make)); };

  // The reached chest and its two bonus beers.
  AnswerBuilder claimed;
  claimed.daily_tasks(tasks, {{{true, 20, {{28, 2}}}, {false, 60, {}}, {false, 100, {}}}});
  game.script("DailyTaskClaim", {.state = claimed.text()});
  run(tovik_sf_lib::bot::tasks::tasks_module);

  // Three beers (1 + 2), each with a quest on its 20 minutes: skipped with an hourglass bought in the
  // shop, skipped with the one mushroom the guard grants, and finished after its wait.
  for (std::uint8_t drunk = 1; drunk <= 3; ++drunk) {
    AnswerBuilder beer;
    beer.status({.thirst = 1200, .beer_drunk = drunk});
    game.script("PlayerBeerBuy", {.state = beer.text()});
    run(quest::quest_module);
    AnswerBuilder started;
    started.status({.action = Status::Action::Quest,
                    .action_value = 2,
                    .busy_until = day.now() + 600,
                    .thirst = 600,
                    .beer_drunk = drunk});
    game.script("PlayerAdventureStart", {.state = started.text()});
    AnswerBuilder finished;
    finished.status({.thirst = 0, .beer_drunk = drunk}).quests(offers);
    game.script("PlayerAdventureFinished", {.state = finished.text()});
    if (drunk == 2) {
      c.skip_quests_with_hourglass = false;
      c.skip_quests_with_mush = true;
    }
    if (drunk == 3) c.skip_quests = c.skip_quests_with_mush = false;
    game.charge_mushrooms("PlayerAdventureFinished", drunk == 2 ? 1 : 0);  // only the mushroom skip costs
    run(quest::quest_module);
  }

  // The last quest ends after its wait. The allowance is drunk, so the day's one thirst elixir comes
  // from the shop, and an expedition runs on its thirst.
  c.server_shop_thirst_per_day = 1;
  AnswerBuilder idle;
  idle.status({.thirst = 0, .beer_drunk = 3});
  game.script("Poll", {.state = idle.text()});
  day.clock.advance(std::chrono::seconds(601));
  run(quest::quest_module);
  AnswerBuilder refreshed;
  refreshed.status({.thirst = 6000, .beer_drunk = 3})
      .add("usersettings", "de/0/0/0/a")
      .expeditions({{21, 600}, {22, 900}}, day.now() - 3600, day.now() + 86400);
  game.script("Poll", {.state = refreshed.text()});
  run(quest::quest_module);
  AnswerBuilder away;
  away.status({.action = static_cast<Status::Action>(4), .thirst = 0, .beer_drunk = 3});
  game.script("ExpeditionStart", {.state = away.text()});
  run(quest::quest_module);

  // Back with a full bag and no thirst: the evening's shift.
  AnswerBuilder back;
  back.status({.thirst = 0, .beer_drunk = 3})
      .add("backpack", tovik_sf_test::items({{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}));
  game.script("Poll", {.state = back.text()});
  ASSERT_TRUE(day.slot->session->send_command(tovik_sf_core::command::Command{}, {}));  // the cycle's update
  run(tovik_sf_lib::bot::cityguard::cityguard_module);

  std::vector<std::string> sent;
  for (const auto& r : game.requests())
    sent.push_back(r.command + ":" + r.arguments);
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "DailyTaskClaim:1/1", "PlayerBeerBuy:", "PlayerAdventureStart:2/0",
                      "Poll:", "PlayerAdventureFinished:2",
                      "Poll:", "PlayerBeerBuy:", "PlayerAdventureStart:2/0", "PlayerAdventureFinished:1",
                      "Poll:", "PlayerBeerBuy:", "PlayerAdventureStart:2/0", "PlayerAdventureFinished:0",
                      "Poll:", "Poll:", "ExpeditionStart:1", "Poll:", "PlayerWorkStart:10"}));
  EXPECT_EQ(day.shop.log(),
            (std::vector<std::string>{"GET /shop/", "POST /shop/ login=tovik&password=correct+horse",
                                      "GET /shop/ajax.php?action=get_currencies",
                                      "POST /shop/ajax.php action=buy_hourglass&buy=5&quantity=1",
                                      "GET /shop/", "GET /shop/ajax.php?action=get_currencies",
                                      "POST /shop/ajax.php action=buy_elixir&category=tavern&buy=7"}));
  // Three beers, a package of hourglasses, one mushroom skip and an elixir; nothing else.
  EXPECT_EQ(game.mushrooms(), 1000u - 3 - 250 - 1 - 270);
  EXPECT_EQ(ledger_spent(), 3u + 250 + 1 + 270);
  EXPECT_TRUE(logs.contains("[SPEND mushrooms] module=server_shop amount=250 balance=999->749"));
  EXPECT_TRUE(logs.contains("[SPEND mushrooms] module=server_shop amount=270 balance=746->476"));
  EXPECT_EQ(day.regs.tavern.task_bonus_beer_today(key), 2u);
  EXPECT_FALSE(logs.contains("BLOCKED"));
}

TEST(TavernModulesIntegration,
     TheShopsFreeGiftIsLookedForEveryQuarterHourAndAMissingPasswordSaidEverySixHours) {
  using namespace std::chrono_literals;
  tovik_sf_test::TempDataFolder home;  // no saved logins: the password comes from the cache alone
  FamilyDay day;
  day.config.server_shop_claim_gifts = true;
  day.config.open_task_rewards = false;
  day.shop.set_offers(
      "<div class=group data-gift-id=3 data-gift-amount=5><h3>Daily gift</h3><button data-action=claim-gift "
      "data-id=3>Claim</button></div>");
  AnswerBuilder login;
  login.status({});
  day.login(day.game, FakeWorld::kFamilyHost, login);
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::server_shop"});
  auto tavern = [&] { ASSERT_TRUE(day.run(tovik_sf_lib::bot::tavern::tavern_module)); };

  tavern();
  EXPECT_TRUE(logs.contains(
      "Web shop: claimed the free gift 3 (5 mushrooms). Mushrooms now 50. The shop said: Gift claimed"));
  EXPECT_EQ(day.shop.log(),
            (std::vector<std::string>{"GET /shop/", "POST /shop/ login=tovik&password=correct+horse",
                                      "POST /shop/ajax.php action=claim_gift&buy=3"}));
  EXPECT_EQ(day.game.commands(), (std::vector<std::string>{"Poll"}));  // the state learns the new mushrooms
  day.clock.advance(5min);
  tavern();
  EXPECT_EQ(day.shop.log().size(), 3u);

  // Without the password: one line, then silence for six hours though the step comes every 15 minutes.
  tovik_sf_lib::credentials::testing::clear_password_cache();
  const std::string missing =
      "Web shop: not claiming the free gifts: the shop needs this character's password,";
  for (int quarter = 0; quarter < 24; ++quarter) {
    day.clock.advance(15min);
    tavern();
  }
  EXPECT_EQ(logs.count(missing), 1u);
  day.clock.advance(15min);
  tavern();
  EXPECT_EQ(logs.count(missing), 2u);
  EXPECT_EQ(day.shop.log().size(), 3u);
  EXPECT_EQ(day.game.commands().size(), 1u);
}

TEST(TavernModulesIntegration, AStopWhileTheShopStallsEndsTheBotsThreadAndNothingMoreIsAsked) {
  using namespace std::chrono_literals;
  FamilyDay day;
  day.clock.on_sleep = [](auto) { std::this_thread::sleep_for(1ms); };
  day.config.auto_quest = true;
  day.config.beer_buy_amount = 0;  // the thirst is spent and no beer is allowed: the elixir is due
  day.game.set_mushrooms(1000);
  AnswerBuilder login;
  login.status({.thirst = 0});
  day.login(day.game, FakeWorld::kFamilyHost, login);
  day.shop.script_page({.stall = true});

  tovik_sf_lib::AppState app;
  {
    std::unique_lock lock(app.sessions->lock);
    app.sessions->list.slots.push_back(day.slot);
    app.sessions->list.infos.push_back(
        tovik_sf_lib::SessionInfo{std::string(FakeWorld::kFamilyHost), std::string(FakeWorld::kUser), ""});
  }
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::engine"});
  tovik_sf_lib::bot::EngineEnv env{&day.clock, &day.regs,
                                   tovik_sf_lib::files::fixed_data_folder(day.dir.path())};
  env.stop_grace = 5s;
  ASSERT_TRUE(tovik_sf_lib::bot::engine::start_bot(app, 0, day.config, env));
  const auto deadline = std::chrono::steady_clock::now() + 8s;
  while (day.shop.http().stalled_count() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  ASSERT_EQ(day.shop.http().stalled_count(), 1);
  const auto game_seen = day.game.requests().size();
  const auto shop_seen = day.shop.log().size();

  const auto asked = std::chrono::steady_clock::now();
  tovik_sf_lib::bot::engine::stop_bot(app, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, env.stop_grace);
  EXPECT_FALSE(logs.contains("did not stop"));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(day.game.requests().size(), game_seen);
  EXPECT_EQ(day.shop.log().size(), shop_seen);
}

}  // namespace
