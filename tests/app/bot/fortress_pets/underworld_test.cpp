// The underworld: its collection and Heart of Darkness rules, the orders, and one run against a
// scripted session (refresh, quiet window, collection, time machine, early finish, starts, lures).

#include "app/bot/fortress_pets/underworld.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/fortress_pets/fortress/marks.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/registries.hpp"
#include "tests/app/bot/fortress_pets/refused_world.hpp"
#include "tests/support/bot_day.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"

namespace {

namespace uwmod = tovik_sf_lib::bot::underworld;
namespace cmd = tovik_sf_core::command::cmd;
using UwB = tovik_sf_core::command::UnderworldBuildingType;
using UwR = tovik_sf_core::command::UnderworldResourceType;
using tovik_sf_core::GameError;
using tovik_sf_core::command::CommandKind;
using tovik_sf_core::gamestate::GameState;
using tovik_sf_core::gamestate::Underworld;

Underworld uw_all(std::uint8_t level) {
  Underworld u;
  for (auto& b : u.buildings) {
    b.level = level;
    b.upgrade_cost = {{}, 100, 10};
  }
  return u;
}

std::uint8_t& uw_level(Underworld& u, UwB b) {
  return u.buildings[static_cast<std::size_t>(b)].level;
}

TEST(UnderworldRules, HeartRuleNamesAndGuides) {
  auto u = uw_all(4);
  uw_level(u, UwB::HeartOfDarkness) = 5;
  uw_level(u, UwB::Gate) = 5;
  EXPECT_FALSE(uwmod::heart_rule(u, UwB::Gate));
  EXPECT_TRUE(uwmod::heart_rule(u, UwB::SoulExtractor));
  EXPECT_TRUE(uwmod::heart_rule(u, UwB::HeartOfDarkness));
  u.buildings[static_cast<std::size_t>(UwB::SoulExtractor)].upgrade_cost = {};
  EXPECT_FALSE(uwmod::heart_rule(u, UwB::SoulExtractor));  // no next level

  auto pit = uw_all(15);
  uw_level(pit, UwB::HeartOfDarkness) = 15;
  uw_level(pit, UwB::TrollBlock) = 14;
  EXPECT_FALSE(uwmod::heart_rule(pit, UwB::GoldPit));
  uw_level(pit, UwB::TrollBlock) = 15;
  uw_level(pit, UwB::GoldPit) = 20;
  EXPECT_TRUE(uwmod::heart_rule(pit, UwB::GoldPit));  // above the Heart once all stand at 15

  EXPECT_EQ(uwmod::parse_underworld_building("Soul Extractor"), UwB::SoulExtractor);
  EXPECT_EQ(uwmod::parse_underworld_building("heart_of_darkness"), UwB::HeartOfDarkness);
  EXPECT_EQ(uwmod::parse_underworld_building("Pit"), std::nullopt);
  const std::vector<std::string> custom = {" soul EXTRACTOR : 3 ", "Gate:x", "Keeper"};
  EXPECT_EQ(
      uwmod::parse_underworld_custom_order(custom),
      (std::vector<uwmod::UnderworldOrderEntry>{{UwB::SoulExtractor, true, 3}, {UwB::Keeper, false, 0}}));

  EXPECT_EQ(uwmod::underworld_guide_a().size(), 81u);
  EXPECT_EQ(uwmod::underworld_guide_b().size(), 50u);
  EXPECT_EQ(uwmod::underworld_guide_c().size(), 69u);
  EXPECT_EQ(uwmod::underworld_guide_a().back(), (uwmod::GuideStep{UwB::GoldPit, 100}));
  EXPECT_EQ(uwmod::underworld_guide_b()[2], (uwmod::GuideStep{UwB::GoblinPit, 1}));
  EXPECT_EQ(uwmod::underworld_guide_c()[57], (uwmod::GuideStep{UwB::GladiatorTrainer, 13}));
}

TEST(UnderworldRules, CollectionReasonsAndEstimates) {
  const tovik_sf_core::LocalDateTime now{std::chrono::hours(24 * 20000)};
  const auto at = [&](std::chrono::seconds ago) {
    return std::chrono::floor<std::chrono::seconds>(now) - ago;
  };
  const UwR all[] = {UwR::Souls, UwR::Silver, UwR::ThirstForAdventure};
  auto u = uw_all(10);
  u.upgrade_building = UwB::SoulExtractor;
  auto plans = uwmod::underworld_collect_rule(all, u, now);
  EXPECT_EQ(plans[0].reason, "the producing building is being upgraded");
  EXPECT_EQ(plans[1].reason, std::nullopt);
  u.upgrade_building = UwB::GoldPit;
  uw_level(u, UwB::GoldPit) = 24;
  EXPECT_EQ(uwmod::underworld_collect_rule(all, u, now)[1].reason,
            "the producing building is being upgraded");
  uw_level(u, UwB::GoldPit) = 25;
  EXPECT_EQ(uwmod::underworld_collect_rule(all, u, now)[1].reason, std::nullopt);
  uw_level(u, UwB::Adventuromatic) = 0;
  EXPECT_EQ(uwmod::underworld_collect_rule(all, u, now)[2].reason, "the producing building is not built yet");
  u.souls_current = 500;
  EXPECT_EQ(uwmod::underworld_collect_rule(all, u, now)[0].reason, std::nullopt);  // limit 0: never full
  u.souls_limit = 500;
  EXPECT_EQ(uwmod::underworld_collect_rule(all, u, now)[0].reason, "the soul store is full");

  auto e = uw_all(10);
  e.last_collectable_update = at(std::chrono::seconds(600));
  e.production[0] = {10, 50, 360};
  e.production[2] = {0, 0, 86400};
  plans = uwmod::underworld_collect_rule(all, e, now);
  EXPECT_EQ(plans[0].estimate, 50u);  // 10 + 60, capped at 50
  EXPECT_EQ(plans[2].estimate, 600u);
  EXPECT_TRUE(uwmod::quiet_window(22, 6, 23));
  EXPECT_TRUE(uwmod::quiet_window(22, 6, 5));
  EXPECT_FALSE(uwmod::quiet_window(22, 6, 6));
  EXPECT_FALSE(uwmod::quiet_window(6, 6, 6));
}

struct UwDay : tovik_sf_test::KindBotDay {
  UwDay() {
    session.watched_by(regs, key);
    state().character.silver = 0;
    state().character.mushrooms = 10;
    state().underworld = uw_all(1);
    underworld().buildings[0].level = 10;
    config.auto_underworld_gather_souls = config.auto_underworld_gather_silver =
        config.auto_underworld_gather_tfa = false;
    config.upgrade_underworld_building = false;
    config.auto_underworld_upgrade_goblin = config.auto_underworld_upgrade_troll =
        config.auto_underworld_upgrade_keeper = false;
    config.auto_underworld_enable_fights = false;
    config.min_mushrooms = 0;
    config.underworld_building_order = tovik_sf_lib::config::BuildingOrder::Even;
  }
  ~UwDay() { tovik_sf_lib::battle_history::take_pending(key); }
  Underworld& underworld() { return *state().underworld; }
  tovik_sf_core::LocalTime in(std::chrono::seconds s) {
    return std::chrono::floor<std::chrono::seconds>(
               tovik_sf_core::LocalDateTime{clock.system_now().time_since_epoch()}) +
           s;
  }
  tovik_sf_lib::bot::ModuleResult run() {
    auto day = context();
    return uwmod::run_underworld(day);
  }
  // The run's requests without the refresh.
  std::vector<std::string> actions() const {
    std::vector<std::string> out;
    for (const auto& r : session.requests())
      if (r != "PlayerDungeonOpen:") out.push_back(r);
    return out;
  }
};

TEST(UnderworldRun, RefreshQuietWindowAndCollection) {
  UwDay day;
  ASSERT_TRUE(day.run());
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.count(CommandKind::UpdateDungeons), 1u);  // once in 5 minutes

