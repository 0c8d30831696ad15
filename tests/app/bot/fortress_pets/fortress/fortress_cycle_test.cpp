// One fortress cycle against a scripted session: the order of its steps, collection, early finishes
// and their kill switch, units and the closed barracks, the Hall of Knights' waits, the gem mine and
// the attack.

#include "app/bot/fortress_pets/fortress/mod.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/engine/engine.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/fortress_pets/fortress/gems.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/registries.hpp"
#include "tests/app/bot/fortress_pets/refused_world.hpp"
#include "tests/support/bot_day.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/port_day.hpp"

namespace {

namespace ftmod = tovik_sf_lib::bot::fortress;
namespace ftgems = tovik_sf_lib::bot::fortress::gems;
namespace cmd = tovik_sf_core::command::cmd;
using FcB = tovik_sf_core::command::FortressBuildingType;
using FcR = tovik_sf_core::command::FortressResourceType;
using tovik_sf_core::GameError;
using tovik_sf_core::command::CommandKind;
using tovik_sf_core::gamestate::GameState;

// A fortress day on a session answering per command kind, or (PortDay) on the port a module really
// sends through, with its wait for a changed world.
template <typename Base = tovik_sf_test::KindBotDay>
struct BasicFtDay : Base {
  using Base::clock;
  using Base::config;
  using Base::context;
  using Base::key;
  using Base::regs;
  using Base::session;
  using Base::state;
  BasicFtDay() {
    state().character.level = 200;
    state().character.silver = 1'000'000;
    state().character.mushrooms = 100;
    state().character.backpack.resize(3);
    state().fortress.emplace();
    fortress().buildings[0].level = 10;
    config.auto_fortress_gather_wood = config.auto_fortress_gather_stone = config.auto_fortress_gather_exp =
        false;
    config.auto_fortress_secret_storage = config.auto_fortress_search_gems = false;
    config.auto_fortress_upgrade_buildings = false;
    config.auto_fortress_build_soldier = config.auto_fortress_build_mage = config.auto_fortress_build_archer =
        false;
    config.auto_fortress_upgrade_soldier = config.auto_fortress_upgrade_mage =
        config.auto_fortress_upgrade_archer = false;
    config.auto_fortress_upgrade_hok = false;
    config.fortress_attacks = false;
    config.min_mushrooms = 0;
  }
  ~BasicFtDay() { tovik_sf_lib::battle_history::take_pending(key); }
  tovik_sf_core::gamestate::Fortress& fortress() { return *state().fortress; }
  // Building upgrades on, with buildings below the Fortress's level and the means to raise them.
  void buildable() {
    config.auto_fortress_upgrade_buildings = true;
    config.fortress_building_order = tovik_sf_lib::config::BuildingOrder::Even;
    for (std::size_t i = 0; i < 12; ++i) {
      fortress().buildings[i].level = i == 0 ? 10 : 5;
      fortress().buildings[i].upgrade_cost = {{}, 100, 10, 10};
    }
    fortress().resources[0].current = fortress().resources[1].current = 900;
    fortress().resources[0].limit = fortress().resources[1].limit = 1000;
  }
  tovik_sf_core::LocalDateTime now() {
    return tovik_sf_core::LocalDateTime{
        std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.system_now()).time_since_epoch()};
  }
  tovik_sf_core::LocalTime in(std::chrono::seconds s) {
    return std::chrono::floor<std::chrono::seconds>(now()) + s;
  }
  tovik_sf_lib::bot::ModuleResult cycle() {
    auto day = context();
    return ftmod::fortress_cycle(day);
  }
  tovik_sf_lib::bot::ModuleResult run() {
    auto day = context();
    return ftmod::run_fortress(day);
  }
  std::vector<std::string> requests() const { return session.requests(); }
  std::size_t count(CommandKind kind) const { return session.count(kind); }
  std::string events() { return regs.activity_events.drain_activity_events(); }
};
using FtDay = BasicFtDay<>;

TEST(FortressCycle, CollectionEstimatesOrderAndIntervals) {
  FtDay day;
  auto& f = day.fortress();
  f.last_collectable_updated = day.in(-std::chrono::minutes(30));
  f.resources[0].production.per_hour = 3600;
  EXPECT_EQ(ftmod::estimated_collectable(f, FcR::Wood, day.now()), 1800u);
  f.resources[0].production.limit = 1000;
  EXPECT_EQ(ftmod::estimated_collectable(f, FcR::Wood, day.now()), 1000u);
  f.resources[2].production.per_hour = 3600;
  f.resources[2].production.limit = 1000;
  EXPECT_EQ(ftmod::estimated_collectable(f, FcR::Experience, day.now()), 1800u);  // experience is not capped

  // Wood before Stone; Stone in the next cycle.
  day.config.auto_fortress_gather_wood = day.config.auto_fortress_gather_stone = true;
  f.resources[0].limit = f.resources[1].limit = 5000;
  f.resources[1].production.last_collectable = 50;
  ASSERT_TRUE(day.cycle());
  ASSERT_TRUE(day.cycle());
  EXPECT_EQ(day.requests(), (std::vector<std::string>{"FortressGather:1", "FortressGather:2"}));
  EXPECT_NE(day.events().find("Collected {amount} {resource} from the Fortress"), std::string::npos);

  // Intervals below 5 minutes count as 5; 6 stays 6.
  struct Case {
    std::uint32_t interval;
    int minutes_until_next;
  };
  for (const auto& c : {Case{0, 5}, Case{3, 5}, Case{6, 6}}) {
    FtDay d;
    d.config.auto_fortress_gather_stone = true;
    d.config.fortress_collect_stone_interval_min = c.interval;
    d.fortress().resources[1] = {100, 5000, 0, {40, 0, 0, 0}, {}};
    ASSERT_TRUE(d.cycle());
    d.clock.advance(std::chrono::minutes(c.minutes_until_next) - std::chrono::seconds(1));
    ASSERT_TRUE(d.cycle());
    EXPECT_EQ(d.count(CommandKind::FortressGather), 1u) << c.interval;
    d.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(d.cycle());
    EXPECT_EQ(d.count(CommandKind::FortressGather), 2u) << c.interval;
  }
}

