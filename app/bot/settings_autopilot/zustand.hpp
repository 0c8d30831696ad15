#pragma once
// The settings autopilot's state of one character (`Zustand`) with its records, their equality and
// their two JSON texts: the indented state file, read back strictly, and the compact copy the page
// gets. Every record writes all its keys in declaration order; readers take keys in any order, skip
// unknown ones and fail on a repeated key, a wrong type or a missing required key.

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovik_sf_lib::bot::settings_autopilot {

// A setting's value as the configuration holds it (members in key order at every level).
using Json = nlohmann::json;
// UTC instants to the nanosecond, and UTC calendar days.
using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;
using Date = std::chrono::sys_days;

enum class Quelle : std::uint8_t { waechter, grundlinie, versuch };
enum class Arm : std::uint8_t { A, B };
enum class Urteil : std::uint8_t { Behalten, Zurueck, Schaden, Abgebrochen };
enum class ZeileKind : std::uint8_t {
  gesetzt,
  aufgehoben,
  abgelehnt,
  nutzer_hat_entschieden,
  versuch_begonnen,
  versuch_beendet
};

std::string_view quelle_name(Quelle value);
std::string_view urteil_name(Urteil value);
// The stored name ("nutzer_hat_entschieden") and the name the application log shows
// ("NutzerHatEntschieden").
std::string_view zeile_kind_name(ZeileKind value);
std::string_view zeile_kind_display(ZeileKind value);

struct Eintrag {
  std::string feld;
  Json wert;
  Json nutzerwert;
  std::string regel;
  std::string grund;
  Quelle quelle = Quelle::waechter;
  Instant seit{};
};

struct Gedaechtnis {
  std::optional<Instant> tasche_voll_seit;
  std::optional<Instant> tasche_frei_seit;
};

struct Tag {
  Date tag{};
  Arm arm = Arm::A;
  std::optional<double> fortschritt;  // levels per 24 hours; never NaN or infinite
};

struct Versuch {
  std::string kandidat;
  std::string feld;
  Json wert_a;
  Json wert_b;
  Date start{};
  std::vector<Tag> tage;
  std::vector<Date> gestoert;
  std::uint64_t nutzer_abdruck = 0;
  bool gespiegelt = false;
};

struct Ergebnis {
  std::string kandidat;
  std::string feld;
  Json wert_a;
  Json wert_b;
  Date start{};
  Date ende{};
  std::uint64_t bloecke = 0;
  double mittel = 0;  // mittel, se and t may be NaN or infinite: written as null, null read as NaN
  double se = 0;
  double t = 0;
  Urteil urteil = Urteil::Abgebrochen;
  std::string grund;
  std::vector<Tag> tage;
};

struct Zeile {
  Instant zeit{};
  ZeileKind was = ZeileKind::gesetzt;
  std::string feld;
  Json von;
  Json nach;
  std::string regel;
  std::string grund;
};

struct Zustand {
  std::string konto;
  std::map<std::string, Eintrag> eintraege;
  std::vector<Zeile> protokoll;
  std::set<std::string> nutzer_entschieden;
  Gedaechtnis gedaechtnis;
  std::optional<Versuch> versuch;
  std::vector<Ergebnis> versuche_fertig;
  std::set<std::string> abgelehnt_gemeldet;

  Zustand clone() const { return *this; }
};

inline constexpr std::size_t kMaxZeilen = 300;
// Arrays and objects open at once in a state file, the outermost object counting as one.
inline constexpr std::uint32_t kMaxStateDepth = 127;
// A state of 1,000 finished trials of 60 days takes about 6 MB; a file beyond this is not read.
inline constexpr std::size_t kMaxStateFileBytes = std::size_t{32} << 20;

// ---- values as the autopilot compares them ----

// JSON values by value: numbers as 64-bit floats whatever their class (1 equals 1.0; NaN equals
// nothing), objects by their members whatever their order.
bool value_eq(const Json& a, const Json& b);
// Two day lists of equal length, element by element; a NaN progress never equals.
bool tag_list_eq(const std::vector<Tag>& a, const std::vector<Tag>& b);
// Every field; texts byte for byte, JSON values by value_eq, two NaN mittel, se or t as equal.
bool zustand_eq(const Zustand& a, const Zustand& b);
// A change that is written at once: entries, the number of log lines, the running trial or the
// user's decisions differ.
bool significant_change(const Zustand& current, const Zustand& saved);
// Compact JSON text of a value, as the configuration's writer makes it.
std::string compact(const Json& value);

// ---- the log ----

// Logs the line at INFO, appends it and keeps the newest kMaxZeilen lines.
void push_zeile(Zustand& state, Zeile line);

// ---- texts ----

std::string date_text(Date day);                   // 2026-10-19
std::optional<Date> parse_date(std::string_view);  // the date alone, nothing after it
std::string instant_text(Instant at);              // 2026-10-19T07:30:00.250Z

std::string zustand_to_pretty_json(const Zustand& state);  // the state file
std::string zustand_to_json(const Zustand& state);         // the page's copy
// The text of a state file: valid UTF-8 holding one state object, nested at most kMaxStateDepth.
std::expected<Zustand, std::string> zustand_from_json(std::string_view text);

}  // namespace tovik_sf_lib::bot::settings_autopilot
