// The events page's views over built game states: the hellevator's treat and raid-floor choices and
// its decision ladder, the live-event windows, the world boss's upgrade shop and its latch file, and
// the server-start opening.

#include <gtest/gtest.h>

#include <date/tz.h>
#include <fmt/format.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/dungeons/event_marks.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/commands/server_start_view.hpp"
#include "app/commands/worldboss.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/hellevator_treat.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands::worldboss {
namespace {

namespace gs = tovik_sf_core::gamestate;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using tovik_sf_core::LocalTime;

// 2024-01-01 12:00 on the local clock.
const LocalTime kViewsNow =
    LocalTime{std::chrono::sys_days{std::chrono::January / 1 / 2024}.time_since_epoch()} + 12h;
// The first part is the key that cooldowns, event marks, the latch file and cached battles are
// filed under. A test that plants such data must use this same key, or the views would not find
// it.
const CharacterRef kViewsWho{"https://s1.sfgame.net/|Anna", "Anna"};

using tovik_sf_test::hellevator_treat;

// Each test starts from a character who is already climbing and meets the entry conditions, so it
// changes just the figures it is about. The helpers build the view anew on each call, so a change
// to the state, the configuration or the clock shows up in the next call.
class EventViewsTest : public ::testing::Test {
 protected:
  // Marks and cooldowns age by the fake clock and files land in the test's own folder, so no test
  // waits or touches real data.
  EventViewsTest() : regs_(clock_, tovik_sf_lib::files::fixed_data_folder(data_.data_dir())) {}
  void SetUp() override {
    // The views write local times with the zone's offset: one zone for every machine.
    tovik_sf_core::set_local_time_zone_for_testing(date::locate_zone("Europe/Berlin"));
    // Level 10 is the lowest that gets in; the ladder test lowers it to 9 and is turned away.
    state_.character.level = 10;
    state_.guild.emplace();
    auto& h = state_.hellevator;
    h.start = kViewsNow - 1h;
    h.end = kViewsNow + 1h;
    auto& a = h.active.emplace();
    a.current_floor = 5;
    // Prices and reserves in the tests are measured against these 20 cards: a price of 20 is
    // affordable, 21 is not.
    a.key_cards = 20;
    // Sign-up has begun and the raid is still an hour ahead, so joining a raid floor is possible.
    a.guild_raid_signup_start = kViewsNow - 1h;
    a.guild_raid_start = kViewsNow + 1h;
  }
  // Cached battles and the time zone live outside the fixture and would outlast it; without the
  // resets a later test could see this one's fights or zone.
  void TearDown() override {
    battle_history::reset_for_testing();
    tovik_sf_core::set_local_time_zone_for_testing(nullptr);
  }

  // The reply is written out and parsed back, and the ordered JSON type keeps the keys as written,
  // which the comparisons of dumped text rely on.
  Json hell() { return Json::parse(hellevator_view(state_, kViewsWho, config_, regs_, kViewsNow).dump()); }
  std::vector<bool> would_buy() {
    std::vector<bool> out;
    // The view needs a name of its own: before C++23, a loop straight over hell()["shop"] would
    // walk through a temporary that is already destroyed.
    const auto view = hell();
    for (const auto& offer : view["shop"])
      out.push_back(offer["would_buy"].get<bool>());
    return out;
  }
  // Needs a climb in the state: the optional is not checked, so it must not be called once the
  // hellevator part has been reset.
  gs::HellevatorActive& active() { return *state_.hellevator.active; }