TEST(FortressCycle, FullWarehouseAndSecretStorage) {
  FtDay day;
  day.config.auto_fortress_gather_wood = day.config.auto_fortress_gather_exp = true;
  auto& f = day.fortress();
  f.resources[0] = {1000, 1000, 0, {300, 0, 0, 0}, {}};
  f.resources[2] = {5000, 5000, 0, {20, 0, 0, 0}, {}};
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::fortress"});
  ASSERT_TRUE(day.cycle());
  EXPECT_EQ(day.requests(),
            (std::vector<std::string>{"FortressGather:3"}));  // experience, though at its limit
  ASSERT_TRUE(day.cycle());
  EXPECT_EQ(logs.count("Fortress: Wood not collected: the warehouse is full (1000/1000)"), 1u);

  FtDay secret;
  secret.config.auto_fortress_secret_storage = true;
  secret.fortress().resources[0] = {900, 1000, 0, {}, {500, 0}};
  ASSERT_TRUE(secret.cycle());
  const auto* sent = secret.session.sent.at(0).get_if<cmd::FortressGatherSecretStorage>();
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->wood, 100u);
  EXPECT_EQ(sent->stone, 0u);
}

TEST(FortressCycle, EarlyFinishEstimateAndItsKillSwitch) {
  for (auto [secs, want] : {std::pair{1500, 3u}, {600, 1u}, {601, 2u}, {1, 1u}})
    EXPECT_EQ(ftmod::early_finish_estimate(secs), want) << secs;

  FtDay day;
  day.config.fortress_build_skip = true;
  day.config.fortress_build_skip_time = 30;
  auto& f = day.fortress();
  f.building_upgrade.target = FcB::Academy;
  f.building_upgrade.finish = day.in(std::chrono::minutes(25));
  day.session.on[CommandKind::FortressBuildFinish] = [](GameState& s,
                                                        const auto&) -> std::expected<void, GameError> {
    s.character.mushrooms -= 10;
    return {};
  };
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::fortress"});
  ASSERT_TRUE(day.cycle());
  EXPECT_EQ(day.requests(), (std::vector<std::string>{"FortressBuildFinished:6/3", "Poll:"}));
  EXPECT_TRUE(
      logs.contains("Fortress: finishing Academy early was estimated at 3 mushrooms and actually cost 10 "
                    "(balance 100 -> 90)"));
  EXPECT_TRUE(day.regs.fortress.early_finish_is_off(day.key, "fortress_build"));
  EXPECT_FALSE(day.regs.fortress.early_finish_is_off(day.key, "underworld_build"));
  ASSERT_TRUE(day.cycle());
  EXPECT_EQ(day.count(CommandKind::FortressBuildFinish), 1u);

  // The finish time passed: the free finish.
  day.clock.advance(std::chrono::minutes(26));
  ASSERT_TRUE(day.cycle());
  EXPECT_EQ(day.requests().back(), "FortressBuildFinished:6/0");
}

