// The fortress, underworld, pets and mount modules over the loopback game server with answers from
// the answer builder: what each run sends, that every mushroom spend is held back when its switch,
// its guard or its reserve says no, and that a stop during a run lets nothing more out.

#include <date/tz.h>
#include <gtest/gtest.h>

#include <functional>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/engine/engine.hpp"
#include "app/bot/engine/locked_session.hpp"
#include "app/bot/fortress_pets/fortress/mod.hpp"
#include "app/bot/fortress_pets/mount.hpp"
#include "app/bot/fortress_pets/pets.hpp"
#include "app/bot/fortress_pets/underworld.hpp"
#include "core/session.hpp"
#include "tests/fakes/answer_builder.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/fake_day.hpp"

namespace {

using tovik_sf_fake::AnswerBuilder;
using tovik_sf_fake::FakeGameServer;
using tovik_sf_fake::FakeWorld;

// A logged-in character on the world's official fake, on a clock whose sleeps pass at once.
struct EstateFakeDay : tovik_sf_test::TavernFakeDay {
  // Refers into the world of the base class, which is built before this member and destroyed after
  // it.
  FakeGameServer& game = world.official();

  EstateFakeDay() {
    // The four module switches are on while the single actions below are off, so a request in a
    // test can be traced to the action that test enabled.
    config.auto_fortress = config.auto_underworld = config.auto_pets = config.auto_mount = true;
    // With no reserve and no budget, neither holds a spend back unless a test sets it.
    config.min_mushrooms = 0;
    config.mushroom_budget_enabled = false;
    // Each test switches on what it watches.
    config.auto_fortress_gather_wood = config.auto_fortress_gather_stone = config.auto_fortress_gather_exp =
        false;
    config.auto_fortress_secret_storage = config.auto_fortress_search_gems =
        config.auto_fortress_upgrade_buildings = false;
    config.auto_fortress_build_soldier = config.auto_fortress_build_mage = config.auto_fortress_build_archer =
        false;
    config.auto_fortress_upgrade_soldier = config.auto_fortress_upgrade_mage =
        config.auto_fortress_upgrade_archer = false;
    config.auto_fortress_upgrade_hok = config.fortress_attacks = false;
    config.auto_underworld_gather_souls = config.auto_underworld_gather_silver =
        config.auto_underworld_gather_tfa = false;
    config.upgrade_underworld_building = config.auto_underworld_enable_fights = false;
    config.auto_underworld_upgrade_goblin = config.auto_underworld_upgrade_troll =
        config.auto_underworld_upgrade_keeper = false;
    config.auto_pets_dungeons = config.auto_pets_arena = config.auto_pets_feed = config.juice_enable = false;
  }
  // Takes out and discards the battles still pending under this character's key, so they don't
  // stay behind for a later test. A day that never logged in has no session and is skipped.
  ~EstateFakeDay() {
    if (slot->session) tovik_sf_lib::battle_history::take_pending(context().character_key());
  }
  // The builder is taken by value, so adding the character save leaves the caller's copy as it
  // was.
  void login(AnswerBuilder state) {
    state.character_save(200);
    TavernFakeDay::login(game, FakeWorld::kOfficialHost, state);
  }
  // Gives each request as command, colon, arguments, in the order the game received them. Empty
  // arguments leave the colon at the end, as in "PlayerDungeonOpen:".
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    for (const auto& r : game.requests())
      out.push_back(r.command + ":" + r.arguments);
    return out;
  }
};

