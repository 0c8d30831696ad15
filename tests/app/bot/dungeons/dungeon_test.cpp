// The Dungeon module: the pre-check's tables, the portal and refusal marks, the park, the choice
// rules and the re-measure race, then whole runs against a session whose answers a test writes.

#include "app/bot/dungeons/dungeon.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/engine/session_tally.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "app/bot/registries/registries.hpp"
#include "core/simulate/fight_rng.hpp"
#include "tests/support/bot_day.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace dg = tovik_sf_lib::bot::dungeon;
namespace gs = tovik_sf_core::gamestate;
namespace sim = tovik_sf_core::simulate;
using tovik_sf_core::GameError;
using tovik_sf_core::command::LightDungeon;
using tovik_sf_core::command::ShadowDungeon;
using Progress = gs::DungeonProgress;

// The number is the count of finished stages, so the next fight is one higher: 99 finished leads
// to a request for floor 100.
Progress dungeon_open_at(std::uint16_t finished) {
  return Progress{Progress::Kind::Open, finished};
}

// Fight samples go to the data folder: never the user's. It comes first and goes last.
struct DungeonDay : tovik_sf_test::TempDataFolder, tovik_sf_test::BotDay {
  // Just the plain dungeons are on, with one open dungeon and no mushroom spending. A test
  // switches on what it needs, so a request can be traced to the setting it changed.
  DungeonDay() {
    config.auto_dungeon = true;
    config.auto_tower = config.auto_dungeon_portal = config.auto_class_dungeon = false;
    config.use_mushrooms_dungeon = config.use_mushrooms_tower = false;
    config.dungeon_choice_precise = config.dungeon_choice_by_xp = config.dungeon_priority_enabled = false;
    config.dungeon_min_level_diff_enabled = config.dungeon_max_level_diff_enabled = false;
    config.portal_after_quests = false;
    config.auto_quest = false;
    config.mushroom_budget_enabled = false;
    config.min_mushrooms = 0;
    state().character.level = 100;
    state().character.attribute_basis = {100, 100, 100, 100, 100};
    state().character.mushrooms = 10;
    // Five empty slots leave room for loot; without a free slot the run would stop before the
    // fight.
    state().character.backpack.resize(5);
    state().dungeons.light[0] = dungeon_open_at(0);
  }
  // The context is made anew for each run, but the session, clock and registries belong to the
  // fixture, so a second run sees the marks of the first.
  std::expected<void, GameError> run() {
    auto day = context();
    return dg::dungeon_cycle(day);
  }
  // Drops the fraction of a second, so times written into the state lie on a whole second.
  tovik_sf_core::LocalTime local_now() { return std::chrono::floor<std::chrono::seconds>(context().now()); }
  // A command without a request text gets a visible placeholder instead of being left out, so
  // counts and positions still match what was sent.
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    for (const auto& c : session.sent)
      out.push_back(c.request_text().value_or("<unencodable>"));
    return out;
  }
  // A counter that was never raised is absent from the snapshot and reads as 0.
  std::uint64_t tally(const std::string& outcome) const {
    const auto counters = regs.decision_tally.decision_tally_snapshot();
    const auto it = counters.find("dungeon." + outcome);
    return it == counters.end() ? 0 : it->second;
  }
  dg::LocalDate today() { return std::chrono::floor<std::chrono::days>(context().now()); }
};

// --- tables ----------------------------------------------------------------------------------------