// Every action of the cycle against answers that change nothing (or refuse): one send, then a wait
// until the fortress changes, with building upgrades on and a building to start in every row (a
// start the game takes goes up). While an action waits its step does nothing: no other candidate
// goes instead, and a due upgrade that waits is not built over.
TEST(FortressCycle, AnActionAnsweredWithoutAChangeWaitsAndItsStepDoesNothing) {
  using tovik_sf_core::gamestate::Fortress;
  auto due = [](FtDay& d) {
    d.fortress().building_upgrade.target = FcB::Academy;
    d.fortress().building_upgrade.finish = d.in(-std::chrono::seconds(10));
    d.fortress().building_upgrade.finish_stamp = 1;
  };
  auto early = [](FtDay& d) {
    d.config.fortress_build_skip = true;
    d.config.fortress_build_skip_time = 30;
    d.fortress().building_upgrade.target = FcB::Academy;
    d.fortress().building_upgrade.finish = d.in(std::chrono::minutes(25));
    d.fortress().building_upgrade.finish_stamp = 1;
  };
  auto train = [](FtDay& d) {
    d.config.auto_fortress_build_soldier = d.config.auto_fortress_build_mage = true;
    d.fortress().units[0].limit = d.fortress().units[1].limit = 15;
  };
  auto reroll = [](FtDay& d) {
    d.config.fortress_attacks = true;
    d.fortress().attack_target = 0;
  };
  // Two buildings to start, the Wall and the Academy: the rest, the Fortress too, cost more than the
  // character holds.
  auto two_to_build = [](FtDay& d) {
    for (std::size_t i = 0; i < 12; ++i)
      if (i != static_cast<std::size_t>(FcB::Wall) && i != static_cast<std::size_t>(FcB::Academy))
        d.fortress().buildings[i].upgrade_cost.silver = 1'000'000'000;
  };
  auto academy_up = [](Fortress& f) { ++f.buildings[static_cast<std::size_t>(FcB::Academy)].level; };
  auto more_wood = [](Fortress& f) { f.resources[0].current += 10; };
  auto soldiers_home = [](Fortress& f) { f.units[0].count = 3; };
  const struct {
    const char* name;
    std::function<void(FtDay&)> set;
    CommandKind kind;
    std::function<void(Fortress&)> change;
    // Never sent in that row: the candidate a waiting action must not hand its turn to.
    std::optional<CommandKind> never;
    // Sends, each of another candidate, before the step falls quiet: a start that the game refuses or
    // does not show passes that building over and asks for the next one.
    std::size_t quiet_after = 1;
    // Waited out before the world changes, in which the world stays as it was: the half hour that
    // passes a building over.
    std::chrono::minutes marks{0};
  } cases[] = {
      {"due finish", due, CommandKind::FortressBuildFinish, academy_up, CommandKind::FortressBuild},
      {"early finish", early, CommandKind::FortressBuildFinish, academy_up, std::nullopt},
      {"refused early finish", tovik_sf_test::refused<FtDay>(early, CommandKind::FortressBuildFinish),
       CommandKind::FortressBuildFinish, academy_up, std::nullopt},
      {"secret storage: the Wood, never the Stone instead",
       [](FtDay& d) {
         d.config.auto_fortress_secret_storage = true;
         d.fortress().resources[0].secret_storage.amount = 500;
         d.fortress().resources[1].secret_storage.amount = 500;
       },
       CommandKind::FortressGatherSecretStorage, [](Fortress& f) { f.resources[0].current = 950; },
       std::nullopt},
      {"start accepted without starting",
       [&](FtDay& d) {
         two_to_build(d);
         d.session.on.erase(CommandKind::FortressBuild);
       },
       CommandKind::FortressBuild, more_wood, std::nullopt, 2, std::chrono::minutes(30)},
      {"start refused", tovik_sf_test::refused<FtDay>(two_to_build, CommandKind::FortressBuild),
       CommandKind::FortressBuild, more_wood, std::nullopt, 2, std::chrono::minutes(30)},
      {"training that shows no unit", train, CommandKind::FortressBuildUnit, soldiers_home, std::nullopt},
      {"refused training", tovik_sf_test::refused<FtDay>(train, CommandKind::FortressBuildUnit),
       CommandKind::FortressBuildUnit, soldiers_home, std::nullopt},
      {"training whose answer spends but shows no unit",
       [&](FtDay& d) {
         train(d);
         d.session.on[CommandKind::FortressBuildUnit] = [](GameState& s,
                                                           const auto&) -> std::expected<void, GameError> {
           s.fortress->resources[0].current -= 5;
           return {};
         };
       },
       CommandKind::FortressBuildUnit, soldiers_home, std::nullopt},
      {"gem search finished early",
       [](FtDay& d) {
         d.config.auto_fortress_search_gems = d.config.fortress_search_gems_skip = true;
         d.config.fortress_search_gems_skip_time = 20;
         d.fortress().buildings[static_cast<std::size_t>(FcB::GemMine)].level = 5;
         d.fortress().gem_search.finish = d.in(std::chrono::minutes(15));
         d.fortress().gem_search.finish_stamp = 1;
       },
       CommandKind::FortressGemStoneSearchFinish, [](Fortress& f) { f.gem_search.finish_stamp = 2; },
       std::nullopt},
      {"free reroll for an opponent", reroll, CommandKind::FortressNewEnemy,
       [](Fortress& f) { f.attack_target.reset(); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FtDay day;
    day.session.watched_by(day.regs, day.key);
    day.buildable();
    // A start goes up, so the later steps get their turn once the building step has built.
    day.session.on[CommandKind::FortressBuild] =
        [&day](GameState& s, const auto& command) -> std::expected<void, GameError> {
      auto& up = s.fortress->building_upgrade;
      up.target = command.template get_if<cmd::FortressBuild>()->f_type;
      up.finish = day.in(std::chrono::hours(3));
      ++up.finish_stamp;
      return {};
    };
    c.set(day);
    const auto sent = [&] {
      // The one-unit retry belongs to the same send.
      std::vector<std::string> out;
      for (const auto& cmd : day.session.sent)
        if (cmd.kind() == c.kind)
          if (const auto* unit = cmd.get_if<cmd::FortressBuildUnit>(); !unit || unit->count != 1)
            out.push_back(cmd.request_text().value_or("?"));
      return out;
    };
    const auto sends = [&] { return sent().size(); };
    for (int cycle = 0; cycle < 5; ++cycle) {
      ASSERT_TRUE(day.run());
      day.clock.advance(std::chrono::minutes(2));
    }
    EXPECT_EQ(sends(), c.quiet_after);
    const auto texts = sent();
    EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), c.quiet_after);
    if (c.never) {
      EXPECT_EQ(day.count(*c.never), 0u);
    }
    // Its marks over, a building is chosen again, and against the same world it still waits.
    day.clock.advance(c.marks);
    ASSERT_TRUE(day.run());
    EXPECT_EQ(sends(), c.quiet_after);
    c.change(day.fortress());
    ASSERT_TRUE(day.run());
    EXPECT_EQ(sends(), c.quiet_after + 1);
  }
}

TEST(FortressCycle, TrainingRefusedWhileBuildingClosesTheBarracks) {
  FtDay day;
  day.config.auto_fortress_build_soldier = true;
  auto& f = day.fortress();
  f.buildings[static_cast<std::size_t>(FcB::Barracks)].level = 5;
  f.units[0] = {};
  f.units[0].limit = 15;
  f.units[0].count = 5;
  f.building_upgrade.target = FcB::Wall;
  f.building_upgrade.finish = day.in(std::chrono::hours(2));
  day.session.on[CommandKind::FortressBuildUnit] = [](GameState&,
                                                      const auto&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("Cannot do that while building"));
  };
  ASSERT_TRUE(day.cycle());
  EXPECT_EQ(day.requests(), (std::vector<std::string>{"FortressBuildUnitStart:1/10"}));  // no one-unit retry
  ASSERT_TRUE(day.cycle());
  EXPECT_EQ(day.count(CommandKind::FortressBuildUnit), 1u);  // closed while the Wall goes up

  f.building_upgrade = {};
  day.session.on.erase(CommandKind::FortressBuildUnit);
  ASSERT_TRUE(day.cycle());
  EXPECT_EQ(day.count(CommandKind::FortressBuildUnit), 2u);

  // Any other refusal is retried once with one unit.
  FtDay other;
  other.config.auto_fortress_build_soldier = true;
  other.fortress().units[0].limit = 3;
  other.session.on[CommandKind::FortressBuildUnit] = [](GameState&,
                                                        const auto&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("not enough stone"));
  };
  ASSERT_TRUE(other.cycle());
  EXPECT_EQ(other.requests(),
            (std::vector<std::string>{"FortressBuildUnitStart:1/3", "FortressBuildUnitStart:1/1"}));
}