// The base state for the fortress cases: the first building at level 10 and the other eleven at
// level 5. Callers change the returned copy, for instance to add a running upgrade.
AnswerBuilder::Fortress estate_fortress() {
  AnswerBuilder::Fortress f;
  f.levels = {10, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  return f;
}

TEST(EstateModulesIntegration, FortressCollectsWoodBeforeStoneAndStartsTheCheapestBuilding) {
  EstateFakeDay day;
  day.config.auto_fortress_gather_wood = day.config.auto_fortress_gather_stone = true;
  day.game.set_resource(5, 100);  // wood
  day.game.set_resource(7, 100);  // stone
  AnswerBuilder login;
  // The last value lies 1800 seconds in the past. The scripted answer further down repeats the
  // same figures with that value moved to now.
  login.fortress(estate_fortress())
      .fortress_storage({{0, 50, 0}, {0, 0, 0}, {1000, 1000}, {3600, 0, 0}, day.now() - 1800});
  day.login(login);
  // The wood collected empties its pit; the stone's answer changes nothing.
  day.game.script(
      "FortressGather",
      {.state = AnswerBuilder{}
                    .fortress_storage({{0, 50, 0}, {0, 0, 0}, {1000, 1000}, {3600, 0, 0}, day.now()})
                    .text()});
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::fortress::fortress_module));
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::fortress::fortress_module));
  // Wood waits for its interval and the stone collection is held: nothing goes out.
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::fortress::fortress_module));
  // Three runs give just two requests, and the comparison is ordered, so stone going out before
  // wood would fail as well.
  EXPECT_EQ(day.requests(), (std::vector<std::string>{"FortressGather:1", "FortressGather:2"}));

  // A second day with its own world, so the gather requests above don't show up in its list.
  EstateFakeDay build;
  build.config.auto_fortress_upgrade_buildings = true;
  build.config.fortress_building_order = tovik_sf_lib::config::BuildingOrder::Even;
  build.game.set_resource(5, 1000);
  build.game.set_resource(7, 1000);
  std::array<AnswerBuilder::Price, 12> prices;
  // Each price is silver first, then the two materials. The character holds 1000 of each material,
  // so 50 is payable and the 5000 set for index 1 is not.
  prices.fill({100, 50, 50});
  prices[3] = {10, 50, 50};      // the Quarry: cheapest silver of the level-5 buildings
  prices[1] = {10, 5000, 5000};  // the Laborers' Quarters: not affordable
  AnswerBuilder state;
  state.fortress(estate_fortress()).fortress_storage({{}, {}, {5000, 5000}, {}, 0}).fortress_prices(prices);
  build.login(state);
  ASSERT_TRUE(build.run(tovik_sf_lib::bot::fortress::fortress_module));
  // Index 3 of the prices goes out as building 4, since the request counts from one. Index 1 costs
  // the same 10 silver, so picking by silver alone, without checking the materials, could choose
  // it.
  EXPECT_EQ(build.requests(), (std::vector<std::string>{"FortressBuildStart:4/0"}));
  // Starting a building must not touch the mushrooms.
  EXPECT_EQ(build.game.mushrooms(), 50u);
}

// One mushroom spend: how to log in for it, the switch that allows it, the module and how its
// charging request looks.
struct EstateSpend {
  std::string name;
  // Gets the day so that it can place end times relative to the fake clock, and may also change
  // the game's resources before the login is answered.
  std::function<AnswerBuilder(EstateFakeDay&)> login;
  std::function<void(tovik_sf_lib::bot::BotConfig&)> switch_on;
  tovik_sf_lib::bot::ModuleConstructor module;
  std::string command;
  // Used twice: as what the fake game charges for the command, and as the drop in mushrooms the
  // allowed case expects.
  std::uint32_t cost;
  // Tells the paid form of the command from the unpaid one by its arguments, so an unpaid request
  // with the same name doesn't count as a spend.
  std::function<bool(const std::string& arguments)> charging;
};

