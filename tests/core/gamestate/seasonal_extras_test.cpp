/*
 * Server answers and bare number lists go through the readers for wheels, calendar, dice and
 * fortress, and the fields they leave behind are checked. Most cases pass through
 * GameState::apply_response, which takes several key:value parts joined by '&', so one answer can
 * fill several records at once. A few call a record's own update function to control arguments an
 * answer does not show. Failing inputs are checked too: which error comes back, and in several
 * cases what the state still holds afterwards.
 */
#include <gtest/gtest.h>

#include "core/gamestate/mod.hpp"
#include "core/response.hpp"
#include "tests/fakes/answer_builder.hpp"
#include "tests/support/answer.hpp"
#include "tests/support/log_capture.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using namespace std::chrono_literals;
using tovik_sf_test::LogCapture;
using tovik_sf_test::number_list;

using tovik_sf_test::answer;

TEST(WheelOfFortune, ActiveWheelsAndTheirNextSpin) {
  WheelOfFortune wheel;
  // A fixed clock keeps the dates exact: 60 hours before 10 May 12:00 is 8 May 00:00. Three days
  // on is 11 May 00:00, the first whole-day step later than now; two days would give 10 May 00:00,
  // already past.
  const LocalDateTime now = std::chrono::local_days{std::chrono::year{2024} / 5 / 10} + 12h;
  const auto past = std::chrono::floor<std::chrono::seconds>(now - 60h).time_since_epoch().count();
  const std::vector<std::int64_t> n{1, 2, 3, 40, past};
  ASSERT_TRUE(wheel.update_active(n, 0, now));
  ASSERT_EQ(wheel.active.size(), 1u);
  EXPECT_EQ(wheel.active[0].kind, 2);
  EXPECT_EQ(wheel.spins_today, 3);
  EXPECT_EQ(wheel.next_free_spin, std::chrono::floor<std::chrono::seconds>(now - 60h) + std::chrono::days(3));
  // A count past the list fails and keeps the wheels.
  EXPECT_FALSE(wheel.update_active(std::vector<std::int64_t>{1000000000000, 1, 2}, 0, now));
  EXPECT_EQ(wheel.active.size(), 1u);
}

TEST(WheelOfFortune, LayoutsAndResults) {
  GameState s;
  // The leading 1 announces one layout, and its last pair, 24/0, comes back as field 1.
  ASSERT_TRUE(s.apply_response(
      answer("wheelsconfig:1/2/2/5/10/20/0/4/1/24/0&wheelsactive:1/2/1/1/0&wheelresult:0/500")));
  ASSERT_EQ(s.specials.wheel.layouts.size(), 1u);
  EXPECT_EQ(s.specials.wheel.layouts[0].fields[1], (WheelField{24, 0}));
  EXPECT_EQ(s.specials.wheel.result, (WheelReward{WheelRewardType::SilverXL, {}, 500}));
  // A count of 900000 with nothing behind it must fail without touching the layout read before.
  EXPECT_FALSE(s.apply_response(answer("wheelsconfig:1/2/900000")));
  EXPECT_EQ(s.specials.wheel.layouts.size(), 1u);

  WheelOfFortune single;
  // Starting from false shows that the first call really sets the flag; the second call must then
  // put it back to false.
  single.upgraded = false;
  ASSERT_TRUE(single.update_result(std::vector<std::int64_t>{3, 22}, nullptr, 0, {}, true));
  EXPECT_EQ(single.result->typ, WheelRewardType::PetItem);
  EXPECT_EQ(single.result->pet_item.kind, PetItemType::Kind::Nest);
  EXPECT_EQ(single.upgraded, true);
  ASSERT_TRUE(single.update_result(std::vector<std::int64_t>{3, 50}, nullptr, 0, {}, true));
  EXPECT_EQ(single.result->typ, WheelRewardType::Stone);
  EXPECT_EQ(single.upgraded, false);
  // Same numbers as the first call, but with the last argument false: position 3 with 22 now reads
  // as stone, not as a pet item.
  ASSERT_TRUE(single.update_result(std::vector<std::int64_t>{3, 22}, nullptr, 0, {}, false));
  EXPECT_EQ(single.result->typ, WheelRewardType::Stone);
  EXPECT_EQ(single.upgraded, false);
}