TEST(FortressCycle, UnitUpgradeAndTheHallOfKnightsWaits) {
  FtDay day;
  day.config.auto_fortress_upgrade_soldier = true;
  auto& f = day.fortress();
  f.resources[0].current = f.resources[1].current = 10'000;
  f.units[0].level = 10;  // at the Fortress level: never upgraded
  ASSERT_TRUE(day.cycle());
  EXPECT_TRUE(day.session.sent.empty());

  day.config.auto_fortress_upgrade_hok = true;
  day.config.save_money = true;
  day.config.min_gold = 1'000'000;  // the reserve does not apply to the Hall of Knights
  f.hall_of_knights_level = 7;
  f.hall_of_knights_upgrade_price = {{}, 500, 100, 100};
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::fortress"});
  const std::vector<std::chrono::seconds> waits = {std::chrono::seconds(60), std::chrono::minutes(60),
                                                   std::chrono::minutes(120)};
  ASSERT_TRUE(day.cycle());
  EXPECT_EQ(day.count(CommandKind::FortressUpgradeHallOfKnights), 1u);
  std::size_t asked = 1;
  for (const auto wait : waits) {
    day.clock.advance(wait - std::chrono::seconds(1));
    ASSERT_TRUE(day.cycle());
    EXPECT_EQ(day.count(CommandKind::FortressUpgradeHallOfKnights), asked);
    day.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(day.cycle());
    EXPECT_EQ(day.count(CommandKind::FortressUpgradeHallOfKnights), ++asked);
  }
  EXPECT_TRUE(logs.contains(
      "Fortress: the Hall of Knights stayed at level 7 after the last upgrade,                      "
      "although the server took it. Asking again now, and then only after 60                      "
      "minute(s)"));
  f.hall_of_knights_level = 8;  // it went up: asked at once
  ASSERT_TRUE(day.cycle());
  EXPECT_EQ(day.count(CommandKind::FortressUpgradeHallOfKnights), asked + 1);
}

TEST(FortressCycle, BuildingUpgradeRefusalsAndTheEarlyHold) {
  FtDay day;
  day.config.auto_fortress_upgrade_buildings = true;
  day.config.fortress_building_order = tovik_sf_lib::config::BuildingOrder::Even;
  auto& f = day.fortress();
  for (auto& b : f.buildings)
    b.upgrade_cost = {{}, 100, 10, 10};
  for (std::size_t i = 1; i < 12; ++i)
    f.buildings[i].level = 10;
  f.buildings[static_cast<std::size_t>(FcB::Quarry)].level = 1;
  f.resources[0].current = f.resources[1].current = 1000;
  day.session.on[CommandKind::FortressBuild] = [](GameState&, const auto&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("no"));
  };
  tovik_sf_test::LogCapture refused_logs({"tovik_sf_lib::bot::fortress"});
  ASSERT_TRUE(day.cycle());
  day.session.on[CommandKind::FortressBuild] = [](GameState& s,
                                                  const auto&) -> std::expected<void, GameError> {
    s.fortress->building_upgrade.target = FcB::Fortress;
    return {};
  };
  ASSERT_TRUE(day.cycle());  // the Quarry is passed over for half an hour: the next building goes
  EXPECT_EQ(day.requests(), (std::vector<std::string>{"FortressBuildStart:4/0", "FortressBuildStart:1/0"}));
  EXPECT_NE(day.events().find("Upgrading {building} to level {level}"), std::string::npos);
  // The wait holds the Quarry alone, so the log does not say that nothing else is built.
  EXPECT_TRUE(refused_logs.contains("Passing over it for half an hour and building something else."));
  EXPECT_FALSE(refused_logs.contains("no building is started"));

  // Accepted, but the answer shows another building going up: no start of this one.
  FtDay other;
  other.buildable();
  other.session.on[CommandKind::FortressBuild] = [](GameState& s,
                                                    const auto&) -> std::expected<void, GameError> {
    s.fortress->building_upgrade.target = FcB::Wall;
    return {};
  };
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::fortress"});
  ASSERT_TRUE(other.cycle());
  EXPECT_EQ(other.count(CommandKind::FortressBuild), 1u);
  EXPECT_EQ(other.events().find("Upgrading"), std::string::npos);
  EXPECT_TRUE(logs.contains("Fortress: the server refused to start "));

  EXPECT_EQ(ftgems::fortress_early_hold_cap(99), 1u);
  EXPECT_EQ(ftgems::fortress_early_hold_cap(120), 10u);
  EXPECT_EQ(ftgems::fortress_early_hold_cap(150), std::nullopt);
  for (auto [existing, want] : {std::pair{5u, 5u}, {0u, 10u}, {30u, 10u}}) {
    tovik_sf_lib::bot::BotConfig held;
    held.fortress_max_levels = {{"GemMine", existing}, {"gem mine", 3}};
    ftgems::apply_early_hold(held, 10);
    EXPECT_EQ(held.fortress_max_levels.at("GemMine"), want);
    EXPECT_EQ(held.fortress_max_levels.at("gem mine"), 3u);
  }
}