TEST(DungeonChecks, ShouldAskServer) {
  // In order: dungeons on, Tower on, mushrooms allowed for dungeons, then for the Tower, free
  // fight ready, everything refused, parked, portal due, and the expected answer.
  struct Case {
    bool d, t, md, mt, ready, all_refused, parked, portal_due, ask;
  };
  // The second and third rows differ only in the portal: a parked character with mushrooms does
  // not ask, but a due portal lifts that.
  const Case cases[] = {
      // dungeons with mushrooms: only the park holds it back
      {true, false, true, false, false, true, false, false, true},
      {true, false, true, false, false, false, true, false, false},
      {true, false, true, false, false, false, true, true, true},
      // only the Tower, with mushrooms: asks only for a due portal while parked
      {false, true, false, true, true, false, true, false, false},
      {false, true, false, true, true, false, true, true, true},
      {false, true, false, true, false, false, false, false, true},
      // the Tower without mushrooms: a free fight and something not refused
      {false, true, false, false, true, false, false, false, true},
      {false, true, false, false, true, true, false, false, false},
      {false, true, false, false, false, false, false, false, false},
      // dungeons without mushrooms
      {true, false, false, false, true, false, false, false, true},
      {true, false, false, false, true, true, false, false, false},
      {true, false, false, false, false, false, false, false, false},
      // nothing on but the portal
      {false, false, false, false, true, false, false, true, true},
      {false, false, false, false, true, false, false, false, false},
  };
  for (const auto& c : cases) {
    tovik_sf_lib::bot::BotConfig config;
    config.auto_dungeon = c.d;
    config.auto_tower = c.t;
    config.use_mushrooms_dungeon = c.md;
    config.use_mushrooms_tower = c.mt;
    EXPECT_EQ(dg::should_ask_server(config, c.ready, c.all_refused, c.parked, c.portal_due), c.ask)
        << c.d << c.t << c.md << c.mt << " ready " << c.ready << " refused " << c.all_refused << " parked "
        << c.parked << " portal " << c.portal_due;
  }
}

TEST(DungeonChecks, OnceADayRefusals) {
  // The word "tomorrow" counts when the text ends with it, spaces and tabs aside; "tomorrow you
  // may" goes on after it and is no such refusal.
  const std::pair<const char*, bool> cases[] = {
      {"server responded with error: you can only do this once per day", true},
      {"already fought today", true},
      {"server responded with error: tomorrow   ", true},
      {"  tomorrow \t", true},
      {"tomorrow you may", false},
      {"dungeon level too high", true},
      {"level too low", false},
  };
  for (const auto& [text, once] : cases)
    EXPECT_EQ(dg::is_once_a_day_refusal(text), once) << text;
}

TEST(DungeonChecks, ClassWorldPortalIsReachableOnceTheClassDungeonsAreDoneOrItOpens) {
  DungeonDay day;
  const Progress fin{Progress::Kind::Finished, 0}, locked{}, open = dungeon_open_at(1);
  // The fifth entry is the portal. Four finished class dungeons make it reachable even while it
  // still reads as locked, and an open portal is reachable even with the other four locked. One
  // unfinished class dungeon before a locked portal is enough to hold it back.
  const std::pair<std::vector<Progress>, bool> cases[] = {
      {{fin, fin, fin, fin, locked}, true},
      {{open, fin, fin, fin, locked}, false},
      {{locked, locked, locked, locked, open}, true},
      {{fin, fin, fin, fin}, false},  // no portal entry
  };
  for (const auto& [list, due] : cases) {
    day.state().dungeons.class_dungeons = gs::ClassDungeons{list, {}};
    EXPECT_EQ(
        dg::class_world_portal_due(day.state(), true, true, day.regs.dungeon, day.key, day.today(), true),
        due);
    // Either of these two flags, when false, blocks the portal by itself, even for the lists that
    // are due above.
    EXPECT_FALSE(
        dg::class_world_portal_due(day.state(), true, false, day.regs.dungeon, day.key, day.today(), true));
    EXPECT_FALSE(
        dg::class_world_portal_due(day.state(), true, true, day.regs.dungeon, day.key, day.today(), false));
  }
  // Without any class dungeon data there is no portal to reach, so the answer is no rather than a
  // failed access.
  day.state().dungeons.class_dungeons.reset();
  EXPECT_FALSE(
      dg::class_world_portal_due(day.state(), true, true, day.regs.dungeon, day.key, day.today(), true));
}