  for (auto [hour, collected] : {std::pair{23, false}, {5, false}, {6, true}}) {
    UwDay d;
    d.clock.set_system_now(tovik_sf_test::FakeClock::default_start() + std::chrono::hours(hour));
    d.config.auto_underworld_gather_tfa = true;
    d.config.underworld_gather_stop_from_hour = 22;
    d.config.underworld_gather_stop_until_hour = 6;
    d.underworld().production[2] = {5, 0, 0};
    ASSERT_TRUE(d.run());
    EXPECT_EQ(d.session.count(CommandKind::UnderworldCollect), collected ? 1u : 0u) << hour;
  }

  // 90 % full is collected before its interval is over; 79 % waits for it.
  for (auto [stored, collects] : {std::pair{900u, 2u}, {790u, 1u}}) {
    UwDay d;
    d.config.auto_underworld_gather_souls = true;
    d.underworld().production[0] = {stored, 1000, 0};
    // Each collection raises the souls held, as the game's answer does.
    d.session.on[CommandKind::UnderworldCollect] = [](GameState& s,
                                                      const auto&) -> std::expected<void, GameError> {
      s.underworld->souls_current += 10;
      return {};
    };
    ASSERT_TRUE(d.run());
    ASSERT_TRUE(d.run());
    EXPECT_EQ(d.session.count(CommandKind::UnderworldCollect), collects) << stored;
  }