tovik_sf_core::gamestate::Item ft_gem(tovik_sf_core::gamestate::GemType type, std::uint32_t value) {
  tovik_sf_core::gamestate::Item item;
  item.typ = tovik_sf_core::gamestate::ItemType::of(tovik_sf_core::gamestate::ItemType::Kind::Gem);
  item.typ.gem = {type, value};
  return item;
}

TEST(FortressGems, NamesAndArrivals) {
  for (auto [raw, want] : {std::pair<std::int64_t, std::string_view>{31, "Intelligence"},
                           {45, "Constitution"},  // the tens digit names the gem
                           {61, "Black"},
                           {85, "?"},
                           {9, "?"}})
    EXPECT_EQ(ftgems::gem_digit_name(raw), want) << raw;

  using tovik_sf_core::gamestate::GemType;
  const ftgems::Backpack before = {ft_gem(GemType::Luck, 10), std::nullopt, std::nullopt};
  const ftgems::Backpack one = {ft_gem(GemType::Luck, 10), ft_gem(GemType::Strength, 30), std::nullopt};
  const ftgems::Backpack two = {ft_gem(GemType::Luck, 10), ft_gem(GemType::Strength, 30),
                                ft_gem(GemType::All, 40)};
  EXPECT_EQ(ftgems::arrived_gems(ftgems::backpack_gems(one), ftgems::backpack_gems(before)), "Strength");
  EXPECT_EQ(ftgems::arrived_gems(ftgems::backpack_gems(two), ftgems::backpack_gems(before)), std::nullopt);
  EXPECT_EQ(ftgems::arrived_gems(std::nullopt, ftgems::backpack_gems(before)), std::nullopt);

  FtDay day;
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::fortress::gems"});
  ftgems::name_gem(day.regs.fortress, day.key, 31, GemType::Intelligence);
  ftgems::name_gem(day.regs.fortress, day.key, 31, GemType::Intelligence);
  ftgems::name_gem(day.regs.fortress, day.key, 0, std::nullopt);
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_EQ(logs.lines()[0],
            "Fortress: gem collected. Named as: a gem. raw=31, read as Intelligence from the tens digit. "
            "(The ones digit "
            "would say Some(Intelligence); the tens digit is the one that matches what arrives in the bag.)");
}

TEST(FortressGems, CollectFinishEarlyAndStartBackOffs) {
  using tovik_sf_core::gamestate::GemType;
  FtDay day;
  day.config.auto_fortress_search_gems = true;
  auto& f = day.fortress();
  f.buildings[static_cast<std::size_t>(FcB::GemMine)].level = 5;
  f.gem_search.finish = day.in(-std::chrono::minutes(1));
  f.gem_search_target_raw = 12;
  day.state().character.backpack = {ft_gem(GemType::Luck, 10), ft_gem(GemType::Luck, 10),
                                    ft_gem(GemType::Luck, 10)};
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::fortress"});
  ASSERT_TRUE(day.cycle());  // a full bag: nothing sent, once an hour said
  ASSERT_TRUE(day.cycle());
  EXPECT_TRUE(day.session.sent.empty());
  EXPECT_EQ(logs.count("the bag has no free slot for the gem"), 1u);

  // One new gem names its kind; the next try waits 30 minutes.
  day.state().character.backpack[2].reset();
  day.session.on[CommandKind::FortressGemStoneSearchFinish] =
      [](GameState& s, const auto&) -> std::expected<void, GameError> {
    s.character.backpack[2] = ft_gem(GemType::Strength, 50);
    s.fortress->gem_search = {};
    return {};
  };
  ASSERT_TRUE(day.cycle());
  EXPECT_EQ(day.requests(), (std::vector<std::string>{"FortressGemstoneFinished:0"}));
  EXPECT_NE(day.events().find(R"(["gem","Strength"])"), std::string::npos);

  // Finishing early: 1200 s at 20 minutes costs 2 mushrooms; 1201 s is too far out.
  for (auto [left, sent] : {std::pair{1200, true}, {1201, false}}) {
    FtDay d;
    d.config.auto_fortress_search_gems = d.config.fortress_search_gems_skip = true;
    d.config.fortress_search_gems_skip_time = 20;
    d.fortress().gem_search.finish = d.in(std::chrono::seconds(left));
    ASSERT_TRUE(d.cycle());
    EXPECT_EQ(d.requests(),
              sent ? std::vector<std::string>{"FortressGemstoneFinished:2"} : std::vector<std::string>{});
  }

  // Starts that show no search: asked again after 60, 300, 1800 and then every 3600 s; the warning on
  // the third.
  FtDay start;
  start.config.auto_fortress_search_gems = true;
  start.fortress().buildings[static_cast<std::size_t>(FcB::GemMine)].level = 5;
  start.fortress().gem_search.cost = {{}, 10, 0, 0};
  // Each start is charged, so none waits for a changed fortress.
  start.session.on[CommandKind::FortressGemStoneSearch] = [](GameState& s,
                                                             const auto&) -> std::expected<void, GameError> {
    s.character.silver -= 10;
    return {};
  };
  tovik_sf_test::LogCapture start_logs({"tovik_sf_lib::bot::fortress"});
  ASSERT_TRUE(start.cycle());
  for (int wait : {60, 300, 1800, 3600, 3600}) {
    const auto before = start.count(CommandKind::FortressGemStoneSearch);
    start.clock.advance(std::chrono::seconds(wait - 1));
    ASSERT_TRUE(start.cycle());
    EXPECT_EQ(start.count(CommandKind::FortressGemStoneSearch), before) << wait;
    start.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(start.cycle());
    EXPECT_EQ(start.count(CommandKind::FortressGemStoneSearch), before + 1) << wait;
  }
  EXPECT_EQ(start_logs.count("Fortress: the gem mine has been asked to start 3 times"), 1u);
}