// The parameter range at the instantiation picks entries by index, so a new entry here is not run
// until that range grows with it.
std::vector<EstateSpend> estate_spends() {
  using Config = tovik_sf_lib::bot::BotConfig;
  // Looks at what follows the last slash: "6/3" counts as charging, "6/0" does not. Without a
  // slash, rfind gives npos, adding one wraps it to 0, and the whole string is compared.
  const auto not_zero_tail = [](const std::string& a) { return a.substr(a.rfind('/') + 1) != "0"; };
  return {
      {"fortress early finish",
       [](EstateFakeDay& d) {
         auto f = estate_fortress();
         f.upgrading = 6;
         // 1500 seconds are 25 minutes, inside the skip time of 30 set below. The expected cost of
         // 3 fits one mushroom per started ten minutes: 1500 / 600 = 2.5, rounded up.
         f.upgrade_end = d.now() + 1500;
         AnswerBuilder a;
         a.fortress(f);
         return a;
       },
       [](Config& c) {
         c.fortress_build_skip = true;
         c.fortress_build_skip_time = 30;
       },
       tovik_sf_lib::bot::fortress::fortress_module, "FortressBuildFinished", 3, not_zero_tail},
      {"gem finish",
       [](EstateFakeDay& d) {
         auto f = estate_fortress();
         f.gem_start = d.now() - 600;
         // 1200 seconds left are 20 minutes, which is just what the skip time below allows, and
         // two full blocks of ten minutes match the cost of 2.
         f.gem_end = d.now() + 1200;
         AnswerBuilder a;
         a.fortress(f).add("backpack", tovik_sf_test::items({{6, 1}, {0, 0}}));
         return a;
       },
       [](Config& c) {
         c.auto_fortress_search_gems = c.fortress_search_gems_skip = true;
         c.fortress_search_gems_skip_time = 20;
       },
       tovik_sf_lib::bot::fortress::fortress_module, "FortressGemstoneFinished", 2,
       [](const std::string& a) { return a != "0"; }},
      {"paid reroll",
       [](EstateFakeDay& d) {
         auto f = estate_fortress();
         f.enemy = 9001;  // the login's looked-up player "Rival"
         // The free reroll is an hour away, so another enemy can only be had for a mushroom. One
         // is wanted because the current enemy is "Rival" while the configured partner is
         // "Friend".
         f.free_reroll = d.now() + 3600;
         AnswerBuilder a;
         a.fortress(f).fortress_units({20, 0, 0});
         return a;
       },
       [](Config& c) {
         c.fortress_attacks = c.fortress_partner_use_mushroom_reroll = true;
         c.fortress_attack_partner = "Friend";
         // One reroll at most, which keeps the allowed case at a single charging request even if
         // the new enemy is not the partner either.
         c.fortress_partner_max_rerolls = 1;
         c.fortress_attack_only_if_worth = false;
       },
       tovik_sf_lib::bot::fortress::fortress_module, "FortressEnemy", 1,
       [](const std::string& a) { return a == "1"; }},
      {"underworld early finish",
       [](EstateFakeDay& d) {
         AnswerBuilder::Underworld u;
         u.levels = {10, 3, 3, 3, 3, 3, 3, 3, 3, 3};
         u.upgrading = 2;
         // 1100 seconds are a little over 18 minutes, inside the limit of 30, and 1100 / 600
         // rounds up to the cost of 2.
         u.upgrade_end = d.now() + 1100;
         AnswerBuilder a;
         a.underworld(u);
         return a;
       },
       [](Config& c) {
         c.underworld_build_skip = true;
         c.underworld_build_skip_time = 30;
       },
       tovik_sf_lib::bot::underworld::underworld_module, "UnderworldBuildFinished", 2, not_zero_tail},
      {"time machine",
       [](EstateFakeDay&) {
         AnswerBuilder::Underworld u;
         u.levels = {10, 3, 3, 3, 3, 3, 3, 3, 3, 3};
         AnswerBuilder a;
         a.underworld(u);
         return a;
       },
       [](Config& c) {
         c.time_machine_mushrooms = true;
         // The daily amount equals the cost of 5, and the test expects one charging request, so
         // the whole amount has to go out at once.
         c.time_machine_mushrooms_per_day = 5;
       },
       tovik_sf_lib::bot::underworld::underworld_module, "UnderworldLoadTimeMachine", 5,
       [](const std::string& a) { return a != "0"; }},
      {"paid duel",
       [](EstateFakeDay& d) {
         AnswerBuilder a;
         // The time an hour ahead leaves no free duel now, so any fight sent is a paid one and the
         // predicate below accepts all arguments.
         a.pets({{{1, 10}}, 77, 5, d.now() + 3600});
         return a;
       },
       [](Config& c) { c.auto_pets_arena = c.pets_arena_all_habitats = true; },
       tovik_sf_lib::bot::pets::pets_module, "PetsPvPFight", 1, [](const std::string&) { return true; }},
      {"dragon",
       [](EstateFakeDay& d) {
         // Runs before the login is sent, because the test calls this function to build the
         // login's argument.
         d.game.set_resource(2, 0);  // no silver: neither Horse nor Cow
         return AnswerBuilder{};
       },
       [](Config& c) { c.use_mushrooms_mount = true; }, tovik_sf_lib::bot::mount::mount_module,
       "PlayerMountBuy", 25, [](const std::string& a) { return a == "4" || a == "3"; }},
  };
}