  // Gold is reported in gold; a collection that moved nothing says so without an amount.
  UwDay gold;
  gold.config.auto_underworld_gather_silver = gold.config.auto_underworld_gather_tfa = true;
  gold.underworld().production[1] = {12345, 0, 0};
  gold.underworld().production[2] = {3, 0, 0};
  gold.session.on[CommandKind::UnderworldCollect] = [](GameState& s,
                                                       const auto& c) -> std::expected<void, GameError> {
    if (c.template get_if<cmd::UnderworldCollect>()->resource == UwR::Silver) s.character.silver += 12345;
    return {};
  };
  ASSERT_TRUE(gold.run());
  const auto events = gold.regs.activity_events.drain_activity_events();
  EXPECT_NE(events.find(R"(["amount","123"],["resource","Gold from the Gold Pit"])"), std::string::npos)
      << events;
  EXPECT_NE(events.find(R"("key":"Collected {resource}")"), std::string::npos);
  EXPECT_EQ(gold.session.count(CommandKind::UpdateDungeons), 2u);  // and refreshed after collecting
}

// A collection that waits for a changed world says nothing about collecting and leaves its interval
// alone.
TEST(UnderworldRun, AHeldCollectionIsNeitherAnnouncedNorCountedAgainstItsInterval) {
  UwDay full;
  full.config.auto_underworld_gather_souls = true;
  full.underworld().production[0] = {900, 1000, 0};
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::underworld"});
  for (int cycle = 0; cycle < 5; ++cycle)
    ASSERT_TRUE(full.run());
  EXPECT_EQ(full.session.count(CommandKind::UnderworldCollect), 1u);
  EXPECT_EQ(logs.count("Underworld: Souls is 90% full: collecting now"), 1u);

  UwDay half;
  half.config.auto_underworld_gather_souls = true;
  half.config.underworld_collect_souls_interval_min = 10;
  half.underworld().production[0] = {500, 1000, 0};
  ASSERT_TRUE(half.run());
  half.clock.advance(std::chrono::minutes(10));
  ASSERT_TRUE(half.run());  // held: the answer changed nothing
  EXPECT_EQ(half.session.count(CommandKind::UnderworldCollect), 1u);
  half.underworld().souls_current += 5;  // the world moved on
  half.clock.advance(std::chrono::minutes(2));
  ASSERT_TRUE(half.run());
  EXPECT_EQ(half.session.count(CommandKind::UnderworldCollect), 2u);
}

