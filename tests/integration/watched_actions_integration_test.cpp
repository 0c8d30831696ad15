// The wait for a changed world over the loopback game server, through a module run's own port:
// each watched command compares the fields its row names (what it changes, spends or reads), and a
// refusal against an unchanged world holds the action under both roads, the port's and a module's
// own watch.

#include <gtest/gtest.h>

#include <functional>

#include "app/bot/engine/action_table.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/fortress_pets/fortress/mod.hpp"
#include "app/bot/fortress_pets/underworld.hpp"
#include "app/bot/items/item/mod.hpp"
#include "core/response.hpp"
#include "tests/support/fake_day.hpp"

namespace {

namespace cmd = tovik_sf_core::command::cmd;
namespace gs = tovik_sf_core::gamestate;
namespace module_run = tovik_sf_lib::bot::module_run;
using tovik_sf_core::command::Command;
using tovik_sf_core::command::PlayerItemPlace;
using tovik_sf_core::command::PlayerItemPosition;
using tovik_sf_fake::AnswerBuilder;
using tovik_sf_fake::FakeWorld;
using tovik_sf_test::number_list;
using tovik_sf_test::socketed_item;

// A world in which every watched command the fake answers can go through: the calendar's door
// open, a full toilet with sacrifices left, a smith with charges, a bag (a hat, a belt, a gemmed
// amulet, a gem, a potion, one free slot), a worn hat with an empty socket, the magic shop's
// potions, the underworld's stores and unit prices, an open fortress with nothing going up, the
// day's dice games and the world boss's loot and chests.
AnswerBuilder watched_world(std::int64_t t) {
  std::string underworld_prices = "3600/10/100";
  for (int building = 1; building < 10; ++building)
    underworld_prices += "/3600/10/100";
  std::string shop;
  for (int k = 0; k < 6; ++k)
    shop += (k ? "/" : "") + socketed_item(12, 11 + k, 0, 100);
  AnswerBuilder login;
  login.add("characterstatus", number_list(23, {{8, 3}, {9, t - 60}}))
      .add("arcanetoilet", fmt::format("3/1000/{}/1000", t))
      .add("toiletstate", "1/2/4")
      .add("smith", fmt::format("3/{}", t))
      .add("backpack", fmt::format("{}/{}/{}/{}/{}/{}", socketed_item(6, 1, 0, 500),
                                   socketed_item(7, 2, 0, 500), socketed_item(8, 3, 11, 500),
                                   socketed_item(15, 11, 0, 5), socketed_item(12, 4, 0, 50), number_list(19)))
      .add("ownplayersaveequipment", socketed_item(6, 9, 1, 500) + "/" + number_list(19 * 9))
      .add("storeitemsfidget", shop)
      .add("owntower",
           number_list(476, {{448, 1}, {456, 1}, {459, 100}, {464, 100}, {467, t - 60}, {473, 6}}))
      .add("underworldprice", underworld_prices)
      .add("underworldupgradeprice", "2/300/20/3/400/30/4/500/40")
      .add("fortress",
           number_list(27, {{0, 5}, {1, 3}, {2, 3}, {3, 3}, {4, 2}, {5, 1}, {6, 1}, {7, 2}, {15, 5}}))
      .add("fortressunits", number_list(12))
      .add("dice", fmt::format("{}/10", t - 60))
      .add("dicestatus", "0/0/0/0/0")
      .add("wbcharacter", number_list(15, {{3, 1}, {14, t - 60}}))
      .add("wbtower", "1/0/0/0")
      .add("wbupgrade", number_list(17))
      .add("wbammo", "1/50/0")
      .add("wbdailychests", "1/0/2/0")
      .add("ownplayersavecharacter", number_list(60, {{1, 4711},
                                                      {3, 30},
                                                      {4, 1000},
                                                      {6, 300},
                                                      {7, 42},
                                                      {30, 10},
                                                      {31, 10},
                                                      {32, 10},
                                                      {33, 10},
                                                      {34, 10}}));
  return login;
}

// What the row of `kind` compares in `state`.
std::string row_text(tovik_sf_core::command::CommandKind kind, const gs::GameState& state) {
  return tovik_sf_lib::bot::action_table::part_text(kind, state);
}

PlayerItemPosition bag_slot(std::uint64_t slot) {
  return {PlayerItemPlace::MainInventory, slot};
}

tovik_sf_core::command::ItemCommandIdent ident_of(const std::optional<gs::Item>& item) {
  return item ? gs::command_ident(*item) : tovik_sf_core::command::ItemCommandIdent{};
}

struct WatchedFakeDay : tovik_sf_test::TavernFakeDay {
  tovik_sf_fake::FakeGameServer& game = world.official();