// The test label prints the number of the case, from 0 for Allowed to 3 for Reserve.
enum class EstateWhy { Allowed, SwitchOff, Guard, Reserve };

class EstateSpendTest : public ::testing::TestWithParam<std::tuple<std::size_t, EstateWhy>> {};

// Every case but Allowed changes one thing against it, so a spend held back there is down to that
// one switch, budget or reserve. Both the requests and the mushrooms left are checked: a charge
// under an unexpected argument would still show in the balance.
TEST_P(EstateSpendTest, HoldsBackWhenItsSwitchItsGuardOrItsReserveSaysNo) {
  using Why = EstateWhy;
  const auto spend = estate_spends().at(std::get<0>(GetParam()));
  const auto why = std::get<1>(GetParam());
  {
    EstateFakeDay day;
    day.game.set_mushrooms(50);
    // Balance and price are set before the login, so the character logs in with 50 mushrooms and
    // the command already has its cost.
    day.game.charge_mushrooms(spend.command, spend.cost);
    day.login(spend.login(day));
    // With the switch off the spend's whole setup is left out, limits included, while the login
    // state still offers the occasion to spend.
    if (why != Why::SwitchOff) spend.switch_on(day.config);
    if (why == Why::Guard) {
      // The spending limit, which the mount checks itself.
      day.config.mushroom_budget_enabled = true;
      // A budget of zero leaves no room even for a spend of one mushroom, although the switch is
      // on and no reserve is set.
      day.config.mushroom_budget_amount = 0;
    }
    // The reserve equals the 50 mushrooms held, so even the cheapest spend would go below it. The
    // mount has a reserve of its own, hence the two fields.
    if (why == Why::Reserve) day.config.min_mushrooms = day.config.min_mush_mount = 50;
    (void)day.run(spend.module);
    std::size_t charged = 0;
    // The outcome is judged by what reached the game, not by the run's result, which is dropped.
    for (const auto& r : day.game.requests())
      if (r.command == spend.command && spend.charging(r.arguments)) ++charged;
    const auto label = spend.name + " / " + std::to_string(static_cast<int>(why));
    if (why == Why::Allowed) {
      EXPECT_EQ(charged, 1u) << label;
      // For the fortress finish, 50 - 3 leaves 47.
      EXPECT_EQ(day.game.mushrooms(), 50u - spend.cost) << label;
    } else {
      EXPECT_EQ(charged, 0u) << label;
      EXPECT_EQ(day.game.mushrooms(), 50u) << label;
    }
  }
}