TEST(UnderworldRun, TimeMachineAndEarlyFinish) {
  UwDay day;
  day.config.time_machine_mushrooms = true;
  day.config.time_machine_mushrooms_per_day = 5;
  day.state().character.mushrooms = 1;
  day.regs.day_counters.day_counter_increment("time_machine", day.key, 3);
  day.session.on[CommandKind::UnderworldLoadTimeMachine] = [](GameState& s,
                                                              const auto&) -> std::expected<void, GameError> {
    s.character.mushrooms = 0;
    return {};
  };
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.actions(), (std::vector<std::string>{"UnderworldLoadTimeMachine:1", "Poll:"}));
  EXPECT_EQ(day.regs.day_counters.day_counter_get("time_machine", day.key), 4u);

  // Held, nothing went in: nothing is counted or said, and the run goes on to the due upgrade.
  UwDay held;
  held.config.time_machine_mushrooms = true;
  held.config.time_machine_mushrooms_per_day = 5;
  held.underworld().upgrade_building = UwB::Gate;
  held.underworld().upgrade_finish = held.in(-std::chrono::seconds(10));
  held.session.on[CommandKind::UnderworldLoadTimeMachine] =
      [](GameState&, const auto&) -> std::expected<void, GameError> {
    return std::unexpected(tovik_sf_lib::bot::module_run::held_error());
  };
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::underworld"});
  ASSERT_TRUE(held.run());
  EXPECT_EQ(held.session.count(CommandKind::Update), 0u);
  EXPECT_EQ(held.session.count(CommandKind::UnderworldUpgradeFinish), 1u);
  EXPECT_EQ(held.regs.day_counters.day_counter_get("time_machine", held.key), 0u);
  EXPECT_FALSE(logs.contains("time machine"));

  // Estimated at 2, charged 7: more than three times, so finishing early is switched off; 6 is not.
  for (auto [charged, off] : {std::pair{7u, true}, {6u, false}}) {
    UwDay d;
    d.config.underworld_build_skip = true;
    d.config.underworld_build_skip_time = 30;
    d.underworld().upgrade_building = UwB::Gate;
    d.underworld().upgrade_finish = d.in(std::chrono::seconds(1100));
    d.session.on[CommandKind::UnderworldUpgradeFinish] =
        [c = charged](GameState& s, const auto&) -> std::expected<void, GameError> {
      s.character.mushrooms -= c;
      return {};
    };
    ASSERT_TRUE(d.run());
    EXPECT_EQ(d.actions(), (std::vector<std::string>{"UnderworldBuildFinished:2/2", "Poll:"}));
    EXPECT_EQ(d.regs.fortress.early_finish_is_off(d.key, "underworld_build"), off);
    EXPECT_FALSE(d.regs.fortress.early_finish_is_off(d.key, "fortress_build"));
  }
}

TEST(UnderworldRun, StartsRefusalsAndTheEvenMark) {
  UwDay day;
  day.config.upgrade_underworld_building = true;
  day.config.auto_underworld_upgrade_goblin = true;
  day.state().character.silver = 1000;
  day.underworld().souls_current = 1000;
  day.underworld().units[0].upgrade_cost = {{}, 10, 10};
  day.session.on[CommandKind::UnderworldUpgradeStart] = [](GameState&,
                                                           const auto&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("need higher building1"));
  };
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::underworld"});
  ASSERT_TRUE(day.run());
  // Even: the Gate (lowest level, lowest index after the Heart) is refused; the units come next.
  EXPECT_EQ(day.actions(), (std::vector<std::string>{"UnderworldBuildStart:2/0", "UnderworldUpgradeUnit:1"}));
  EXPECT_TRUE(logs.contains("the Heart of Darkness has to be raised first"));

  // The refused Gate is passed over for 1800 s by the Even order: the next building goes.
  day.session.on.erase(CommandKind::UnderworldUpgradeStart);
  day.session.sent.clear();
  day.clock.advance(std::chrono::seconds(1799));
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.actions(), (std::vector<std::string>{"UnderworldBuildStart:3/0"}));
  // Then the Gate is chosen again; it waits for a changed underworld, and nothing goes instead, nor
  // does a line say it goes up.
  day.session.sent.clear();
  day.clock.advance(std::chrono::seconds(1));
  const auto upgrading = logs.count("Upgrading Gate");
  EXPECT_GT(upgrading, 0u) << "the first start of the Gate says it goes up";
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.count(CommandKind::UnderworldUpgradeStart), 0u);
  EXPECT_EQ(logs.count("Upgrading Gate"), upgrading);
  day.underworld().souls_current += 1;
  ASSERT_TRUE(day.run());
  ASSERT_FALSE(day.actions().empty());
  EXPECT_EQ(day.actions().front(), "UnderworldBuildStart:2/0");
}

