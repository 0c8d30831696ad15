/*
 * Runs the switch trials: one setting alternates by day between the user's value (arm A) and a
 * candidate's (arm B), and the character's progress on those days decides whether the candidate
 * stays. trial_step is the step for each pass and changes the shared Zustand: it stops, records,
 * judges or starts a trial, and on a B day adds a proposal to the accepted list. Recorded days
 * become blocks in trial_blocks, blocks become a t value in block_stats, and the result goes to
 * versuche_fertig. From there kept_trial_befunde proposes the kept candidates again, and it has to
 * run after trial_step.
 */
#include "app/bot/settings_autopilot/wechsel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/config/bot_config_json.hpp"
#include "core/json/dom.hpp"
#include "core/siphash.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::bot::settings_autopilot {

// The order is the order in which candidates are tried. `wert` is JSON text and must parse to the
// type of the user's setting, or field_permission refuses it. The id is what running and finished
// trials are matched by: renaming one stops its running trial and lets an already judged candidate
// start again.
const std::array<Kandidat, 3> KANDIDATEN = {{
    {"event-planer", "event_planner", "true",
     "Luecke G06 (docs/wissen/EVENTS.md): Sanduhren fuer XP-, Gold- und Epic-Events, das volle Freibier im "
     "Freibier-Event, Quests nach Gold im Gold-Event; Bier achtet weiter auf Ruecklage und Budget. Vorgabe "
     "aus, "
     "bei Vemrik aus, auf der Flotte nie gemessen.",
     true},
    {"arena-stopp-wache", "auto_arena_stop_on_cityguard", "true",
     "Bandit (109 Perioden, Periodenmittel abgezogen): true gegen false +42 % +/- 18 %, t = 2,39; unter der "
     "Schwelle von 3,76, also ein Hinweis.",
     true},
    {"tiersaft-aus", "juice_enable", "false",
     "Bandit: false gegen true +46 % +/- 22 %, t = 2,14; ein Hinweis, kein Befund.", true},
}};

// These are the one-sided 1 % points of Student's t with n - 1 degrees of freedom. Fewer than four
// blocks give infinity, which no finite t reaches; more than eight share the last value, which is
// slightly strict for them.
double t_critical(std::size_t n) {
  switch (n) {
    case 4:
      return 4.541;
    case 5:
      return 3.747;
    case 6:
      return 3.365;
    case 7:
      return 3.143;
    case 8:
      return 2.998;
    default:
      return n > 8 ? 2.896 : std::numeric_limits<double>::infinity();
  }
}

// Takes a whole UTF-16 unit per step, so a name outside ASCII hashes differently from a bytewise
// FNV-1a over UTF-8. The product wraps at 32 bits on purpose. Another hash would change the arm
// with which new trials start.
std::uint32_t fnv1a_utf16(std::string_view text) {
  std::uint32_t h = 0x811C9DC5u;
  for (const char16_t unit : tovik_sf_core::utf8::to_utf16(text)) {
    h ^= static_cast<std::uint32_t>(unit);
    h *= 0x01000193u;
  }
  return h;
}

// Covers every setting but the trial's own, whose changes trial_step tests separately. Names and
// values both go in, in the map's order, so a change to any other setting marks the day as
// disturbed. A value that is not an object hashes like an empty one.
std::uint64_t value_fingerprint(const Json& map, std::string_view feld) {
  tovik_sf_core::siphash::Hasher13 hasher(0, 0);
  for (auto member = map.begin(); map.is_object() && member != map.end(); ++member) {
    if (member.key() == feld) continue;
    hasher.write_text(member.key());
    hasher.write_text(compact(*member));
  }
  return hasher.finish();
}

namespace {

// Unreadable text becomes null, which field_permission then turns down as not fitting.
Json switch_parse_or_null(std::string_view text) {
  auto value = tovik_sf_core::json::parse_tree(text);
  return value ? std::move(*value) : Json();
}

std::string switch_regel(std::string_view kandidat) {
  return fmt::format("versuch:{}", kandidat);
}

std::int64_t switch_days_between(Date from, Date to) {
  return (to - from).count();
}

const Kandidat* switch_kandidat(std::string_view id) {
  for (const auto& row : KANDIDATEN)
    if (row.id == id) return &row;
  return nullptr;
}

}  // namespace

