// The legendary dungeon's calculator with its learned statistics and their file, the door scores,
// the run records and the merchant picks.

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <thread>

#include "app/bot/dungeons/legendary_dungeon/bookkeeping.hpp"
#include "app/bot/dungeons/legendary_dungeon/decide.hpp"
#include "app/files/file_names.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace ld = tovik_sf_lib::bot::legendary_dungeon;
namespace gs = tovik_sf_core::gamestate;
using tovik_sf_core::command::DoorType;
using tovik_sf_core::command::DungeonEffectType;
using Status = gs::LegendaryDungeonStatus::Kind;

// Points both process-wide stores, the learned statistics and the run records, at a fresh
// temporary folder for one test. The destructor body runs before the member `dir` is destroyed, so
// the stores are reset while their folder still exists. A test that touches either store needs one
// of these first, or it works on whatever the last reset left.
struct LdFolder {
  tovik_sf_test::TempDir dir;
  LdFolder() {
    ld::reset_gelernt_for_testing(tovik_sf_lib::files::fixed_data_folder(dir.path()));
    ld::reset_ld_runs_for_testing(tovik_sf_lib::files::fixed_data_folder(dir.path()));
  }
  ~LdFolder() {
    ld::reset_gelernt_for_testing({});
    ld::reset_ld_runs_for_testing({});
  }
  std::filesystem::path rechner() const { return dir.path() / "ld_rechner.json"; }
};

// The defaults put the character at 800 of 1,000, so one percent of full health is 10 points in
// the numbers below.
gs::LegendaryDungeon ld_state(std::uint32_t floor, std::int64_t hp = 800, std::int64_t max = 1'000) {
  gs::LegendaryDungeon d;
  d.current_floor = floor;
  d.current_hp = hp;
  d.max_hp = max;
  d.keys = 5;
  return d;
}

// The parameters come in another order than the aggregate's members: `ld_effect(type, 10, 2)`
// means strength 10 with 2 uses left.
gs::DungeonEffect ld_effect(DungeonEffectType typ, std::uint32_t strength, std::uint32_t remaining = 1) {
  return gs::DungeonEffect{typ, remaining, 3, strength};
}

// --- calculator ------------------------------------------------------------------------------------

TEST(LdCalculator, NothingLearnedGivesThePriorsByBand) {
  LdFolder folder;
  const tovik_sf_lib::config::BotConfig config;
  struct Case {
    std::uint32_t floor;
    double kampf, kampf_oben, boss, fail, damage;
    std::uint32_t to_boss;
  };
  // The floors sit on the band edges: 25 still gives the first band's numbers, 26 the next band's.
  // A boss waits on each 25th floor, so floor 1 has 24 to go, 26 has 24 and 130 has 20, while 0
  // and 25 have none.
  for (const auto& c : {Case{0, 13.5, 14.9, 17.9, 0.40, 13.0, 0}, Case{1, 13.5, 14.9, 17.9, 0.40, 13.0, 24},
                        Case{25, 13.5, 14.9, 17.9, 0.40, 13.0, 0}, Case{26, 14.5, 16.0, 25.5, 0.48, 17.0, 24},
                        Case{130, 20.0, 22.0, 47.8, 0.62, 20.5, 20}}) {
    const auto e = ld::ld_calculator_estimate(ld_state(c.floor), config);
    EXPECT_DOUBLE_EQ(e.kampf, c.kampf) << c.floor;
    EXPECT_DOUBLE_EQ(e.kampf_oben, c.kampf_oben) << c.floor;
    EXPECT_DOUBLE_EQ(e.boss, c.boss) << c.floor;
    EXPECT_DOUBLE_EQ(e.flucht_fehl, c.fail) << c.floor;
    EXPECT_DOUBLE_EQ(e.flucht_schaden, c.damage) << c.floor;
    EXPECT_EQ(e.etagen_bis_boss, c.to_boss) << c.floor;
    // The way counts half of the remaining floors at the cheaper of fighting and fleeing, then the
    // boss. Floor 1: 24 × 0.5 × min(13.5, 13.0 × 0.40 = 5.2) + 17.9 = 80.3.
    EXPECT_DOUBLE_EQ(e.weg_bis_boss, c.to_boss * 0.5 * std::min(c.kampf, c.damage * c.fail) + c.boss)
        << c.floor;
  }
}