TEST(DungeonMarks, PortalRefusalHoldsUntilALevelUpAndOnlyForTheDay) {
  DungeonDay day;
  auto& marks = day.regs.dungeon;
  const auto today = day.today();
  // A refusal is stored with the level it happened at: set at 30, it holds at 30, is lifted at 31
  // and does not reach into the next day.
  marks.mark_portal("k", today, true, 30);
  EXPECT_TRUE(marks.portal_marked_today("k", today, 30));
  EXPECT_FALSE(marks.portal_marked_today("k", today, 31));
  EXPECT_FALSE(marks.portal_marked_today("k", today + std::chrono::days(1), 30));
  // The new mark replaces the refusal under the same key. As it carries yesterday's date, nothing
  // holds today any more.
  marks.mark_portal("k", today - std::chrono::days(1), false, 0);
  EXPECT_FALSE(marks.portal_marked_today("k", today, 30));
  // A mark that is not a refusal ignores the level: stored with 0, it still holds at 99 for the
  // rest of the day.
  marks.mark_portal("k", today, false, 0);
  EXPECT_TRUE(marks.portal_marked_today("k", today, 99));
}

TEST(DungeonMarks, RefusalsLastAnHourAndShareTheLabelAcrossWorlds) {
  DungeonDay day;
  auto& marks = day.regs.dungeon;
  marks.mark_dungeon_refused(day.key, dg::dungeon_label(dg::light_dungeon(0)));
  // One second short of the hour the refusal still holds; the extra second below brings it to
  // 3,600 and ends it.
  day.clock.advance(std::chrono::seconds(3'599));
  EXPECT_TRUE(marks.dungeon_refused_recently(day.key, "DesecratedCatacombs"));
  // The light and shadow dungeon with index 0 have the same label, and marks are kept by label, so
  // refusing one also holds back the other.
  EXPECT_TRUE(marks.dungeon_refused_recently(day.key, dg::dungeon_label(dg::shadow_dungeon(0))));
  day.clock.advance(std::chrono::seconds(1));
  EXPECT_FALSE(marks.dungeon_refused_recently(day.key, "DesecratedCatacombs"));
}

TEST(DungeonMarks, ParkHoldsWhileLevelAndOpenCountStayFor900Seconds) {
  DungeonDay day;
  auto& marks = day.regs.dungeon;
  marks.set_dungeon_park(day.key, 50, 12);
  day.clock.advance(std::chrono::minutes(10));
  EXPECT_TRUE(marks.dungeon_parked(day.key, 50, 12));
  // A level gained or a dungeon opened may change what can be won, so either difference lifts the
  // park before its time is up.
  EXPECT_FALSE(marks.dungeon_parked(day.key, 51, 12));
  EXPECT_FALSE(marks.dungeon_parked(day.key, 50, 13));
  // Ten and five minutes make exactly 900 seconds, at which the park no longer holds.
  day.clock.advance(std::chrono::minutes(5));
  EXPECT_FALSE(marks.dungeon_parked(day.key, 50, 12));

  // Parked again at the current time, so it is the clearing and not the elapsed time that ends it.
  marks.set_dungeon_park(day.key, 50, 12);
  auto context = day.context();
  dg::clear_dungeon_park(context);
  EXPECT_FALSE(marks.dungeon_parked(day.key, 50, 12));
}

TEST(DungeonMarks, OpenCountAndAllRefusedCountFinishedDungeonsAndClassDungeons) {
  DungeonDay day;
  auto& state = day.state();
  // The default progress is neither open nor finished. With nothing open the count is 0, and "all
  // refused" is true because there is nothing that was not refused.
  state.dungeons.light[0] = Progress{};
  EXPECT_EQ(dg::open_dungeon_count(state), 0u);
  EXPECT_TRUE(dg::all_open_dungeons_refused(day.regs.dungeon, day.key, state));

  state.dungeons.light[3] = dungeon_open_at(2);
  state.dungeons.shadow[11] = Progress{Progress::Kind::Finished, 0};
  state.dungeons.class_dungeons = gs::ClassDungeons{{dungeon_open_at(0), Progress{}}, {}};
  // The open light dungeon, the finished shadow one and the open class dungeon make three; the
  // locked class dungeon is left out.
  EXPECT_EQ(dg::open_dungeon_count(state), 3u);
  day.regs.dungeon.mark_dungeon_refused(day.key, "CutthroatGrotto");
  day.regs.dungeon.mark_dungeon_refused(day.key, "Class World Warrior");
  EXPECT_FALSE(dg::all_open_dungeons_refused(day.regs.dungeon, day.key, state));  // the finished Hell
  day.regs.dungeon.mark_dungeon_refused(day.key, "Hell");
  // No park was set in this test: once the last of the three labels is refused, that alone counts
  // as parked.
  EXPECT_TRUE(dg::all_dungeons_parked(day.regs.dungeon, day.key, state));
}

TEST(DungeonChoice, LabelsIdleTextsAndXpPerWin) {
  EXPECT_EQ(dg::dungeon_label(dg::class_dungeon(2)), "Class World Scout");
  EXPECT_EQ(dg::dungeon_label(dg::light_dungeon(14)), "Tower");
  // The two worlds spell this name differently, "of" against "Of", so the text of one cannot be
  // made from the other by swapping the world in front.
  EXPECT_EQ(tovik_sf_core::command::debug_text(dg::light_dungeon(8)), "Light(PyramidsofMadness)");
  EXPECT_EQ(tovik_sf_core::command::debug_text(dg::shadow_dungeon(8)), "Shadow(PyramidsOfMadness)");
  EXPECT_EQ(dg::idle_explanation(false, true, false),
            "Dungeon: the Tower is not unlocked yet and the dungeons are switched off, so there is nothing "
            "to fight. "
            "Switch the dungeons on to use the free fight.");
  EXPECT_TRUE(
      dg::idle_explanation(true, true, false).ends_with("Dungeons: on, Tower: on, not unlocked yet."));

  const auto hell = dg::light_dungeon(11), twister = dg::shadow_dungeon(14);
  // At level 393 the base is a flat 300,000,000, which this dungeon gives in full, while the
  // shadow one below gives a tenth of it.
  EXPECT_DOUBLE_EQ(dg::xp_per_win(true, 393, hell), 300'000'000.0);
  EXPECT_DOUBLE_EQ(dg::xp_per_win(true, 393, twister), 30'000'000.0);
  const double f = 392;
  // One level lower the curve still applies, and this dungeon yields a fifth of it. The two checks
  // together pin the switch between 392 and 393.
  const double formula = std::exp(0.5695006508155162 * std::log(f) + 4.819230411381478 -
                                  0.010778863264604636 * f + 0.8630951750288534 * std::sqrt(f));
  EXPECT_DOUBLE_EQ(dg::xp_per_win(true, 392, hell), formula / 5);
  // The Tower and the class dungeons give no rated XP, so a choice by XP has nothing to gain from
  // them.
  EXPECT_EQ(dg::xp_per_win(true, 300, dg::light_dungeon(14)), 0.0);
  EXPECT_EQ(dg::xp_per_win(true, 300, dg::class_dungeon(0)), 0.0);
  EXPECT_EQ(dg::xp_per_win(false, 300, hell), 0.0);
}

TEST(DungeonChoice, PriorityAndXpSkipWeakCandidatesWhenAMushroomIsNeeded) {
  const std::vector<std::string> priority = {"Shadow(Hell)", "Light(Hell)"};
  const dg::DungeonCandidate light_hell{0.6, dg::light_dungeon(11), {}},
      shadow_hell{0.4, dg::shadow_dungeon(11), {}};
  // The first name on the list is not among the candidates, so the choice moves on to the second.
  auto chosen = dg::choose_by_priority({light_hell}, priority, false);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->dungeon, dg::light_dungeon(11));

  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::dungeon"});
  // With a mushroom at stake the 40% candidate is passed over despite its first place, and the 60%
  // one is taken.
  chosen = dg::choose_by_priority({shadow_hell, light_hell}, priority, true);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->dungeon, dg::light_dungeon(11));
  EXPECT_TRUE(
      log.contains("Dungeon priority: skipping Shadow(Hell): 40% is below the floor and this fight would "
                   "cost a mushroom"));
  // The fight is free now, so the floor does not apply and the list order wins over the better
  // chance.
  chosen = dg::choose_by_priority({shadow_hell, light_hell}, priority, false);
  EXPECT_EQ(chosen->dungeon, dg::shadow_dungeon(11));

  DungeonDay day;
  day.state().dungeons.light[11] = dungeon_open_at(0);
  day.state().dungeons.shadow[11] = dungeon_open_at(0);
  // Both candidates, at 40% and 30%, are below the floor, so no choice is made when a mushroom is
  // needed. The free case below accepts the same 40%.
  EXPECT_FALSE(dg::choose_by_xp({shadow_hell, {0.3, dg::light_dungeon(11), {}}}, day.state(), true));
  EXPECT_TRUE(dg::choose_by_xp({shadow_hell}, day.state(), false));

  // Equal chances: the first rated stays best.
  const auto best = dg::best_by_win({{0.5, dg::light_dungeon(1), {}}, {0.5, dg::light_dungeon(2), {}}});
  EXPECT_EQ(best->dungeon, dg::light_dungeon(1));
}