// Freezes what the trial is measured against: the user's value as arm A and the fingerprint of the
// other settings. trial_step compares both with the current configuration in later passes. The
// caller has to make sure that the field exists, or wert_a stays null.
Versuch new_trial(const Kandidat& kandidat, const Json& user_map, Date start, std::string_view konto) {
  Versuch v;
  v.kandidat = std::string(kandidat.id);
  v.feld = std::string(kandidat.feld);
  if (const auto* user = map_value(user_map, kandidat.feld)) v.wert_a = *user;
  v.wert_b = switch_parse_or_null(kandidat.wert);
  v.start = start;
  v.nutzer_abdruck = value_fingerprint(user_map, kandidat.feld);
  // One bit of the account's hash decides whether the arms are swapped, so on the same trial day
  // some accounts run A while others run B. It is stored with the trial, so its schedule stays
  // fixed.
  v.gespiegelt = ((fnv1a_utf16(konto) >> 16) & 1u) != 0;
  return v;
}

// The days run A B B A, then B A A B, and repeat after eight; a mirrored trial swaps the letters.
// On day 5, `middle` and `odd_block` are both true, which gives A. Each block has two days per arm
// with equal sums of day numbers (0 + 3 = 1 + 2), so a steady trend within a block cancels out. A
// day before the start counts as day 0.
Arm trial_arm(const Versuch& versuch, Date day) {
  const auto d = std::max<std::int64_t>(0, switch_days_between(versuch.start, day));
  const bool middle = d % 4 == 1 || d % 4 == 2;
  const bool odd_block = (d / 4) % 2 == 1;
  const bool b = middle != odd_block;
  return b != versuch.gespiegelt ? Arm::B : Arm::A;
}