  // Members are built in this order, and the registries take both the folder and the clock, so
  // these two must stay declared before them.
  tovik_sf_test::TempDataFolder data_;
  tovik_sf_test::FakeClock clock_;
  tovik_sf_lib::bot::Registries regs_;
  gs::GameState state_;
  config::BotConfig config_;
};

// The treat arguments are price, duration and strength. Value per card is duration times strength
// over price, times 100: 2 * 2 * 100 / 4 = 100. Ties on value go to the longer treat, then to the
// cheaper, then to the later slot.
TEST_F(EventViewsTest, TreatChoice) {
  struct Case {
    const char* what;
    std::array<gs::HellevatorShopItem, 3> shop;
    std::optional<std::uint32_t> current_duration;
    std::vector<bool> expected;
  };
  const auto none = hellevator_treat(0, 0, 0);
  // Buying at any time, not only after a loss: the offers alone decide.
  config_.hellevator_treats_after_loss = false;
  // In the first case both offers are worth 100, since 2 * 3 * 100 / 6 is 100 too, and last
  // equally long, so price 4 beats 6. In the fourth, the second and third offers tie at 150 and
  // the duration of 3 decides. In the last, 21 exceeds the 20 cards, so the poorer offer at
  // exactly 20 is taken.
  const Case cases[] = {
      {"equal value and duration: the cheaper",
       {hellevator_treat(4, 2, 2), hellevator_treat(6, 2, 3), none},
       {},
       {true, false, false}},
      {"the cheaper in the later slot",
       {hellevator_treat(6, 2, 3), hellevator_treat(4, 2, 2), none},
       {},
       {false, true, false}},
      {"equal prices: the later slot",
       {hellevator_treat(4, 2, 2), hellevator_treat(4, 2, 2), none},
       {},
       {false, true, false}},
      {"higher value wins",
       {hellevator_treat(4, 2, 2), hellevator_treat(4, 3, 2), hellevator_treat(4, 2, 3)},
       {},
       {false, true, false}},
      {"equal value: the longer",
       {hellevator_treat(4, 2, 4), hellevator_treat(4, 4, 2), none},
       {},
       {false, true, false}},
      {"a treat of 3 blocks", {hellevator_treat(4, 2, 2), none, none}, 3u, {false, false, false}},
      {"a treat of 2 does not", {hellevator_treat(4, 2, 2), none, none}, 2u, {true, false, false}},
      {"past the cards",
       {hellevator_treat(21, 9, 9), hellevator_treat(20, 1, 1), none},
       {},
       {false, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    active().shop_items = c.shop;
    // A treat left over from the case before could block buying in this one, so it is dropped
    // first.
    active().current_treat.reset();
    if (c.current_duration) active().current_treat = hellevator_treat(1, *c.current_duration, 1);
    EXPECT_EQ(would_buy(), c.expected);
  }
  // Price 0: no value, not affordable; huge figures do not wrap.
  active().shop_items = {hellevator_treat(0, 5, 5), hellevator_treat(1, 4'000'000'000u, 4'000'000'000u),
                         none};
  // The huge offer is worth 4,000,000,000 squared, or 1.6e19, which still fits in 64 bits; times
  // 100 it does not, so the value stops at the largest 64-bit number.
  const auto shop = hell()["shop"];
  EXPECT_EQ(shop[0]["value_per_card_x100"], 0);
  EXPECT_FALSE(shop[0]["affordable"].get<bool>());
  EXPECT_EQ(shop[1]["value_per_card_x100"], std::numeric_limits<std::uint64_t>::max());
  // The cut after 42 characters pins the order of the first keys but leaves the price out.
  // Positions count from 0, so the second offer carries 1.
  EXPECT_EQ(shop[1].dump().substr(0, 42), R"({"position":1,"kind":"ChillIceCream","pric)");
}

TEST_F(EventViewsTest, ClimbingViewAsThePageReadsIt) {
  auto& a = active();
  a.points = 120;
  a.own_best_floor = 9;
  a.earned_today = 30;
  a.guild_rank = 4;
  a.next_card_generated = kViewsNow + 10min;
  a.shop_items = {hellevator_treat(4, 2, 2), hellevator_treat(6, 3, 3), hellevator_treat(0, 0, 0)};
  // A running treat with a duration of 1 is below the 3 that blocks buying, so the shop still has
  // a choice to make.
  a.current_treat = hellevator_treat(3, 1, 5);
  a.current_monster = gs::HellevatorMonster{812, 55, gs::HellevatorMonsterType::Cold};
  a.rewards_today.emplace();
  gs::HellevatorRaidFloor floor;
  // Somebody else is on the list, so the floor is occupied without the character being signed up.
  floor.today_assigned = {"Bert"};
  floor.point_reward = 40;
  floor.silver_reward = 1'000;
  a.guild_raid_floors = {floor};
  config_.hellevator_guild_raid = true;
  config_.hellevator_treats_after_loss = false;
  // The text goes to the golden file as the view wrote it, without the parse in hell(), so key
  // order and number format count too.
  tovik_sf_test::expect_golden("replies/get_hellevator_view/climbing.json",
                               hellevator_view(state_, kViewsWho, config_, regs_, kViewsNow).dump());
}

// 3 cards less a reserve of 5 must stop at 0, not go negative or wrap. The offer at price 0 is
// refused as well, although 0 cards would cover it.
TEST_F(EventViewsTest, ReserveLeavesNoUsableCards) {
  active().key_cards = 3;
  config_.hellevator_keep_keycards = 5;
  active().shop_items = {hellevator_treat(1, 2, 2), hellevator_treat(2, 2, 2), hellevator_treat(0, 2, 2)};
  const auto view = hell();
  EXPECT_EQ(view["usable_keycards"], 0);
  for (const auto& offer : view["shop"])
    EXPECT_FALSE(offer["affordable"].get<bool>());
  EXPECT_EQ(view["next_action"], "Holding the reserve");
}

// Fewest names on the list comes first, then more points, then more silver, then the earlier
// floor. That order rules out the first floor despite its 99 points, the second with 5 points
// against 7, and the last with silver 0 against 1; the two equal floors go to the earlier, unlike
// equal treats.
TEST_F(EventViewsTest, RaidFloorChoice) {
  config_.hellevator_guild_raid = true;
  const auto floor = [](std::vector<std::string> names, std::uint32_t points, std::uint64_t silver) {
    gs::HellevatorRaidFloor f;
    f.today_assigned = std::move(names);
    f.point_reward = points;
    f.silver_reward = silver;
    return f;
  };
  active().guild_raid_floors = {floor({"a", "b"}, 99, 9), floor({"c"}, 5, 9), floor({"d"}, 7, 1),
                                floor({"e"}, 7, 1), floor({"f"}, 7, 0)};
  auto view = hell();
  std::vector<bool> joins;
  for (const auto& f : view["raid_floors"])
    joins.push_back(f["would_join"].get<bool>());
  EXPECT_EQ(joins, (std::vector<bool>{false, false, true, false, false}));
  EXPECT_TRUE(view["raid_signup_open"].get<bool>());
  EXPECT_EQ(view["next_action"], "Signing up for the guild raid");

  // A sign-up refused within 21,600 s; at 21,600 s it counts no more.
  regs_.cooldowns.cooldown_mark(kViewsWho.key + "|hellevator-raid|2");
  // Just the fake clock moves here. The view still gets kViewsNow, so the event and the sign-up
  // window stay open while the refusal ages from 21,599 s to 21,600 s.
  clock_.advance(21'599s);
  EXPECT_TRUE(hell()["raid_refused"].get<bool>());
  clock_.advance(1s);
  EXPECT_FALSE(hell()["raid_refused"].get<bool>());

  // Already on a list, in another letter case: signed up, nothing to join.
  active().guild_raid_floors[4].today_assigned.push_back("aNNA");
  view = hell();
  EXPECT_TRUE(view["raid_signed_up"].get<bool>());
  EXPECT_TRUE(view["raid_floors"][4]["is_me"].get<bool>());
  // One entry on any list rules out every floor, not just the one that holds the name.
  for (const auto& f : view["raid_floors"])
    EXPECT_FALSE(f["would_join"].get<bool>());
  EXPECT_FALSE(view["raid_refused"].get<bool>());
}

// Fights 3, 7, 11, 15 and 19 are arena fights. The twelve newest of the rest are 18, 17, 16, 14,
// 13, 12, 10, 9, 8, 6, 5 and 4; the even ones are won, which makes 8.
TEST_F(EventViewsTest, RecentFightsAreTheTwelveNewestHellevatorFights) {
  std::vector<battle_history::BattleRecord> records;
  for (int k = 0; k < 20; ++k) {
    auto record = battle_history::new_record(
        k % 4 == 3 ? battle_history::BattleKind::Arena : battle_history::BattleKind::Hellevator, "", "",
        k % 2 == 0);
    // The minute equals the fight's number, so each time in the reply tells which record it came
    // from. These are UTC times and are not shifted by the Berlin zone.
    record.timestamp = battle_history::TimePoint{std::chrono::sys_days{std::chrono::January / 1 / 2024}} +
                       std::chrono::minutes(k);
    records.push_back(std::move(record));
  }
  // Records go in oldest first, while the reply is expected newest first.
  battle_history::cache_put(kViewsWho.key, records);
  const auto view = hell();
  const auto fights = view["recent_fights"];
  ASSERT_EQ(fights.size(), 12u);  // of 15 hellevator fights among 20
  EXPECT_EQ(fights[0].dump(), R"({"won":true,"at":"2024-01-01T00:18:00Z"})");
  EXPECT_EQ(fights[1]["at"], "2024-01-01T00:17:00Z");
  EXPECT_EQ(fights[11]["at"], "2024-01-01T00:04:00Z");
  EXPECT_EQ(view["fights_won"], 8);
}

// Each row changes as little as it needs to stop the ladder at one answer; the row with an empty
// change shows where the untouched fixture and default configuration end up. The last row asks for
// 21 cards while 20 are held.
TEST_F(EventViewsTest, DecisionLadder) {
  struct Row {
    const char* expected;
    std::function<void(gs::GameState&, config::BotConfig&, tovik_sf_lib::bot::Registries&)> set;
  };
  const Row rows[] = {
      {"Automation is off", [](auto&, auto& c, auto&) { c.auto_hellevator = false; }},
      {"Not on the whiteboard chain, so the cycle never reaches it",
       [](auto&, auto& c, auto&) {
         // The chain is in force but links two other modules, so the hellevator is not reachable
         // through it.
         c.whiteboard_enabled = true;
         c.whiteboard_links.push_back({config::ModuleId::Achievements, config::ModuleId::Webshop});
       }},
      {"The Hellevator opens at level 10", [](auto& s, auto&, auto&) { s.character.level = 9; }},
      {"The Hellevator needs a guild", [](auto& s, auto&, auto&) { s.guild.reset(); }},
      {"Claiming the daily reward",
       [](auto& s, auto&, auto&) { s.hellevator.active->rewards_yesterday.emplace().fortress_chests = 1; }},
      {"Buying a treat",
       [](auto& s, auto& c, auto&) {
         // Without this, treats wait for a lost fight and the affordable offer below would not be
         // bought.
         c.hellevator_treats_after_loss = false;
         s.hellevator.active->shop_items[1] = hellevator_treat(2, 2, 2);
       }},
      {"Climbing on key cards until a fight is lost", [](auto&, auto&, auto&) {}},
      {"Saving key cards for a treat",
       [](auto&, auto&, auto& r) {
         // With 20 cards held, a mark at 19 means still saving; the next row puts it at 20 and the
         // saving is over.
         r.event_marks.set_saving_mark(kViewsWho.key, {5, 19});
       }},
      {"Fighting the next floor",
       [](auto&, auto& c, auto& r) {
         c.hellevator_treats_after_loss = false;
         r.event_marks.set_saving_mark(kViewsWho.key, {5, 20});  // spent: no longer saving
       }},
      {"Holding the reserve",
       [](auto& s, auto& c, auto&) {
         // Reserving all 20 cards leaves 0 to use.
         c.hellevator_keep_keycards = 20;
         s.hellevator.active->current_treat = hellevator_treat(1, 1, 1);
       }},
      {"Waiting for the next key card", [](auto&, auto& c, auto&) { c.hellevator_min_keycards = 21; }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    auto state = state_;
    auto config = config_;
    // Fresh registries for each row, because a saving mark set by one row would otherwise steer
    // the rows after it.
    tovik_sf_lib::bot::Registries regs(clock_, tovik_sf_lib::files::fixed_data_folder(data_.data_dir()));
    row.set(state, config, regs);
    // The helper hell() reads the fixture's own members, so the row's changed copies have to be
    // passed to the view directly.
    EXPECT_EQ(Json::parse(hellevator_view(state, kViewsWho, config, regs, kViewsNow).dump())["next_action"],
              row.expected);
  }
}

TEST_F(EventViewsTest, NotClimbingShowsZerosAndTheEntryRows) {
  // The climb data is still there with its 20 cards; floor 0 alone makes the view report no entry
  // and show 0 cards.
  active().current_floor = 0;  // in the window, not entered yet
  auto view = hell();
  EXPECT_EQ(view["status"], "not_entered");
  EXPECT_EQ(view["next_action"], "Joining the event");
  EXPECT_EQ(view["shop"].dump() + view["raid_floors"].dump() + view["recent_fights"].dump(), "[][][]");
  EXPECT_TRUE(view["monster"].is_null());
  EXPECT_EQ(view["key_cards"], 0);
  // This removes the climb data as well, so active() may not be used from here on.
  state_.hellevator = {};
  view = hell();
  EXPECT_EQ(view["status"], "not_available");
  EXPECT_EQ(view["next_action"], "Waiting for the event");
}

TEST_F(EventViewsTest, LiveEventWindows) {
  const auto live = [&] { return Json::parse(live_events_view(state_, kViewsWho, regs_, kViewsNow).dump()); };
  // One missing bound leaves that side open, but an event with neither bound does not run. The
  // start itself counts as inside: a window from now to an hour ahead runs.
  struct Window {
    std::optional<LocalTime> start, end;
    bool runs;
  };
  const Window windows[] = {{kViewsNow - 1h, std::nullopt, true},    {std::nullopt, kViewsNow + 1s, true},
                            {kViewsNow - 2h, kViewsNow - 1s, false}, {std::nullopt, std::nullopt, false},
                            {kViewsNow + 1h, kViewsNow + 2h, false}, {kViewsNow, kViewsNow + 1h, true}};
  for (const auto& w : windows) {
    // Both events get the same window, so they must appear or vanish together.
    state_.hellevator.start = state_.legendary_dungeon.start = w.start;
    state_.hellevator.end = state_.legendary_dungeon.end = w.end;
    const auto reply = live();
    EXPECT_EQ(reply["live"].dump(), w.runs ? R"(["hellevator","legendary_dungeon"])" : "[]");
    // The times are shown whether or not the event runs.
    EXPECT_EQ(reply["hellevator_start"].is_null(), !w.start);
    EXPECT_EQ(reply["legendary_end"].is_null(), !w.end);
  }
  // The last window, which runs, stays in the state, so the other two events remain live for the
  // checks below.
  state_.world_boss.emplace();
  regs_.event_marks.mark_world_boss_not_running(kViewsWho.key);
  // A not-running mark hides the world boss for 3,600 s: at 3,599 s it is still left out, and one
  // second later it heads the list.
  clock_.advance(3'599s);
  EXPECT_EQ(live()["live"].dump(), R"(["hellevator","legendary_dungeon"])");
  clock_.advance(1s);
  EXPECT_EQ(live()["live"].dump(), R"(["world_boss","hellevator","legendary_dungeon"])");
  tovik_sf_test::expect_golden("replies/get_live_events/all_running.json",
                               live_events_view(state_, kViewsWho, regs_, kViewsNow).dump());
}

gs::UpgradeOffer views_offer(gs::UpgradeType typ, std::optional<gs::WorldBossSegment> restriction) {
  gs::UpgradeOffer offer;
  offer.typ = typ;
  offer.restriction = restriction;
  offer.price_gold = 100;
  return offer;
}

// An offer's resulting level is the installed level of the same type plus 1. The cut-off is tested
// before the aiming restriction, so an offer failing both reports the cut-off.
TEST_F(EventViewsTest, WorldBossShop) {
  const auto shop = [&] {
    return Json::parse(world_boss_shop_view(state_, kViewsWho, config_, regs_, kViewsNow).dump());
  };
  auto empty = shop();
  EXPECT_EQ(empty["current_segment"], "");
  EXPECT_EQ(empty["offers"].dump() + empty["slots"].dump(), "[][]");
  EXPECT_EQ(empty["max_upgrade_level"], config_.world_boss_max_upgrade_level);

  using Seg = gs::WorldBossSegment;
  // The reference points into the state, so later changes to the boss reach the next shop() call.
  auto& boss = state_.world_boss.emplace();
  boss.current_segment = Seg::Top;
  boss.upgrade_offers = {views_offer(gs::UpgradeType::Motor, std::nullopt),
                         views_offer(gs::UpgradeType::Thread, Seg::Middle),
                         views_offer(gs::UpgradeType::Bowl, Seg::Middle)};
  // No catapult: every installed level 0.
  const auto unbuilt = shop();
  for (const auto& offer : unbuilt["offers"])
    EXPECT_EQ(offer["resulting_level"], 1);
  EXPECT_TRUE(shop()["slots"].empty());

  auto& catapult = boss.catapult.emplace();
  // The array index becomes the slot number in the reply, and unfilled places are skipped: 1 and 3
  // are listed, 0 and 2 are not.
  catapult.upgrades[1] = gs::CatapultUpgrade{gs::UpgradeType::Motor, 9, std::nullopt, 4};
  catapult.upgrades[3] = gs::CatapultUpgrade{gs::UpgradeType::Bowl, 10, Seg::Middle, 2};
  struct Case {
    std::uint32_t max;
    std::vector<std::string> reasons;
  };
  // Motor would go from 9 to 10, Thread from 0 to 1 and Bowl from 10 to 11. A cut-off of 10 still
  // allows level 10, and 0 means no cut-off, so Bowl then falls through to its restriction.
  const Case cases[] = {
      {10,
       {"buyable", "restricted to Middle, aiming at Top",
        "would reach level 11: past the free cut-off of 10"}},
      {9,
       {"would reach level 10: past the free cut-off of 9", "restricted to Middle, aiming at Top",
        "would reach level 11: past the free cut-off of 9"}},
      {0, {"buyable", "restricted to Middle, aiming at Top", "restricted to Middle, aiming at Top"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max);
    config_.world_boss_max_upgrade_level = c.max;
    std::vector<std::string> reasons;
    const auto shown = shop();
    for (const auto& offer : shown["offers"]) {
      reasons.push_back(offer["reason"].get<std::string>());
      EXPECT_EQ(offer["would_buy"], reasons.back() == "buyable");
    }
    EXPECT_EQ(reasons, c.reasons);
  }
  // Aiming at Middle lifts the restriction on Thread and Bowl, and a cut-off of 11 just admits
  // Bowl's next level.
  boss.current_segment = Seg::Middle;
  config_.world_boss_max_upgrade_level = 11;
  const auto aimed = shop();
  EXPECT_EQ(aimed["offers"][1]["reason"], "buyable");
  EXPECT_EQ(aimed["offers"][2]["installed_level"], 10);
  tovik_sf_test::expect_golden("replies/get_world_boss_shop/aiming_middle.json", aimed.dump());
  EXPECT_EQ(aimed["slots"].dump(),
            R"([{"slot":1,"typ":"Motor","typ_id":1,"level":9,"effect_val":4,"restriction":null},)"
            R"({"slot":3,"typ":"Bowl","typ_id":4,"level":10,"effect_val":2,"restriction":"Middle"}])");
}

// Binary mode keeps line endings as they are on disk, so a stray carriage return would show up in
// the comparison.
std::string views_read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(EventViewsTest, LatchFileKeepsOtherKeysThroughAClear) {
  const auto file = data_.data_dir() / "wb_upgrade_blocked.txt";
  // Opening an output stream does not create missing folders.
  std::filesystem::create_directories(data_.data_dir());
  // The file mixes both line endings, blank lines, a doubled key and a last line without an end.
  // The unnamed stream closes at the end of the statement, so the text is on disk before the latch
  // reads it.
  std::ofstream(file, std::ios::binary) << "other|A\r\n"
                                        << kViewsWho.key << "\r\n\r\n  \n"
                                        << kViewsWho.key << "\nother|B";
  auto& latch = regs_.event_marks;
  EXPECT_TRUE(latch.wb_upgrades_latched(kViewsWho.key));
  // Both copies of the key must go; one left behind would keep it latched. The rewritten file has
  // plain line ends and no blank lines.
  EXPECT_TRUE(latch.wb_latch_clear(kViewsWho.key));
  EXPECT_FALSE(latch.wb_upgrades_latched(kViewsWho.key));
  EXPECT_EQ(views_read(file), "other|A\nother|B\n");
  // Clearing a key that is not latched counts as success and leaves the file's text alone.
  EXPECT_TRUE(latch.wb_latch_clear("not latched"));
  EXPECT_EQ(views_read(file), "other|A\nother|B\n");

  // Keys latched while clears run all stay in the file.
  {
    // The threads join when this vector goes out of scope, so every key is set before the file is
    // read again.
    std::vector<std::jthread> setters;
    for (int k = 0; k < 8; ++k)
      setters.emplace_back([&, k] { latch.wb_latch_set(fmt::format("key|{}", k)); });
    // A clear rewrites the file, so a key set between its read and its write would be lost if the
    // two could interleave. After the first round the key is gone and further clears still
    // succeed.
    for (int k = 0; k < 20; ++k)
      EXPECT_TRUE(latch.wb_latch_clear("other|A"));
  }
  const auto text = views_read(file);
  for (int k = 0; k < 8; ++k)
    EXPECT_NE(text.find(fmt::format("key|{}\n", k)), std::string::npos) << text;
  EXPECT_EQ(text.find("other|A"), std::string::npos);
  // A key that is no single line is latched in memory only.
  latch.wb_latch_set("bad\nkey");
  // Written to the file, this key would come back as two separate keys, "bad" and "key".
  EXPECT_TRUE(latch.wb_upgrades_latched("bad\nkey"));
  EXPECT_EQ(views_read(file), text);
}

}  // namespace
}  // namespace tovik_sf_lib::commands::worldboss
