/*
 * Checks the arena's win chances: which names count as vanished, the odds against a looked-up
 * player, and the correction of predicted chances by the results of recorded fights. For the
 * correction, calibration_fixture builds samples, a CalibrationCache turns them into a fit under a
 * key, and calibrated_win_chance applies that fit only while it is in force. A cache remembers its
 * last fit, so the order of calls on one cache matters, and each test that fits creates its own.
 * The last test reads single features by their column name.
 */
#include "app/bot/shared/arena_odds.hpp"

#include <gtest/gtest.h>

namespace {

namespace ao = tovik_sf_lib::bot::arena_odds;
namespace gs = tovik_sf_core::gamestate;

TEST(ArenaOddsVanished, LowerCasedAndEmptiedAtTenThousand) {
  ao::VanishedNames names;
  names.note_vanished_name("k", "ÄBC Def");
  // The lookup uses lower case except for the Ä, which stays a capital, so that spelling has to
  // match. Names are kept apart by key.
  EXPECT_TRUE(names.is_vanished("k", "Äbc def"));
  EXPECT_FALSE(names.is_vanished("other", "Äbc def"));
  // The loop stops on the count rather than on i, because the name noted above already takes one
  // place.
  for (int i = 0; names.count("k") < ao::kMaxVanishedNames; ++i)
    names.note_vanished_name("k", "n" + std::to_string(i));
  names.note_vanished_name("k", "n1");  // already there, yet the set is emptied first
  EXPECT_EQ(names.count("k"), 1u);
}

TEST(ArenaOddsFight, OnlyForLookedUpPlayers) {
  gs::GameState state;
  state.character.level = 50;
  state.character.attribute_basis = {200, 200, 200, 200, 200};
  // Neither a missing state nor a player absent from the lookup yields odds.
  EXPECT_FALSE(ao::arena_fight_odds(nullptr, "x"));
  EXPECT_FALSE(ao::arena_fight_odds(&state, "x"));
  gs::OtherPlayer weak;
  weak.name = "x";
  weak.player_id = 5;
  weak.level = 1;
  weak.attribute_basis = {1, 1, 1, 1, 1};
  state.lookup.insert_player(weak);
  const auto odds = ao::arena_fight_odds(&state, "x");
  ASSERT_TRUE(odds);
  EXPECT_GT(odds->win_ratio, 0.9);
  // The difference is the character's level minus the opponent's: 50 - 1 = 49.
  EXPECT_EQ(odds->features.level_diff, 49);
}

}  // namespace