// --- the race --------------------------------------------------------------------------------------

dg::RaceEntry dungeon_race_entry(std::size_t side_stage, std::size_t monster_stage) {
  // Both fighters come from one monster table, so the row numbers set how uneven the fight is: row
  // 99 against row 0 is a near-certain win, and a row against itself is even.
  const auto rows = sim::dungeon_monsters(sim::kLightWorld, 14);
  return dg::RaceEntry{{sim::BattleFighter::from_monster(rows[side_stage])},
                       sim::BattleFighter::from_monster(rows[monster_stage])};
}

TEST(DungeonRace, AClearLeaderEndsItAndCloseCandidatesDoubleWithinTheCaps) {
  std::vector<dg::RaceEntry> clear = {dungeon_race_entry(99, 0), dungeon_race_entry(0, 99)};
  // One round of 100 fights each settles it, as the leader is far ahead; the fixed seed keeps the
  // chances the same from run to run.
  const auto chances = dg::run_dungeon_race(clear, 7);
  EXPECT_EQ(clear[0].fights, 100u);
  EXPECT_EQ(clear[1].fights, 100u);
  EXPECT_GT(chances[0], 0.9);
  EXPECT_LT(chances[1], 0.1);

  // Two identical entries never separate clearly, so the race goes on until each reaches the cap
  // of 4,000 fights.
  std::vector<dg::RaceEntry> close = {dungeon_race_entry(50, 50), dungeon_race_entry(50, 50)};
  dg::run_dungeon_race(close, 7);
  EXPECT_EQ(close[0].fights, 4'000u);
  EXPECT_EQ(close[1].fights, 4'000u);

  // Six even candidates meet the 20,000 budget: the first reaches 4,000, the rest stop at 3,200.
  std::vector<dg::RaceEntry> many(6, dungeon_race_entry(50, 50));
  // Doubling from 100 brings each candidate to 3,200, and 6 x 3,200 is 19,200. The 800 fights left
  // in the budget are just what the first one needs to get from 3,200 to 4,000.
  dg::run_dungeon_race(many, 7);
  std::uint32_t total = 0;
  for (const auto& e : many)
    total += e.fights;
  EXPECT_EQ(many[0].fights, 4'000u);
  EXPECT_EQ(many[5].fights, 3'200u);
  EXPECT_EQ(total, 20'000u);
}

TEST(DungeonRace, TheSameStateReplaysTheSameStreamsAndLeavesTheThreadMoved) {
  DungeonDay day;
  day.state().dungeons.light[1] = dungeon_open_at(0);
  const std::vector<dg::DungeonCandidate> candidates = {{0, dg::light_dungeon(0), {}},
                                                        {0, dg::light_dungeon(1), {}}};
  // The simulation draws on the random state of the thread, so it is set to the same value before
  // both calls; otherwise the results could not be compared.
  sim::set_thread_state(42);
  const auto first = dg::simulate_dungeon_choice(day.state(), candidates, false);
  const auto after = sim::thread_state();
  sim::set_thread_state(42);
  const auto second = dg::simulate_dungeon_choice(day.state(), candidates, false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  // Both calls must leave the thread at the same point, and that point must not be the starting
  // value, or the next choice would start from the same state again.
  EXPECT_EQ(sim::thread_state(), after);
  EXPECT_NE(after, 42u);

  // A candidate without a next monster gives no result.
  EXPECT_FALSE(dg::simulate_dungeon_choice(day.state(), {{0, dg::light_dungeon(2), {}}}, false));
}

// --- runs ------------------------------------------------------------------------------------------

TEST(DungeonRun, NothingToAskSendsNoUpdate) {
  DungeonDay day;
  // The free fight is half an hour away, mushrooms are off and no portal is on, so the pre-check
  // ends the run before even the update request.
  day.state().dungeons.next_free_fight = day.local_now() + std::chrono::minutes(30);
  ASSERT_TRUE(day.run());
  EXPECT_TRUE(day.session.sent.empty());
  EXPECT_EQ(day.tally("held_back"), 1u);
}

TEST(DungeonRun, TheFreeFightCountsAsBackTenSecondsAfterItsTime) {
  struct Case {
    std::chrono::milliseconds past;
    bool fights;
  };
  // The case at 9.9 seconds makes sure that the time is not rounded up to ten.
  for (const auto& c : {Case{std::chrono::seconds(5), false}, Case{std::chrono::milliseconds(9'900), false},
                        Case{std::chrono::seconds(10), true}}) {
    DungeonDay day;
    day.state().dungeons.next_free_fight = day.local_now();
    day.clock.advance(c.past);
    ASSERT_TRUE(day.run());
    const auto requests = day.requests();
    // The update goes out in all three cases, as the pre-check passes once the time has come. The
    // ten seconds hold back just the fight that would follow.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0], "PlayerDungeonOpen:");
    EXPECT_EQ(requests.size(), c.fights ? 2u : 1u) << c.past.count();
    if (c.fights) {
      EXPECT_EQ(requests[1], "PlayerDungeonBattle:1/0");
    }
    EXPECT_EQ(day.tally("chose_a_target"), c.fights ? 1u : 0u);
  }
}

TEST(DungeonRun, MushroomFlagsOnlyWhenTheFreeFightIsNotBackAndTheSwitchAndGuardAllow) {
  // An empty last field means that no fight request may go out at all.
  struct Case {
    bool tower;
    bool switch_on;
    std::uint32_t mushrooms;
    std::optional<std::string> fight;
  };
  // The digit after the slash is the mushroom flag: 1 here, where a free fight sends 0.
  const Case cases[] = {
      {false, true, 10, "PlayerDungeonBattle:1/1"},
      {false, false, 10, std::nullopt},
      {false, true, 0, std::nullopt},  // the guard refuses
      {true, true, 10, "PlayerTowerBattle:1/1"},
  };
  for (const auto& c : cases) {
    DungeonDay day;
    // Exactly one of the two is on, so the fight request shows which mushroom switch was read.
    day.config.auto_dungeon = !c.tower;
    day.config.auto_tower = c.tower;
    (c.tower ? day.config.use_mushrooms_tower : day.config.use_mushrooms_dungeon) = c.switch_on;
    day.state().character.mushrooms = c.mushrooms;
    day.state().dungeons.light[14] = dungeon_open_at(0);
    // With the free fight out of reach, a fight can go out only by paying a mushroom.
    day.state().dungeons.next_free_fight = day.local_now() + std::chrono::minutes(30);
    // A weak character loses the simulations; make the one candidate win so a mushroom is spent.
    day.state().character.attribute_basis = {1'000'000, 1'000'000, 1'000'000, 1'000'000, 1'000'000};
    day.state().character.level = 400;
    ASSERT_TRUE(day.run());
    const auto requests = day.requests();
    if (!c.fight) {
      // An update is allowed in these cases, so the check looks for fight requests instead of an
      // empty list.
      for (const auto& r : requests)
        EXPECT_FALSE(r.starts_with("PlayerDungeonBattle") || r.starts_with("PlayerTowerBattle")) << r;
      continue;
    }
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), *c.fight);
  }
}

TEST(DungeonRun, AWeakBestIsNotWorthAMushroomAndParksTheCharacter) {
  DungeonDay day;
  day.config.use_mushrooms_dungeon = true;
  // The last dungeon's first monster is far above this character.
  day.state().dungeons.light[0] = Progress{};
  day.state().dungeons.light[36] = dungeon_open_at(0);
  day.state().dungeons.next_free_fight = day.local_now() + std::chrono::minutes(30);
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::dungeon"});
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.requests(), (std::vector<std::string>{"PlayerDungeonOpen:"}));
  EXPECT_TRUE(log.contains("not spending a mushroom on it"));
  EXPECT_EQ(day.tally("chose_nothing"), 1u);
  // The park is stored with level 100 and the current open count, the two values whose change
  // would lift it.
  EXPECT_TRUE(day.regs.dungeon.dungeon_parked(day.key, 100, dg::open_dungeon_count(day.state())));
}

TEST(DungeonRun, TowerAtNinetyNineAsksFloorOneHundredAndRecordsTheFight) {
  DungeonDay day;
  day.config.auto_dungeon = false;
  day.config.auto_tower = true;
  day.state().dungeons.light[14] = dungeon_open_at(99);
  // Steps are used up one per request, so this one answers the update. The fight it puts into the
  // state is still there when the Tower request, which has no step of its own, succeeds and is
  // recorded.
  day.session.steps.push_back([](gs::GameState& state) -> std::expected<void, GameError> {
    gs::Fight fight;
    fight.has_result = fight.has_player_won = true;
    fight.silver_change = 250;
    fight.xp_change = 1'000;
    state.last_fight = fight;
    return {};
  });
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.requests(), (std::vector<std::string>{"PlayerDungeonOpen:", "PlayerTowerBattle:100/0"}));
  EXPECT_EQ(day.tally("fought_tower"), 1u);
  const auto records = tovik_sf_lib::battle_history::take_pending(day.key);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, tovik_sf_lib::battle_history::BattleKind::Tower);
  EXPECT_EQ(records[0].enemy_name, "Tower");
  // Gold is the whole part of silver divided by 100, so 250 gives 2, while the silver field keeps
  // the full 250.
  EXPECT_EQ(records[0].gold, 2);
  EXPECT_EQ(records[0].silver, 250);
  EXPECT_TRUE(records[0].items.empty());
  const auto tally = tovik_sf_lib::bot::session_tally::take(day.key);
  EXPECT_EQ(tally, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 0}}));

  // With every floor done the Tower is no candidate.
  day.session.sent.clear();
  // After 100 finished floors there is no floor 101 to ask for, so the run ends with the update.
  day.state().dungeons.light[14] = dungeon_open_at(100);
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.requests(), (std::vector<std::string>{"PlayerDungeonOpen:"}));
}