TEST(CalendarAndDice, Rewards) {
  LogCapture logs;
  GameState s;
  // Five numbers give two rewards, so the odd one at the end adds none. The unknown 9 keeps its
  // place as an Unknown entry and is logged, so later rewards would not shift.
  ASSERT_TRUE(s.apply_response(answer("calenderinfo:12/5/9/1/3&dicestatus:0/6/3")));
  ASSERT_EQ(s.specials.calendar.rewards.size(), 2u);
  EXPECT_EQ(s.specials.calendar.rewards[0].attribute, AttributeType::Dexterity);
  EXPECT_EQ(s.specials.calendar.rewards[1].typ, CalendarRewardType::Unknown);
  EXPECT_EQ(logs.count("Unknown calendar reward: 9"), 1u);
  EXPECT_EQ(s.tavern.dice_game.current_dice.size(), 3u);
  // The reward type is counted from one on the wire and lowered by one before the lookup, so the
  // error for 8 shows 7.
  auto bad = s.apply_response(answer("dicereward:8/5"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "7");
  // Zero lowered by one wraps round in 32 unsigned bits, which is why the error shows 4294967295.
  auto zero = s.apply_response(answer("dicereward:0/5"));
  EXPECT_EQ(zero.error().text(), "4294967295");
  // 2 lowered to 1 is Silver. The status with 7 succeeds but leaves no dice, so the three from the
  // first answer must not survive it.
  ASSERT_TRUE(s.apply_response(answer("dicereward:2/5&dicestatus:1/7")));
  EXPECT_EQ(s.tavern.dice_game.reward, (DiceReward{DiceType::Silver, 5}));
  EXPECT_TRUE(s.tavern.dice_game.current_dice.empty());
}

TEST(FortressKeys, PricesLevelsAndResources) {
  auto s = std::make_unique<GameState>();
  auto r = s->apply_response(
      answer("ownplayersavecharacter:" + number_list(45, {{3, 100}, {18, 1}, {20, 1}}) +
             "&fortressprice:" + number_list(48, {{1, -1}, {0, -5}}) +
             "&unitlevel:0/4/5&resources:" + number_list(17, {{1, 7}, {2, 9}, {5, 11}, {12, 3}, {11, 6}})));
  // One answer collects two errors, yet the readable parts are still applied: the checks below
  // find costs, a unit level and resources from the same answer.
  ASSERT_FALSE(r);
  ASSERT_EQ(r.error().kind(), GameError::Kind::MultipleErrors);
  EXPECT_EQ(r.error().errors()[0].static_text(), "gem_search_cost");
  EXPECT_EQ(r.error().errors()[1].static_text(), "archer level");
  ASSERT_TRUE(s->fortress);
  // The -1 at position 1 is reinterpreted as unsigned and becomes 2^64 - 1, while the -5 at
  // position 0 becomes a duration of zero.
  EXPECT_EQ(s->fortress->buildings[0].upgrade_cost.silver, 18446744073709551615u);
  EXPECT_EQ(s->fortress->buildings[0].upgrade_cost.time, 0s);
  EXPECT_EQ(s->fortress->units[1].level, 5);
  EXPECT_EQ(s->character.mushrooms, 7u);
  EXPECT_EQ(s->character.silver, 9u);
  EXPECT_EQ(s->fortress->resources[0].current, 11u);
  EXPECT_EQ(s->pets, std::nullopt);  // rank 0: dropped by the clean-ups
  EXPECT_EQ(s->underworld, std::nullopt);
  EXPECT_EQ(s->blacksmith->metal, 0u);
}

// A cost cut short names its position in the whole list and shows the whole list.
TEST(FortressKeys, ACostCutShortNamesItsPlaceInTheWholeList) {
  // Each cost takes its time first, then silver, then wood. Four numbers complete one unit cost,
  // so the next one lacks its time at position 4; six numbers supply time and silver, so wood is
  // missing at position 6.
  const struct {
    std::string text;
    std::string_view name;
    std::uint64_t index;
  } cases[] = {
      {"unitprice:10/20/30/40", "fortress time", 4},
      {"unitprice:1/2/3/4/5/6", "wood cost", 6},
      {"fortressprice:1/2/3/4/5/6", "wood cost", 6},
      {"fortressprice:" + number_list(50, {}), "wood cost", 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    GameState s;
    const auto r = s.apply_response(answer(c.text));
    ASSERT_FALSE(r);
    ASSERT_EQ(r.error().kind(), GameError::Kind::TooShortResponse);
    EXPECT_EQ(r.error().static_text(), c.name);
    EXPECT_EQ(r.error().number(), c.index);
    // Rebuilds the list as the error prints it, so "1/2/3" after the colon becomes "[1, 2, 3]".
    std::string whole = "[";
    for (const char ch : c.text.substr(c.text.find(':') + 1))
      whole += ch == '/' ? std::string(", ") : std::string(1, ch);
    EXPECT_EQ(r.error().text(), whole + "]");
  }
}

}  // namespace
}  // namespace tovik_sf_core::gamestate

