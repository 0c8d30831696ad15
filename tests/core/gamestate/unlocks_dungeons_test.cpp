/*
 * Small answers and number lists run through the readers for unlocks, the witch, dungeons, the
 * Hellevator, event status and the idle game. The checks dwell on what decides between three
 * outcomes: the answer fails, the answer succeeds but the record becomes empty, or an odd value is
 * logged and replaced. Many tests send several answers to the same GameState, so the order of
 * steps matters: a later answer has to clear or keep what an earlier one stored.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/gamestate/mod.hpp"
#include "core/response.hpp"
#include "tests/fakes/answer_builder.hpp"
#include "tests/support/answer.hpp"
#include "tests/support/log_capture.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using tovik_sf_test::LogCapture;
using tovik_sf_test::number_list;

using tovik_sf_test::answer;

TEST(Unlockables, AchievementsUnlocksWitch) {
  LogCapture logs;
  auto s = std::make_unique<GameState>();
  // Achievements come as two halves, first the flags and then the progress: 1/0/50/20 pairs 1 with
  // 50 and 0 with 20. Unlocks come in pairs: 3/1 is kept, 0/5 gives no entry, and the lone 7 is
  // ignored.
  ASSERT_TRUE(s->apply_response(
      answer("achievement:1/0/50/20&unlockfeature:3/1/0/5/7&witchshop:" +
             number_list(36, {{2, 30}, {3, 120}, {4, 2}, {6, 31}, {9, 21}, {34, 6}, {35, -1}}))));
  ASSERT_EQ(s->achievements.size(), 2u);
  EXPECT_EQ(s->achievements[0], (Achievement{true, 50}));
  EXPECT_EQ(s->achievements[1], (Achievement{false, 20}));
  ASSERT_EQ(s->pending_unlocks.size(), 1u);
  EXPECT_EQ(s->pending_unlocks[0], (Unlockable{3, 1}));
  // Level 0 drops the witch after the answer; its reader is checked directly.
  EXPECT_FALSE(s->witch);
  Witch witch;
  ASSERT_TRUE(
      witch.update(std::vector<std::int64_t>{0, 0, 30, 120, 2, 0, 31, 0, 0, 21, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0, 0, 0,  0,   0, 0, 0,  0, 0, 0,  0, 0, 0, 0, 0, 0, 6, -1}));
  EXPECT_EQ(witch.required_item, command::EquipmentSlot::Hat);
  // 30 of 120 gives 25, so progress is a percentage.
  EXPECT_EQ(witch.progress, 25u);
  EXPECT_FALSE(witch.cauldron_bubbling);
  EXPECT_EQ(witch.enchantments[1], 1);
  // A price of -1 turns into the largest unsigned 64-bit number.
  EXPECT_EQ(witch.enchantment_price, 18446744073709551615u);
  EXPECT_EQ(logs.count("Unknown witch enchant itemtype: 20"), 2u);  // the state's witch and this one
  // The lambda's list replaces the zeros before the call, so update sees 36 numbers with 300 at
  // position 4. The length is right, so the refusal comes from that value alone.
  EXPECT_FALSE(witch.update(std::vector<std::int64_t>(36, 0) = [] {
    std::vector<std::int64_t> n(36, 0);
    n[4] = 300;
    return n;
  }()));
  // An odd count cannot be split into two halves, and the result is an empty list, not an error.
  EXPECT_EQ(parse_achievements(std::vector<std::int64_t>{1, 2, 3, 4, 5}).size(), 0u);
}

TEST(Dungeons, ProgressAndHellevator) {
  LogCapture logs;
  Dungeons d;
  // -1 means locked, while -2 is read as open with nothing finished. 99 at position 14 still
  // counts as open, although 10 finishes position 3 further down.
  std::vector<std::int64_t> light(19, 3);
  light[14] = 99;
  light[0] = -1;
  light[1] = -2;
  d.update_progress(light, false);
  EXPECT_EQ(d.light[0].kind, DungeonProgress::Kind::Locked);
  EXPECT_EQ(d.light[1], (DungeonProgress{DungeonProgress::Kind::Open, 0}));
  EXPECT_EQ(d.light[14], (DungeonProgress{DungeonProgress::Kind::Open, 99}));
  EXPECT_EQ(logs.count("Der Server schickt"), 0u);
  // With 18 numbers, position 17 is reported as unknown. The list of 19 above caused no such note,
  // so the length of the list decides which positions are known.
  d.update_progress(std::vector<std::int64_t>(18, 10), false);
  EXPECT_EQ(d.light[3].kind, DungeonProgress::Kind::Finished);
  EXPECT_EQ(logs.count("Der Server schickt 18 Verliese, die Nummern [17] kennt dieser Build nicht."), 1u);
  std::vector<std::int64_t> shadow(15, 0);
  // Even 999 leaves this one open, so a rule that finishes every dungeon at 10 would break it.
  shadow[14] = 999;
  d.update_progress(shadow, true);
  EXPECT_EQ(d.shadow[14].kind, DungeonProgress::Kind::Open);

  GameState s;
  auto r = s.apply_response(answer(
      "gtsave:" + number_list(29, {{0, 5}, {3, 7}, {6, 1}, {8, 230}, {9, 14}, {11, 1}, {23, 0}, {27, 40}})));
  // The 29 numbers end just before the last value the reader needs, so the answer fails. What was
  // read before that point is kept, and the checks below rely on it.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().static_text(), "points earned yd");
  const auto& h = *s.hellevator.active;
  EXPECT_EQ(h.key_cards, 5u);
  EXPECT_EQ(h.current_floor, 7u);
  EXPECT_TRUE(h.has_final_reward);
  EXPECT_EQ(static_cast<int>(h.shop_items[0].typ), 230);
  // 14 becomes Unknown and is logged; the third item, whose number was left at zero, is Unknown as
  // well.
  EXPECT_EQ(h.shop_items[1].typ, HellevatorTreat::Unknown);
  EXPECT_EQ(h.shop_items[2].typ, HellevatorTreat::Unknown);
  EXPECT_TRUE(h.shop_items[0].is_special);
  EXPECT_FALSE(h.current_treat);
  EXPECT_EQ(h.earned_today, 40u);
  EXPECT_EQ(logs.count("There might be a new hellevator shop treat -> 14"), 1u);
}

}  // namespace
}  // namespace tovik_sf_core::gamestate

namespace tovik_sf_core::gamestate {
namespace {

TEST(Hellevator, RewardsMonsterRaids) {
  tovik_sf_test::LogCapture logs;
  GameState s;
  ASSERT_TRUE(s.apply_response(answer(
      "gtdailyreward:1/2/3/4/5/6/7/8/9&gtdailyrewardnext:1/2/3/4/5/6/7/8/9/10&gtbonus:14/25&gtmonster:1234/"
      "80/3&"
      "gtmonsterreward:12/0/5/0/3/9/4&gtrank:x/40&gtbracketlist:1/2&gtraidfights:0/0/9/5/6/7/8/9/1/2/3/4")));
  const auto& a = *s.hellevator.active;
  // Nine numbers leave today's rewards empty, while ten are enough to fill the next ones.
  EXPECT_FALSE(a.rewards_today);
  ASSERT_TRUE(a.rewards_next);
  EXPECT_EQ(a.rewards_next->fortress_chests, 4);
  EXPECT_EQ(a.rewards_next->silver, 6u);
  EXPECT_EQ(a.daily_treat_bonus, (HellevatorTreatBonus{HellevatorTreatBonus::Type::ExtraDamage, 25}));
  EXPECT_EQ(a.current_monster, (HellevatorMonster{1234, 80, HellevatorMonsterType::Lightning}));
  // Seven numbers yield one reward: 12/0/5 is kept, 0/3/9 is dropped, and the single 4 left over
  // is too short for another.
  ASSERT_EQ(a.monster_rewards.size(), 1u);
  EXPECT_EQ(a.monster_rewards[0].typ.habitat, HabitatType::Light);
  // The "x" is no number, so the rank becomes 0, and the 40 beside it is still read.
  EXPECT_EQ(a.guild_rank, 0u);
  EXPECT_EQ(a.guild_rank_of, 40u);
  EXPECT_EQ(a.brackets, (std::vector<std::uint32_t>{1, 2}));
  ASSERT_EQ(a.guild_raid_floors.size(), 2u);
  EXPECT_EQ(a.guild_raid_floors[0].today, 5);
  EXPECT_EQ(a.guild_raid_floors[1].silver_reward, 4u);
  EXPECT_EQ(a.guild_raid_signup_start, local_epoch());

  // Lists that are too short clear the bonus and the monster stored by the first answer; the
  // answer itself still succeeds.
  ASSERT_TRUE(s.apply_response(answer("gtbonus:7&gtmonster:1234/80&gtdailyrewardclaimed:1&gtdailyreward:1")));
  EXPECT_FALSE(s.hellevator.active->daily_treat_bonus);
  EXPECT_FALSE(s.hellevator.active->current_monster);
  // Raid fights are stricter: a list of one number makes the whole answer fail.
  EXPECT_FALSE(s.apply_response(answer("gtraidfights:5")));
}

// Whichever key makes the running Hellevator, its raid times start at the Unix epoch on the local
// clock, not at the clock's zero.
TEST(Hellevator, ARecordMadeByAnyKeyHasItsRaidTimesAtTheEpoch) {
  set_local_time_zone_for_testing(date::locate_zone("Europe/Berlin"));
  // Berlin was one hour ahead of UTC in January 1970, so the Unix epoch reads 01:00 on its clock.
  const LocalTime epoch{std::chrono::hours(1)};
  // Thirty zeros are a complete save; the 29 numbers in the dungeon test above were one short.
  std::string save = "gtsave:0";
  for (int i = 1; i < 30; ++i)
    save += "/0";
  for (const std::string& text :
       {std::string("gtbonus:14/25"), std::string("gtrank:3/40"), std::string("gtdailypoints:5"),
        std::string("gtbracketlist:1/2"), std::string("gtmonster:1234/80/3"),
        std::string("gtmonsterreward:12/0/5"), std::string("gtdailyreward:1/2/3/4/5/6/7/8/9"), save}) {
    SCOPED_TRACE(text);
    // A fresh state for each text makes that key the one that creates the running record. Sharing
    // a state would test only the first key.
    GameState s;
    ASSERT_TRUE(s.apply_response(answer(text)));
    ASSERT_TRUE(s.hellevator.active);
    EXPECT_EQ(s.hellevator.active->guild_raid_signup_start, epoch);
    EXPECT_EQ(s.hellevator.active->guild_raid_start, epoch);
  }
  set_local_time_zone_for_testing(nullptr);
}

}  // namespace
}  // namespace tovik_sf_core::gamestate

namespace tovik_sf_core::gamestate {
namespace {

TEST(EventStatusKeys, EventAndClassDungeons) {
  tovik_sf_test::LogCapture logs;
  GameState s;
  // Four numbers are too few for an event, but the answer succeeds and no status is stored.
  ASSERT_TRUE(s.apply_response(answer("eventstatus:3/1/0/1")));
  EXPECT_FALSE(s.event_status);
  ASSERT_TRUE(
      s.apply_response(answer("eventstatus:3/1/0/1700000000/-1&dungeonprogressclass:-1/0/7/10/70000")));
  ASSERT_TRUE(s.event_status);
  EXPECT_EQ(s.event_status->typ.kind, EventKind::Kind::Unknown);
  // A time of 0 means no start, and -1 likewise means no extra end; only the real stamp in between
  // is kept.
  EXPECT_FALSE(s.event_status->start);
  EXPECT_TRUE(s.event_status->end);
  EXPECT_FALSE(s.event_status->extra_end);
  const auto& p = s.dungeons.class_dungeons->progress;
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0].kind, DungeonProgress::Kind::Locked);
  EXPECT_EQ(p[2], (DungeonProgress{DungeonProgress::Kind::Open, 7}));
  EXPECT_EQ(p[3].kind, DungeonProgress::Kind::Finished);
  // 70000 is logged as invalid and falls back to open with 0, so the list keeps its five entries
  // and the order of stages.
  EXPECT_EQ(p[4], (DungeonProgress{DungeonProgress::Kind::Open, 0}));
  EXPECT_EQ(logs.count("Invalid value for dungeon progress in server response: 70000"), 1u);
  EXPECT_EQ(logs.count("Update ignored"), 0u);
}

}  // namespace
}  // namespace tovik_sf_core::gamestate

namespace tovik_sf_core::gamestate {
namespace {

// Builds a list of zeros with a time at position 63, because a zero there means no idle game at
// all. The overrides are applied last, so a test can still set 63 back to 0. count must be greater
// than 63 and than each position in set.
std::string idle_list(std::size_t count, std::initializer_list<std::pair<std::size_t, std::string>> set) {
  std::vector<std::string> n(count, "0");
  n[63] = "1700000000";
  for (auto& [i, v] : set)
    n[i] = v;
  return fmt::format("{}", fmt::join(n, "/"));
}

TEST(IdleGameKey, BigNumbersAndWholeRecordRules) {
  auto s = std::make_unique<GameState>();
  // Forty digits exceed even an unsigned 128-bit integer, so any fixed-width type on the way would
  // lose digits.
  const std::string money = "1234567890123456789012345678901234567890";
  ASSERT_TRUE(s->apply_response(answer(
      "idle:" +
      idle_list(
          118, {{72, money}, {3, "7"}, {53, "1"}, {54, "2"}, {65, "3"}, {68, "-5"}, {66, "4"}, {69, "9"}}))));
  ASSERT_TRUE(s->idle_game);
  EXPECT_EQ(s->idle_game->current_money.to_string(), money);
  EXPECT_EQ(s->idle_game->buildings[0].level, 7u);
  EXPECT_TRUE(s->idle_game->buildings[0].golden);
  EXPECT_FALSE(s->idle_game->buildings[1].golden);
  // Each offer is a pair of numbers three positions apart: 65 with 68 and 66 with 69. The negative
  // -5 voids the first offer, while 4 and 9 make the second.
  EXPECT_FALSE(s->idle_game->merchant[0]);
  EXPECT_EQ(s->idle_game->merchant[1], (IdleMerchantOffer{4, 9}));
  EXPECT_FALSE(s->idle_game->merchant_offer_valid_until);
  // A golden marker beyond 64 bits is no golden building, and the record stands.
  ASSERT_TRUE(s->apply_response(answer(
      "idle:" + idle_list(118, {{53, "1"}, {54, "18446744073709551617"}, {55, "-99999999999999999999"}}))));
  ASSERT_TRUE(s->idle_game);
  EXPECT_TRUE(s->idle_game->buildings[0].golden);
  // This marker is 2^64 + 1; cut down to 64 bits it would turn into 1 and wrongly make the
  // building golden.
  EXPECT_FALSE(s->idle_game->buildings[1].golden);
  EXPECT_FALSE(s->idle_game->buildings[2].golden);
  // One number short of 118 drops the stored record without failing the answer. The next two
  // answers, with a negative level and with a zero time, must not bring a record back.
  ASSERT_TRUE(s->apply_response(answer("idle:" + idle_list(117, {}))));
  EXPECT_FALSE(s->idle_game);
  ASSERT_TRUE(s->apply_response(answer("idle:" + idle_list(118, {{3, "-1"}}))));
  EXPECT_FALSE(s->idle_game);
  ASSERT_TRUE(s->apply_response(answer("idle:" + idle_list(118, {{63, "0"}}))));
  EXPECT_FALSE(s->idle_game);
  // "1 2" cannot be read as a number, and that fails the answer, unlike the short or negative
  // lists above.
  EXPECT_FALSE(s->apply_response(answer("idle:1/1 2")));
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
