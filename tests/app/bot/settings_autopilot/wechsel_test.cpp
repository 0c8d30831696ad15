/*
 * Checks the switching trials, which compare a candidate value for one setting (arm B) with the
 * user's value (arm A) over alternating days. day_progress gives a day its figure, trial_blocks
 * turns four complete days into one relative difference, and block_stats derives the mean,
 * standard error and t behind a verdict. trial_step ties this together on a Zustand: it stops,
 * judges or starts a trial, logs that in protokoll, and on a B day adds the candidate's value to
 * the accepted findings. Dates count from kSwitchStart, and most settings come from the default
 * configuration, so a changed default can shift results here.
 */
#include "app/bot/settings_autopilot/wechsel.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "app/config/bot_config_json.hpp"
#include "core/siphash.hpp"

namespace tovik_sf_lib::bot::settings_autopilot {
namespace {

using namespace std::chrono_literals;

const Date kSwitchStart = std::chrono::sys_days(std::chrono::year(2026) / 11 / 5);

Date switch_day(int n) {
  return kSwitchStart + std::chrono::days(n);
}

// The hash takes one step per UTF-16 unit: the mixed string below needs 3 + 2 + 1 = 6 steps, where
// its UTF-8 bytes would need 9. Hashing bytes instead would give other results for account names
// outside ASCII and could swap the arms of their trials.
TEST(SettingsAutopilotTrials, MirrorBitIsFnv1aOverUtf16Units) {
  EXPECT_EQ(fnv1a_utf16("abc"), 0x1A47E90Bu);
  EXPECT_EQ(fnv1a_utf16(""), 0x811C9DC5u);
  // U+1F600 is two surrogate units; each unit is one step, not its bytes.
  std::uint32_t expected = 0x811C9DC5u;
  for (const char16_t unit : std::u16string(u"s|A\U0001F600\u00e9"))
    expected = (expected ^ unit) * 0x01000193u;
  EXPECT_EQ(fnv1a_utf16("s|A\xF0\x9F\x98\x80\xC3\xA9"), expected);

  const Kandidat row{"k", "event_planner", "not json", "", false};
  const Json user = config::bot_config_default_value();
  EXPECT_TRUE(new_trial(row, user, kSwitchStart, "abc").gespiegelt);
  EXPECT_FALSE(new_trial(row, user, kSwitchStart, "").gespiegelt);
  const auto v = new_trial(row, user, kSwitchStart, "abc");
  EXPECT_TRUE(v.wert_b.is_null());  // a candidate text that is not JSON
  EXPECT_EQ(v.wert_a, Json(false));
  EXPECT_TRUE(v.tage.empty() && v.gestoert.empty());
  // A setting that the user's configuration lacks gives a null wert_a and no error, like the
  // unreadable candidate text above.
  const Kandidat unknown{"k", "no_such_setting", "true", "", false};
  EXPECT_TRUE(new_trial(unknown, user, kSwitchStart, "abc").wert_a.is_null());
}

// The trial's own field is left out, so switching it between the arms does not look like a change
// of the other settings. A changed juice_enable does alter the fingerprint, which is how a
// disturbed day is noticed.
TEST(SettingsAutopilotTrials, FingerprintCoversEveryOtherSetting) {
  const Json& defaults = config::bot_config_default_value();
  // Pinned: a change of the configuration's JSON text changes every stored trial's fingerprint.
  EXPECT_EQ(value_fingerprint(defaults, "event_planner"), 15904585555484252915u);
  Json changed = defaults;
  changed["event_planner"] = Json(true);
  EXPECT_EQ(value_fingerprint(changed, "event_planner"), value_fingerprint(defaults, "event_planner"));
  changed["juice_enable"] = Json(false);
  EXPECT_NE(value_fingerprint(changed, "event_planner"), value_fingerprint(defaults, "event_planner"));
  EXPECT_EQ(value_fingerprint(Json::object(), "x"), tovik_sf_core::siphash::siphash13(""));
  // A setting is hashed as its key, a byte FF, its JSON text and another FF. FF occurs in no valid
  // UTF-8 text, so a key cannot run into its value or into the next key.
  EXPECT_EQ(value_fingerprint(Json{{"a", "b"}}, "x"), tovik_sf_core::siphash::siphash13("a\xff\"b\"\xff"));
}

// The order turns round from block to block: days 0 to 3 are A B B A, days 4 to 7 are B A A B, and
// days 8 to 11 are A B B A again. Each block has two days of either arm, and a mirrored trial has
// the other arm on each day.
TEST(SettingsAutopilotTrials, ArmsRunABBAInBlocksOfFour) {
  Versuch plain;
  plain.start = kSwitchStart;
  Versuch mirrored = plain;
  mirrored.gespiegelt = true;
  std::vector<int> b_plain, b_mirrored;
  for (int d = 0; d < 12; ++d) {
    if (trial_arm(plain, switch_day(d)) == Arm::B) b_plain.push_back(d);
    if (trial_arm(mirrored, switch_day(d)) == Arm::B) b_mirrored.push_back(d);
  }
  EXPECT_EQ(b_plain, (std::vector<int>{1, 2, 4, 7, 9, 10}));
  EXPECT_EQ(b_mirrored, (std::vector<int>{0, 3, 5, 6, 8, 11}));
  EXPECT_EQ(trial_arm(plain, switch_day(-3)), Arm::A);  // before the start counts as day 0
}

StatSnapshot switch_snapshot(Instant at, std::uint16_t level, std::uint64_t xp, std::uint64_t next) {
  StatSnapshot s;
  s.timestamp = at;
  s.level = level;
  s.experience = xp;
  s.next_level_xp = next;
  return s;
}

// Progress is the level plus the share of it already earned: 10 + 0/100 at hour 1 and 11 + 50/100
// at hour 21 make 1.5 levels in 20 hours, or 1.8 per day. The snapshots are out of order, so the
// two ends must be found by timestamp, and the neighbouring days must not count.
TEST(SettingsAutopilotTrials, DayProgressIsLevelsPer24HoursOverAtLeast20Hours) {
  const Instant day = kSwitchStart;
  const std::vector<StatSnapshot> snapshots = {
      switch_snapshot(day + 12h, 10, 80, 100), switch_snapshot(day + 21h, 11, 50, 100),  // the latest
      switch_snapshot(day + 1h, 10, 0, 100),                                             // the earliest
      switch_snapshot(day - 1h, 1, 0, 100),                                              // the day before
      switch_snapshot(day + 25h, 50, 0, 100),                                            // the day after
  };
  const auto value = day_progress(snapshots, kSwitchStart);
  ASSERT_TRUE(value);
  EXPECT_DOUBLE_EQ(*value, 1.5 / 20 * 24);
  // Less than 20 hours, and no snapshots: no value.
  EXPECT_FALSE(day_progress(std::vector<StatSnapshot>{snapshots[0], snapshots[1]}, kSwitchStart));
  EXPECT_FALSE(day_progress({}, kSwitchStart));
  // Past the level's experience counts as a whole level; no next level counts as none.
  const std::vector<StatSnapshot> capped = {switch_snapshot(day, 10, 0, 0),
                                            switch_snapshot(day + 23h + 59min, 10, 500, 100)};
  EXPECT_NEAR(*day_progress(capped, kSwitchStart), 24.0 / (23 + 59.0 / 60), 1e-12);
}

// Days whose block values come out as `values`: A days 1 - x/2, B days 1 + x/2.
Versuch switch_trial(const std::vector<double>& values, bool mirrored = false) {
  Versuch v;
  v.kandidat = "event-planer";
  v.feld = "event_planner";
  v.wert_a = Json(false);
  v.wert_b = Json(true);
  v.start = kSwitchStart;
  v.gespiegelt = mirrored;
  v.nutzer_abdruck = value_fingerprint(config::bot_config_default_value(), "event_planner");
  for (std::size_t k = 0; k < values.size(); ++k)
    for (int d = 0; d < 4; ++d) {
      const Date day = switch_day(static_cast<int>(k) * 4 + d);
      const Arm arm = trial_arm(v, day);
      v.tage.push_back(Tag{day, arm, arm == Arm::A ? 1 - values[k] / 2 : 1 + values[k] / 2});
    }
  return v;
}

// A block's value is twice the B sum less the A sum, divided by the sum of its four days: 2 * (24
// - 20) / 44. The entry for day -1 lies before the start, and its 99.0 must stay out. Without B
// days the result is 2 * (0 - 44) / 44 = -2.
TEST(SettingsAutopilotTrials, BlocksCountOnlyWhenCompleteAndUndisturbed) {
  Versuch v;
  v.start = kSwitchStart;
  v.tage = {Tag{switch_day(-1), Arm::B, 99.0}, Tag{switch_day(0), Arm::A, 10.0},
            Tag{switch_day(1), Arm::B, 12.0}, Tag{switch_day(2), Arm::B, 12.0},
            Tag{switch_day(3), Arm::A, 10.0}};
  ASSERT_EQ(trial_blocks(v).size(), 1u);
  EXPECT_NEAR(trial_blocks(v)[0], 2.0 * 4 / 44, 1e-15);
  // Four A days of one value give -2.
  Versuch same = v;
  for (auto& t : same.tage)
    t.arm = Arm::A;
  EXPECT_DOUBLE_EQ(trial_blocks(same)[0], -2.0);

  // Each change breaks one condition of the only block, so the count falls from 1 to 0. The last
  // one leaves four complete days whose sum is 0 and cannot serve as the divisor.
  const auto without = [&](auto change) {
    Versuch copy = v;
    change(copy);
    return trial_blocks(copy).size();
  };
  EXPECT_EQ(without([](Versuch& c) { c.tage.push_back(Tag{switch_day(3), Arm::A, 10.0}); }), 0u);  // 5 days
  EXPECT_EQ(without([](Versuch& c) { c.tage.pop_back(); }), 0u);                                   // 3 days
  EXPECT_EQ(without([](Versuch& c) { c.tage[2].fortschritt.reset(); }), 0u);
  EXPECT_EQ(without([](Versuch& c) { c.gestoert.push_back(switch_day(2)); }), 0u);
  EXPECT_EQ(without([](Versuch& c) {
              for (auto& t : c.tage)
                t.fortschritt = 0.0;
            }),
            0u);

  // A single block has no spread to estimate, so t is 0 and cannot speak for either side.
  EXPECT_EQ(block_stats({0.5}).n, 1u);
  EXPECT_EQ(block_stats({0.5}).t, 0.0);
  // Both values lie 0.10 from the mean, so the sample deviation is about 0.1414, and divided by
  // the root of 2 it gives a standard error of 0.10.
  const auto two = block_stats({-0.30, -0.10});
  EXPECT_NEAR(two.mittel, -0.20, 1e-15);
  EXPECT_NEAR(two.se, 0.10, 1e-15);
  EXPECT_NEAR(two.t, -2.0, 1e-12);
  // Equal values have a standard error of 0; t then becomes infinite with the sign of the mean.
  EXPECT_EQ(block_stats({0.2, 0.2}).t, std::numeric_limits<double>::infinity());
  EXPECT_EQ(block_stats({-0.2, -0.2}).t, -std::numeric_limits<double>::infinity());
}

// n values with mean `mean` alternating by d, so that t comes out as wanted.
std::vector<double> switch_values_for_t(std::size_t n, double mean, double t) {
  const double d = mean * std::sqrt(static_cast<double>(n - 1)) / t;
  std::vector<double> out;
  for (std::size_t k = 0; k < n; ++k)
    out.push_back(k % 2 == 0 ? mean + d : mean - d);
  return out;
}

TEST(SettingsAutopilotTrials, VerdictsFollowTheCriticalValues) {
  const struct {
    const char* what;
    std::vector<double> values;
    int days;  // since the start, on the day of the pass
    std::optional<Urteil> urteil;
    std::string grund;
  } cases[] = {
      {"harm after two blocks",
       {-0.30, -0.10},
       8,
       Urteil::Schaden,
       "nach 2 Bloecken -20 % +/- 10 %, t = -2.00: zurueck"},
      {"four blocks, t 4.60", switch_values_for_t(4, 0.1, 4.60), 16, Urteil::Behalten,
       "nach 4 Bloecken +10 % +/- 2 %, t = 4.60: behalten"},
      {"four blocks, t 4.50", switch_values_for_t(4, 0.1, 4.50), 16, std::nullopt, ""},
      {"eight blocks, t 2.90", switch_values_for_t(8, 0.1, 2.90), 32, Urteil::Zurueck,
       "nach 8 Bloecken +10 % +/- 3 %, t = 2.90: nicht bewiesen, zurueck"},
      {"eight blocks, t 3.00", switch_values_for_t(8, 0.1, 3.00), 32, Urteil::Behalten,
       "nach 8 Bloecken +10 % +/- 3 %, t = 3.00: behalten"},
      {"four equal gains",
       {0.25, 0.25, 0.25, 0.25},
       16,
       Urteil::Behalten,
       "nach 4 Bloecken +25 % +/- 0 %, t = inf: behalten"},
      {"eight blocks of nothing", std::vector<double>(8, 0.0), 32, Urteil::Zurueck,
       "nach 8 Bloecken +0 % +/- 0 %, t = 0.00: nicht bewiesen, zurueck"},
      {"three blocks in 64 days",
       {0.1, 0.2, 0.1},
       64,
       Urteil::Zurueck,
       "64 Tage, nur 3 vollstaendige Bloecke: zu wenig gemessen, zurueck"},
      {"three blocks in 63 days", {0.1, 0.2, 0.1}, 63, std::nullopt, ""},
  };
  const Json user = config::bot_config_default_value();
  const Instant noon = std::chrono::sys_days(kSwitchStart) + 12h;
  for (const auto& c : cases) {
    Zustand s;
    s.konto = "s|n";
    s.versuch = switch_trial(c.values);
    // Days after the blocks up to the pass's day have no measurement.
    for (auto day = s.versuch->tage.back().tag + std::chrono::days(1); day < switch_day(c.days);
         day += std::chrono::days(1))
      s.versuch->tage.push_back(Tag{day, trial_arm(*s.versuch, day), std::nullopt});
    std::vector<Befund> accepted;
    trial_step(s, accepted, user, {"event_planner"}, {}, true, switch_day(c.days),
               noon + std::chrono::days(c.days), {});
    if (!c.urteil) {
      EXPECT_TRUE(s.versuch.has_value()) << c.what;
      EXPECT_TRUE(s.versuche_fertig.empty()) << c.what;
      continue;
    }
    ASSERT_FALSE(s.versuch.has_value()) << c.what;
    ASSERT_EQ(s.versuche_fertig.size(), 1u) << c.what;
    const auto& e = s.versuche_fertig[0];
    EXPECT_EQ(e.urteil, *c.urteil) << c.what;
    EXPECT_EQ(e.grund, c.grund) << c.what;
    EXPECT_EQ(e.ende, switch_day(c.days));
    ASSERT_EQ(s.protokoll.size(), 1u);
    EXPECT_EQ(s.protokoll[0].was, ZeileKind::versuch_beendet);
    // The passes that reach a verdict fall on days 8, 16, 32 and 64, each an A day, so the value
    // in force is false. Behalten alone moves it to the candidate's true.
    EXPECT_EQ(s.protokoll[0].von, Json(false));
    EXPECT_EQ(s.protokoll[0].nach, Json(*c.urteil == Urteil::Behalten));
    EXPECT_EQ(s.protokoll[0].regel, "versuch:event-planer");
    EXPECT_TRUE(accepted.empty());  // no trial runs after the verdict, and none starts on its day
  }
}

// The lock is reported before a changed value, so the row with both names the lock, yet the field
// is still noted as decided by the user. A finding that the guard has already placed in accepted
// makes the trial give way.
TEST(SettingsAutopilotTrials, RunningTrialStopsForTheUserTheGuardOrTheServer) {
  const Json defaults = config::bot_config_default_value();
  Json changed = defaults;
  changed["event_planner"] = Json(true);
  const Instant now = std::chrono::sys_days(switch_day(2)) + 8h;
  const struct {
    const char* what;
    Json user;
    std::vector<std::string> locked;
    bool claimed;
    bool official;
    std::string reason;
    bool decided;
  } cases[] = {
      {"locked", defaults, {"event_planner"}, false, true, "vom Nutzer gesperrt", false},
      {"locked and changed", changed, {"event_planner"}, false, true, "vom Nutzer gesperrt", true},
      {"changed", changed, {}, false, true, "der Nutzer hat das Feld umgestellt", true},
      {"claimed", defaults, {}, true, true, "der Waechter braucht das Feld", false},
      {"another server", defaults, {}, false, false, "Kandidat gilt hier nicht mehr", false},
  };
  for (const auto& c : cases) {
    Zustand s;
    s.versuch = switch_trial({});
    std::vector<Befund> accepted;
    if (c.claimed) accepted.push_back(Befund{"event_planner", "r", "g", Json(false), Quelle::waechter});
    trial_step(s, accepted, c.user, {"event_planner", "juice_enable", "auto_arena_stop_on_cityguard"},
               c.locked, c.official, switch_day(2), now, {});
    EXPECT_FALSE(s.versuch) << c.what;
    ASSERT_EQ(s.versuche_fertig.size(), 1u) << c.what;
    EXPECT_EQ(s.versuche_fertig[0].urteil, Urteil::Abgebrochen);
    EXPECT_EQ(s.versuche_fertig[0].grund, c.reason) << c.what;
    EXPECT_TRUE(s.versuche_fertig[0].tage.empty());  // stopped before its days are recorded
    EXPECT_EQ(s.nutzer_entschieden.contains("event_planner"), c.decided) << c.what;
    ASSERT_EQ(s.protokoll.size(), 1u) << c.what;  // nothing starts on the day a trial ended
    // Day 2 is a B day, so stopping takes the setting from the candidate's true back to the user's
    // false.
    EXPECT_EQ(s.protokoll[0].von, Json(true));
    EXPECT_EQ(s.protokoll[0].nach, Json(false));
  }

  // Another setting changed: the day is disturbed and the trial goes on.
  Zustand s;
  s.versuch = switch_trial({});
  Json other = defaults;
  other["juice_enable"] = Json(false);
  std::vector<Befund> accepted;
  trial_step(s, accepted, other, {"event_planner"}, {}, true, switch_day(2), now, {});
  ASSERT_TRUE(s.versuch);
  EXPECT_EQ(s.versuch->gestoert, std::vector<Date>{switch_day(2)});
  // The stored fingerprint moves on to the new settings together with the mark. If it kept the old
  // one, the same single change would be found again on each later day, and those days would be
  // disturbed too.
  EXPECT_EQ(s.versuch->nutzer_abdruck, value_fingerprint(other, "event_planner"));
  ASSERT_EQ(accepted.size(), 1u);  // day 2 is a B day
  EXPECT_EQ(accepted[0].grund,
            "Wechselversuch seit 05.11.2026: heute laeuft der Kandidat (A B B A je vier Tage)");
  EXPECT_EQ(accepted[0].quelle, Quelle::versuch);

  // Stopping early with no trial changes nothing; with three days it keeps them.
  Zustand none;
  abort_trial(none, now, "x");
  EXPECT_TRUE(none.protokoll.empty() && none.versuche_fertig.empty());
  Zustand three;
  three.versuch = switch_trial({});
  three.versuch->tage = {Tag{switch_day(0), Arm::A, 1.0}, Tag{switch_day(1), Arm::B, 1.0},
                         Tag{switch_day(2), Arm::B, 1.0}};
  abort_trial(three, now, "Wechselversuche ausgeschaltet");
  ASSERT_EQ(three.versuche_fertig.size(), 1u);
  // Three of four days make no block, but the measured days stay in the result.
  EXPECT_EQ(three.versuche_fertig[0].bloecke, 0u);
  EXPECT_EQ(three.versuche_fertig[0].tage.size(), 3u);
  EXPECT_EQ(three.versuche_fertig[0].ende, switch_day(2));
}

TEST(SettingsAutopilotTrials, CandidatesStartInTableOrderWhenAllowed) {
  const Json user = config::bot_config_default_value();
  const std::vector<std::string> managed = {"auto_arena_stop_on_cityguard", "event_planner", "juice_enable"};
  const Instant now = std::chrono::sys_days(kSwitchStart) + 8h;
  // The state is taken by value, so no call affects the next, and an empty string means that no
  // trial began. When a lock or the user's own value rules out the first candidate, the next one
  // in the table gets its turn.
  const auto started = [&](Zustand s, const Json& map, bool official, std::vector<std::string> locked = {}) {
    std::vector<Befund> accepted;
    trial_step(s, accepted, map, managed, locked, official, kSwitchStart, now, {});
    return s.versuch ? s.versuch->kandidat : std::string();
  };
  EXPECT_EQ(started({}, user, true), "event-planer");
  EXPECT_EQ(started({}, user, false), "");
  EXPECT_EQ(started({}, Json::object(), true), "");
  EXPECT_EQ(started({}, user, true, {"event_planner"}), "arena-stopp-wache");
  // The user set the candidate's value already.
  Json own = user;
  own["event_planner"] = Json(true);
  EXPECT_EQ(started({}, own, true), "arena-stopp-wache");
  // Judged candidates never again; stopped ones may, but not on the day their trial ended.
  Zustand judged;
  judged.versuche_fertig.push_back(Ergebnis{"event-planer",
                                            "event_planner",
                                            Json(false),
                                            Json(true),
                                            switch_day(-70),
                                            switch_day(-1),
                                            0,
                                            0,
                                            0,
                                            0,
                                            Urteil::Zurueck,
                                            "",
                                            {}});
  EXPECT_EQ(started(judged, user, true), "arena-stopp-wache");
  judged.versuche_fertig.back().urteil = Urteil::Abgebrochen;
  EXPECT_EQ(started(judged, user, true), "event-planer");
  // An end on the same day holds back every start: arena-stopp-wache would be free, and it does
  // not begin either.
  judged.versuche_fertig.back().ende = kSwitchStart;
  EXPECT_EQ(started(judged, user, true), "");

  Zustand fresh;
  fresh.konto = "abc";  // mirrored: the start day is a B day
  std::vector<Befund> accepted;
  trial_step(fresh, accepted, user, managed, {}, true, kSwitchStart, now, {});
  ASSERT_TRUE(fresh.versuch);
  EXPECT_TRUE(fresh.versuch->gespiegelt);
  ASSERT_EQ(fresh.protokoll.size(), 1u);
  EXPECT_EQ(fresh.protokoll[0].was, ZeileKind::versuch_begonnen);
  EXPECT_EQ(fresh.protokoll[0].grund, KANDIDATEN[0].begruendung);
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0].wert, Json(true));
}