TEST(DungeonRun, AFullBagSendsNoFight) {
  DungeonDay day;
  // A default item still occupies its slot, so filling all five leaves no room.
  for (auto& slot : day.state().character.backpack)
    slot = gs::Item{};
  ASSERT_TRUE(day.run());
  ASSERT_TRUE(day.run());
  // The bag is checked after the update, so both runs still send that request, and each adds to
  // the tally.
  EXPECT_EQ(day.requests(), (std::vector<std::string>{"PlayerDungeonOpen:", "PlayerDungeonOpen:"}));
  EXPECT_EQ(day.tally("bag_full"), 2u);
}

TEST(DungeonRun, RefusalsMarkTheDungeonExceptBattleNotFreeAndAFullBag) {
  // The first two texts speak of the timing and the bag, not of the dungeon itself, so marking it
  // would hold back a dungeon that may be open a moment later.
  const std::pair<const char*, bool> cases[] = {
      {"battle not free", false},
      {"you need a free slot", false},
      {"dungeon closed", true},
      {"held back: this command charged mushrooms without being asked", true},
  };
  for (const auto& [text, marked] : cases) {
    DungeonDay day;
    const std::string error = text;
    // An empty step answers the update, so that the error queued after it meets the fight.
    day.session.steps.push_back([](gs::GameState&) -> std::expected<void, GameError> { return {}; });
    day.session.steps.push_back([error](gs::GameState&) -> std::expected<void, GameError> {
      return std::unexpected(GameError::server_error(error));
    });
    // A refused fight does not fail the run; it shows up in the marks instead.
    ASSERT_TRUE(day.run()) << text;
    EXPECT_EQ(day.session.sent.size(), 2u) << text;
    EXPECT_EQ(day.regs.dungeon.dungeon_refused_recently(day.key, "DesecratedCatacombs"), marked) << text;
  }
}