// Accepted, a start counts only when the answer shows the chosen building (the Gate) going up with a
// new finish: the event goes out and the run ends before the units.
TEST(UnderworldRun, OnlyTheChosenBuildingGoingUpIsAStart) {
  const struct {
    const char* name;
    std::optional<UwB> building;
    bool finish;
    bool started;
  } cases[] = {
      {"the Gate with a finish", UwB::Gate, true, true},
      {"another building with a finish", UwB::GoldPit, true, false},
      {"a finish for no building", std::nullopt, true, false},
      {"the Gate without a finish", UwB::Gate, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UwDay day;
    day.config.upgrade_underworld_building = day.config.auto_underworld_upgrade_goblin = true;
    day.state().character.silver = 1000;
    day.underworld().souls_current = 1000;
    day.underworld().units[0].upgrade_cost = {{}, 10, 10};
    day.session.on[CommandKind::UnderworldUpgradeStart] = [&c, finish = day.in(std::chrono::hours(1))](
                                                              GameState& s,
                                                              const auto&) -> std::expected<void, GameError> {
      s.underworld->upgrade_building = c.building;
      if (c.finish) {
        s.underworld->upgrade_finish = finish;
        s.underworld->upgrade_finish_stamp = 5;
      }
      return {};
    };
    ASSERT_TRUE(day.run());
    ASSERT_FALSE(day.actions().empty());
    EXPECT_EQ(day.actions().front(), "UnderworldBuildStart:2/0");
    EXPECT_EQ(day.session.count(CommandKind::UnderworldUnitUpgrade), c.started ? 0u : 1u);
    EXPECT_EQ(day.regs.activity_events.drain_activity_events().find("(Underworld)") != std::string::npos,
              c.started);
  }
}

TEST(UnderworldRun, AUnitUpgradeWhoseAnswerSpendsNothingWaitsForAChangeOrTheNextDay) {
  UwDay day;
  day.config.auto_underworld_upgrade_goblin = day.config.auto_underworld_upgrade_troll = true;
  day.state().character.silver = 1000;
  day.underworld().souls_current = 1000;
  day.underworld().units[0].upgrade_cost = {{}, 10, 10};
  day.underworld().units[1].upgrade_cost = {{}, 10, 10};
  day.underworld().units[1].upgraded_amount = 1;  // the Goblin goes first
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::engine"});
  for (int cycle = 0; cycle < 5; ++cycle)
    ASSERT_TRUE(day.run());
  // While the Goblin waits the Troll does not get its turn.
  EXPECT_EQ(day.actions(), (std::vector<std::string>{"UnderworldUpgradeUnit:1"}));
  EXPECT_EQ(logs.count("UnderworldUnitUpgrade: the game's answer left what it changes as it was"), 1u);
  day.underworld().souls_current = 990;  // spent after all: it may go again
  ASSERT_TRUE(day.run());
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.actions().size(), 2u);
  day.clock.advance(std::chrono::hours(24));
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.actions(), (std::vector<std::string>{"UnderworldUpgradeUnit:1", "UnderworldUpgradeUnit:1",
                                                     "UnderworldUpgradeUnit:1"}));
}