TEST(LdCalculator, EffectsScaleTheEstimate) {
  LdFolder folder;
  const tovik_sf_lib::config::BotConfig config;
  auto d = ld_state(1);
  // With a normal fight costing nothing, the cheaper side of the way is 0 as well, so only the
  // boss's 17.9 remains of it. The boss estimate itself is not reduced by this blessing.
  d.blessings[0] = ld_effect(DungeonEffectType::OneHitWonder, 0, 1);
  auto e = ld::ld_calculator_estimate(d, config);
  EXPECT_EQ(e.kampf, 0.0);
  EXPECT_EQ(e.kampf_oben, 0.0);
  EXPECT_DOUBLE_EQ(e.boss, 17.9);
  EXPECT_DOUBLE_EQ(e.weg_bis_boss, 17.9);

  gs::GemOfFate gem;
  gem.advantage = gs::GemOfFateEffect::DamageFromMonsters;
  // A reduction above 100 % stops at a factor of 0 instead of turning the fight's cost negative.
  gem.advantage_pwr = 250;
  d = ld_state(1);
  d.active_gems = {gem};
  EXPECT_EQ(ld::ld_effect_multipliers(d).fight_factor, 0.0);

  d = ld_state(1);
  // All three effects have strength 0 and still act, so these factors hang on the type and not on
  // the strength. Factors on the same quantity multiply: 0.75 × 1.25 = 0.9375 for the flee chance.
  d.curses[0] = ld_effect(DungeonEffectType::BrokenArmor, 0);
  d.curses[1] = ld_effect(DungeonEffectType::Panderous, 0);
  d.blessings[0] = ld_effect(DungeonEffectType::EscapeAssistant, 0);
  const auto f = ld::ld_effect_multipliers(d);
  EXPECT_DOUBLE_EQ(f.fight_factor, 1.5);
  EXPECT_DOUBLE_EQ(f.flee_chance_factor, 0.75 * 1.25);

  // Each use takes the strength as a percentage of full health, not of current health: 10 % of
  // 1,000 is 100, twice, so 800 becomes 600. From 100 the same poison would give -100, which reads
  // as 0.
  d = ld_state(1, 800, 1'000);
  d.curses[0] = ld_effect(DungeonEffectType::Poisoned, 10, 2);
  EXPECT_EQ(ld::ld_effective_health(d), 600);
  d.current_hp = 100;
  EXPECT_EQ(ld::ld_effective_health(d), 0);
  // The poison has to go so that the recovery acts alone: 100 + 3 × 1,000 is cut to the maximum of
  // 1,000.
  d.curses[0].reset();
  d.blessings[0] = ld_effect(DungeonEffectType::RoadToRecovery, 100, 3);
  EXPECT_EQ(ld::ld_effective_health(d), 1'000);
}

// Loss and gain are added up first and the sum is clamped once. Clamping after each step would
// give other results as soon as one side alone leaves the range from 0 to the cap.
TEST(LdCalculator, EffectiveHealthMeetsLossAndGainBeforeTheClamp) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t hp, cap;
    std::uint32_t poison_uses, recovery_uses;
    std::int64_t want;
  };
  // At 10 % of 1,000 per use, the first row is 500 - 1,500 + 1,200 = 200 and the second 500 -
  // 1,200 + 1,500 = 800. Clamping the first row's loss early would give 1,000 instead. In the
  // third row negative health counts as 0 before the gain, so the result is 300 and not 250.
  const Case cases[] = {
      {500, 1'000, 15, 12, 200},  // either side alone passes the cap
      {500, 1'000, 12, 15, 800},
      {-50, 1'000, 0, 3, 300},
      {500, kMax / 2, 4'000'000'000, 0, 0},  // the products and the sum overflow: saturated, not wrapped
      {kMax, kMax, 0, 4'000'000'000, kMax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hp << " of " << c.cap << ", " << c.poison_uses << " / "
                                    << c.recovery_uses);
    auto d = ld_state(1, c.hp, c.cap);
    // Both effects are set in every row, so a row with 0 uses also checks that a used-up effect
    // adds nothing.
    d.curses[0] = ld_effect(DungeonEffectType::Poisoned, 10, c.poison_uses);
    d.blessings[0] = ld_effect(DungeonEffectType::RoadToRecovery, 10, c.recovery_uses);
    EXPECT_EQ(ld::ld_effective_health(d), c.want);
  }
}

TEST(LdCalculator, OutcomesAreLearnedSavedAndReadBack) {
  LdFolder folder;
  // The last flag tells a fight (true) from an escape (false). The outcome keeps health before the
  // door, and the loss is measured against the state passed in afterwards: (800 - 650) / 1,000 =
  // 15 %.
  ld::LdPendingOutcome fight{{}, 800, 1'000, 3, false, true};
  ld::gelernt_record_outcome(fight, ld_state(3, 650), Status::DoorSelect);  // 15 %
  ld::LdPendingOutcome dead{{}, 800, 1'000, 3, false, true};
  ld::gelernt_record_outcome(dead, ld_state(3, 0), Status::DoorSelect);  // a killing fight records nothing
  ld::gelernt_record_outcome(fight, ld_state(3, 650), Status::Ended);    // nor one after the run ended
  // The line between a clean escape and a failed one lies between the next two losses, 4 and 6
  // points of 1,000. Both count as attempts, but only the second adds to the failures and the
  // damage.
  ld::LdPendingOutcome escape{{}, 1'000, 1'000, 3, false, false};
  ld::gelernt_record_outcome(escape, ld_state(3, 996), Status::Room);  // 0.4 %: an attempt, no failure
  ld::gelernt_record_outcome(escape, ld_state(3, 994), Status::Room);  // 0.6 %: a failure and a damage sample
  escape.factors.flee_chance_factor = 1.25;                            // an assistant: damage only
  ld::gelernt_record_outcome(escape, ld_state(3, 900), Status::Room);

  const auto g = ld::gelernt_store().snapshot();
  // Index 0 is the band that floor 3 belongs to. Of the three fight records only the first was
  // kept, hence one sample and a sum of 15.0.
  EXPECT_EQ(g.kampf_n[0], 1u);
  EXPECT_DOUBLE_EQ(g.kampf_summe[0], 15.0);
  // Three escapes give two attempts, because the one with a changed flee chance would distort the
  // learned failure rate. Its damage still counts: 0.6 + 10.0 = 10.6 over two samples.
  EXPECT_EQ(g.flucht_versuche[0], 2u);
  EXPECT_EQ(g.flucht_fehl[0], 1u);
  EXPECT_EQ(g.flucht_schaden_n[0], 2u);
  EXPECT_NEAR(g.flucht_schaden_summe[0], 10.6, 1e-9);

  // No save is called here: recording an outcome has already written the file. The exact beginning
  // pins the key order and the way sums are written, 15.0 and not 15.
  const auto text = *tovik_sf_lib::files::read(folder.rechner());
  EXPECT_TRUE(text.starts_with("{\"kampf_n\":[1,0,0,0],\"kampf_summe\":[15.0,0.0,0.0,0.0],\"boss_n\":"));
  EXPECT_EQ(ld::parse_gelernt(text), g);
  // Resetting onto the same folder makes the last comparison one against what the file holds.
  ld::reset_gelernt_for_testing(tovik_sf_lib::files::fixed_data_folder(folder.dir.path()));
  EXPECT_EQ(ld::gelernt_store().snapshot(), g);
}

TEST(LdCalculator, BadFilesReadAsNothingLearnedAndAreKeptAside) {
  // Whole numbers are accepted for the sums, and an unknown key such as `extra` is ignored.
  const std::string good =
      "{\"kampf_n\":[1,0,0,0],\"kampf_summe\":[2.5,0,0,0],\"boss_n\":[0,0,0,0],\"boss_summe\":[0,0,0,0],"
      "\"flucht_versuche\":[0,0,0,0],\"flucht_fehl\":[0,0,0,0],\"flucht_schaden_summe\":[0,0,0,0],"
      "\"flucht_schaden_n\":[0,0,0,0],\"extra\":1}";
  EXPECT_TRUE(ld::parse_gelernt(good));
  // The same data is also read as a plain array, where the position takes the place of the key.
  EXPECT_TRUE(ld::parse_gelernt(
      "[[1,0,0,0],[2.5,0,0,0],[0,0,0,0],[0,0,0,0],[0,0,0,0],[0,0,0,0],[0,0,0,0],[0,0,0,0]]"));
  // In order: keys left out, a key given twice, a list too short, a list too long, and a negative
  // count. The 9 is the length of `[1,0,0,0]`, whose first occurrence is `kampf_n`; each
  // replacement works on a copy, so `good` stays as it is.
  const std::string bad[] = {
      good.substr(0, good.find(",\"boss_n\"")) + "}",
      "{\"kampf_n\":[1,0,0,0]," + good.substr(1),
      std::string(good).replace(good.find("[1,0,0,0]"), 9, "[1,0,0]"),
      std::string(good).replace(good.find("[1,0,0,0]"), 9, "[1,0,0,0,0]"),
      std::string(good).replace(good.find("[1,0,0,0]"), 9, "[-1,0,0,0]"),
  };
  for (const auto& text : bad)
    EXPECT_FALSE(ld::parse_gelernt(text)) << text;

  LdFolder folder;
  { std::ofstream(folder.rechner()) << bad[2]; }
  // The bad file was written after the fixture's reset, so the store must read it no earlier than
  // this first use. The inner block above closes the stream, which puts the whole text on disk
  // before that.
  EXPECT_EQ(ld::gelernt_store().snapshot(), ld::Gelernt{});
  // The unreadable file survives under a second name, so what it held is not lost when the store
  // writes anew.
  EXPECT_TRUE(std::filesystem::exists(folder.dir.path() / "ld_rechner.json.bad"));
}

TEST(LdCalculator, TwoThreadsRecordingAtOnceLoseNoUpdate) {
  LdFolder folder;
  // Floor 30 lies in the second band, so the records are counted at index 1. Both threads only
  // read this object and `after`; the store is the one thing they change together.
  const ld::LdPendingOutcome fight{{}, 800, 1'000, 30, false, true};
  const auto after = ld_state(30, 700);
  auto record = [&] {
    for (int i = 0; i < 50; ++i)
      ld::gelernt_record_outcome(fight, after, Status::Room);
  };
  std::thread a(record), b(record);
  a.join();
  b.join();
  // 2 × 50 records make 100. The file is checked as well, since two writers could agree in memory
  // and still leave an older state on disk if the writes were not in the same order as the
  // updates.
  EXPECT_EQ(ld::gelernt_store().snapshot().kampf_n[1], 100u);
  const auto saved = ld::parse_gelernt(*tovik_sf_lib::files::read(folder.rechner()));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->kampf_n[1], 100u);
}

TEST(LdCalculator, GoOnTestAndSummary) {
  LdFolder folder;
  tovik_sf_lib::config::BotConfig config;
  config.legendary_dungeon_escape_hp_percent = 25;
  config.legendary_dungeon_climb = true;
  config.legendary_dungeon_rechner = false;
  // Floor 25 is a boss floor: 22 points above the 14-point margin are needed.
  EXPECT_TRUE(ld::ld_may_continue(ld::ld_calculator_estimate(ld_state(25, 360), config)));
  // The escape line of 25 plays no part in this pair: 14 + 22 = 36 points are needed, so 360 of
  // 1,000 passes above and 350, or 35 %, fails.
  EXPECT_FALSE(ld::ld_may_continue(ld::ld_calculator_estimate(ld_state(25, 350), config)));
  // Off the boss floor, health of exactly 25 % is not enough to go on.
  EXPECT_FALSE(ld::ld_may_continue(ld::ld_calculator_estimate(ld_state(1, 250), config)));
  config.legendary_dungeon_climb = false;
  // With climbing off, 251 of 1,000, or 25.1 %, is just over the escape percentage and is enough.
  EXPECT_TRUE(ld::ld_may_continue(ld::ld_calculator_estimate(ld_state(1, 251), config)));

  // The flight cost of 5.2 is 0.4 × 13.0 from the estimate below; the summary prints both as one
  // equation, so the two objects have to fit together. Fractions appear as percentages: 0.1
  // becomes 10 %.
  const ld::LdFightVerdict verdict{true, 13.5, 5.2, 2.7, 0.0, 0.1, 80};
  ld::LdEstimate e;
  e.etage = 7;
  e.flucht_fehl = 0.4;
  e.flucht_schaden = 13.0;
  EXPECT_EQ(ld::ld_calculator_summary(verdict, e),
            "Etage 7, 80 % LP: Kampf 13.5 % \u2212 Schl\u00fcssel 2.7 % gegen Flucht 40 % \u00d7 13.0 % = "
            "5.2 % (Tod: "
            "Kampf 0 %, Flucht 10 %) \u2192 Kampf");
}

// --- door scores -----------------------------------------------------------------------------------

gs::Door ld_door(DoorType typ, bool trapped = false) {
  gs::Door d;
  d.typ = typ;
  if (trapped) d.trap = gs::DoorTrap::Shark;
  return d;
}

TEST(LdDoors, ScoresByKindKeysAndHealth) {
  LdFolder folder;
  // With climbing off, the first check keeps 50 and 80 even at a share of 5 and without keys, so
  // low health does not lower these two doors here.
  ld::LdDoorSettings off;
  off.climb = false;
  const auto both = [](const ld::LdDoorSettings& s, DoorType a, DoorType b, std::uint32_t keys,
                       std::uint32_t share, std::uint32_t floor) {
    return ld::ld_door_scores({ld_door(a), ld_door(b)}, keys, share, floor, s);
  };
  EXPECT_EQ(both(off, DoorType::Monster1, DoorType::BlessingDoor, 0, 5, 1),
            std::pair(std::optional(50), std::optional(80)));

  ld::LdDoorSettings plain;
  plain.rechner = false;
  // The share of 36 on boss floor 25 is the lowest that still allows going on, the same 14 + 22 as
  // in the calculator's test.
  EXPECT_EQ(both(plain, DoorType::Monster2, DoorType::Blocked, 1, 36, 25).first, 50);
  // Only the health differs between this check and the next. At 100 the blessing door is worth 80,
  // at 25 it falls to 22, level with the monster door; being exactly on the line counts as too
  // low.
  EXPECT_EQ(both(plain, DoorType::Monster2, DoorType::BlessingDoor, 20, 100, 1),
            std::pair(std::optional(22), std::optional(80)));
  EXPECT_EQ(both(plain, DoorType::Monster2, DoorType::BlessingDoor, 20, 25, 1),
            std::pair(std::optional(22), std::optional(22)));  // share equal to the escape line

  // Keys: a locked door keeps keep_keys back unless the character is nearly dead and climbing; it
  // always needs its own keys, one or two.
  EXPECT_EQ(both(plain, DoorType::LockedDoor, DoorType::EpicDoor, 1, 60, 1),
            std::pair(std::optional<std::int32_t>(), std::optional(90)));
  // A share of 20 is below the escape line, so the one key may be spent. It opens the single lock
  // for 40, while the double lock stays without a score because it needs two.
  EXPECT_EQ(both(plain, DoorType::LockedDoor, DoorType::DoubleLockedDoor, 1, 20, 1),
            std::pair(std::optional(40), std::optional<std::int32_t>()));
  EXPECT_EQ(both(plain, DoorType::DoubleLockedDoor, DoorType::LockedDoor, 2, 20, 1),
            std::pair(std::optional(35), std::optional(40)));
  // Both sides can be empty, so whoever picks a door must be ready for no score at all.
  EXPECT_EQ(both(plain, DoorType::LockedDoor, DoorType::DoubleLockedDoor, 0, 20, 1),
            std::pair(std::optional<std::int32_t>(), std::optional<std::int32_t>()));

  // Harmful doors only when allowed, or against their own kind or a blocked door; a trap costs 15.
  EXPECT_EQ(both(plain, DoorType::SacrificialDoor, DoorType::SacrificialDoor, 5, 60, 1).first, 10);
  // No score means the door may not be chosen. Against an open door the sacrificial one is
  // therefore out, while two of its kind leave no better choice and score 10.
  EXPECT_EQ(both(plain, DoorType::SacrificialDoor, DoorType::OpenDoor, 5, 60, 1).first, std::nullopt);
  // The trapped cursed door ends at -14, which is 1 for the door less 15 for the trap. A negative
  // score is still a valid one and differs from no score.
  auto cursed = plain;
  cursed.take_cursed = true;
  EXPECT_EQ(
      ld::ld_door_scores({ld_door(DoorType::CursedDoor, true), ld_door(DoorType::OpenDoor)}, 5, 60, 1, cursed)
          .first,
      -14);
  // A number cast into the door type still gets a score, here 28, rather than being refused.
  EXPECT_EQ(both(plain, static_cast<DoorType>(1024), DoorType::Wood, 5, 60, 1),
            std::pair(std::optional(28), std::optional(8)));

  // Trial rooms: TrialRoom3 at risk 50 needs a share of 50.
  EXPECT_EQ(both(plain, DoorType::TrialRoom3, DoorType::TrialRoomExit, 5, 50, 1).first, 55);
  // One point of health turns the choice round: at 49 the room drops from 55 to 20 and the exit's
  // 45 beats it.
  EXPECT_EQ(both(plain, DoorType::TrialRoom3, DoorType::TrialRoomExit, 5, 49, 1),
            std::pair(std::optional(20), std::optional(45)));
}

// --- run records -----------------------------------------------------------------------------------

ld::Choice ld_choice(std::uint32_t floor, std::uint32_t hp, std::uint32_t keys) {
  // The result fields stay empty, which marks the choice as still open. `taken` is an index into
  // `offered`, so 1 stands for the golden door.
  ld::Choice c;
  c.floor = floor;
  c.hp_share = hp;
  c.keys = keys;
  c.offered = {"Monster1", "GoldenDoor"};
  c.taken = 1;
  return c;
}

TEST(LdRuns, ChoicesCloseOnTheNextPickOrAtTheEndOfTheRun) {
  LdFolder folder;
  auto& runs = ld::ld_runs_store();
  // The key holds slashes, a pipe, a space and a two-byte UTF-8 letter, so it cannot be used as a
  // file name unencoded; the path check further down relies on that.
  const std::string key = "https://s1.sfgame.net/|An na\xc3\xa4";
  runs.ld_runs_record_choice(key, ld_choice(3, 90, 4), 90, 4, 3, 1);
  // The second pick closes the first by difference: health 70 - 90 = -20, keys 6 - 4 = 2, floors 4
  // - 3 = 1.
  runs.ld_runs_record_choice(key, ld_choice(4, 70, 6), 70, 6, 4, 2);
  // Closing with a death books the whole remaining share as lost, 70 to 0, and leaves the keys
  // unchanged. The 2 from the second pick's last argument is still there afterwards as
  // `items_found`.
  runs.ld_close_pending_choice(key, true);
  auto choices = runs.ld_runs_load(key);
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0].hp_change, -20);
  EXPECT_EQ(choices[0].keys_change, 2);
  EXPECT_EQ(choices[0].floors_gained, 1);
  EXPECT_EQ(choices[0].died, false);
  EXPECT_EQ(choices[1].hp_change, -70);
  EXPECT_EQ(choices[1].keys_change, 0);
  EXPECT_EQ(choices[1].died, true);
  EXPECT_EQ(choices[1].items_found, 2u);

  const auto path = *runs.dungeon_runs_path(key);
  EXPECT_EQ(path.filename().string(), tovik_sf_lib::files::encode(key) + ".json");
  // The write time stands in for a write counter: if it is unchanged after the second close, the
  // file was left alone.
  const auto written = std::filesystem::last_write_time(path);
  runs.ld_close_pending_choice(key, false);  // already closed: nothing written
  EXPECT_EQ(std::filesystem::last_write_time(path), written);
  EXPECT_EQ(ld::parse_runs(*tovik_sf_lib::files::read(path)), choices);
  // Only the owner may read and write the file. The mask keeps the permission bits and drops
  // special ones such as setuid.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(LdRuns, TheOldestChoiceGoesPastAThousand) {
  LdFolder folder;
  auto& runs = ld::ld_runs_store();
  std::vector<ld::Choice> many;
  for (std::uint32_t i = 0; i < 1'000; ++i) {
    auto c = ld_choice(i, 50, 1);
    // Filled results make these choices closed, so the record further down finds nothing pending
    // and only appends.
    c.hp_change = c.keys_change = c.floors_gained = 0;
    c.died = false;
    many.push_back(c);
  }
  runs.ld_runs_save("k", many);
  // Appending floor 1,000 to floors 0 to 999 would make 1,001 entries, so floor 0 drops out and
  // the list runs from 1 to 1,000.
  runs.ld_runs_record_choice("k", ld_choice(1'000, 50, 1), 50, 1, 1'000, 0);
  const auto choices = runs.ld_runs_load("k");
  ASSERT_EQ(choices.size(), 1'000u);
  EXPECT_EQ(choices.front().floor, 1u);
  EXPECT_EQ(choices.back().floor, 1'000u);
}

// Records made at once (two of the character's runs racing) each land: none reads a list the other
// is about to replace.
TEST(LdRuns, RecordsAtOnceAllLand) {
  LdFolder folder;
  auto& runs = ld::ld_runs_store();
  // 2 × 60 = 120 stays far below the limit of a thousand, so a lost record cannot be mistaken for
  // one dropped by age. The floors 0 to 59 and 60 to 119 do not overlap.
  constexpr std::uint32_t kEach = 60;
  std::vector<std::thread> writers;
  for (std::uint32_t w = 0; w < 2; ++w)
    writers.emplace_back([&, w] {
      for (std::uint32_t i = 0; i < kEach; ++i)
        runs.ld_runs_record_choice("k", ld_choice(w * kEach + i, 50, 1), 50, 1, w * kEach + i, 0);
    });
  for (auto& t : writers)
    t.join();
  EXPECT_EQ(runs.ld_runs_load("k").size(), 2 * kEach);
  // The list in the file must be complete too, not just the one the store returns.
  EXPECT_EQ(ld::parse_runs(*tovik_sf_lib::files::read(*runs.dungeon_runs_path("k")))->size(), 2 * kEach);
}

TEST(LdRuns, FilesReadStrictlyAndTheOldNameOnce) {
  const std::string one =
      "{\"floor\":1,\"hp_share\":2,\"keys\":3,\"blessings\":0,\"curses\":1,\"offered\":[\"A\",\"B\"],"
      "\"taken\":0,"
      "\"trapped\":false,\"hp_change\":null}";
  // A choice may lack its later result fields, and a null result is accepted. As with the
  // statistics, the file may be an object or a plain array.
  EXPECT_EQ(ld::parse_runs("{\"choices\":[" + one + "]}")->size(), 1u);
  EXPECT_EQ(ld::parse_runs("[[" + one + "]]")->size(), 1u);
  std::string untrapped = one;
  // `trapped` is required, unlike the result fields. The 16 characters are the comma, the quoted
  // name, the colon and `false`.
  untrapped.erase(untrapped.find(",\"trapped\":false"), 16);
  EXPECT_FALSE(ld::parse_runs("{\"choices\":[" + untrapped + "]}"));
  std::string three = one;
  // `offered` must hold exactly two doors; a third makes the whole file unreadable. The 9 is the
  // length of the two-door list.
  three.replace(three.find("[\"A\",\"B\"]"), 9, "[\"A\",\"B\",\"C\"]");
  EXPECT_FALSE(ld::parse_runs("{\"choices\":[" + three + "]}"));

  LdFolder folder;
  const std::string key = "srv|Anna Maria";
  // The folder is made by hand because the store has written nothing yet. The file gets its name
  // from the older encoding, and loading by the plain key must still find its one choice.
  std::filesystem::create_directories(folder.dir.path() / "dungeon-runs");
  {
    std::ofstream(folder.dir.path() / "dungeon-runs" / (tovik_sf_lib::files::legacy_encode(key) + ".json"))
        << "{\"choices\":[" << one << "]}";
  }
  EXPECT_EQ(ld::ld_runs_store().ld_runs_load(key).size(), 1u);
}

// --- merchant --------------------------------------------------------------------------------------

gs::MerchantOffer ld_offer(DungeonEffectType typ, std::uint32_t keys) {
  // Strength and uses are the same for each offer, so picks differ by type and key price unless a
  // test changes a field.
  return gs::MerchantOffer{typ, 3, 10, keys};
}

TEST(LdMerchant, BlessingAndCursePicks) {
  const std::vector offers = {ld_offer(DungeonEffectType::ElixirOfLife, 3),
                              ld_offer(DungeonEffectType::RoadToRecovery, 2)};
  // Five keys pay for either offer, so health decides: the elixir at a share of 60, the recovery
  // at 80. With the last argument at 3 nothing is bought, although the same offer was taken
  // before.
  EXPECT_EQ(ld::ld_pick_blessing_offer(offers, 60, 5, 0, 0)->typ, DungeonEffectType::ElixirOfLife);
  EXPECT_EQ(ld::ld_pick_blessing_offer(offers, 80, 5, 0, 0)->typ, DungeonEffectType::RoadToRecovery);
  EXPECT_FALSE(ld::ld_pick_blessing_offer(offers, 60, 5, 0, 3));

  const std::vector low = {ld_offer(DungeonEffectType::EscapeAssistant, 2),
                           ld_offer(DungeonEffectType::ElixirOfLife, 2)};
  // With three keys and a fourth argument of 3, the elixir is still bought for two keys at a share
  // of 40. The assistant at the same price is not, even when it is the only offer.
  EXPECT_EQ(ld::ld_pick_blessing_offer(low, 40, 3, 3, 0)->typ, DungeonEffectType::ElixirOfLife);
  EXPECT_FALSE(ld::ld_pick_blessing_offer({low[0]}, 40, 3, 3, 0));
  // A free offer is taken with no keys at all.
  EXPECT_TRUE(ld::ld_pick_blessing_offer({ld_offer(DungeonEffectType::Raider, 0)}, 90, 0, 3, 0));

  auto second = ld_offer(DungeonEffectType::LockPick, 1);
  second.strength = 20;
  // Same type and same price: the greater strength wins, although it comes second in the list.
  EXPECT_EQ(
      ld::ld_pick_blessing_offer({ld_offer(DungeonEffectType::LockPick, 1), second}, 90, 5, 0, 0)->strength,
      20u);

  // Having no acceptable curse is a valid answer, even when both cost no keys.
  EXPECT_FALSE(ld::ld_pick_curse_offer(
      {ld_offer(DungeonEffectType::BrokenArmor, 0), ld_offer(DungeonEffectType::Poisoned, 0)}));
  // The key figure does not decide between curses: the one with 9 is preferred to the one with 0.
  EXPECT_EQ(ld::ld_pick_curse_offer(
                {ld_offer(DungeonEffectType::GoldRushHangover, 9), ld_offer(DungeonEffectType::HardLock, 0)})
                ->typ,
            DungeonEffectType::GoldRushHangover);
}

}  // namespace