// The range excludes its end, so it gives indexes 0 to 6 for the seven spends; with four reasons
// each that makes 28 tests. A range beyond the table would make at() throw.
INSTANTIATE_TEST_SUITE_P(EstateModulesIntegration, EstateSpendTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 7),
                                            ::testing::Values(EstateWhy::Allowed, EstateWhy::SwitchOff,
                                                              EstateWhy::Guard, EstateWhy::Reserve)));

// The port of a run that stops the bot right after its first command went out.
class EstateStopAfterFirst final : public tovik_sf_lib::bot::session_port::SessionPort {
 public:
  // Keeps only references, so the locked session and the stop source must outlive the port.
  EstateStopAfterFirst(tovik_sf_lib::bot::LockedSession& inner, std::stop_source& stop)
      : inner_(inner), stop_(stop) {}
  std::string server_url() const override { return inner_.server_url(); }
  std::string character_name() const override { return inner_.character_name(); }
  std::expected<void, tovik_sf_core::GameError> send(
      const tovik_sf_core::command::Command& command) override {
    // The command goes out first and the stop follows, whether or not the send succeeded. This
    // port refuses no later command itself, so a run that ignored the stop would show up as extra
    // requests.
    auto sent = inner_.send(command);
    stop_.request_stop();
    return sent;
  }
  bool has_game_state() const override { return inner_.has_game_state(); }
  std::uint32_t mushrooms() const override { return inner_.mushrooms(); }
  bool bag_has_free_slot() const override { return inner_.bag_has_free_slot(); }
  // The wheel questions get fixed empty answers, as the underworld run under test has no wheel to
  // spin.
  std::optional<tovik_sf_lib::bot::session_port::WheelResult> wheel_result() const override { return {}; }
  std::optional<std::uint8_t> offered_wheel() const override { return {}; }
  bool wheel_layout_known(std::uint8_t) const override { return false; }
  tovik_sf_core::gamestate::GameState* game_state() override { return inner_.game_state(); }
  tovik_sf_lib::bot::module_run::ActionWatch* action_watch() override { return inner_.action_watch(); }

 private:
  tovik_sf_lib::bot::LockedSession& inner_;
  std::stop_source& stop_;
};

TEST(EstateModulesIntegration, AStopDuringARunLetsNothingMoreOut) {
  EstateFakeDay day;
  // Two collections are switched on, so there is still work left when the stop arrives after the
  // first command.
  day.config.auto_underworld_gather_tfa = day.config.auto_underworld_gather_souls = true;
  AnswerBuilder::Underworld u;
  u.levels = {10, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  // Two of the three stores are filled, so both collections would have something to take.
  u.stored = {100, 0, 100};
  AnswerBuilder login;
  login.underworld(u);
  day.login(login);
  tovik_sf_lib::bot::LockedSession locked(*day.slot->session, day.context());
  // The port must trigger the same stop source whose token goes into the run below, otherwise the
  // run would never see the stop.
  EstateStopAfterFirst port(locked, day.stop);
  tovik_sf_lib::bot::module_run::DayContext run{
      port, day.config, day.regs, day.clock, day.context().character_key(), day.stop.get_token()};
  // Calls the underworld run directly instead of through its module, because only this way can the
  // stopping port be passed in.
  const auto result = tovik_sf_lib::bot::underworld::run_underworld(run);
  ASSERT_FALSE(result);
  // A stop ends the run with an error of its own kind, so a caller can tell it from a run that
  // finished its work.
  EXPECT_EQ(result.error().kind(), tovik_sf_core::GameError::Kind::Cancelled);
  // Only the opening request got out; neither of the two collections followed.
  EXPECT_EQ(day.requests(), (std::vector<std::string>{"PlayerDungeonOpen:"}));
  // A module run of a stopped bot does not even take the lock.
  EXPECT_FALSE(day.run(tovik_sf_lib::bot::underworld::underworld_module));
  // Still the single request of the first run.
  EXPECT_EQ(day.game.requests().size(), 1u);
}

}  // namespace