// The paid finish, the start and the unit upgrade against answers that change nothing (or refuse):
// one send, then a wait until the underworld changes.
TEST(UnderworldRun, AnActionAnsweredWithoutAChangeWaitsForTheUnderworldToChange) {
  auto early = [](UwDay& d) {
    d.config.underworld_build_skip = true;
    d.config.underworld_build_skip_time = 30;
    d.underworld().upgrade_building = UwB::Gate;
    d.underworld().upgrade_finish = d.in(std::chrono::seconds(1100));
    d.underworld().upgrade_finish_stamp = 1;
  };
  auto start = [](UwDay& d) {
    d.config.upgrade_underworld_building = true;
    d.state().character.silver = 1000;
    d.underworld().souls_current = 1000;
  };
  // Two buildings to start in the Even order, the Gate and the Gold Pit.
  auto two_to_build = [&](UwDay& d) {
    start(d);
    d.config.underworld_exclude = {"HeartOfDarkness",  "SoulExtractor", "GoblinPit",      "TortureChamber",
                                   "GladiatorTrainer", "TrollBlock",    "Adventuromatic", "Keeper"};
  };
  // A guide order, which passes no refused building over: the Soul Extractor is next in it.
  auto guided = [&](UwDay& d) {
    start(d);
    d.config.underworld_building_order = tovik_sf_lib::config::BuildingOrder::DurqGhost;
  };
  auto gate_up = [](Underworld& u) { ++uw_level(u, UwB::Gate); };
  auto more_souls = [](Underworld& u) { u.souls_current += 1; };
  const struct {
    const char* name;
    std::function<void(UwDay&)> set;
    CommandKind kind;
    std::function<void(Underworld&)> change;
    // Sends, each of another building, before the step falls quiet: a refused start passes that
    // building over in the Even order and asks for the next one.
    std::size_t quiet_after = 1;
    // Waited out before the world changes, in which the world stays as it was: the half hour that
    // passes a refused building over.
    std::chrono::minutes marks{0};
  } cases[] = {
      {"early finish", early, CommandKind::UnderworldUpgradeFinish, gate_up},
      {"refused early finish", tovik_sf_test::refused<UwDay>(early, CommandKind::UnderworldUpgradeFinish),
       CommandKind::UnderworldUpgradeFinish, gate_up},
      {"start accepted, nothing built", start, CommandKind::UnderworldUpgradeStart, more_souls},
      {"start refused", tovik_sf_test::refused<UwDay>(two_to_build, CommandKind::UnderworldUpgradeStart),
       CommandKind::UnderworldUpgradeStart, more_souls, 2, std::chrono::minutes(30)},
      {"start refused in a guide order",
       tovik_sf_test::refused<UwDay>(guided, CommandKind::UnderworldUpgradeStart),
       CommandKind::UnderworldUpgradeStart, more_souls},
      {"unit upgrade: the Goblin, never the Troll instead",
       [](UwDay& d) {
         d.config.auto_underworld_upgrade_goblin = d.config.auto_underworld_upgrade_troll = true;
         d.state().character.silver = 1000;
         d.underworld().souls_current = 1000;
         d.underworld().units[0].upgrade_cost = d.underworld().units[1].upgrade_cost = {{}, 10, 10};
         d.underworld().units[1].upgraded_amount = 1;
       },
       CommandKind::UnderworldUnitUpgrade, [](Underworld& u) { ++u.units[0].level; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UwDay day;
    c.set(day);
    for (int cycle = 0; cycle < 5; ++cycle) {
      (void)day.run();
      day.clock.advance(std::chrono::minutes(2));
    }
    EXPECT_EQ(day.session.count(c.kind), c.quiet_after);
    std::set<std::string> asked;
    for (const auto& cmd : day.session.sent)
      if (cmd.kind() == c.kind) asked.insert(cmd.request_text().value_or("?"));
    EXPECT_EQ(asked.size(), c.quiet_after);
    // Its marks over, a building is chosen again, and against the same world it still waits.
    day.clock.advance(c.marks);
    (void)day.run();
    EXPECT_EQ(day.session.count(c.kind), c.quiet_after);
    c.change(day.underworld());
    (void)day.run();
    EXPECT_EQ(day.session.count(c.kind), c.quiet_after + 1);
  }
}

// The paid finish's line says what the answer shows: an upgrade still going up is not "finished".
TEST(UnderworldRun, APaidFinishTheAnswerLeavesRunningIsNotReportedAsFinished) {
  UwDay day;
  day.config.underworld_build_skip = true;
  day.config.underworld_build_skip_time = 60;
  day.underworld().upgrade_building = UwB::Gate;
  day.underworld().upgrade_finish = day.in(std::chrono::minutes(59) + std::chrono::seconds(30));
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::underworld"});
  for (int cycle = 0; cycle < 3; ++cycle)
    ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.count(CommandKind::UnderworldUpgradeFinish), 1u);
  // Only the wait's own line, once.
  EXPECT_FALSE(logs.contains("Gate early for"));
  EXPECT_EQ(logs.count("Underworld: the game's answer to finishing Gate early left the upgrade as it was"),
            1u);

  // Finished: the line gives what it cost.
  UwDay done;
  done.config.underworld_build_skip = true;
  done.config.underworld_build_skip_time = 60;
  done.underworld().upgrade_building = UwB::Gate;
  done.underworld().upgrade_finish = done.in(std::chrono::minutes(59) + std::chrono::seconds(30));
  done.session.on[CommandKind::UnderworldUpgradeFinish] = [](GameState& s,
                                                             const auto&) -> std::expected<void, GameError> {
    s.character.mushrooms -= 5;
    s.underworld->upgrade_building.reset();
    s.underworld->upgrade_finish.reset();
    ++s.underworld->buildings[static_cast<std::size_t>(UwB::Gate)].level;
    return {};
  };
  ASSERT_TRUE(done.run());
  EXPECT_TRUE(logs.contains(
      "Underworld: finished Gate early for 5 mushroom(s) (estimated 6), 59 minutes ahead of the timer."));
}

// The due finish whose answer leaves the upgrade running waits for a change, as every repeated action.
TEST(UnderworldRun, ADueFinishWhoseAnswerLeavesTheUpgradeRunningWaitsForAChange) {
  UwDay day;
  day.config.underworld_build_skip = false;
  day.underworld().upgrade_building = UwB::Gate;
  day.underworld().upgrade_finish = day.in(-std::chrono::seconds(10));
  for (int cycle = 0; cycle < 5; ++cycle)
    ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.count(CommandKind::UnderworldUpgradeFinish), 1u);
  uw_level(day.underworld(), UwB::Gate) = 2;  // the world moved on
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.count(CommandKind::UnderworldUpgradeFinish), 2u);
}