// The attack: a booked opponent, 20 soldiers of 20, nothing vetted unless a test asks.
template <typename Base = tovik_sf_test::KindBotDay>
struct BasicFtAttack : BasicFtDay<Base> {
  using BasicFtDay<Base>::config;
  using BasicFtDay<Base>::fortress;
  using BasicFtDay<Base>::session;
  using BasicFtDay<Base>::state;
  BasicFtAttack() {
    config.fortress_attacks = true;
    config.fortress_attack_only_if_worth = false;
    config.fortress_attack_min_loot_per_soldier = 0;
    fortress().units[0].count = 20;
    fortress().units[0].limit = 20;
    fortress().attack_target = 900;
  }
  void opponent(std::uint16_t advice, std::uint64_t wood, std::uint64_t stone, std::string name = "Rival") {
    tovik_sf_core::gamestate::OtherPlayer p;
    p.player_id = 900;
    p.name = std::move(name);
    p.level = 100;
    p.fortress = tovik_sf_core::gamestate::OtherPlayerFortress{};
    p.fortress->soldier_advice = advice;
    p.fortress->lootable_wood = wood;
    p.fortress->lootable_stone = stone;
    state().lookup.insert_player(p);
  }
  std::uint32_t soldiers_sent() const {
    for (const tovik_sf_core::command::Command& c : session.sent)
      if (const auto* a = c.get_if<cmd::FortressAttack>()) return a->soldiers;
    return 0;
  }
};
using FtAttack = BasicFtAttack<>;

TEST(FortressAttack, ArmySizing) {
  struct Case {
    std::function<void(FtAttack&)> set;
    std::uint32_t soldiers;  // 0: no attack
  };
  const std::vector<Case> cases = {
      {[](FtAttack& a) {
         a.config.fortress_attack_use_advice = true;
         a.config.fortress_attack_advice_margin_pct = 10;
         a.opponent(40, 0, 0);
         a.fortress().units[0].count = a.fortress().units[0].limit = 60;
       },
       44},
      {[](FtAttack& a) {
         a.config.fortress_attack_use_advice = true;
         a.config.fortress_attack_advice_margin_pct = 0;
         a.opponent(1, 0, 0);
       },
       1},
      {[](FtAttack& a) { a.config.fortress_attack_max_soldier = 30; }, 20},
      {[](FtAttack& a) {
         a.fortress().units[0].count = a.fortress().units[0].limit = 60;
         a.config.fortress_attack_max_soldier = 30;
       },
       30},
      {[](FtAttack& a) {
         a.config.fortress_attack_min_start_soldiers_pct = 50;
         a.fortress().units[0].count = 9;
       },
       0},
      {[](FtAttack& a) {
         a.config.fortress_attack_min_start_soldiers_pct = 50;
         a.fortress().units[0].count = 10;
       },
       10},
      {[](FtAttack& a) { a.config.fortress_attack_min_soldier = 21; }, 0},
      // Loot per soldier: 1999 across 20 is 99 each, under 100: thrown with one soldier.
      {[](FtAttack& a) {
         a.config.fortress_attack_only_if_worth = true;
         a.config.fortress_attack_min_loot_per_soldier = 100;
         a.config.fortress_partner_max_rerolls = 0;
         a.config.fortress_attack_loose_1_soldier_min = 1;
         a.opponent(0, 1000, 999);
       },
       1},
      {[](FtAttack& a) {
         a.config.fortress_attack_only_if_worth = true;
         a.config.fortress_attack_min_loot_per_soldier = 100;
         a.config.fortress_partner_max_rerolls = 0;
         a.config.fortress_attack_loose_1_soldier_min = 1;
         a.opponent(0, 1000, 1000);
       },
       20},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    FtAttack a;
    cases[i].set(a);
    ASSERT_TRUE(a.cycle());
    EXPECT_EQ(a.soldiers_sent(), cases[i].soldiers) << "case " << i;
  }
}

TEST(FortressAttack, ProtectedPartnersAndRerolls) {
  FtAttack prot;
  prot.config.fortress_protect_chars = {"Rival"};
  prot.config.fortress_partner_max_rerolls = 0;
  prot.opponent(0, 10, 10);
  ASSERT_TRUE(prot.cycle());
  EXPECT_TRUE(prot.session.sent.empty());

  // A partner that is not booked, rerolls used up, one soldier thrown: the lost fight is on purpose.
  FtAttack partner;
  partner.config.fortress_attack_partner = "Friend";
  partner.config.fortress_partner_max_rerolls = 1;
  partner.config.fortress_attack_loose_1_soldier_min = 1;
  partner.opponent(0, 10, 10);
  partner.session.on[CommandKind::FortressAttack] = [](GameState& s,
                                                       const auto&) -> std::expected<void, GameError> {
    s.last_fight.emplace();
    s.last_fight->has_result = true;
    return {};
  };
  ASSERT_TRUE(partner.cycle());
  EXPECT_EQ(partner.requests(), (std::vector<std::string>{"FortressEnemy:0", "FortressAttack:1"}));
  EXPECT_NE(partner.events().find("Fortress attack with {soldiers} soldiers lost on purpose for a new enemy"),
            std::string::npos);

  // Paid rerolls on but the guard refuses: as without paid rerolls, the attack goes out and no
  // paid reroll is asked for.
  FtAttack paid;
  paid.config.fortress_attack_partner = "Friend";
  paid.config.fortress_partner_use_mushroom_reroll = true;
  paid.config.min_mushrooms = 1000;
  paid.fortress().attack_free_reroll = paid.in(std::chrono::hours(1));
  paid.opponent(0, 10, 10);
  ASSERT_TRUE(paid.cycle());
  EXPECT_EQ(paid.requests(), (std::vector<std::string>{"FortressAttack:20"}));
}

