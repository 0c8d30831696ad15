// The class rules turn by turn under a scripted stream: each case lists the draws the rules must
// take, in order, and the result they must give.
#include "core/simulate/engine_rules.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/support/scripted_stream.hpp"

namespace tovik_sf_core::simulate {
namespace {

using testing::ScriptedStream;

// Damage range 10 to 19, so a first unit real of 0.5 rolls 15 before round scaling; critical chance
// 0.5 with multiplier 2 (a second unit real of 0.25 is critical, 0.75 is not).
FighterState state(Class c, Class opponent = Class::Warrior, double health = 1000) {
  BattleFighter f;
  f.fighter_class = c;
  f.health = health;
  f.level = 100;
  BattleFighter o;
  o.fighter_class = opponent;
  o.level = 100;
  o.health = 1000;
  // make settles class state from the pair of classes, such as the fireball of 0 that a BattleMage
  // gets against a Mage, so the opponent's class has to be right here even though o is dropped
  // afterwards.
  FighterState s = FighterState::make(f, o, false);
  // Assigned after make so that they replace its figures. The range is inclusive and holds ten
  // values, so a scripted 0.5 gives 10 + 0.5 x 10 = 15 whatever the level.
  s.damage_min = 10;
  s.damage_max = 19;
  s.crit_chance = 0.5;
  s.crit_multiplier = 2;
  return s;
}

// Keeps the blows in the order they are struck. An evaded or blocked blow leaves no entry, but a
// departing minion leaves one with damage 0.
struct Recorder {
  std::vector<std::pair<double, bool>> blows;
  void on_blow(double damage, bool critical) { blows.emplace_back(damage, critical); }
};

// A defender that neither evades nor reacts: its hits take no draws.
FighterState target(double health = 1000) {
  return state(Class::BattleMage, Class::Warrior, health);
}

// A blow struck at counter n scales by (n + 5) / 6. An ordinary blow advances the counter first,
// so the first one after a reset to 0 is struck at 1 and scales by exactly 1; counter 4 gives the
// 1.5 written out in some tests.
constexpr double kRound0 = 5.0 / 6.0;
constexpr double kRound2 = 7.0 / 6.0;
constexpr double kRound3 = 8.0 / 6.0;

// Returns true once the defender is down for good. The counter is the caller's and carries over
// between turns, so tests set it back to 0 where they want an unscaled blow.
bool turn(FighterState& a, FighterState& d, std::uint32_t& round, ScriptedStream& rng, Recorder& rec) {
  return rules::attack_impl(a, d, round, rng, rec);
}

TEST(EngineRulesTest, OrdinaryBlowRoundScalingAndWarriorBlock) {
  FighterState a = state(Class::Warrior);
  FighterState d = state(Class::Warrior);
  Recorder rec;
  std::uint32_t round = 0;
  ScriptedStream s;
  s.add_percent(25).add_unit(0.5).add_unit(0.75);  // lands, 15, no critical
  s.add_percent(24);                               // blocked
  s.add_percent(99).add_unit(0.5).add_unit(0.25);  // lands, 15 * 8/6, critical
  EXPECT_FALSE(turn(a, d, round, s, rec));
  EXPECT_EQ(d.health, 985);
  // The blocked blow takes one draw and deals nothing, yet it advances the counter. That is why
  // the next blow scales by 8/6 and not 7/6: 15 x 8/6 x 2 = 40, leaving 945.
  EXPECT_FALSE(turn(a, d, round, s, rec));
  EXPECT_EQ(d.health, 985);
  EXPECT_FALSE(turn(a, d, round, s, rec));
  EXPECT_DOUBLE_EQ(d.health, 985 - 15 * kRound3 * 2);
  EXPECT_EQ(round, 3u);
  EXPECT_EQ(s.left(), 0u);
  ASSERT_EQ(rec.blows.size(), 2u);
  EXPECT_FALSE(rec.blows[0].second);
  EXPECT_TRUE(rec.blows[1].second);

  // A companion Warrior's block chance is 0: the roll is still drawn and never blocks.
  FighterState companion = d;
  companion.class_state.warrior.block_chance = 0;
  ScriptedStream c;
  c.add_percent(0).add_unit(0.5).add_unit(0.75);
  EXPECT_FALSE(turn(a, companion, round, c, rec));
  EXPECT_EQ(c.left(), 0u);
  EXPECT_LT(companion.health, d.health);
}

TEST(EngineRulesTest, MageCannotMissAndKeepsTheRoundCounter) {
  FighterState mage = state(Class::Mage);
  // This Scout was made with a Warrior as opponent, so it is the class of the attacker in the turn
  // that leaves out the evasion coin.
  FighterState d = state(Class::Scout);
  Recorder rec;
  std::uint32_t round = 0;
  ScriptedStream s;
  s.add_unit(0.5).add_unit(0.75);  // no evasion coin for the Scout
  EXPECT_FALSE(turn(mage, d, round, s, rec));
  // The counter is still 0 after the blow, so the Mage strikes at 5/6 and deals 12.5.
  EXPECT_EQ(round, 0u);
  EXPECT_DOUBLE_EQ(d.health, 1000 - 15 * kRound0);
  EXPECT_EQ(s.left(), 0u);
}

TEST(EngineRulesTest, EvasionByDefenderClass) {
  struct Case {
    const char* what;
    std::function<FighterState()> defender;
    std::function<void(ScriptedStream&)> script;
    bool lands;
  };
  // Both arguments are captured by copy because the returned maker runs after this call has ended.
  // Makers, not finished states, go into the table, so each case starts from a fresh defender.
  auto with = [](Class c, std::function<void(FighterState&)> f) {
    return [c, f] {
      FighterState s = state(c);
      f(s);
      return s;
    };
  };
  auto plain = [](Class c) { return [c] { return state(c); }; };
  auto none = [](ScriptedStream&) {};
  // Percent cases come in pairs around the threshold: a draw below the chance evades and a draw
  // equal to it lands, so 34 and 35 pin the Druid's chance at 35. An empty script states that the
  // defender takes no roll at all.
  const Case cases[] = {
      {"scout coin 1", plain(Class::Scout), [](ScriptedStream& s) { s.add_coin(1); }, false},
      {"scout coin 0", plain(Class::Scout), [](ScriptedStream& s) { s.add_coin(0); }, true},
      {"assassin coin 1", plain(Class::Assassin), [](ScriptedStream& s) { s.add_coin(1); }, false},
      {"druid 34", plain(Class::Druid), [](ScriptedStream& s) { s.add_percent(34); }, false},
      {"druid 35", plain(Class::Druid), [](ScriptedStream& s) { s.add_percent(35); }, true},
      {"druid raging", with(Class::Druid, [](FighterState& s) { s.class_state.druid.raging = true; }), none,
       true},
      {"paladin 0 29", plain(Class::Paladin), [](ScriptedStream& s) { s.add_percent(29); }, false},
      {"paladin 0 30", plain(Class::Paladin), [](ScriptedStream& s) { s.add_percent(30); }, true},
      {"paladin 1", with(Class::Paladin, [](FighterState& s) { s.class_state.paladin.stance = 1; }), none,
       true},
      {"paladin 2 24", with(Class::Paladin, [](FighterState& s) { s.class_state.paladin.stance = 2; }),
       [](ScriptedStream& s) { s.add_percent(24); }, false},
      {"paladin 2 25", with(Class::Paladin, [](FighterState& s) { s.class_state.paladin.stance = 2; }),
       [](ScriptedStream& s) { s.add_percent(25); }, true},
      {"necromancer kind 2",
       with(Class::Necromancer, [](FighterState& s) { s.class_state.necromancer.minion = 2; }),
       [](ScriptedStream& s) { s.add_percent(24); }, false},
      {"necromancer kind 2 vs mage",
       with(Class::Necromancer,
            [](FighterState& s) {
              // The helper builds its states against a Warrior, so the flag is set by hand. It
              // alone turns off the roll that minion 2 otherwise gives.
              s.class_state.necromancer.minion = 2;
              s.opponent_is_mage = true;
            }),
       none, true},
      {"necromancer kind 0",
       with(Class::Necromancer, [](FighterState& s) { s.class_state.necromancer.minion = 0; }), none, true},
      {"plague no dose 19", plain(Class::PlagueDoctor), [](ScriptedStream& s) { s.add_percent(19); }, false},
      {"plague no dose 20", plain(Class::PlagueDoctor), [](ScriptedStream& s) { s.add_percent(20); }, true},
      {"plague dose 3 64",
       with(Class::PlagueDoctor, [](FighterState& s) { s.class_state.plague_doctor.dose_turns = 3; }),
       [](ScriptedStream& s) { s.add_percent(64); }, false},
      {"plague dose 3 65",
       with(Class::PlagueDoctor, [](FighterState& s) { s.class_state.plague_doctor.dose_turns = 3; }),
       [](ScriptedStream& s) { s.add_percent(65); }, true},
      {"bloodweaver revived",
       with(Class::Bloodweaver, [](FighterState& s) { s.class_state.bloodweaver.revived = true; }),
       [](ScriptedStream& s) { s.add_percent(29); }, false},
      {"bloodweaver not revived", plain(Class::Bloodweaver), none, true},
      {"mage", plain(Class::Mage), none, true},
      {"berserker", plain(Class::Berserker), none, true},
      {"demon hunter", plain(Class::DemonHunter), none, true},
      {"bard", plain(Class::Bard), none, true},
  };
  for (const Case& c : cases) {
    FighterState d = c.defender();
    ScriptedStream s;
    c.script(s);
    // The check receives no attacker; what it needs to know about the other side is stored in the
    // defender's own state.
    EXPECT_EQ(rules::hit_lands_impl(d, s), c.lands) << c.what;
    EXPECT_EQ(s.left(), 0u) << c.what;
    // Evading is what readies a Druid's rage. A hit that lands leaves the flag unset, also when he
    // is already raging and cannot evade.
    if (d.fighter_class == Class::Druid) {
      EXPECT_EQ(d.class_state.druid.rage_ready, !c.lands) << c.what;
    }
  }
}

TEST(EngineRulesTest, DemonHunterRisesAtMostFourTimes) {
  FighterState d = state(Class::DemonHunter);
  std::uint32_t round = 0;
  ScriptedStream s;
  // The chance falls by 0.11 with each rise and reaches 0 after the fourth.
  s.add_unit(0.43).add_unit(0.32).add_unit(0.21).add_unit(0.10);  // just under 0.44, 0.33, 0.22, 0.11
  const double risen[] = {900, 800, 700, 600};
  // Each rise restores a tenth of full health less than the one before: 900 of 1,000 first, then
  // 800, 700 and 600.
  for (double health : risen) {
    EXPECT_FALSE(rules::take_hit_impl(d, round, s, 5000));
    EXPECT_DOUBLE_EQ(d.health, health);
  }
  // A rise advances the counter as a blow does, so whatever is struck next scales higher.
  EXPECT_EQ(round, 4u);
  EXPECT_EQ(d.class_state.demon_hunter.revives, 4u);
  EXPECT_TRUE(rules::take_hit_impl(d, round, s, 5000));  // chance 0: no draw
  EXPECT_EQ(s.left(), 0u);

  FighterState missed = state(Class::DemonHunter);
  ScriptedStream at_chance;
  // A draw equal to the chance fails, so the fighter stays down.
  at_chance.add_unit(0.44);
  EXPECT_TRUE(rules::take_hit_impl(missed, round, at_chance, 5000));
  EXPECT_EQ(at_chance.left(), 0u);

  // Against a Mage the rise is ruled out before the roll, so the script stays empty.
  FighterState against_mage = state(Class::DemonHunter, Class::Mage);
  ScriptedStream no_draw;
  EXPECT_TRUE(rules::take_hit_impl(against_mage, round, no_draw, 5000));
}

TEST(EngineRulesTest, PaladinStances) {
  std::uint32_t round = 0;
  FighterState p = state(Class::Paladin);
  p.class_state.paladin.stance = 1;
  p.health = 500;
  ScriptedStream s;
  // In stance 1 a draw below 50 blocks the hit: 49 blocks twice and 50 lets the third one through.
  s.add_percent(49).add_percent(49).add_percent(50);
  EXPECT_FALSE(rules::take_hit_impl(p, round, s, 1000));
  EXPECT_DOUBLE_EQ(p.health, 800);  // heals 0.3 * 1000 of the 500 missing
  p.health = 1000;
  EXPECT_FALSE(rules::take_hit_impl(p, round, s, 1000));
  EXPECT_EQ(p.health, 1000);  // nothing missing
  // Damage of 1,000 against 1,000 health leaves 0, which already counts as down.
  EXPECT_TRUE(rules::take_hit_impl(p, round, s, 1000));
  EXPECT_EQ(s.left(), 0u);

  FighterState armoured = state(Class::Paladin);
  armoured.class_state.paladin.stance = 2;
  armoured.class_state.paladin.armor_reduction = 0.45;
  ScriptedStream none;
  // Stance 2 swaps the fighter's own armor reduction for a flat cut of a fifth: 550 / 0.55 = 1,000
  // takes the 0.45 back out, 1,000 x 0.8 = 800 is dealt and 200 health is left. No roll is made at
  // this point.
  EXPECT_FALSE(rules::take_hit_impl(armoured, round, none, 550));
  EXPECT_NEAR(armoured.health, 1000 - 550 * 0.8 / 0.55, 1e-9);

  // The attacking Paladin may change stance (coin 0) before its blow, which the new stance scales.
  FighterState a = state(Class::Paladin);
  FighterState d = target();
  Recorder rec;
  ScriptedStream turn_script;
  // Each turn begins with a stance coin. The 0 moves from stance 0 to 1 and the 1 keeps it there;
  // the target takes no draws, so each coin is followed by just the damage and critical rolls.
  turn_script.add_coin(0).add_unit(0.5).add_unit(0.75).add_coin(1).add_unit(0.5).add_unit(0.75);
  // With the counter at 0 the first blow is struck at 1, so its damage shows the stance factor
  // alone.
  round = 0;
  EXPECT_FALSE(turn(a, d, round, turn_script, rec));
  EXPECT_EQ(a.class_state.paladin.stance, 1);
  EXPECT_DOUBLE_EQ(rec.blows[0].first, 15 * 0.6818727490996399);
  EXPECT_FALSE(turn(a, d, round, turn_script, rec));
  EXPECT_EQ(a.class_state.paladin.stance, 1);
  EXPECT_EQ(turn_script.left(), 0u);

  // Against a Mage: an ordinary blow, no stance coin.
  FighterState vs_mage = state(Class::Paladin, Class::Mage);
  FighterState mage = state(Class::Mage);
  ScriptedStream plain;
  plain.add_unit(0.5).add_unit(0.75);
  EXPECT_FALSE(turn(vs_mage, mage, round, plain, rec));
  EXPECT_EQ(plain.left(), 0u);
}

TEST(EngineRulesTest, BloodweaverRisesOnceWithItsStrikes) {
  std::uint32_t round = 0;
  ScriptedStream none;
  // Full health is 1,000. No strikes bring back 400 and three bring back 700: 0.4 of full health
  // plus 0.1 for each strike.
  for (std::uint8_t strikes : {0, 3}) {
    FighterState b = state(Class::Bloodweaver);
    b.class_state.bloodweaver.blood_strikes = strikes;
    EXPECT_FALSE(rules::take_hit_impl(b, round, none, 5000));
    EXPECT_DOUBLE_EQ(b.health, strikes == 0 ? 400 : 700);
    EXPECT_TRUE(b.class_state.bloodweaver.revived);
    // Rising spends the stored strikes, and the next fatal hit is final.
    EXPECT_EQ(b.class_state.bloodweaver.blood_strikes, 0);
    EXPECT_TRUE(rules::take_hit_impl(b, round, none, 5000));
  }
  // Against a Mage the Bloodweaver does not rise, not even the first time.
  FighterState vs_mage = state(Class::Bloodweaver, Class::Mage);
  EXPECT_TRUE(rules::take_hit_impl(vs_mage, round, none, 5000));
}

TEST(EngineRulesTest, BloodweaverTurns) {
  Recorder rec;
  std::uint32_t round = 0;
  FighterState b = state(Class::Bloodweaver);
  FighterState d = target();
  ScriptedStream s;
  s.add_unit(0.29).add_unit(0.5).add_unit(0.75).add_unit(0.5).add_unit(0.75);  // blood strike, then a blow
  EXPECT_FALSE(turn(b, d, round, s, rec));
  // The blood strike costs its user 100 health, a tenth of the full 1,000, and stores one strike.
  EXPECT_DOUBLE_EQ(b.health, 900);
  EXPECT_EQ(b.class_state.bloodweaver.blood_strikes, 1);
  ASSERT_EQ(rec.blows.size(), 2u);
  // Struck at counter 1, so the whole factor of 1.5 belongs to the blood strike. The blow that
  // follows is struck at counter 2.
  EXPECT_DOUBLE_EQ(rec.blows[0].first, 15 * 1.5);
  EXPECT_DOUBLE_EQ(rec.blows[1].first, 15 * kRound2);
  EXPECT_EQ(round, 2u);

  // 0.3 is not below the chance, while the 0.29 above was.
  s.add_unit(0.3).add_unit(0.5).add_unit(0.75);  // no blood strike: one blow
  EXPECT_FALSE(turn(b, d, round, s, rec));
  EXPECT_EQ(rec.blows.size(), 3u);

  b.class_state.bloodweaver.primed = true;  // no chance roll
  // Three stored strikes are the maximum: the blood strike is still made, four draws for two
  // blows, but the count stays at 3.
  b.class_state.bloodweaver.blood_strikes = 3;
  s.add_unit(0.5).add_unit(0.75).add_unit(0.5).add_unit(0.75);
  EXPECT_FALSE(turn(b, d, round, s, rec));
  EXPECT_EQ(b.class_state.bloodweaver.blood_strikes, 3);
  // The mark is used up by the turn it opens, so the chance roll returns on the next one.
  EXPECT_FALSE(b.class_state.bloodweaver.primed);

  b.class_state.bloodweaver.revived = true;
  // Reset so that the heavy strike is struck at counter 1 and its factor of 2.1 stands alone.
  round = 0;
  s.add_coin(0).add_unit(0.5).add_unit(0.75);  // heavy strike
  EXPECT_FALSE(turn(b, d, round, s, rec));
  EXPECT_DOUBLE_EQ(rec.blows.back().first, 15 * 2.1);
  FighterState scout = state(Class::Scout);
  // The first coin is the attacker's choice of the heavy strike, the second the Scout's evasion.
  // No damage or critical roll follows, and no ordinary blow either.
  s.add_coin(0).add_coin(1);  // heavy strike evaded: the turn ends
  EXPECT_FALSE(turn(b, scout, round, s, rec));
  EXPECT_EQ(scout.health, 1000);
  EXPECT_EQ(s.left(), 0u);
}

TEST(EngineRulesTest, AssassinStrikesTwiceAndEachBlowCarriesItsOwnFlag) {
  FighterState a = state(Class::Assassin);
  // The second blow rolls from its own range: 20 + 0.5 x 10 = 25, where the first gives 15.
  a.class_state.assassin.second_min = 20;
  a.class_state.assassin.second_max = 29;
  FighterState d = target();
  Recorder rec;
  std::uint32_t round = 0;
  ScriptedStream s;
  s.add_unit(0.5).add_unit(0.25).add_unit(0.5).add_unit(0.75);
  EXPECT_FALSE(turn(a, d, round, s, rec));
  // Both blows advance the counter, so the second scales by 7/6.
  EXPECT_EQ(round, 2u);
  ASSERT_EQ(rec.blows.size(), 2u);
  EXPECT_DOUBLE_EQ(rec.blows[0].first, 30);
  EXPECT_TRUE(rec.blows[0].second);
  EXPECT_DOUBLE_EQ(rec.blows[1].first, 25 * kRound2);
  EXPECT_FALSE(rec.blows[1].second);
  EXPECT_EQ(s.left(), 0u);

  // A first blow that kills ends the turn.
  FighterState weak = target(10);
  ScriptedStream kill;
  // The counter goes from 2 to 3, so the blow deals 15 x 8/6 = 20 against 10 health. Draws for a
  // second blow are left out because it must not be rolled.
  kill.add_unit(0.5).add_unit(0.75);
  EXPECT_TRUE(turn(a, weak, round, kill, rec));
  EXPECT_EQ(kill.left(), 0u);
}

TEST(EngineRulesTest, DruidRageAndSwoop) {
  FighterState druid = state(Class::Druid);
  // Set by hand here; in a fight it is the Druid's own evasion that sets it.
  druid.class_state.druid.rage_ready = true;
  druid.class_state.druid.rage_crit_chance = 0.2;
  FighterState d = target();
  Recorder rec;
  std::uint32_t round = 0;
  ScriptedStream s;
  s.add_unit(0.5).add_unit(0.1);  // rage strike, critical at 0.1 < 0.2, three times the multiplier
  EXPECT_FALSE(turn(druid, d, round, s, rec));
  // Three times the multiplier of 2 makes 6, so the strike deals 90. The critical roll uses
  // rage_crit_chance instead of the ordinary 0.5.
  EXPECT_DOUBLE_EQ(rec.blows.back().first, 15 * 6);
  EXPECT_TRUE(druid.class_state.druid.raging);
  EXPECT_FALSE(druid.class_state.druid.rage_ready);

  s.add_unit(0.1).add_unit(0.5).add_unit(0.75).add_unit(0.5).add_unit(0.75);  // swoop, then a blow
  EXPECT_FALSE(turn(druid, d, round, s, rec));
  // The swoop ends the rage, and with it the state in which the Druid cannot evade.
  EXPECT_FALSE(druid.class_state.druid.raging);
  EXPECT_DOUBLE_EQ(druid.class_state.druid.swoop_chance, 0.2);
  ASSERT_EQ(rec.blows.size(), 3u);
  // Struck at counter 2: 15 x 7/6 x 3.4 = 59.5. The ordinary blow after it is struck at 3.
  EXPECT_NEAR(rec.blows[1].first, 15 * kRound2 * 3.4, 1e-9);
  EXPECT_DOUBLE_EQ(rec.blows[2].first, 15 * kRound3);
  EXPECT_EQ(round, 3u);

  s.add_unit(0.2).add_unit(0.5).add_unit(0.75);  // 0.2 is not below the swoop chance: one blow
  EXPECT_FALSE(turn(druid, d, round, s, rec));
  EXPECT_EQ(rec.blows.size(), 4u);
  EXPECT_EQ(s.left(), 0u);

  // 0.5 is the ceiling. The draw of 0.4 does swoop, which would otherwise raise the chance for the
  // next turn.
  druid.class_state.druid.swoop_chance = 0.5;
  s.add_unit(0.4).add_unit(0.5).add_unit(0.75).add_unit(0.5).add_unit(0.75);
  EXPECT_FALSE(turn(druid, d, round, s, rec));
  EXPECT_EQ(druid.class_state.druid.swoop_chance, 0.5);
}

TEST(EngineRulesTest, BardSongCycle) {
  FighterState bard = state(Class::Bard);
  // Enough health to outlast all the blows of both songs, since a kill would cut the script short.
  FighterState d = target(1e9);
  Recorder rec;
  std::uint32_t round = 0;
  ScriptedStream s;
  // Song 0 (1.4 for 3 turns), one turn at 1.0, then a new song (2: 1.2).
  s.add_four(0).add_unit(0.5).add_unit(0.75);
  // None of these three turns draws a song: two still belong to song 0 and the third is the pause
  // at factor 1.0.
  for (int i = 0; i < 3; ++i)
    s.add_unit(0.5).add_unit(0.75);
  s.add_four(2).add_unit(0.5).add_unit(0.75);
  const double factors[] = {1.4, 1.4, 1.4, 1.0, 1.2};
  for (double f : factors) {
    EXPECT_FALSE(turn(bard, d, round, s, rec));
    EXPECT_DOUBLE_EQ(rec.blows.back().first, 15 * kRound0 * f);
  }
  EXPECT_EQ(round, 0u);  // a Bard's blow keeps the counter
  EXPECT_EQ(s.left(), 0u);

  // A 4-turn song is followed by the next song directly.
  FighterState b4 = state(Class::Bard);
  ScriptedStream s4;
  // Song 3 has the factor 1.6. The three turns scripted after it complete its four, so the fifth
  // turn has to draw again.
  s4.add_four(3).add_unit(0.5).add_unit(0.75);
  for (int i = 0; i < 3; ++i)
    s4.add_unit(0.5).add_unit(0.75);
  s4.add_four(1).add_unit(0.5).add_unit(0.75);
  for (double f : {1.6, 1.6, 1.6, 1.6, 1.4}) {
    EXPECT_FALSE(turn(b4, d, round, s4, rec));
    EXPECT_DOUBLE_EQ(rec.blows.back().first, 15 * kRound0 * f);
  }
  EXPECT_EQ(s4.left(), 0u);
}

TEST(EngineRulesTest, NecromancerMinions) {
  FighterState n = state(Class::Necromancer);
  // Read from the state because it depends on the two classes. Damage already contains f, so
  // minions 0 and 1 correct it by (0.25 + f) / f and (1.0 + f) / f, while minion 2 strikes without
  // such a correction.
  const double f = n.class_state.necromancer.matchup_factor;
  FighterState d = target(1e9);
  Recorder rec;
  std::uint32_t round = 0;
  ScriptedStream s;
  // Summoning turn: coin 0, kind 2; the minion strikes, the Necromancer does not; two rounds pass.
  s.add_coin(0).add_three(2).add_unit(0.5).add_unit(0.75);
  EXPECT_FALSE(turn(n, d, round, s, rec));
  EXPECT_EQ(round, 2u);
  EXPECT_EQ(n.class_state.necromancer.minion, 2);
  // The summoning turn already counts, so this is what remains after the first strike.
  EXPECT_EQ(n.class_state.necromancer.minion_turns, 3u);
  ASSERT_EQ(rec.blows.size(), 1u);
  EXPECT_DOUBLE_EQ(rec.blows[0].first, 15 * kRound2);
  // Next turn: the Necromancer strikes (round 3), then its minion (round 4); no summoning coin.
  s.add_unit(0.5).add_unit(0.75).add_unit(0.5).add_unit(0.75);
  EXPECT_FALSE(turn(n, d, round, s, rec));
  EXPECT_EQ(round, 4u);
  EXPECT_DOUBLE_EQ(rec.blows[1].first, 15 * kRound3);
  EXPECT_DOUBLE_EQ(rec.blows[2].first, 15 * 1.5);
  EXPECT_EQ(s.left(), 0u);

  // Kind 0: extended once by a coin of 0; the next time its turns run out it leaves and deals 0.
  FighterState k0 = state(Class::Necromancer);
  k0.class_state.necromancer.minion = 0;
  // With one turn left, the call uses it up and comes straight to the extension coin.
  k0.class_state.necromancer.minion_turns = 1;
  round = 0;
  ScriptedStream e;
  // One coin serves two calls, since an extended minion gets no second one. The last two draws
  // belong to the departing minion, which still rolls damage and critical although its blow is 0.
  e.add_coin(0).add_unit(0.5).add_unit(0.75).add_unit(0.5).add_unit(0.75);
  EXPECT_FALSE(rules::minion_impl(k0, d, round, e, rec));
  EXPECT_EQ(k0.class_state.necromancer.minion_extended, 1);
  EXPECT_DOUBLE_EQ(rec.blows.back().first, 15 * (0.25 + f) / f);
  EXPECT_FALSE(rules::minion_impl(k0, d, round, e, rec));
  EXPECT_EQ(k0.class_state.necromancer.minion, kNoMinion);
  // Cleared on leaving, so a later minion can be extended again.
  EXPECT_EQ(k0.class_state.necromancer.minion_extended, 0);
  EXPECT_EQ(rec.blows.back().first, 0);
  EXPECT_EQ(e.left(), 0u);

  // Kind 1: critical chance + 0.1 (at most 0.6) and multiplier * 1.25.
  FighterState k1 = state(Class::Necromancer);
  k1.class_state.necromancer.minion = 1;
  // Two turns keep this call from running out, so no coin comes before the blow.
  k1.class_state.necromancer.minion_turns = 2;
  round = 0;
  ScriptedStream c;
  // 0.55 lies between the ordinary chance of 0.5 and the raised 0.6, so it is critical just
  // because of the minion's bonus.
  c.add_unit(0.5).add_unit(0.55);
  EXPECT_FALSE(rules::minion_impl(k1, d, round, c, rec));
  EXPECT_TRUE(rec.blows.back().second);
  EXPECT_DOUBLE_EQ(rec.blows.back().first, 15 * (1.0 + f) / f * 2.5);
}

TEST(EngineRulesTest, PlagueDoctorDoses) {
  FighterState p = state(Class::PlagueDoctor);
  FighterState d = target(1e9);
  Recorder rec;
  std::uint32_t round = 0;
  ScriptedStream s;
  // The coin of 0 chooses the dose over an ordinary blow. It is struck at counter 1, so 0.84 is
  // its whole factor.
  s.add_coin(0).add_unit(0.5).add_unit(0.75);  // the dose lands at 0.84 and ends the turn
  EXPECT_FALSE(turn(p, d, round, s, rec));
  EXPECT_EQ(p.class_state.plague_doctor.dose_turns, 3u);
  EXPECT_NEAR(rec.blows.back().first, 15 * 0.84, 1e-12);
  // With 3 turns left: the dose strikes at 0.84 without a hit check, then an ordinary blow.
  s.add_unit(0.5).add_unit(0.75).add_unit(0.5).add_unit(0.75);
  EXPECT_FALSE(turn(p, d, round, s, rec));
  // The remaining turns drop by one with each strike of the dose, and no coin is drawn while they
  // last.
  EXPECT_EQ(p.class_state.plague_doctor.dose_turns, 2u);
  EXPECT_NEAR(rec.blows[1].first, 15 * kRound2 * 0.84, 1e-12);
  EXPECT_DOUBLE_EQ(rec.blows[2].first, 15 * kRound3);
  EXPECT_EQ(round, 3u);
  EXPECT_EQ(s.left(), 0u);

  // Against a Paladin in stance 1 the dose skips the stance roll; the ordinary blow takes it.
  FighterState paladin = state(Class::Paladin);
  paladin.class_state.paladin.stance = 1;
  ScriptedStream ps;
  // The percent comes last because the ordinary blow rolls it when the hit is taken, after damage
  // and critical. 50 is just too high to block.
  ps.add_unit(0.5).add_unit(0.75).add_unit(0.5).add_unit(0.75).add_percent(50);
  EXPECT_FALSE(turn(p, paladin, round, ps, rec));
  EXPECT_EQ(ps.left(), 0u);
  EXPECT_EQ(p.class_state.plague_doctor.dose_turns, 1u);

  // A dose that misses ends the turn without a dose.
  FighterState fresh = state(Class::PlagueDoctor);
  FighterState scout = state(Class::Scout);
  ScriptedStream miss;
  // The first coin chooses the dose and the second lets the Scout evade it. No ordinary blow makes
  // up for the miss.
  miss.add_coin(0).add_coin(1);
  EXPECT_FALSE(turn(fresh, scout, round, miss, rec));
  EXPECT_EQ(fresh.class_state.plague_doctor.dose_turns, 0u);
  EXPECT_EQ(miss.left(), 0u);
}

TEST(EngineRulesTest, BerserkerFrenzy) {
  FighterState warrior = state(Class::Warrior);
  FighterState mage = state(Class::Mage);
  FighterState berserker = state(Class::Berserker);
  ScriptedStream s;
  // A coin of 0 skips the attacker's turn and raises the count; a coin of 1 lets the attacker
  // strike and clears it.
  s.add_coin(0).add_coin(1);
  EXPECT_TRUE(rules::frenzy_skips(warrior, berserker, s));
  EXPECT_EQ(berserker.class_state.berserker.frenzy, 1u);
  EXPECT_FALSE(rules::frenzy_skips(warrior, berserker, s));
  EXPECT_EQ(berserker.class_state.berserker.frenzy, 0u);
  // 14 is the limit for skips in a row: the attacker gets its turn without a coin and the count
  // starts over.
  berserker.class_state.berserker.frenzy = 14;
  EXPECT_FALSE(rules::frenzy_skips(warrior, berserker, s));  // no coin at 14
  EXPECT_EQ(berserker.class_state.berserker.frenzy, 0u);
  EXPECT_FALSE(rules::frenzy_skips(mage, berserker, s));  // a Mage is never skipped
  // Frenzy belongs to the defender, so a Berserker who attacks a Warrior draws nothing.
  EXPECT_FALSE(rules::frenzy_skips(berserker, warrior, s));
  EXPECT_EQ(s.left(), 0u);
}

TEST(EngineRulesTest, DuelsOpenWithFireballs) {
  rules::NoObserver obs;
  // A fireball that kills ends the duel before any draw.
  FighterState caster = state(Class::BattleMage);
  // Above the Warrior's 1,000 health, so the empty script is enough.
  caster.class_state.battle_mage.fireball = 2000;
  FighterState victim = state(Class::Warrior);
  ScriptedStream none;
  EXPECT_EQ(rules::fight_duel(caster, victim, none, obs), rules::DuelEnd::OpenerWon);

  // Both Battle Mages: the opener's fireball does not kill, the other's does.
  FighterState first = state(Class::BattleMage);
  first.class_state.battle_mage.fireball = 10;
  FighterState second = state(Class::BattleMage);
  second.class_state.battle_mage.fireball = 2000;
  EXPECT_EQ(rules::fight_duel(first, second, none, obs), rules::DuelEnd::OtherWon);
  // The opener's fireball of 10 landed first, and the other side still answered with its own
  // before any blow was struck.
  EXPECT_EQ(second.health, 990);

  // A fireball against a Mage deals nothing but advances the counter: the Mage's blow scales by 1.
  FighterState bm = state(Class::BattleMage, Class::Mage, 14);
  FighterState mage = state(Class::Mage, Class::BattleMage, 1000);
  EXPECT_EQ(bm.class_state.battle_mage.fireball, 0.0);
  ScriptedStream s;
  s.add_unit(0.5).add_unit(0.75);
  EXPECT_EQ(rules::fight_duel(mage, bm, s, obs), rules::DuelEnd::OpenerWon);
  EXPECT_EQ(bm.health, -1);
  EXPECT_EQ(mage.health, 1000);
  EXPECT_EQ(s.left(), 0u);
}

TEST(EngineRulesTest, TwoMagesNeverAdvanceTheCounter) {
  rules::NoObserver obs;
  FighterState a = state(Class::Mage, Class::Mage, 30);
  FighterState b = state(Class::Mage, Class::Mage, 30);
  ScriptedStream s;
  // The blows alternate, three by the opener and two by the other. With an advancing counter the
  // third blow would end it, since 15 + 20 is already above 30, and draws would be left over.
  for (int i = 0; i < 5; ++i)
    s.add_unit(0.5).add_unit(0.75);  // 12.5 a blow: the opener's fifth kills
  EXPECT_EQ(rules::fight_duel(a, b, s, obs), rules::DuelEnd::OpenerWon);
  // Three blows of 12.5 leave -7.5 here, and two leave the opener 5.
  EXPECT_DOUBLE_EQ(b.health, 30 - 3 * 15 * kRound0);
  EXPECT_DOUBLE_EQ(a.health, 30 - 2 * 15 * kRound0);
  EXPECT_EQ(s.left(), 0u);
}

}  // namespace
}  // namespace tovik_sf_core::simulate
