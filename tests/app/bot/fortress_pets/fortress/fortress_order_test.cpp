// The fortress build order: names typed into the settings, the game's upgrade rules, the Even,
// guide and custom orders, and the idle explanation.

#include "app/bot/fortress_pets/fortress/order.hpp"

#include <gtest/gtest.h>

#include "app/bot/registries/registries.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace ftorder = tovik_sf_lib::bot::fortress::order;
using FoB = tovik_sf_core::command::FortressBuildingType;
using tovik_sf_core::gamestate::Fortress;

// Covers the three steps that turn settings text into a build order: matching a name, splitting
// off a target level, and dropping entries that name no building.
TEST(FortressOrder, BuildingNamesAndCustomEntries) {
  // Names are compared whole after normalising, so case, blanks, underscores, apostrophes and a
  // trailing colon do not matter and "Wal l" is still the Wall. "Mine" is only part of a name and
  // matches nothing.
  const std::vector<std::pair<std::string, std::optional<FoB>>> names = {
      {"Woodcutter's Hut", FoB::WoodcuttersHut},
      {"woodcutters_hut", FoB::WoodcuttersHut},
      {"GEM MINE", FoB::GemMine},
      {"Mages' Tower:", FoB::MagesTower},
      {"Laborers Quarters", FoB::LaborersQuarters},
      {"Wal l", FoB::Wall},
      {"Mine", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [text, want] : names)
    EXPECT_EQ(ftorder::parse_fortress_building(text), want) << text;
  // Lowercasing reaches beyond ASCII: the umlaut becomes its small form instead of being dropped,
  // while the blank and the hyphen go and the digit stays.
  EXPECT_EQ(ftorder::normalise_building_name("ÄRZTE Haus-1"), "ärztehaus1");

  using Split = std::pair<std::string, std::optional<std::uint32_t>>;
  // The split is at the last colon, and only if an unsigned 32-bit number follows, with an
  // optional plus sign. Otherwise the whole text, colon included, remains the name. 4294967296 is
  // one above the largest such number, so it is not taken as a level.
  const std::vector<std::pair<std::string, Split>> entries = {
      {"Barracks:+7", {"Barracks", 7}},
      {" Gem Mine : 20 ", {"Gem Mine", 20}},
      {":20", {"", 20}},
      {"Barracks:word", {"Barracks:word", std::nullopt}},
      {"Mages' Tower:", {"Mages' Tower:", std::nullopt}},
      {"Wall:+", {"Wall:+", std::nullopt}},
      {"Wall:4294967296", {"Wall:4294967296", std::nullopt}},
      {"a:b:3", {"a:b", 3}}};
  for (const auto& [text, want] : entries)
    EXPECT_EQ(ftorder::split_custom_entry(text), want) << text;

  // "Barracks:word" stays one name and matches no building, so it is dropped. "Mages' Tower:"
  // loses its colon in normalising and survives without a target. "Nothing:3" splits properly but
  // names no building.
  const std::vector<std::string> custom = {"Barracks:+7", "Barracks:word", "Mages' Tower:", "Nothing:3"};
  EXPECT_EQ(ftorder::parse_custom_order(custom),
            (std::vector<ftorder::CustomOrderEntry>{{FoB::Barracks, 7}, {FoB::MagesTower, std::nullopt}}));
}

// A fortress where everything is affordable and nothing is capped, refused or busy.
struct OrderFixture {
  // The declaration order matters: regs is built from clock and dir, so both must come before it.
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock;
  tovik_sf_lib::bot::Registries regs{clock, tovik_sf_lib::files::fixed_data_folder(dir.path())};
  Fortress fortress;
  tovik_sf_lib::config::BotConfig config;
  // A fixed local time, separate from clock. Soldier training is judged against now, while
  // refusals age with clock, so advancing one does not move the other.
  tovik_sf_core::LocalDateTime now{std::chrono::hours(24 * 20000)};

  OrderFixture() {
    for (auto& b : fortress.buildings) {
      b.level = 1;
      // The values after the empty first field are silver, wood and stone: 100, 10 and 10, well
      // within the stock set below.
      b.upgrade_cost = {{}, 100, 10, 10};
    }
    // Index 0 is the Fortress. At 10 it leaves the buildings at level 1 room to rise.
    fortress.buildings[0].level = 10;
    // Resource 0 is wood and resource 1 is stone.
    fortress.resources[0].current = fortress.resources[1].current = 1000;
    config.fortress_building_order = tovik_sf_lib::config::BuildingOrder::Even;
  }
  void level(FoB b, std::uint16_t v) { fortress.buildings[static_cast<std::size_t>(b)].level = v; }
  void silver(FoB b, std::uint64_t v) {
    fortress.buildings[static_cast<std::size_t>(b)].upgrade_cost.silver = v;
  }
  void wood(FoB b, std::uint64_t v) { fortress.buildings[static_cast<std::size_t>(b)].upgrade_cost.wood = v; }
  // Built anew for each question, so changes a test makes to the fixture take effect. The default
  // silver is high enough that wood or stone decides what is affordable.
  ftorder::BuildContext context(std::uint64_t silver = 100000) {
    return ftorder::make_build_context("s|Anna", fortress, silver, config, regs.fortress.upgrade_refusals,
                                       regs.log_gate, now);
  }
  std::optional<FoB> next() { return ftorder::choose_next_building(context()); }
  bool can(FoB b) { return ftorder::can_upgrade_now(context(), b); }
};

TEST(FortressOrder, GameRulesForWhenABuildingMayGoUp) {
  OrderFixture f;
  // The Treasury and the Gem Mine may pass the Fortress level once it is at 20, up to their caps.
  f.level(FoB::Fortress, 20);
  // The step from 44 to 45 is still allowed; a Treasury at 45 has reached its cap, although
  // nothing else stands in its way.
  f.level(FoB::Treasury, 44);
  EXPECT_TRUE(f.can(FoB::Treasury));
  f.level(FoB::Treasury, 45);
  EXPECT_FALSE(f.can(FoB::Treasury));
  f.level(FoB::GemMine, 99);
  EXPECT_TRUE(f.can(FoB::GemMine));
  f.level(FoB::GemMine, 100);
  EXPECT_FALSE(f.can(FoB::GemMine));
  f.level(FoB::Academy, 20);
  EXPECT_FALSE(f.can(FoB::Academy));  // no building passes the Fortress

  // Unlock levels at Fortress 5.
  OrderFixture low;
  low.level(FoB::Fortress, 5);
  // The fixture has these buildings at level 1 already, so the unlock level applies to upgrades
  // too, not just to the first construction.
  EXPECT_FALSE(low.can(FoB::Academy));
  EXPECT_FALSE(low.can(FoB::MagesTower));
  EXPECT_TRUE(low.can(FoB::ArcheryGuild));
  low.level(FoB::ArcheryGuild, 5);
  EXPECT_FALSE(low.can(FoB::ArcheryGuild));

  // No Smithy without a Wall; the Barracks waits while soldiers train, not for a past finish.
  OrderFixture smithy;
  smithy.level(FoB::Wall, 0);
  EXPECT_FALSE(smithy.can(FoB::Smithy));
  smithy.level(FoB::Wall, 1);
  EXPECT_TRUE(smithy.can(FoB::Smithy));
  // The finish time holds whole seconds, so now is floored before the hour is added.
  smithy.fortress.units[0].training.finish =
      std::chrono::floor<std::chrono::seconds>(smithy.now) + std::chrono::hours(1);
  EXPECT_FALSE(smithy.can(FoB::Barracks));
  smithy.fortress.units[0].training.finish =
      std::chrono::floor<std::chrono::seconds>(smithy.now) - std::chrono::hours(1);
  EXPECT_TRUE(smithy.can(FoB::Barracks));

  // Held levels: any spelling counts, 0 holds nothing; a refusal blocks one building for 1800 s.
  OrderFixture held;
  held.level(FoB::GemMine, 5);
  held.config.fortress_max_levels = {{"gemmine", 0}};
  EXPECT_TRUE(held.can(FoB::GemMine));
  // Both keys normalise to the same building. The 0 does not cancel the 5, and the mine, standing
  // at 5, is held.
  held.config.fortress_max_levels = {{"gemmine", 0}, {"Gem Mine", 5}};
  EXPECT_FALSE(held.can(FoB::GemMine));
  // The key joins character and building, which is why the Wall stays free while the Quarry is
  // blocked.
  held.regs.fortress.upgrade_refusals.mark(ftorder::refusal_key("s|Anna", FoB::Quarry));
  EXPECT_FALSE(held.can(FoB::Quarry));
  EXPECT_TRUE(held.can(FoB::Wall));
  held.clock.advance(std::chrono::seconds(1799));
  EXPECT_FALSE(held.can(FoB::Quarry));
  held.clock.advance(std::chrono::seconds(1));
  EXPECT_TRUE(held.can(FoB::Quarry));
}

TEST(FortressOrder, EvenAndGuideOrders) {
  OrderFixture even;
  even.level(FoB::LaborersQuarters, 3);
  even.level(FoB::Fortress, 5);
  EXPECT_EQ(even.next(), FoB::LaborersQuarters);  // first while below the Fortress, whatever else is lower
  even.level(FoB::LaborersQuarters, 5);
  // Every other building stands at 1: the lowest silver cost wins, ties go to the lower number.
  for (auto b : {FoB::WoodcuttersHut, FoB::Quarry})
    even.silver(b, 50);
  EXPECT_EQ(even.next(), FoB::WoodcuttersHut);
  even.config.fortress_building_order = tovik_sf_lib::config::BuildingOrder::DurqGhost;
  EXPECT_EQ(even.next(), FoB::WoodcuttersHut);

  OrderFixture guide;
  guide.config.fortress_building_order = tovik_sf_lib::config::BuildingOrder::SFTavern;
  // Level with the Fortress, the quarters cannot rise, so the choice falls on another building.
  // They are raised along with it to 12 below for the same reason.
  guide.level(FoB::LaborersQuarters, 10);
  EXPECT_EQ(guide.next(), FoB::Fortress);
  guide.wood(FoB::Fortress, 5000);  // not affordable: the first pass goes on
  EXPECT_EQ(guide.next(), FoB::WoodcuttersHut);
  guide.level(FoB::Fortress, 12);
  guide.level(FoB::LaborersQuarters, 12);
  // Fortress 12 would allow both to go higher, but the first pass stops them at 10, so the Gem
  // Mine at level 1 is next.
  guide.level(FoB::WoodcuttersHut, 10);
  guide.level(FoB::Quarry, 10);
  EXPECT_EQ(guide.next(), FoB::GemMine);
  // With 1000 wood in stock none of these can be paid for, so the first pass ends empty-handed.
  for (auto b : {FoB::GemMine, FoB::Barracks, FoB::ArcheryGuild, FoB::MagesTower, FoB::Academy, FoB::Smithy,
                 FoB::Wall, FoB::Treasury})
    guide.wood(b, 5000);
  EXPECT_EQ(guide.next(), FoB::WoodcuttersHut);  // the second pass drops the level-10 limits
}

TEST(FortressOrder, CustomOrder) {
  OrderFixture f;
  f.config.fortress_building_order = tovik_sf_lib::config::BuildingOrder::Custom;
  f.config.fortress_custom_order = {"Gem Mine:20", "Academy"};
  f.level(FoB::GemMine, 20);
  // At 25 the Fortress would let the mine go past 20, so it is the target in the entry that ends
  // it, not a game rule.
  f.level(FoB::Fortress, 25);
  EXPECT_EQ(f.next(), FoB::Academy);  // the first entry is done

  // Below its target of 20 again, the mine is the current entry. It lacks 4000 wood, and without
  // the no-wait setting the list stops there instead of moving on to the Academy.
  f.level(FoB::GemMine, 12);
  f.wood(FoB::GemMine, 5000);
  f.fortress.resources[0].production.per_hour = 100;
  {
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::fortress"});
    EXPECT_EQ(f.next(), std::nullopt);
    EXPECT_TRUE(logs.contains("Fortress: saving up for GemMine (next in your build order): needs 5000 wood"));
  }
  f.config.fortress_custom_no_wait = true;
  EXPECT_EQ(f.next(), FoB::Academy);

  // Beyond the warehouse: skipped with its warning, the next entry is considered.
  f.config.fortress_custom_no_wait = false;
  // 5000 wood can never fit into a store of 2000, so waiting would block the list for good.
  f.fortress.resources[0].limit = 2000;
  {
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::fortress"});
    EXPECT_EQ(f.next(), FoB::Academy);
    EXPECT_TRUE(
        logs.contains("Fortress: GemMine needs 5000 wood / 10 stone, but the warehouse only holds 2000 / 0"));
  }

  // Every entry done: the fallback chooses by the Even rule, or nothing.
  f.config.fortress_custom_order = {"Gem Mine:+12", "Academy:1"};
  EXPECT_EQ(f.next(), FoB::LaborersQuarters);
  f.config.fortress_custom_building_fallback = false;
  EXPECT_EQ(f.next(), std::nullopt);
}

TEST(FortressOrder, IdleExplanations) {
  struct Case {
    std::function<void(OrderFixture&)> set;
    std::string line;
  };
  const std::vector<Case> cases = {
      {[](OrderFixture& f) {
         for (auto& b : f.fortress.buildings)
           b.upgrade_cost.wood = 5000;
         // The Quarry lacks 1200 - 1000 = 200 wood. Of 1000 silver, 5 gold (500 silver) is held
         // back, so 900 - 500 = 400 silver is missing.
         f.fortress.buildings[3].upgrade_cost = {{}, 900, 1200, 0};
         f.config.save_money = true;
         f.config.min_gold = 5;
       },
       "Fortress: waiting to upgrade Quarry: still needs 200 wood (have 1000), 400 silver (spendable 500) "
       "(Save Money "
       "is holding back 500 silver of your 1000)."},
      {[](OrderFixture& f) {
         for (auto& b : f.fortress.buildings)
           b.level = 10;
         f.config.fortress_exclude = {"Fortress"};
       },
       "Fortress: 11 building(s) already stand at the Fortress's own level (10)"},
      {[](OrderFixture& f) {
         for (auto& b : f.fortress.buildings)
           b.level = 0;
         f.level(FoB::Fortress, 2);
         // Leaves the Academy and the Mages' Tower, both still locked at Fortress 2.
         f.config.fortress_exclude = {
             "Fortress",     "LaborersQuarters", "WoodcuttersHut", "Quarry", "GemMine",
             "ArcheryGuild", "Barracks",         "Treasury",       "Smithy", "Wall"};
       },
       "Fortress: nothing can be upgraded yet: every remaining building needs a higher fortress level than "
       "2."},
      {[](OrderFixture& f) {
         // Starts at 1 to leave out the Fortress, which is stopped by the maximum level of 10 set
         // below. That is why the line counts 11.
         for (std::size_t i = 1; i < 12; ++i)
           f.config.fortress_exclude.push_back(
               std::string(tovik_sf_core::command::name_of(static_cast<FoB>(i))));
         f.fortress.building_max_lvl = 10;
       },
       "on the \"never upgrade\" list or held at its chosen level (11 of them)"},
  };
  for (const auto& c : cases) {
    OrderFixture f;
    c.set(f);
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::fortress::order"});
    ftorder::explain_idle(f.context(1000));
    EXPECT_TRUE(logs.contains(c.line)) << c.line << "\n"
                                       << (logs.lines().empty() ? "" : logs.lines().front());
    ftorder::explain_idle(f.context(1000));
    // The clock has not moved between the two calls, so the second is silent. A size of one also
    // shows that a single call gives a single reason.
    EXPECT_EQ(logs.lines().size(), 1u);  // once per 5 minutes
  }
}

}  // namespace