namespace {

namespace ao_cal = tovik_sf_lib::bot::arena_odds;
namespace sim_cal = tovik_sf_lib::simulation;

// Samples whose recorded chance is `predicted` while the character wins `win_rate` of them.
std::vector<sim_cal::Sample> calibration_fixture(std::size_t n, double predicted, double win_rate,
                                                 std::uint8_t their_class = 1) {
  std::vector<sim_cal::Sample> out;
  for (std::size_t i = 0; i < n; ++i) {
    sim_cal::Features f;
    f.their_class = their_class;
    // Wins come in blocks of ten: at a rate of 0.5 the indexes ending in 0 to 4 win and those
    // ending in 5 to 9 lose.
    const bool won = static_cast<double>(i % 10) < win_rate * 10;
    out.push_back({predicted, won, f, sim_cal::kSimulatorGeneration, std::nullopt});
  }
  return out;
}

TEST(ArenaOddsCalibration, NineteenRowsIsNoFit) {
  ao_cal::CalibrationCache cache;
  const auto fit = cache.fit_fight_calibration("k", calibration_fixture(19, 0.7, 0.5));
  EXPECT_EQ(fit.samples, 19u);
  EXPECT_FALSE(fit.in_force());
  EXPECT_EQ(fit.brier_after, fit.brier_before);
  EXPECT_TRUE(fit.class_offsets.empty());
  // Only the clamp and the record blend apply.
  EXPECT_DOUBLE_EQ(ao_cal::calibrated_win_chance(fit, 0, 0, true, 1, 0.7), 0.7);
  // Certainty is never returned: 1.0 and 0.0 are pulled in to 0.9999 and 0.0001.
  EXPECT_NEAR(ao_cal::calibrated_win_chance(fit, 0, 0, false, 0, 1.0), 0.9999, 1e-12);
  EXPECT_NEAR(ao_cal::calibrated_win_chance(fit, 0, 0, false, 0, 0.0), 0.0001, 1e-12);
  // Three wins in three fights are blended with the prediction as if it stood for eight more
  // fights: (3 + 8 * 0.5) / (3 + 8) = 7/11.
  EXPECT_NEAR(ao_cal::calibrated_win_chance(fit, 3, 3, false, 0, 0.5), 7.0 / 11.0, 1e-12);
}

TEST(ArenaOddsCalibration, ChancesTooHighGiveANegativeBias) {
  // Recorded 0.7 where 0.5 was right.
  auto samples = calibration_fixture(40, 0.7, 0.5, 2);
  auto more = calibration_fixture(20, 0.7, 0.5, 5);
  samples.insert(samples.end(), more.begin(), more.end());
  ao_cal::CalibrationCache cache;
  const auto fit = cache.fit_fight_calibration("k", samples);
  EXPECT_EQ(fit.samples, 60u);
  EXPECT_LT(fit.bias, 0.0);
  // Predicting 0.7 when half are won scores 0.5 * 0.09 + 0.5 * 0.49 = 0.29, while 0.5 would score
  // 0.25, so there is something to gain.
  EXPECT_LT(fit.brier_after, fit.brier_before);
  EXPECT_TRUE(fit.in_force());
  for (const auto& [cls, offset] : fit.class_offsets) {
    EXPECT_GE(offset, -3.0);
    EXPECT_LE(offset, 3.0);
  }
  // One offset for each opponent class in the samples, here 2 and 5.
  EXPECT_EQ(fit.class_offsets.size(), 2u);
  const double corrected = ao_cal::calibrated_win_chance(fit, 0, 0, true, 2, 0.7);
  EXPECT_NEAR(corrected, 0.5, 0.05);
  // A class the rows never held adds nothing beyond the bias.
  EXPECT_DOUBLE_EQ(ao_cal::calibrated_win_chance(fit, 0, 0, true, 9, 0.7),
                   ao_cal::calibrated_win_chance(fit, 0, 0, false, 9, 0.7));
}

TEST(ArenaOddsCalibration, EqualBrierScoresAreNotInForce) {
  ao_cal::FightCalibration fit;
  fit.samples = 50;
  fit.bias = 1.0;
  fit.brier_before = fit.brier_after = 0.2;
  // A fit must score strictly better to be used. The bias of 1.0 would otherwise move the 0.4
  // below.
  EXPECT_FALSE(fit.in_force());
  EXPECT_DOUBLE_EQ(ao_cal::calibrated_win_chance(fit, 0, 0, false, 0, 0.4), 0.4);
}

TEST(ArenaOddsCalibration, RefitsAfterTenNewSamplesOrFewer) {
  ao_cal::CalibrationCache cache;
  auto samples = calibration_fixture(30, 0.7, 0.5);
  const auto first = cache.fit_fight_calibration("k", samples);
  auto grown = samples;
  for (auto& s : calibration_fixture(9, 0.9, 1.0))
    grown.push_back(s);
  // Nine more samples are too few for a new fit, so the stored one comes back and still reports
  // 30.
  EXPECT_EQ(cache.fit_fight_calibration("k", grown).samples, first.samples);  // 39: reused
  grown.push_back(grown.back());
  EXPECT_EQ(cache.fit_fight_calibration("k", grown).samples, 40u);
  samples.resize(25);
  EXPECT_EQ(cache.fit_fight_calibration("k", samples).samples, 25u);  // shrank
}

TEST(ArenaOddsCalibration, OldDemonHunterSamplesAndFeaturelessOnesAreNotRows) {
  auto samples = calibration_fixture(3, 0.6, 1.0);
  samples[0].sim = 1;
  samples[0].features->their_class = 6;
  samples[1].sim = 1;  // old, yet no Demon Hunter
  samples[2].features.reset();
  auto current = calibration_fixture(1, 0.6, 1.0, 6);
  samples.push_back(current[0]);
  // Two of the four samples remain: the first is an old one of class 6 and the third has no
  // features. The current class 6 sample stays and comes second.
  const auto rows = ao_cal::calibration_rows(samples);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].their_class, 6);
  // Without rows the score is 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(ao_cal::brier_score({}, 0, {}), 0.0);
}

TEST(ArenaOddsFeatures, ColumnNames) {
  sim_cal::Features f;
  f.their_class = 7;
  f.our_class = 2;
  f.level_diff = -4;
  f.companion = 3;
  // 1.5 is exact in float, so it can be compared with the double 1.5.
  f.luck_ratio = 1.5F;
  // A readable class number that differs gives 0.0, an unreadable one gives no value. A plus sign
  // and leading zeros pass up to three digits, so 007 is read and 0007 is not, and 256 is beyond
  // an 8-bit class.
  const struct {
    const char* name;
    std::optional<double> want;
  } cases[] = {
      {"their_class=07", 1.0},
      {"their_class=+7", 1.0},
      {"their_class=8", 0.0},
      {"our_class=2", 1.0},
      {"their_class=007", 1.0},
      {"their_class=0007", std::nullopt},
      {"their_class=-1", std::nullopt},
      {"their_class=256", std::nullopt},
      {"their_class=", std::nullopt},
      {"their_class=+", std::nullopt},
      {"their_class=7x", std::nullopt},
      {"level_diff", -4.0},
      {"companion", 3.0},
      {"luck_ratio", 1.5},
      {"Level_diff", std::nullopt},
      {"unknown", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tovik_sf_lib::simulation::feature_column(c.name, f), c.want) << c.name;
}

}  // namespace