// A result becomes a proposal only with the verdict Behalten and while the user's value is still
// wert_a, here true for juice_enable. The Schaden result yields nothing although its field is
// managed. A lock, or a user who has already set false, leaves nothing to propose.
TEST(SettingsAutopilotTrials, KeptResultsProposeWhileTheUserKeepsTheOldValue) {
  const Json user = config::bot_config_default_value();
  std::vector<Ergebnis> done = {
      Ergebnis{"tiersaft-aus",
               "juice_enable",
               Json(true),
               Json(false),
               switch_day(0),
               switch_day(30),
               4,
               0.1,
               0.01,
               10,
               Urteil::Behalten,
               "behalten",
               {}},
      Ergebnis{"event-planer",
               "event_planner",
               Json(false),
               Json(true),
               switch_day(0),
               switch_day(30),
               4,
               0.1,
               0.01,
               10,
               Urteil::Schaden,
               "zurueck",
               {}},
  };
  const std::vector<std::string> managed = {"event_planner", "juice_enable"};
  std::vector<Befund> accepted;
  kept_trial_befunde(done, accepted, user, {}, managed, {});
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0].feld, "juice_enable");
  EXPECT_EQ(accepted[0].regel, "versuch:tiersaft-aus");
  EXPECT_EQ(accepted[0].wert, Json(false));
  accepted.clear();
  kept_trial_befunde(done, accepted, user, {"juice_enable"}, managed, {});
  EXPECT_TRUE(accepted.empty());
  Json changed = user;
  changed["juice_enable"] = Json(false);
  kept_trial_befunde(done, accepted, changed, {}, managed, {});
  EXPECT_TRUE(accepted.empty());

  std::map<std::string, Eintrag> held;
  held["juice_enable"] = Eintrag{"juice_enable", Json(true), Json(false), "r", "g", Quelle::versuch, {}};
  held["use_bottles"] = Eintrag{"use_bottles", Json(true), Json(true), "r", "g", Quelle::waechter, {}};
  // The user's value is compared with nutzerwert, which is false for juice_enable, so matching
  // wert does not keep the entry off the list. use_bottles still has its nutzerwert and is left
  // out.
  const auto moved = user_changed_entries(held, user);  // juice_enable is true: equal to wert, not nutzerwert
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].feld, "juice_enable");
  // Taking an entry removes it from the map, so the second call finds nothing.
  EXPECT_TRUE(take_eintrag(held, "juice_enable"));
  EXPECT_FALSE(take_eintrag(held, "juice_enable"));
}

}  // namespace
}  // namespace tovik_sf_lib::bot::settings_autopilot