TEST(DungeonRun, APortalRefusedAsTooLowWaitsForTheNextLevel) {
  DungeonDay day;
  day.config.auto_dungeon_portal = true;
  // The free fight is an hour away and mushrooms are off, so the portal is the only reason to ask
  // the server.
  day.state().dungeons.next_free_fight = day.local_now() + std::chrono::hours(1);
  day.session.steps.push_back([](gs::GameState&) -> std::expected<void, GameError> { return {}; });
  day.session.steps.push_back([](gs::GameState&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("level too low"));
  });
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.requests(), (std::vector<std::string>{"PlayerDungeonOpen:", "PlayerPortalBattle:"}));
  ASSERT_TRUE(day.run());  // nothing due at the same level
  EXPECT_EQ(day.session.sent.size(), 2u);
  // The refusal was stored at level 100, so one level more makes the portal due again. The queued
  // steps are used up, and this time the request succeeds.
  day.state().character.level = 101;
  ASSERT_TRUE(day.run());  // fought, so the dungeons are read again
  EXPECT_EQ(day.requests(),
            (std::vector<std::string>{"PlayerDungeonOpen:", "PlayerPortalBattle:", "PlayerDungeonOpen:",
                                      "PlayerPortalBattle:", "PlayerDungeonOpen:"}));
  // The portal was fought, not refused, so nothing is due until the next day and the count stays
  // at 5.
  ASSERT_TRUE(day.run());  // done for the day
  EXPECT_EQ(day.session.sent.size(), 5u);
}