TEST(FortressAttack, CounterAttacksAndOpponentRequests) {
  using tovik_sf_core::gamestate::CombatLogType;
  FtAttack a;
  a.config.fortress_counter_attack = true;
  a.fortress().attack_target.reset();
  auto entry = [&](std::int64_t id, std::chrono::seconds ago) {
    return tovik_sf_core::gamestate::CombatLogEntry{id, "Foe" + std::to_string(id), false,
                                                    CombatLogType::FortressDefense, a.in(-ago)};
  };
  a.state().mail.combat_log = {entry(1, std::chrono::hours(25)), entry(2, std::chrono::hours(2)),
                               entry(3, std::chrono::hours(5))};
  a.session.on[CommandKind::FortressChangeEnemy] = [](GameState&,
                                                      const auto&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("gone"));
  };
  a.fortress().attack_free_reroll = a.in(std::chrono::hours(1));
  ASSERT_TRUE(a.cycle());
  ASSERT_TRUE(a.cycle());
  ASSERT_TRUE(a.cycle());
  // The oldest within 24 hours first, each answered once even though the command failed.
  EXPECT_EQ(a.requests(), (std::vector<std::string>{"FortressEnemy:0/3", "FortressEnemy:0/2"}));

  // Eleven cycles without an opponent and a free reroll: at most ten requests, one a minute. Each
  // answer moves the fortress on, so none waits for a change.
  FtAttack none;
  none.fortress().attack_target = 0;
  none.session.on[CommandKind::FortressNewEnemy] = [](GameState& s,
                                                      const auto&) -> std::expected<void, GameError> {
    auto& target = s.fortress->attack_target;
    target = target ? std::nullopt : std::optional<std::uint32_t>(0);
    return {};
  };
  for (int i = 0; i < 11; ++i) {
    ASSERT_TRUE(none.cycle());
    ASSERT_TRUE(none.cycle());  // within the minute: nothing
    none.clock.advance(std::chrono::minutes(1));
  }
  EXPECT_EQ(none.count(CommandKind::FortressNewEnemy), 10u);

  // A refused attack that asks for an enemy is handled as none booked.
  FtAttack refused;
  refused.session.on[CommandKind::FortressAttack] = [](GameState&,
                                                       const auto&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("Please SELECT AN ENEMY first"));
  };
  ASSERT_TRUE(refused.cycle());
  EXPECT_EQ(refused.requests(), (std::vector<std::string>{"FortressAttack:20", "FortressEnemy:0"}));
}

}  // namespace

namespace {

using PortFtAttack = BasicFtAttack<tovik_sf_test::PortDay>;

}  // namespace