TEST(UnderworldRun, LureFights) {
  auto lure_day = [](UwDay& d) {
    d.config.auto_underworld_enable_fights = true;
    d.underworld().buildings[static_cast<std::size_t>(UwB::Gate)].level = 9;
    d.underworld().lure_suggestion = 77;
  };
  UwDay capped;
  lure_day(capped);
  capped.underworld().lured_today = 5;  // Gate 9 still gives five lures a day
  ASSERT_TRUE(capped.run());
  EXPECT_TRUE(capped.actions().empty());

  // A list left from an earlier answer names no suggestion: nothing is attacked.
  UwDay stale;
  lure_day(stale);
  tovik_sf_core::gamestate::HallOfFamePlayer old;
  old.name = "Old";
  stale.state().hall_of_fames.players = {old};
  ASSERT_TRUE(stale.run());
  EXPECT_EQ(stale.actions(),
            (std::vector<std::string>{"PlayerGetHallOfFame:-4//0/0", "PlayerGetHallOfFame:77//0/0"}));

  // The suggestion's player is looked up and fought; "no more ... today" ends the run quietly.
  for (auto [refusal, ok] :
       {std::pair<std::string, bool>{"No more fights TODAY", true}, {"no more fights", false}}) {
    UwDay d;
    lure_day(d);
    d.session.on[CommandKind::ViewLureSuggestion] = [](GameState& s,
                                                       const auto&) -> std::expected<void, GameError> {
      tovik_sf_core::gamestate::HallOfFamePlayer p;
      p.name = "Lured";
      s.hall_of_fames.players = {p};
      return {};
    };
    d.session.on[CommandKind::ViewPlayer] = [](GameState& s, const auto&) -> std::expected<void, GameError> {
      tovik_sf_core::gamestate::OtherPlayer p;
      p.name = "Lured";
      p.player_id = 4242;
      s.lookup.insert_player(p);
      return {};
    };
    d.session.on[CommandKind::UnderworldAttack] =
        [r = refusal](GameState&, const auto&) -> std::expected<void, GameError> {
      return std::unexpected(GameError::server_error(r));
    };
    EXPECT_EQ(d.run().has_value(), ok) << refusal;
    EXPECT_EQ(d.actions().back(), "UnderworldAttack:4242");
  }
}

}  // namespace