// An answer to a portal fight that cannot be read is no refusal: the portal waits 5 minutes, then
// twice as long after each further one, instead of going out again every cycle.
TEST(DungeonRun, AnUnreadablePortalAnswerBacksOff) {
  using tovik_sf_core::command::CommandKind;
  const struct {
    CommandKind kind;
    std::string_view request;
  } portals[] = {{CommandKind::FightPortal, "PlayerPortalBattle:"},
                 {CommandKind::FightClassDungeon, "PlayerDungeonBattle:104/0"}};
  for (const auto& portal : portals) {
    SCOPED_TRACE(portal.request);
    DungeonDay day;
    if (portal.kind == CommandKind::FightPortal) {
      day.config.auto_dungeon_portal = true;
    } else {
      // The personal portal stays off here. The four class dungeons are finished and the fifth
      // entry is open, so the Class World portal is the one that is due.
      day.config.auto_class_dungeon = true;
      const Progress fin{Progress::Kind::Finished, 0};
      day.state().dungeons.class_dungeons = gs::ClassDungeons{{fin, fin, fin, fin, dungeon_open_at(0)}, {}};
    }
    // The Class World portal goes with a free fight at hand; the personal one needs none.
    day.state().dungeons.next_free_fight =
        day.local_now() + std::chrono::hours(portal.kind == CommandKind::FightPortal ? 10 : -1);
    // Updates and ordinary dungeon fights may go out as well, so just the requests of this portal
    // are counted.
    const auto fights = [&] {
      const auto all = day.requests();
      return std::count(all.begin(), all.end(), std::string(portal.request));
    };
    // Every portal answer unreadable; the dungeons' own reads go through.
    for (int k = 0; k < 40; ++k)
      day.session.steps.push_back([&](gs::GameState&) -> std::expected<void, GameError> {
        // The same step is queued for whatever comes next, so it looks at the command just
        // recorded to tell a portal fight from other requests.
        if (day.session.sent.back().kind() != portal.kind) return {};
        return std::unexpected(GameError::parsing_error("portal fight", ""));
      });
    ASSERT_TRUE(day.run());
    EXPECT_EQ(fights(), 1);
    // No time has passed since the unreadable answer, so this run must not send the portal again.
    ASSERT_TRUE(day.run());
    EXPECT_EQ(fights(), 1);  // held
    // Each pair of waits steps around one limit: 299 seconds is still held and 301 is past 300.
    // The next wait then starts from the new failure, so 599 and 601 straddle 600, and 1,199 and
    // 1,201 straddle 1,200.
    for (const auto& [wait, expected] : {std::pair{299, 1}, {2, 2}, {599, 2}, {2, 3}, {1199, 3}, {2, 4}}) {
      day.clock.advance(std::chrono::seconds(wait));
      ASSERT_TRUE(day.run());
      EXPECT_EQ(fights(), expected) << wait;
    }
  }
}

}  // namespace