namespace tovik_sf_core::gamestate {
namespace {

TEST(FortressKeys, SaveUnitsStorageAndLimits) {
  tovik_sf_test::LogCapture logs;
  auto s = std::make_unique<GameState>();
  ASSERT_TRUE(s->apply_response(
      answer("ownplayersavecharacter:" + number_list(45, {{3, 25}, {18, 1}, {20, 1}}) + "&fortress:" +
             number_list(26, {{7, 5}, {8, 3}, {6, 4}, {12, 13}, {17, 5}, {19, 0}, {22, 31}, {25, 9}}) +
             "&fortressunits:" + number_list(12, {{2, 7}, {5, 1}}) +
             "&fortressstorage:" + number_list(16, {{8, -4}, {14, 50}}))));
  ASSERT_TRUE(s->fortress);
  const auto& f = *s->fortress;
  // The limits fit the numbers set at positions 7, 8 and 6: 5 times 3 is 15, 3 times 1 is 3, and 4
  // times 2 is 8.
  EXPECT_EQ(f.units[0].limit, 15);
  EXPECT_EQ(f.units[1].limit, 3);
  EXPECT_EQ(f.units[2].limit, 8);
  // 13 names no building: the target stays empty and the note shows the number lowered by one. The
  // later answer with 12 gives Wall.
  EXPECT_FALSE(f.building_upgrade.target);
  EXPECT_EQ(logs.count("There might be a new fortress building upgrade -> 12"), 1u);
  EXPECT_EQ(f.rank, 5u);
  // Zero is a real target here and must stay distinct from no target, which the -1 further down
  // produces.
  EXPECT_EQ(f.attack_target, 0u);
  EXPECT_EQ(f.gem_search.target, GemType::Dexterity);
  EXPECT_EQ(f.hall_of_knights_level, 9);
  EXPECT_EQ(f.units[2].count, 7);
  EXPECT_EQ(f.units[2].in_training, 1);
  // A negative production of -4 is stored as zero and does not wrap.
  EXPECT_EQ(f.resources[0].production.per_hour, 0u);
  EXPECT_EQ(f.resources[0].secret_storage.limit, 50u);
  EXPECT_EQ(logs.count("fortress update has new values"), 0u);

  // Eleven numbers are one too few; the error carries 11, the position of the first missing
  // number.
  auto short_units = s->apply_response(answer("fortressunits:" + number_list(11)));
  ASSERT_FALSE(short_units);
  EXPECT_EQ(short_units.error().number(), 11u);
  ASSERT_TRUE(s->apply_response(answer("fortress:" + number_list(28, {{12, 12}, {19, -1}}))));
  EXPECT_EQ(s->fortress->building_upgrade.target, command::FortressBuildingType::Wall);
  EXPECT_FALSE(s->fortress->attack_target);
  // 28 numbers trigger the note about new values, while the 26 of the first answer did not.
  EXPECT_EQ(logs.count("fortress update has new values"), 1u);
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