// Levels gained per 24 hours, taken from the first and last snapshot of the UTC day. From level
// 100 at 50 % to level 100 at 80 % in 12 hours is 0.3 / 12 * 24 = 0.6. No value means not
// measured, which is different from a measured 0 and later drops the whole block.
std::optional<double> day_progress(std::span<const StatSnapshot> snapshots, Date day) {
  const StatSnapshot* earliest = nullptr;
  const StatSnapshot* latest = nullptr;
  for (const auto& s : snapshots) {
    if (std::chrono::floor<std::chrono::days>(s.timestamp) != day) continue;
    if (earliest == nullptr || s.timestamp < earliest->timestamp) earliest = &s;
    if (latest == nullptr || s.timestamp > latest->timestamp) latest = &s;
  }
  if (earliest == nullptr) return std::nullopt;
  const double hours =
      std::chrono::duration<double>(latest->timestamp - earliest->timestamp).count() / 3600.0;
  if (hours < kMinMessStunden) return std::nullopt;
  const auto progress = [](const StatSnapshot& s) {
    // Stays 0 when the next level's amount is 0, which avoids a division by zero. The cap at 1
    // keeps surplus experience from counting as more than one level.
    double part = 0;
    if (s.next_level_xp != 0)
      part = std::min(1.0, static_cast<double>(s.experience) / static_cast<double>(s.next_level_xp));
    return static_cast<double>(s.level) + part;
  };
  const double value = (progress(*latest) - progress(*earliest)) / hours * 24.0;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// Gives one number per usable block: half the difference between the arms' sums, relative to the
// block's daily mean. With A days adding up to 2.0 and B days to 3.0, the mean is 1.25 and the
// result 0.5 / 1.25 = 0.4. Positive means that the candidate did better.
std::vector<double> trial_blocks(const Versuch& versuch) {
  std::map<std::int64_t, std::vector<const Tag*>> blocks;
  for (const auto& tag : versuch.tage) {
    const auto d = switch_days_between(versuch.start, tag.tag);
    // Division truncates towards zero, so day -1 would otherwise land in block 0.
    if (d < 0) continue;
    blocks[d / kBlockTage].push_back(&tag);
  }
  std::vector<double> out;
  for (const auto& [number, days] : blocks) {
    if (days.size() != static_cast<std::size_t>(kBlockTage)) continue;
    const bool complete = std::all_of(days.begin(), days.end(), [&](const Tag* t) {
      return t->fortschritt.has_value() &&
             std::find(versuch.gestoert.begin(), versuch.gestoert.end(), t->tag) == versuch.gestoert.end();
    });
    // One unmeasured or disturbed day discards its block, because the arms would no longer be
    // balanced.
    if (!complete) continue;
    double a = 0;
    double b = 0;
    for (const Tag* t : days)
      (t->arm == Arm::A ? a : b) += *t->fortschritt;
    // The factors 0.25 here and 0.5 below assume four days with two in each arm; they have to
    // change together with kBlockTage and trial_arm.
    const double m = (a + b) * 0.25;
    // Without positive progress the ratio would divide by zero or turn its sign around.
    if (m <= 0) continue;
    out.push_back((b - a) * 0.5 / m);
  }
  return out;
}

// Mean, standard error and t of the block values. For 0.2 and 0.4 the mean is 0.3, q is 0.02 / 1 /
// 2 = 0.01, the standard error 0.1 and t = 3. Below two values only n is set, as there is no
// spread to estimate.
BlockStats block_stats(const std::vector<double>& values) {
  BlockStats s;
  s.n = values.size();
  if (s.n < 2) return s;
  double sum = 0;
  for (const double x : values)
    sum += x;
  s.mittel = sum / static_cast<double>(s.n);
  double squares = 0;
  for (const double x : values)
    squares += (x - s.mittel) * (x - s.mittel);
  const double q = squares / static_cast<double>(s.n - 1) / static_cast<double>(s.n);
  s.se = std::sqrt(q);
  // Identical blocks have no spread, so t becomes infinite with the sign of the mean instead of a
  // division by zero.
  if (q > 0) {
    s.t = s.mittel / s.se;
  } else if (s.mittel > 0) {
    s.t = std::numeric_limits<double>::infinity();
  } else if (s.mittel < 0) {
    s.t = -std::numeric_limits<double>::infinity();
  } else {
    s.t = 0;
  }
  return s;
}

// Computes the figures afresh from the recorded days and leaves the state alone; storing the
// result is up to the caller.
Ergebnis finish_trial(const Versuch& versuch, Urteil urteil, std::string grund, Date ende) {
  const auto stats = block_stats(trial_blocks(versuch));
  Ergebnis e;
  e.kandidat = versuch.kandidat;
  e.feld = versuch.feld;
  e.wert_a = versuch.wert_a;
  e.wert_b = versuch.wert_b;
  e.start = versuch.start;
  e.ende = ende;
  e.bloecke = stats.n;
  e.mittel = stats.mittel;
  e.se = stats.se;
  e.t = stats.t;
  e.urteil = urteil;
  e.grund = std::move(grund);
  e.tage = versuch.tage;
  return e;
}

// Does nothing without a running trial. The result is kept as Abgebrochen, which trial_step does
// not count as judged, so the same candidate may start again on a later day.
void abort_trial(Zustand& state, Instant now, std::string grund) {
  if (!state.versuch) return;
  Versuch v = std::move(*state.versuch);
  state.versuch.reset();
  // `grund` is copied here because the journal line below still needs it.
  auto e = finish_trial(v, Urteil::Abgebrochen, grund, std::chrono::floor<std::chrono::days>(now));
  push_zeile(state, Zeile{now, ZeileKind::versuch_beendet, v.feld, v.wert_b, v.wert_a,
                          switch_regel(v.kandidat), std::move(grund)});
  state.versuche_fertig.push_back(std::move(e));
}

// Finds entries whose remembered user value no longer matches the configuration; a setting missing
// from the map counts as changed. It returns copies, so the caller can remove entries from the map
// while going through the result.
std::vector<Eintrag> user_changed_entries(const std::map<std::string, Eintrag>& eintraege,
                                          const Json& user_map) {
  std::vector<Eintrag> out;
  for (const auto& [key, entry] : eintraege) {
    const auto* user = map_value(user_map, entry.feld);
    if (user == nullptr || !value_eq(*user, entry.nutzerwert)) out.push_back(entry);
  }
  return out;
}

std::optional<Eintrag> take_eintrag(std::map<std::string, Eintrag>& eintraege, std::string_view feld) {
  const auto it = eintraege.find(std::string(feld));
  if (it == eintraege.end()) return std::nullopt;
  Eintrag out = std::move(it->second);
  eintraege.erase(it);
  return out;
}

namespace {

std::string switch_percent(double x) {
  return fmt::format("{:.0f}", x * 100);
}

std::string switch_verdict_text(const BlockStats& s, std::string_view ending) {
  return fmt::format("nach {} Bloecken {:+.0f} % +/- {} %, t = {:.2f}: {}", s.n, s.mittel * 100,
                     switch_percent(s.se), s.t, ending);
}

}  // namespace

void trial_step(Zustand& state, std::vector<Befund>& accepted, const Json& user_map,
                const std::vector<std::string>& managed, const std::vector<std::string>& locked,
                bool official, Date today, Instant now, std::span<const StatSnapshot> snapshots) {
  // 1. The guard layer: the accepted proposals against the entries that are not the trial's.
  std::map<std::string, const Json*> proposed;
  // The map points into `accepted`, whose elements may move when step 7 appends, so the values
  // must not be read after that.
  for (const auto& b : accepted)
    proposed[b.feld] = &b.wert;
  std::map<std::string, const Json*> held;
  for (const auto& [key, entry] : state.eintraege)
    if (entry.quelle != Quelle::versuch) held[entry.feld] = &entry.wert;
  // Equal sizes are checked first, which lets the loop walk both sorted maps in step without
  // testing the end of the second.
  bool guard_layer_changed = proposed.size() != held.size();
  for (auto p = proposed.begin(), h = held.begin(); !guard_layer_changed && p != proposed.end(); ++p, ++h)
    guard_layer_changed = p->first != h->first || !value_eq(*p->second, *h->second);
  const auto claimed = [&](std::string_view feld) { return proposed.contains(std::string(feld)); };

  if (state.versuch) {
    // 2. Checks of the running trial.
    auto& v = *state.versuch;
    const auto* user = map_value(user_map, v.feld);
    const bool user_changed = user == nullptr || !value_eq(*user, v.wert_a);
    const auto* row = switch_kandidat(v.kandidat);
    std::string_view reason;
    if (std::find(locked.begin(), locked.end(), v.feld) != locked.end()) {
      reason = "vom Nutzer gesperrt";
      // The lock names the reason, but a value changed at the same time is still remembered as the
      // user's decision.
      if (user_changed) state.nutzer_entschieden.insert(v.feld);
    } else if (user_changed) {
      reason = "der Nutzer hat das Feld umgestellt";
      // From now on field_permission answers UserDecided for this field, so the candidate is not
      // started again.
      state.nutzer_entschieden.insert(v.feld);
    } else if (claimed(v.feld)) {
      reason = "der Waechter braucht das Feld";
    } else if (row == nullptr || (row->nur_offiziell && !official)) {
      reason = "Kandidat gilt hier nicht mehr";
    }
    // The start below then finds the stopped trial's end on today and starts nothing.
    if (!reason.empty()) abort_trial(state, now, std::string(reason));
  }

  // Asked anew, because step 2 may have emptied state.versuch and ended the life of the trial it
  // referred to.
  if (state.versuch) {
    auto& v = *state.versuch;
    // 3. A disturbed day.
    const auto fp = value_fingerprint(user_map, v.feld);
    if (fp != v.nutzer_abdruck || guard_layer_changed) {
      if (std::find(v.gestoert.begin(), v.gestoert.end(), today) == v.gestoert.end())
        v.gestoert.push_back(today);
      // Taking over the new fingerprint makes one change disturb one day and not every day after
      // it.
      v.nutzer_abdruck = fp;
    }
    // 4. The finished days; today is recorded by the first pass of a later day.
    for (Date day = v.tage.empty() ? v.start : v.tage.back().tag + std::chrono::days(1); day < today;
         day += std::chrono::days(1))
      v.tage.push_back(Tag{day, trial_arm(v, day), day_progress(snapshots, day)});
    // 5. The verdict.
    const auto stats = block_stats(trial_blocks(v));
    const auto days = switch_days_between(v.start, today);
    std::optional<Urteil> urteil;
    std::string text;
    // Harm and gain have different bars. From two blocks on, t <= -1 is enough to go back, while
    // keeping needs four blocks and t_critical: at four blocks a t of 3.9 runs on and 4.6 is kept.
    // At eight blocks an unproven candidate ends as well.
    if (stats.n >= 2) {
      if (stats.t <= -1) {
        urteil = Urteil::Schaden, text = switch_verdict_text(stats, "zurueck");
      } else if (stats.n > 3) {
        if (stats.mittel > 0 && stats.t >= t_critical(stats.n)) {
          urteil = Urteil::Behalten, text = switch_verdict_text(stats, "behalten");
        } else if (stats.n >= 8) {
          urteil = Urteil::Zurueck, text = switch_verdict_text(stats, "nicht bewiesen, zurueck");
        }
      }
    }
    // Unmeasured and disturbed days can keep blocks from ever completing; this limit ends such a
    // trial.
    if (!urteil && days > kMaxVersuchTage) {
      urteil = Urteil::Zurueck;
      text = fmt::format("{} Tage, nur {} vollstaendige Bloecke: zu wenig gemessen, zurueck", days, stats.n);
    }
    if (urteil) {
      Versuch done = std::move(v);
      state.versuch.reset();
      auto e = finish_trial(done, *urteil, text, today);
      push_zeile(state, Zeile{now, ZeileKind::versuch_beendet, done.feld, done.wert_a,
                              *urteil == Urteil::Behalten ? done.wert_b : done.wert_a,
                              switch_regel(done.kandidat), text});
      state.versuche_fertig.push_back(std::move(e));
    }
  } else {
    // 6. A start, when no trial runs (or step 2 just stopped one).
    const bool day_free = state.versuche_fertig.empty() || state.versuche_fertig.back().ende != today;
    // A start waits for a day on which the guard layer is unchanged and no trial has ended.
    // Results are appended as they occur, so looking at the last one is enough.
    if (!guard_layer_changed && day_free && user_map.is_object() && !user_map.empty()) {
      for (const auto& row : KANDIDATEN) {
        if (row.nur_offiziell && !official) continue;
        const bool judged = std::any_of(
            state.versuche_fertig.begin(), state.versuche_fertig.end(),
            [&](const auto& e) { return e.kandidat == row.id && e.urteil != Urteil::Abgebrochen; });
        if (judged) continue;
        const auto* user = map_value(user_map, row.feld);
        if (user == nullptr) continue;
        const auto candidate = switch_parse_or_null(row.wert);
        // A candidate equal to the user's value would leave both arms the same, and a field the
        // guard claims could not alternate.
        if (value_eq(candidate, *user) || claimed(row.feld)) continue;
        if (field_permission(row.feld, candidate, locked, user_map, managed, state.nutzer_entschieden) !=
            Permission::Allowed)
          continue;
        auto v = new_trial(row, user_map, today, state.konto);
        push_zeile(state, Zeile{now, ZeileKind::versuch_begonnen, v.feld, v.wert_a, v.wert_b,
                                switch_regel(v.kandidat), std::string(row.begruendung)});
        state.versuch = std::move(v);
        break;
      }
    }
  }

  // 7. The running trial's proposal on its B days.
  if (state.versuch && trial_arm(*state.versuch, today) == Arm::B) {
    // This also serves a trial started a moment ago: a mirrored one has arm B on its first day. On
    // A days nothing is added.
    const auto& v = *state.versuch;
    const std::chrono::year_month_day ymd(v.start);
    accepted.push_back(
        Befund{v.feld, switch_regel(v.kandidat),
               fmt::format("Wechselversuch seit {:02}.{:02}.{:04}: heute laeuft der Kandidat (A B B A "
                           "je vier Tage)",
                           static_cast<unsigned>(ymd.day()), static_cast<unsigned>(ymd.month()),
                           static_cast<int>(ymd.year())),
               v.wert_b, Quelle::versuch});
  }
}

// Has to run after trial_step: its proposals carry the trial source, which trial_step leaves out
// of the held entries but would count among the accepted ones, so the guard layer would look
// changed.
void kept_trial_befunde(const std::vector<Ergebnis>& versuche_fertig, std::vector<Befund>& accepted,
                        const Json& user_map, const std::vector<std::string>& locked,
                        const std::vector<std::string>& managed,
                        const std::set<std::string>& nutzer_entschieden) {
  for (const auto& e : versuche_fertig) {
    if (e.urteil != Urteil::Behalten) continue;
    const bool taken =
        std::any_of(accepted.begin(), accepted.end(), [&](const Befund& b) { return b.feld == e.feld; });
    // A proposal already accepted for the field wins, including that of an earlier kept result.
    if (taken) continue;
    const auto* user = map_value(user_map, e.feld);
    // The verdict holds only against the value it was measured with. If the user picks another
    // value the proposal lapses, and it returns when the old value does.
    if (user == nullptr || !value_eq(*user, e.wert_a)) continue;
    // Asked again in each pass, since the user may lock the field or take it back after the trial
    // has ended.
    if (field_permission(e.feld, e.wert_b, locked, user_map, managed, nutzer_entschieden) !=
        Permission::Allowed)
      continue;
    accepted.push_back(Befund{e.feld, switch_regel(e.kandidat), e.grund, e.wert_b, Quelle::versuch});
  }
}

}  // namespace tovik_sf_lib::bot::settings_autopilot