  // `extra` parts take the place of the world's own of the same name.
  explicit WatchedFakeDay(const std::function<void(AnswerBuilder&, std::int64_t)>& extra = {}) {
    game.set_resource(2, 2000);   // silver
    game.set_resource(11, 5000);  // souls
    auto login = watched_world(now());
    if (extra) extra(login, now());
    world_text = login.text();
    TavernFakeDay::login(game, FakeWorld::kOfficialHost, login);
  }
  // The world's parts as the login gave them.
  std::string world_text;
  gs::GameState& edit() { return *slot->session->game_state; }
  // Runs `body` as a module run over its own port.
  void with_port(const std::function<void(module_run::DayContext&)>& body) {
    ASSERT_TRUE(module_run::with_locked_session(context(), config, [&](module_run::DayContext& day) {
      body(day);
      return tovik_sf_lib::bot::ModuleResult{};
    }));
  }
  std::expected<void, tovik_sf_core::GameError> send(const Command& command) {
    std::expected<void, tovik_sf_core::GameError> sent;
    with_port([&](module_run::DayContext& day) { sent = day.session.send(command); });
    return sent;
  }
  bool held(const Command& command) {
    bool held = false;
    with_port([&](module_run::DayContext& day) { held = module_run::port_holds(day.session, command); });
    return held;
  }
  std::size_t count(std::string_view command, std::string_view arguments = {}) {
    std::size_t n = 0;
    for (const auto& r : world.official().requests())
      if (r.command == command && r.arguments.starts_with(arguments)) ++n;
    return n;
  }
};

// One watched command of the fake world: the world it goes through in, and the command.
struct WatchedCase {
  const char* name;
  std::function<void(AnswerBuilder&, std::int64_t)> extra;
  std::function<Command(const gs::GameState&)> command;
};

std::vector<WatchedCase> watched_cases() {
  using namespace tovik_sf_core::command;
  const auto bag = [](const gs::GameState& s, std::size_t i) { return ident_of(s.character.backpack[i]); };
  return {
      {"a new dice game",
       {},
       [](const gs::GameState&) {
         cmd::RollDice roll{RollDicePrice::Free, {}};
         roll.dices.fill(DiceType::ReRoll);
         return Command{roll};
       }},
      {"the calendar's door", {}, [](const gs::GameState&) { return Command{cmd::CollectCalendar{}}; }},
      {"an underworld unit upgrade",
       {},
       [](const gs::GameState&) { return Command{cmd::UnderworldUnitUpgrade{UnderworldUnitType::Goblin}}; }},
      {"a toilet drop", {}, [](const gs::GameState&) { return Command{cmd::ToiletDrop{bag_slot(0)}}; }},
      {"the toilet flushed", {}, [](const gs::GameState&) { return Command{cmd::ToiletFlush{}}; }},
      {"the souls collected",
       {},
       [](const gs::GameState&) { return Command{cmd::UnderworldCollect{UnderworldResourceType::Souls}}; }},
      {"an attribute bought",
       {},
       [](const gs::GameState&) {
         return Command{cmd::IncreaseAttribute{AttributeType::Strength, 11}};
       }},
      {"a skill upgraded",
       {},
       [](const gs::GameState&) {
         return Command{cmd::UpgradeSkill{AttributeType::Dexterity, 11}};
       }},
      {"a shift started", {}, [](const gs::GameState&) { return Command{cmd::StartWork{2}}; }},
      {"a shift collected",
       [](AnswerBuilder& a, std::int64_t t) {
         a.add("characterstatus", number_list(23, {{1, 1}, {2, 2}, {3, t - 60}, {8, 3}, {9, t - 60}}));
       },
       [](const gs::GameState&) { return Command{cmd::FinishWork{}}; }},
      {"a finished underworld building collected",
       [](AnswerBuilder& a, std::int64_t t) {
         a.add("owntower", number_list(476, {{448, 1}, {456, 1}, {467, t - 60}, {468, 1}, {469, t - 60}}));
       },
       [](const gs::GameState&) {
         return Command{cmd::UnderworldUpgradeFinish{UnderworldBuildingType::HeartOfDarkness, 0}};
       }},
      {"a finished fortress building collected",
       [](AnswerBuilder& a, std::int64_t t) {
         a.add("fortress", number_list(27, {{0, 5}, {1, 3}, {12, 1}, {13, t - 60}, {14, t - 3660}}));
       },
       [](const gs::GameState&) {
         return Command{cmd::FortressBuildFinish{FortressBuildingType::Fortress, 0}};
       }},
      {"a fortress building started",
       {},
       [](const gs::GameState&) { return Command{cmd::FortressBuild{FortressBuildingType::Quarry}}; }},
      {"units ordered",
       {},
       [](const gs::GameState&) {
         return Command{cmd::FortressBuildUnit{FortressUnitType::Soldier, 5}};
       }},
      {"the gem search started",
       {},
       [](const gs::GameState&) { return Command{cmd::FortressGemStoneSearch{}}; }},
      {"the gem search finished",
       [](AnswerBuilder& a, std::int64_t t) {
         a.add("fortress", number_list(27, {{0, 5}, {1, 3}, {22, 1}, {23, t - 60}, {24, t - 3660}}));
       },
       [](const gs::GameState&) { return Command{cmd::FortressGemStoneSearchFinish{0}}; }},
      {"the gem search stopped",
       [](AnswerBuilder& a, std::int64_t t) {
         a.add("fortress", number_list(27, {{0, 5}, {1, 3}, {22, 1}, {23, t + 3600}, {24, t - 60}}));
       },
       [](const gs::GameState&) { return Command{cmd::FortressGemStoneSearchCancel{}}; }},
      {"the world boss's battle loot",
       {},
       [](const gs::GameState&) { return Command{cmd::WorldBossCollectBattleRewards{}}; }},
      {"the world boss's daily chests",
       {},
       [](const gs::GameState&) { return Command{cmd::WorldBossCollectDailyChests{}}; }},
      {"the catapult built", {}, [](const gs::GameState&) { return Command{cmd::WorldBossBuyCatapult{4}}; }},
      {"an underworld building started",
       {},
       [](const gs::GameState&) {
         return Command{cmd::UnderworldUpgradeStart{UnderworldBuildingType::Gate, 0}};
       }},
      {"a gem taken out",
       {},
       [bag](const gs::GameState& s) {
         return Command{cmd::Blacksmith{bag_slot(2), BlacksmithAction::GemExtract, bag(s, 2)}};
       }},
      {"a dismantle",
       {},
       [bag](const gs::GameState& s) {
         return Command{cmd::Blacksmith{bag_slot(1), BlacksmithAction::Dismantle, bag(s, 1)}};
       }},
      {"a gem put into the worn hat",
       {},
       [bag](const gs::GameState& s) {
         return Command{cmd::PlayerItemMove{bag_slot(3), {PlayerItemPlace::Equipment, 0}, bag(s, 3)}};
       }},
      {"an item moved in the bag",
       {},
       [bag](const gs::GameState& s) {
         return Command{cmd::ItemMove{bag_slot(0), bag_slot(5), bag(s, 0)}};
       }},
      {"a hat equipped",
       {},
       [bag](const gs::GameState& s) {
         return Command{cmd::Equip{bag_slot(0), EquipmentSlot::Hat, bag(s, 0)}};
       }},
      {"an item sold",
       {},
       [bag](const gs::GameState& s) {
         return Command{cmd::SellShop{bag_slot(1), bag(s, 1)}};
       }},
      {"a shop's offer bought",
       {},
       [](const gs::GameState& s) {
         return Command{
             cmd::BuyShop{{ShopType::Magic, 0}, bag_slot(5), gs::command_ident(s.shops[1].items[0])}};
       }},
      {"a potion drunk",
       {},
       [bag](const gs::GameState& s) {
         return Command{cmd::UsePotion{bag_slot(4), bag(s, 4)}};
       }},
  };
}

class WatchedCommandTest : public testing::TestWithParam<std::size_t> {};

// The game's answer to each watched command changes what its row compares, so the answer that
// did what was asked never holds it.
TEST_P(WatchedCommandTest, ASuccessfulAnswerChangesItsRowsFields) {
  const auto c = watched_cases().at(GetParam());
  SCOPED_TRACE(c.name);
  WatchedFakeDay day(c.extra);
  const auto command = c.command(day.edit());
  const auto& row = tovik_sf_lib::bot::action_table::row(command.kind());
  ASSERT_EQ(row.road, tovik_sf_lib::bot::action_table::Road::Watched) << row.name;
  const auto before = row_text(command.kind(), day.edit());
  const auto sent = day.send(command);
  ASSERT_TRUE(sent) << sent.error().to_string();
  EXPECT_NE(row_text(command.kind(), day.edit()), before) << row.name;
  EXPECT_FALSE(day.held(command)) << row.name;
}

// The command sent into a world that answers it with no change, so the wait holds it.
void send_into_unchanged_world(WatchedFakeDay& day, const Command& command, const std::string& name) {
  day.game.leave_unchanged(
      [verb = name.substr(0, name.find(':'))](std::string_view seen) { return seen == verb; });
  ASSERT_TRUE(day.send(command));
  ASSERT_TRUE(day.held(command));
}

// An answer that changed nothing holds the command, and an answer to something else that moves
// only the rank, the honour and the experience, as other players' fights and the character's own
// quests move them, releases none of them.
TEST_P(WatchedCommandTest, TheRankHonourAndExperienceMovingReleaseNothing) {
  const auto c = watched_cases().at(GetParam());
  SCOPED_TRACE(c.name);
  WatchedFakeDay day(c.extra);
  const auto command = c.command(day.edit());
  const auto name = command.request_text().value_or("?");
  ASSERT_NO_FATAL_FAILURE(send_into_unchanged_world(day, command, name));
  const auto standing = [&] {
    const auto& ch = day.edit().character;
    return std::tuple{ch.rank, ch.honor, ch.experience};
  };
  const auto first = standing();
  day.game.script("Poll", {.state = "ownplayersavecharacter:" + number_list(60, {{1, 4711},
                                                                                 {3, 30},
                                                                                 {4, 1500},
                                                                                 {6, 310},
                                                                                 {7, 41},
                                                                                 {30, 10},
                                                                                 {31, 10},
                                                                                 {32, 10},
                                                                                 {33, 10},
                                                                                 {34, 10}})});
  ASSERT_TRUE(day.send(cmd::Update{}));
  ASSERT_NE(standing(), first);
  EXPECT_TRUE(day.held(command)) << tovik_sf_lib::bot::action_table::row(command.kind()).name;
  EXPECT_EQ(day.count(name.substr(0, name.find(':'))), 1u);
}

// The same world again, its server clock's offset a second on (as a slower trip moves it): every
// local time made from a stamp moves by a second, and no held command goes out.
TEST_P(WatchedCommandTest, TheServerClockMovingByASecondReleasesNothing) {
  const auto c = watched_cases().at(GetParam());
  SCOPED_TRACE(c.name);
  WatchedFakeDay day(c.extra);
  const auto command = c.command(day.edit());
  const auto name = command.request_text().value_or("?");
  ASSERT_NO_FATAL_FAILURE(send_into_unchanged_world(day, command, name));
  auto& state = day.edit();
  const auto diff = state.server_time_diff;
  const tovik_sf_core::LocalTime received{std::chrono::seconds(1'800'000'000)};
  const auto stamp = received.time_since_epoch().count() + diff + 1;
  auto again =
      tovik_sf_core::Response::parse(fmt::format("timestamp:{}&{}", stamp, day.world_text), received);
  ASSERT_TRUE(again);
  ASSERT_TRUE(state.apply_response(*again));
  ASSERT_EQ(state.server_time_diff, diff + 1);
  EXPECT_TRUE(day.held(command)) << tovik_sf_lib::bot::action_table::row(command.kind()).name;
  EXPECT_EQ(day.count(name.substr(0, name.find(':'))), 1u);
}

INSTANTIATE_TEST_SUITE_P(WatchedActionsIntegration, WatchedCommandTest,
                         testing::Range<std::size_t>(0, watched_cases().size()));

// Every fortress and underworld step off, for a test to turn on the one it watches.
void estate_steps_off(tovik_sf_lib::bot::BotConfig& c) {
  c.auto_fortress = c.auto_underworld = true;
  c.auto_fortress_gather_wood = c.auto_fortress_gather_stone = c.auto_fortress_gather_exp = false;
  c.auto_fortress_secret_storage = c.auto_fortress_search_gems = c.auto_fortress_upgrade_buildings = false;
  c.auto_fortress_build_soldier = c.auto_fortress_build_mage = c.auto_fortress_build_archer = false;
  c.auto_fortress_upgrade_soldier = c.auto_fortress_upgrade_mage = c.auto_fortress_upgrade_archer = false;
  c.auto_fortress_upgrade_hok = c.fortress_attacks = false;
  c.auto_underworld_gather_souls = c.auto_underworld_gather_silver = c.auto_underworld_gather_tfa = false;
  c.upgrade_underworld_building = c.auto_underworld_enable_fights = false;
  c.auto_underworld_upgrade_goblin = c.auto_underworld_upgrade_troll = c.auto_underworld_upgrade_keeper =
      false;
}

// A refused action against an unchanged world: the module's step ends with the refusal the first
// time, the next runs send nothing, and once what it compares changes it goes out again.
TEST(WatchedActionsIntegration, ARefusalHoldsTheActionUntilTheWorldChanges) {
  using tovik_sf_lib::bot::ModuleConstructor;
  const struct {
    const char* name;
    std::function<void(WatchedFakeDay&)> set;
    ModuleConstructor module;
    std::string command;
    std::string arguments;
    std::function<void(gs::GameState&)> change;
    std::function<void(AnswerBuilder&, std::int64_t)> extra = {};
  } cases[] = {
      {"a due fortress finish",
       [](WatchedFakeDay& d) {
         estate_steps_off(d.config);
         auto& up = d.edit().fortress->building_upgrade;
         up.target = tovik_sf_core::command::FortressBuildingType::Quarry;
         up.finish = tovik_sf_core::LocalTime{};
         up.finish_stamp = 1;
       },
       tovik_sf_lib::bot::fortress::fortress_module, "FortressBuildFinished", "4/0",
       [](gs::GameState& s) { ++s.fortress->buildings[3].level; }},
      {"the secret storage",
       [](WatchedFakeDay& d) {
         estate_steps_off(d.config);
         d.config.auto_fortress_secret_storage = true;
         auto& wood = d.edit().fortress->resources[0];
         wood.limit = 1000;
         wood.current = 100;
         wood.secret_storage.amount = 500;
       },
       tovik_sf_lib::bot::fortress::fortress_module, "FortressGatherTreasure", "",
       [](gs::GameState& s) { s.fortress->resources[0].current += 10; }},
      {"a due underworld finish",
       [](WatchedFakeDay& d) {
         estate_steps_off(d.config);
         auto& u = *d.edit().underworld;
         u.upgrade_building = tovik_sf_core::command::UnderworldBuildingType::Gate;
         u.upgrade_finish = tovik_sf_core::LocalTime{};
         u.upgrade_finish_stamp = 1;
       },
       tovik_sf_lib::bot::underworld::underworld_module, "UnderworldBuildFinished", "2/0",
       [](gs::GameState& s) { ++s.underworld->buildings[1].level; }},
      {"an Items move", [](WatchedFakeDay&) {}, tovik_sf_lib::bot::item::items_module, "PlayerItemMove",
       "2/1/1/1/", [](gs::GameState& s) { s.character.backpack[0]->price += 1; },
       [](AnswerBuilder& a, std::int64_t) {
         // Only a hat in the bag, better than the worn one.
         a.add("backpack",
               number_list(19, {{0, 6}, {3, 13}, {7, 1}, {10, 50}, {13, 150}}) + "/" + number_list(19 * 5))
             .add("ownplayersaveequipment", number_list(19, {{0, 6}, {3, 12}, {7, 1}, {10, 20}, {13, 100}}) +
                                                "/" + number_list(19 * 9));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedFakeDay day(c.extra);
    c.set(day);
    day.game.script(c.command, {"Error:not now"});
    (void)day.run(c.module);
    ASSERT_EQ(day.count(c.command, c.arguments), 1u);
    for (int cycle = 0; cycle < 3; ++cycle) {
      day.clock.advance(std::chrono::minutes(2));
      (void)day.run(c.module);
    }
    EXPECT_EQ(day.count(c.command, c.arguments), 1u);
    c.change(day.edit());
    (void)day.run(c.module);
    EXPECT_EQ(day.count(c.command, c.arguments), 2u);
  }
}

}  // namespace
