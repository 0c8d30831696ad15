#pragma once
// Switch trials: one candidate setting tried against the user's value on alternating days
// (A B B A in blocks of four), measured in levels per 24 hours from the statistics snapshots, judged
// by a one-sided t test over the blocks, and the bookkeeping the autopilot pass needs around them.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/analytics/analytics.hpp"
#include "app/bot/settings_autopilot/regeln.hpp"

namespace tovik_sf_lib::bot::settings_autopilot {

using analytics::StatSnapshot;

struct Kandidat {
  std::string_view id;
  std::string_view feld;
  std::string_view wert;  // JSON text; one that does not parse counts as null
  std::string_view begruendung;
  bool nur_offiziell = false;
};
extern const std::array<Kandidat, 3> KANDIDATEN;

inline constexpr int kBlockTage = 4;
inline constexpr double kMinMessStunden = 20;
inline constexpr int kMaxVersuchTage = 63;

// The one-sided 1 % point of Student's t for n block values (n >= 4; n >= 9 takes 8 degrees).
double t_critical(std::size_t n);

// FNV-1a (32 bits) over the UTF-16 code units of a text.
std::uint32_t fnv1a_utf16(std::string_view text);
// SipHash-1-3 (keys 0) over every entry of the map but `feld`, in ascending key order: the key, 0xFF,
// the value's compact text, 0xFF.
std::uint64_t value_fingerprint(const Json& map, std::string_view feld);

Versuch new_trial(const Kandidat& kandidat, const Json& user_map, Date start, std::string_view konto);
// The arm in force on `day`.
Arm trial_arm(const Versuch& versuch, Date day);
// The levels gained per 24 hours on `day`, when its snapshots span at least 20 hours.
std::optional<double> day_progress(std::span<const StatSnapshot> snapshots, Date day);
// One relative difference per complete, undisturbed block, by block number.
std::vector<double> trial_blocks(const Versuch& versuch);

struct BlockStats {
  std::size_t n = 0;
  double mittel = 0;
  double se = 0;
  double t = 0;
};
// Mean, standard error and t of the block values (all 0 below two values).
BlockStats block_stats(const std::vector<double>& values);

Ergebnis finish_trial(const Versuch& versuch, Urteil urteil, std::string grund, Date ende);
// Ends a running trial as aborted, with its log line; nothing without a trial.
void abort_trial(Zustand& state, Instant now, std::string grund);

// Copies of the entries (in key order) whose field the user map lacks or holds with another value
// than the entry's `nutzerwert`.
std::vector<Eintrag> user_changed_entries(const std::map<std::string, Eintrag>& eintraege,
                                          const Json& user_map);
std::optional<Eintrag> take_eintrag(std::map<std::string, Eintrag>& eintraege, std::string_view feld);

// Stops, judges or starts the trial and may append the running trial's proposal to `accepted`.
void trial_step(Zustand& state, std::vector<Befund>& accepted, const Json& user_map,
                const std::vector<std::string>& managed, const std::vector<std::string>& locked,
                bool official, Date today, Instant now, std::span<const StatSnapshot> snapshots);
// The values of trials kept earlier, for as long as the user leaves the field at its old value.
void kept_trial_befunde(const std::vector<Ergebnis>& versuche_fertig, std::vector<Befund>& accepted,
                        const Json& user_map, const std::vector<std::string>& locked,
                        const std::vector<std::string>& managed,
                        const std::set<std::string>& nutzer_entschieden);

}  // namespace tovik_sf_lib::bot::settings_autopilot