TEST(FortressCycle, AHeldActionLeavesItsStepIdleAndTheCycleGoesOn) {
  const struct {
    const char* name;
    std::function<void(PortFtAttack&)> set;
    tovik_sf_core::command::Command held;  // its last answer left the world as it is
    // The later step that still runs; none where it would act on what the held action changes.
    std::optional<CommandKind> then;
    const char* never_said;  // a line or event that says the held action happened
    // A mark the held action must not leave behind.
    std::function<void(PortFtAttack&)> unmarked = [](PortFtAttack&) {};
  } cases[] = {
      {"Wood collection: the Stone does not go instead",
       [](PortFtAttack& a) {
         a.config.auto_fortress_gather_wood = a.config.auto_fortress_gather_stone = true;
         for (std::size_t r = 0; r < 2; ++r) {
           a.fortress().resources[r].production.last_collectable = 50;
           a.fortress().resources[r].limit = 1000;
         }
       },
       cmd::FortressGather{FcR::Wood}, CommandKind::FortressAttack, "Collected"},
      {"Soldier upgrade: no Magician instead, the Hall of Knights still goes up",
       [](PortFtAttack& a) {
         a.config.auto_fortress_upgrade_soldier = a.config.auto_fortress_upgrade_mage = true;
         a.config.auto_fortress_upgrade_hok = true;
         a.fortress().hall_of_knights_upgrade_price = {{}, 10, 0, 0};
       },
       cmd::FortressUpgradeUnit{tovik_sf_core::command::FortressUnitType::Soldier},
       CommandKind::FortressUpgradeHallOfKnights, "not sent"},
      {"Hall of Knights: the attack still runs",
       [](PortFtAttack& a) {
         a.config.auto_fortress_upgrade_hok = true;
         a.fortress().hall_of_knights_upgrade_price = {{}, 10, 0, 0};
       },
       cmd::FortressUpgradeHallOfKnights{}, CommandKind::FortressAttack, "Upgrading the Hall",
       [](PortFtAttack& a) { EXPECT_TRUE(a.regs.fortress.hok_request_allowed(a.key, 0)); }},
      {"paid reroll: the opponent it would replace is not attacked",
       [](PortFtAttack& a) {
         a.config.fortress_attack_partner = "Friend";
         a.config.fortress_partner_use_mushroom_reroll = true;
         a.fortress().attack_free_reroll = a.in(std::chrono::hours(1));
       },
       cmd::FortressNewEnemy{true}, std::nullopt, "rerolling enemy"},
      {"counter-attack: the attacker stays to be answered, the suggested opponent is not attacked",
       [](PortFtAttack& a) {
         a.config.fortress_counter_attack = true;
         a.state().mail.combat_log = {{7, "Foe", false,
                                       tovik_sf_core::gamestate::CombatLogType::FortressDefense,
                                       a.in(-std::chrono::hours(1))}};
       },
       cmd::FortressChangeEnemy{7}, std::nullopt, "Foe",
       [](PortFtAttack& a) { EXPECT_FALSE(a.regs.fortress.countered_attacks_snapshot(a.key).contains(7)); }},
      {"gem collection: its half hour is not spent, the building steps and the attack still run",
       [](PortFtAttack& a) {
         a.config.auto_fortress_search_gems = true;
         a.fortress().buildings[static_cast<std::size_t>(FcB::GemMine)].level = 5;
         a.fortress().gem_search.finish = a.in(-std::chrono::minutes(1));
       },
       cmd::FortressGemStoneSearchFinish{0}, CommandKind::FortressAttack, "Gem Mine",
       [](PortFtAttack& a) {
         EXPECT_FALSE(a.regs.cooldowns.cooldown_active(a.key + "|gem_finish", std::chrono::seconds(1800)));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PortFtAttack day;
    day.opponent(0, 10, 10);
    day.fortress().resources[0].current = day.fortress().resources[1].current = 500;
    c.set(day);
    day.session.hold(c.held);
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::fortress"});
    EXPECT_TRUE(day.run());
    EXPECT_EQ(day.count(c.held.kind()), 0u);
    if (c.then) {
      EXPECT_EQ(day.count(*c.then), 1u);
    } else {
      EXPECT_TRUE(day.session.sent.empty()) << day.session.sent.front().request_text().value_or("?");
    }
    EXPECT_FALSE(logs.contains(c.never_said));
    EXPECT_FALSE(logs.contains("not sent"));  // no failure noted for it either
    EXPECT_EQ(day.events().find(c.never_said), std::string::npos);
    c.unmarked(day);
  }
}

// A resource its interval would not send is the next resource's turn, held or not: a Wood collection
// the wait holds, collected within its interval, leaves the step to the Stone.
TEST(FortressCycle, AHeldResourceItsIntervalWouldNotSendLeavesTheStepToTheNext) {
  PortFtAttack day;
  day.opponent(0, 10, 10);
  day.config.auto_fortress_gather_wood = day.config.auto_fortress_gather_stone = true;
  for (std::size_t r = 0; r < 2; ++r) {
    day.fortress().resources[r].current = 500;
    day.fortress().resources[r].production.last_collectable = 50;
    day.fortress().resources[r].limit = 1000;
  }
  day.session.hold(cmd::FortressGather{FcR::Wood});
  ASSERT_TRUE(day.regs.log_gate.log_throttled(day.key + "|fortress_Wood", 5));  // collected just now
  EXPECT_TRUE(day.run());
  EXPECT_EQ(day.requests().at(0), "FortressGather:2");
  EXPECT_EQ(day.count(CommandKind::FortressGather), 1u);
}

// A gem search start that waits for a changed fortress is no attempt: not announced, not counted
// against the attempts' waits, and as when the attempts wait nothing else runs in the cycle.
TEST(FortressGems, AStartWaitingForAChangedFortressIsNeitherAnnouncedNorCounted) {
  FtAttack day;
  day.session.watched_by(day.regs, day.key);
  day.config.auto_fortress_search_gems = true;
  day.fortress().buildings[static_cast<std::size_t>(FcB::GemMine)].level = 5;
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::fortress"});
  ASSERT_TRUE(day.run());  // the answer shows no search and leaves the fortress as it was
  ASSERT_EQ(day.count(CommandKind::FortressGemStoneSearch), 1u);
  day.clock.advance(std::chrono::seconds(60));
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.count(CommandKind::FortressGemStoneSearch), 1u);
  EXPECT_EQ(day.count(CommandKind::FortressAttack), 0u);
  EXPECT_EQ(logs.count("Fortress: starting gem search"), 1u);
  EXPECT_FALSE(logs.contains("not sent"));
  // The fortress moves on: the second attempt's wait ran from the first start, so it goes out now.
  day.fortress().resources[0].current += 1;
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.count(CommandKind::FortressGemStoneSearch), 2u);
  EXPECT_EQ(logs.count("Fortress: starting gem search"), 2u);
}

// Over the port the module builds for itself: a collection the wait holds spends none of its
// interval, so the pit is collected as soon as it changes.
TEST(FortressCycle, AHeldCollectionSpendsNoneOfItsInterval) {
  FtDay world;
  world.config.auto_fortress_gather_wood = true;
  world.config.fortress_collect_wood_interval_min = 30;
  world.fortress().resources[0].production.last_collectable = 50;
  world.fortress().resources[0].limit = 1000;
  auto slot = tovik_sf_test::make_slot();
  *slot->session->game_state = world.state();
  std::size_t gathers = 0;
  tovik_sf_lib::bot::engine::hooks().send = [&](tovik_sf_core::session::Session&,
                                                const tovik_sf_core::command::Command& c,
                                                std::stop_token) -> std::expected<void, GameError> {
    if (c.kind() == CommandKind::FortressGather) ++gathers;
    return {};  // changes nothing
  };
  const auto run = [&] {
    EXPECT_TRUE(
        tovik_sf_lib::bot::fortress::fortress_module(
            tovik_sf_test::anna_run_context(slot, world.clock, world.regs, world.dir.path()), world.config)
            ->run());
  };
  run();  // collected, and the answer left the pit as it was
  EXPECT_EQ(gathers, 1u);
  world.clock.advance(std::chrono::minutes(30));
  run();  // held
  EXPECT_EQ(gathers, 1u);
  world.clock.advance(std::chrono::minutes(1));
  slot->session->game_state->fortress->resources[0].production.last_collectable = 60;
  run();
  EXPECT_EQ(gathers, 2u);
  tovik_sf_lib::bot::engine::hooks() = {};
}
