/*
 * Feeds whole server answers to a GameState and checks the legendary dungeon state they leave
 * behind, then checks the status and healing values computed from that state. The answers go
 * through apply_response, so key lookup, list reading and error reporting are tested together.
 * Successive answers to one GameState show which fields an update replaces, which it leaves alone
 * and what remains after a failure. The status tests instead build the event by hand and pass in
 * the current time, so they do not depend on the clock. The debug text tests pin the exact wording
 * of the records.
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

// Names only the targets whose lines these tests check. Returning the temporary directly builds
// the object in the caller's variable, so it is neither copied nor moved.
LogCapture capture() {
  return LogCapture({"tovik_sf_core::misc", "tovik_sf_core::gamestate::keys_character",
                     "tovik_sf_core::gamestate::legendary_dungeon"});
}

// The pairs set single positions in a list of count numbers. 48 is the shortest complete list:
// with 47, the read of index 47 fails, as the short list test shows.
std::string dungeon(std::initializer_list<std::pair<std::size_t, std::int64_t>> set, std::size_t count = 48) {
  return "iadungeon:" + number_list(count, set);
}

TEST(LegendaryDungeon, DoorChoiceThenRoomKeepEachOther) {
  auto logs = capture();
  GameState s;
  // One effect is spread over three places: type, packed uses and maximum. For the first blessing
  // these are indexes 5, 11 and 42. The packed 30042 splits by 10000 into 3 remaining uses and
  // strength 42, and index 42 gives the maximum 5.
  ASSERT_TRUE(s.apply_response(answer(
      dungeon({{1, 7},   {2, -20},   {3, -20}, {4, 900}, {5, 3},   {11, 30042}, {42, 5}, {6, 0},  {12, 50001},
               {43, 9},  {7, 50},    {13, -5}, {44, -1}, {8, 101}, {14, 10007}, {45, 4}, {15, 1}, {17, 12},
               {18, 30}, {19, 1006}, {20, 0},  {25, 10}, {26, -1}, {22, 400},   {39, 6}}))));
  ASSERT_TRUE(s.legendary_dungeon.active);
  // This reference is used across the later answers, so the test relies on them updating the visit
  // in place instead of removing it.
  auto& run = *s.legendary_dungeon.active;
  EXPECT_EQ(run.health_status, 7);
  // Indexes 2 and 3 both hold -20, but only the current health is raised to zero; the health
  // before the battle keeps its sign.
  EXPECT_EQ(run.current_hp, 0);
  EXPECT_EQ(run.pre_battle_hp, -20);
  EXPECT_EQ(run.max_hp, 900);
  EXPECT_EQ(run.blessings[0], (DungeonEffect{DungeonEffectType::EscapeAssistant, 3, 5, 42}));
  EXPECT_FALSE(run.blessings[1]);  // type 0, whatever the rest says
  // An unknown type keeps its slot occupied, unlike type 0. The negative packed number and the
  // negative maximum both end as 0.
  EXPECT_EQ(run.blessings[2], (DungeonEffect{DungeonEffectType::Unknown, 0, 0, 0}));
  EXPECT_EQ(run.curses[0], (DungeonEffect{DungeonEffectType::BrokenArmor, 1, 4, 7}));
  EXPECT_FALSE(run.curses[1]);
  EXPECT_EQ(run.stage, DungeonStage::DoorSelect);
  EXPECT_EQ(run.current_floor, 12u);
  EXPECT_EQ(run.max_floor, 30u);
  EXPECT_EQ(run.doors[0], (Door{DoorType::GoldenDoor, std::nullopt}));
  EXPECT_EQ(run.doors[1], (Door{DoorType::Unknown, DoorTrap::Unknown}));
  // At the door stage, index 19 was read as the first door, so no room type has been set yet.
  EXPECT_EQ(run.room_type, RoomType::Unknown);
  EXPECT_EQ(run.encounter.kind, RoomEncounter::Kind::Barrel);
  EXPECT_EQ(run.keys, 6u);
  EXPECT_EQ(logs.count("There might be a new"), 0u);  // effect type 50 and door type 0 are quiet
  EXPECT_EQ(logs.count("Update ignored"), 0u);

  // A room: number 19 is the room type, the doors stay; a trap number of 0 is no trap.
  ASSERT_TRUE(s.apply_response(answer(dungeon({{15, 10}, {19, 308}, {20, 1002}, {25, 0}, {22, 301}}))));
  // Stage 10 turns index 19 into the room type, and the 1002 at index 20 is not taken as a door.
  // The golden door from the previous answer therefore survives.
  EXPECT_EQ(run.stage, DungeonStage::RoomEntered);
  EXPECT_EQ(run.room_type, RoomType::RockPaperScissors);
  EXPECT_EQ(run.doors[0].typ, DoorType::GoldenDoor);
  EXPECT_EQ(run.encounter.kind, RoomEncounter::Kind::WarriorSkeleton);
  ASSERT_TRUE(s.apply_response(answer(dungeon({{15, 1}, {19, 1002}, {25, 0}}))));
  // Back at stage 1 the same index is a door again: 1002 replaces the golden door, and now it is
  // the room type that survives.
  EXPECT_EQ(run.doors[0], (Door{DoorType::LockedDoor, std::nullopt}));
  EXPECT_EQ(run.room_type, RoomType::RockPaperScissors);

  // 318 is no room type; 55 no stage.
  logs.clear();
  ASSERT_TRUE(s.apply_response(answer(dungeon({{15, 10}, {19, 318}}))));
  EXPECT_EQ(run.room_type, RoomType::Unknown);
  EXPECT_EQ(logs.count("There might be a new ld room type -> 318"), 1u);
  ASSERT_TRUE(s.apply_response(answer(dungeon({{15, 55}}))));
  EXPECT_EQ(run.stage, DungeonStage::Unknown);
  EXPECT_EQ(logs.count("There might be a new dungeon stage -> 55"), 1u);
}

TEST(LegendaryDungeon, ShortListFailsInReadingOrderKeepingEarlierFields) {
  GameState s;
  // 47 numbers: the last curse's maximum is missing; everything before it is written.
  auto r = s.apply_response(answer(dungeon({{1, 3}, {4, 100}, {8, 102}, {14, 20001}}, 47)));
  // The last index present is 46, so the read of 47 fails. The error text says blessing although a
  // curse is being read, because both kinds of slot report with the same text.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), GameError::Kind::TooShortResponse);
  EXPECT_EQ(r.error().static_text(), "ld blessing max");
  EXPECT_EQ(r.error().number(), 47u);
  ASSERT_TRUE(s.legendary_dungeon.active);
  EXPECT_EQ(s.legendary_dungeon.active->max_hp, 100);
  // The first curse was complete before the failure: 20001 splits into 2 uses and strength 1, and
  // its maximum at index 45 is 0.
  EXPECT_EQ(s.legendary_dungeon.active->curses[0], (DungeonEffect{DungeonEffectType::Poisoned, 2, 0, 1}));
  EXPECT_EQ(s.legendary_dungeon.active->stage, DungeonStage::Unknown);  // never reached
  // A slot reads its uses first: 11 numbers fail at number 11, not at the type 5.
  GameState t;
  auto short_one = t.apply_response(answer(dungeon({}, 11)));
  ASSERT_FALSE(short_one);
  EXPECT_EQ(short_one.error().static_text(), "ld blessing rem");
  EXPECT_EQ(short_one.error().number(), 11u);
}

TEST(LegendaryDungeon, Encounters) {
  auto logs = capture();
  using K = RoomEncounter::Kind;
  // A negative number means a monster whose id is the number without its sign. The id must fit in
  // 16 bits: -65535 still does, while -70000 gives id 0. INT64_MIN also gives 0; it has no
  // positive counterpart in 64 bits, so a plain negation would overflow.
  const std::pair<std::int64_t, RoomEncounter> cases[] = {
      {0, {K::BronzeChest, 0}},       {102, {K::Crate3, 0}},     {300, {K::MageSkeleton, 0}},
      {301, {K::WarriorSkeleton, 0}}, {603, {K::SatedChest, 0}}, {-5, {K::Monster, 5}},
      {-65535, {K::Monster, 65535}},  {-70000, {K::Monster, 0}}, {INT64_MIN, {K::Monster, 0}},
      {700, {K::Unknown, 0}},
  };
  for (const auto& [number, expected] : cases)
    EXPECT_EQ(encounter_from(number), expected) << number;
  EXPECT_EQ(logs.count("Unknown room encounter: 700"), 1u);
  // Only 700 may log; monster ids that are out of range fall back to 0 quietly.
  EXPECT_EQ(logs.lines().size(), 1u);
  EXPECT_EQ(debug_text(RoomEncounter{K::Monster, 12}), "Monster(12)");
  EXPECT_EQ(debug_text(RoomEncounter{K::MimicChest, 0}), "MimicChest");
  EXPECT_EQ(debug_text(Door{DoorType::Boss2, DoorTrap::Shark}), "Door { typ: Boss2, trap: Some(Shark) }");
  // The gem leaves its disadvantage empty but has a power of -2, which shows that the text prints
  // each field on its own, even when its partner is missing.
  const GemOfFate gems[] = {{GemOfFateType::LodeStone, GemOfFateEffect::DamageFromTraps, 3, std::nullopt, -2,
                             GemOfFateDisadvantageEffect::AlwaysOneLock}};
  EXPECT_EQ(
      debug_text(std::span<const GemOfFate>(gems)),
      "[GemOfFate { typ: LodeStone, advantage: Some(DamageFromTraps), advantage_pwr: 3, disadvantage: None, "
      "disadvantage_pwr: -2, disadvantage_effect: Some(AlwaysOneLock) }]");
}

// The record's text has every field in order, the last one the healing start; lists show their
// elements, the waiting items too.
TEST(LegendaryDungeon, TheDebugTextsShowEveryFieldAndTheItemsThemselves) {
  // A fixed zone makes the expected time exact: in UTC, 1,700,000,000 seconds print as 22:13:20
  // with a Z.
  set_local_time_zone_for_testing(date::locate_zone("UTC"));
  LegendaryDungeon run;
  Item item;
  item.price = 77;
  // Two equal items are enough to show both the separator and that each element is written out.
  run.pending_items = {item, item};
  std::string item_text;
  append_debug_text(item_text, item);
  const auto items = "[" + item_text + ", " + item_text + "]";
  run.healing_start = LocalTime{std::chrono::seconds(1'700'000'000)};
  const auto text = debug_text(run);
  EXPECT_NE(text.find(", pending_items: " + items + ", available_gems: [], "), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("health_status: 0, healing_start: Some(2023-11-14T22:13:20Z) }")) << text;
  run.healing_start.reset();
  EXPECT_TRUE(debug_text(run).ends_with("healing_start: None }"));
  LegendaryDungeonStatus taking;
  taking.kind = LegendaryDungeonStatus::Kind::TakeItem;
  taking.pending_items = run.pending_items;
  EXPECT_TRUE(debug_text(taking).ends_with("items: " + items + " }")) << debug_text(taking);
  // The expected list was built with the same function as the real one, so the checks above would
  // also hold if that function wrote nothing. This one makes sure an item's text carries its
  // fields.
  EXPECT_NE(item_text.find("price: 77"), std::string::npos) << item_text;
  set_local_time_zone_for_testing(nullptr);
}

TEST(LegendaryDungeon, PendingItemsFollowTheAnswer) {
  auto logs = capture();
  GameState s;
  // Three groups follow the amount: an item, an empty slot and another item, then three stray
  // numbers. Both items arrive, so the amount 2 does not stop the reading after two groups.
  const auto pending = "iapendingitems:2/" + tovik_sf_test::items({{6, 1}, {0, 0}, {3, 2}}) + "/1/2/3";
  ASSERT_TRUE(s.apply_response(answer(pending)));
  ASSERT_TRUE(s.legendary_dungeon.active);
  EXPECT_EQ(s.legendary_dungeon.active->pending_items.size(), 2u);
  EXPECT_EQ(logs.count("Could not parse pending ld item"), 1u);
  // "iadungeon" keeps the items only when the same answer brings them, before or after it.
  ASSERT_TRUE(s.apply_response(answer(dungeon({{15, 10}}) + "&" + pending)));
  ASSERT_TRUE(s.apply_response(answer(pending + "&" + dungeon({{15, 10}}))));
  EXPECT_EQ(s.legendary_dungeon.active->pending_items.size(), 2u);
  // Without pending items in the same answer, a dungeon update that succeeds empties the list left
  // by the answer before.
  ASSERT_TRUE(s.apply_response(answer(dungeon({{15, 10}}))));
  EXPECT_TRUE(s.legendary_dungeon.active->pending_items.empty());
  // A failed "iadungeon" leaves them.
  ASSERT_TRUE(s.apply_response(answer(pending)));
  // Twenty numbers are too few for the dungeon list, and this failure must come before the waiting
  // items are dropped.
  EXPECT_FALSE(s.apply_response(answer(dungeon({}, 20))));
  EXPECT_EQ(s.legendary_dungeon.active->pending_items.size(), 2u);
  // Amount 0 empties the list and reads nothing else.
  ASSERT_TRUE(s.apply_response(answer("iapendingitems:0/" + tovik_sf_test::items({{6, 1}}))));
  EXPECT_TRUE(s.legendary_dungeon.active->pending_items.empty());
  // Even the amount is missing here, which is an error and not the same as an amount of 0.
  EXPECT_FALSE(s.apply_response(answer("iapendingitems:")));
}

TEST(LegendaryDungeon, MerchantAndGems) {
  auto logs = capture();
  GameState s;
  // Seven numbers: two groups and a remainder; the all-zero triple in between is skipped.
  ASSERT_TRUE(s.apply_response(answer("iamerchant:1/30042/5/0/0/0/77")));
  ASSERT_TRUE(s.legendary_dungeon.active);
  auto& run = *s.legendary_dungeon.active;
  ASSERT_EQ(run.merchant_offers.size(), 1u);
  EXPECT_EQ(run.merchant_offers[0], (MerchantOffer{DungeonEffectType::Raider, 3, 42, 5}));
  // Each answer replaces the offers of the one before. Of these three groups the first is all zero
  // and skipped. The packed -3 gives 0 uses and strength 0, and the price -1 becomes the largest
  // 32-bit value, each with a log line.
  ASSERT_TRUE(s.apply_response(answer("iamerchant:0/0/0/105/-3/-1/66/20001/9")));
  ASSERT_EQ(run.merchant_offers.size(), 2u);
  EXPECT_EQ(run.merchant_offers[0], (MerchantOffer{DungeonEffectType::HardLock, 0, 0, 4294967295u}));
  EXPECT_EQ(run.merchant_offers[1], (MerchantOffer{DungeonEffectType::Unknown, 2, 1, 9}));
  EXPECT_EQ(logs.count("Invalid value for ld merchant effect in server response: -3"), 1u);
  EXPECT_EQ(logs.count("Invalid value for ld merchant price in server response: -1"), 1u);
  EXPECT_EQ(logs.count("There might be a new ld merchant offer type -> 66"), 1u);

  // Twenty numbers: three groups, all of them active; the empty one is skipped.
  logs.clear();
  // A gem takes six numbers, so the last two form no group. The third group has type 0 but is not
  // all zero, so it is kept as an Unknown gem.
  ASSERT_TRUE(s.apply_response(answer("iadungeonsoulstones:1/1/5/40/-3/2/0/0/0/0/0/0/0/10/1/0/0/0/9/9")));
  ASSERT_EQ(run.active_gems.size(), 2u);
  EXPECT_EQ(run.active_gems[0], (GemOfFate{GemOfFateType::EyeOfTheBull, GemOfFateEffect::ChanceOfKeys, 5,
                                           GemOfFateEffect::DamageFromMonsters, -3,
                                           GemOfFateDisadvantageEffect::StrongerMonstersSpawn}));
  EXPECT_EQ(run.active_gems[1], (GemOfFate{GemOfFateType::Unknown, GemOfFateEffect::EscapeChance, 1,
                                           std::nullopt, 0, std::nullopt}));
  EXPECT_TRUE(run.available_gems.empty());
  EXPECT_EQ(logs.lines().size(), 0u);
  // Past three groups the rest is on offer.
  const auto group = [](std::int64_t typ) { return fmt::format("{}/130/1/-1/2/26", typ); };
  // Six groups arrive: 23, 2 and 3 become active, 99 and -1 go on offer, and the empty one between
  // them is skipped. Position in the list, not the type, decides which side a gem lands on.
  ASSERT_TRUE(s.apply_response(answer(fmt::format("iadungeonsoulstones:{}/{}/{}/{}/0/0/0/0/0/0/{}", group(23),
                                                  group(2), group(3), group(99), group(-1)))));
  EXPECT_EQ(run.active_gems.size(), 3u);
  ASSERT_EQ(run.available_gems.size(), 2u);
  EXPECT_EQ(run.available_gems[0].typ, GemOfFateType::Unknown);
  EXPECT_EQ(run.available_gems[1].disadvantage, GemOfFateEffect::Unknown);
  EXPECT_EQ(run.available_gems[1].disadvantage_effect, GemOfFateDisadvantageEffect::TrapsInflictCurse);
  EXPECT_EQ(logs.count("There might be a new ld gof typ -> 99"), 1u);
}

TEST(LegendaryDungeon, EventTimesStatsAndCost) {
  auto logs = capture();
  GameState s;
  const std::int64_t t = 1'700'000'000;
  // The numbers are the theme, start, end and close. Theme 9 is unknown, so it is logged and stays
  // unset, but the times after it are still read.
  ASSERT_TRUE(s.apply_response(answer(fmt::format("iadungeontime:9/{}/{}/{}", t, t + 60, t + 120))));
  EXPECT_FALSE(s.legendary_dungeon.theme);
  EXPECT_FALSE(s.legendary_dungeon.active);  // the event times make no visit
  EXPECT_EQ(s.legendary_dungeon.start, server_time_to_local(0, t, "ld start"));
  EXPECT_EQ(s.legendary_dungeon.close, server_time_to_local(0, t + 120, "ld closes"));
  EXPECT_EQ(logs.count("There might be a new ld theme -> 9"), 1u);
  logs.clear();
  ASSERT_TRUE(s.apply_response(answer("iadungeontime:0/0/0/0")));
  EXPECT_FALSE(s.legendary_dungeon.theme);
  EXPECT_FALSE(s.legendary_dungeon.start);
  // -1 sets the theme to Unknown without a log line, whereas 0 leaves it unset.
  ASSERT_TRUE(s.apply_response(answer("iadungeontime:-1/0/0/0")));
  EXPECT_EQ(s.legendary_dungeon.theme, LegendaryDungeonTheme::Unknown);
  ASSERT_TRUE(s.apply_response(answer("iadungeontime:8/0/0/0")));
  EXPECT_EQ(s.legendary_dungeon.theme, LegendaryDungeonTheme::VileVacation);
  EXPECT_EQ(logs.lines().size(), 0u);
  // No numbers at all: the theme is the first to fail, and stays.
  const auto empty = s.apply_response(answer("iadungeontime:"));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().static_text(), "ld theme");
  EXPECT_EQ(empty.error().number(), 0u);
  EXPECT_EQ(s.legendary_dungeon.theme, LegendaryDungeonTheme::VileVacation);

  // The heal price must read; a bad one makes no visit.
  EXPECT_FALSE(s.apply_response(answer("iadungeon20cost:x")));
  EXPECT_FALSE(s.legendary_dungeon.active);
  ASSERT_TRUE(s.apply_response(answer("iadungeon20cost:25")));
  EXPECT_EQ(s.legendary_dungeon.active->heal_quarter_cost, 25u);

  auto& run = *s.legendary_dungeon.active;
  ASSERT_TRUE(s.apply_response(answer("iadungeonstats:1/2/3/4/5&iadungeonstatstotal:6/7/8/9/10")));
  EXPECT_EQ(run.stats, (Stats{1, 2, 3, 4, 5}));
  EXPECT_EQ(run.total_stats, (TotalStats{6, 7, 8, 9, 10}));
  // Four numbers: the stats become zero quietly; the totals fail and stay.
  ASSERT_TRUE(s.apply_response(answer("iadungeonstats:1/2/3/4")));
  EXPECT_EQ(run.stats, Stats{});
  auto total = s.apply_response(answer("iadungeonstatstotal:1/2/3/4"));
  // Four numbers end before index 4, where the gold is read. The old totals must stay whole, with
  // none of 1 to 4 written over them.
  ASSERT_FALSE(total);
  EXPECT_EQ(total.error().static_text(), "ld total gold");
  EXPECT_EQ(run.total_stats, (TotalStats{6, 7, 8, 9, 10}));
  // These keys make the visit before their list is read.
  GameState fresh;
  EXPECT_FALSE(fresh.apply_response(answer("iadungeonstatstotal:a/b")));
  EXPECT_TRUE(fresh.legendary_dungeon.active);
}

TEST(LegendaryDungeon, StatusAndHealing) {
  using K = LegendaryDungeonStatus::Kind;
  const LocalTime day0{std::chrono::days(20000)};
  const LocalDateTime now = day0 + std::chrono::hours(12);
  // The steps below build on this one event, so their order matters: each check depends on the
  // dates, the visit and the stage left by the lines before it.
  LegendaryDungeonEvent e;
  EXPECT_EQ(legendary_dungeon_status(e, now).kind, K::Unavailable);
  e.start = day0;
  e.end = day0 + std::chrono::hours(13);
  EXPECT_EQ(legendary_dungeon_status(e, now).kind, K::Unavailable);  // no theme
  e.theme = LegendaryDungeonTheme::AbyssOfMadness;
  auto st = legendary_dungeon_status(e, now);
  EXPECT_EQ(st.kind, K::NotEntered);
  EXPECT_EQ(st.theme, LegendaryDungeonTheme::AbyssOfMadness);
  // Between end and close a visit goes on, none begins.
  e.end = day0 + std::chrono::hours(11);
  e.close = day0 + std::chrono::hours(14);
  EXPECT_EQ(legendary_dungeon_status(e, now).kind, K::Unavailable);
  auto& run = e.active.emplace();
  // A new visit has no known stage, so its status is Unknown and not Unavailable: between end and
  // close the event still counts as open for it.
  EXPECT_EQ(legendary_dungeon_status(e, now).kind, K::Unknown);
  EXPECT_EQ(legendary_dungeon_status(e, day0 + std::chrono::hours(15)).kind, K::Unavailable);
  EXPECT_EQ(legendary_dungeon_status(e, day0 - std::chrono::seconds(1)).kind, K::Unavailable);

  run.stage = DungeonStage::RoomSpecial;
  run.room_type = RoomType::BossRoom;
  // Waiting gems lead to a gem choice only in the special stage of a boss room. With the same
  // stage and the same gems, the sewers below give an ordinary room status.
  run.available_gems.resize(2);
  st = legendary_dungeon_status(e, now);
  EXPECT_EQ(st.kind, K::PickGem);
  EXPECT_EQ(st.gems.size(), 2u);
  run.room_type = RoomType::Sewers;
  st = legendary_dungeon_status(e, now);
  EXPECT_EQ(st.kind, K::Room);
  EXPECT_EQ(st.room_stage, RoomStatus::Special);
  EXPECT_EQ(st.room_type, RoomType::Sewers);
  run.stage = DungeonStage::DoorSelect;
  EXPECT_EQ(legendary_dungeon_status(e, now).doors.size(), 2u);
  run.stage = DungeonStage::Finished;
  // The status points at the totals inside the event and does not copy them, so it must not
  // outlive the visit.
  EXPECT_EQ(legendary_dungeon_status(e, now).total_stats, &run.total_stats);
  // Items still to be taken come before the stage: the run is Finished, yet the status asks for
  // the item first. The list is cleared again so that it cannot hide the healing stage.
  run.pending_items.resize(1);
  EXPECT_EQ(legendary_dungeon_status(e, now).kind, K::TakeItem);
  run.pending_items.clear();

  // Healing: whole minutes at 100 per day, clamped.
  run.stage = DungeonStage::Healing;
  // Without a recorded start the status uses now as the start and marks it as not known, and the
  // healing is 0 percent.
  st = legendary_dungeon_status(e, now);
  EXPECT_EQ(st.kind, K::Healing);
  EXPECT_FALSE(st.healing_known);
  EXPECT_EQ(st.healing_start, now);
  EXPECT_EQ(legendary_dungeon_healing(e, now), (LegendaryDungeonHealing{false, 0}));
  // The percentage is minutes times 100 divided by 1440, rounded down. 15 minutes give 1500 / 1440
  // = 1, and 23 hours give 138000 / 1440 = 95. 30 hours would give 125 and stop at 100, and a
  // start in the future gives 0.
  const std::pair<std::chrono::seconds, std::uint8_t> cases[] = {
      {std::chrono::seconds(0), 0}, {std::chrono::seconds(59), 0}, {std::chrono::minutes(15), 1},
      {std::chrono::hours(6), 25},  {std::chrono::hours(23), 95},  {std::chrono::hours(30), 100},
      {-std::chrono::hours(1), 0},
  };
  for (const auto& [elapsed, percent] : cases) {
    // The start is kept in whole seconds, so now is rounded down before the subtraction.
    run.healing_start = std::chrono::floor<std::chrono::seconds>(now) - elapsed;
    EXPECT_EQ(legendary_dungeon_healing(e, now), (LegendaryDungeonHealing{true, percent})) << elapsed.count();
  }
  // The loop ended with a start one hour after now. The status reports that start unchanged; only
  // the percentage is clamped.
  st = legendary_dungeon_status(e, now);
  EXPECT_TRUE(st.healing_known);
  EXPECT_EQ(st.healing_start, LocalDateTime(*run.healing_start));
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
