#pragma once
// The settings autopilot's state of one character (`Zustand`), its state file and the process-wide
// cache of the states that bots have loaded. Only what the view of the state needs is here: reading
// a state file, copying a state and writing it back in its JSON form.

#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovik_sf_lib::settings_autopilot {

// Records are kept in their JSON form, members in their fixed order, every member checked on
// reading.
using Record = nlohmann::ordered_json;

struct Gedaechtnis {
  std::optional<std::string> tasche_voll_seit;  // RFC 3339, UTC
  std::optional<std::string> tasche_frei_seit;
};

struct Zustand {
  std::string konto;
  std::map<std::string, Record> eintraege;  // Eintrag by key
  std::vector<Record> protokoll;            // Zeile
  std::set<std::string> nutzer_entschieden;
  Gedaechtnis gedaechtnis;
  std::optional<Record> versuch;        // Versuch
  std::vector<Record> versuche_fertig;  // Ergebnis
  std::set<std::string> abgelehnt_gemeldet;

  Zustand clone() const { return *this; }
};

nlohmann::ordered_json to_json(const Zustand& state);
std::expected<Zustand, std::string> zustand_from_json(std::string_view text);

// <data folder>/settings-autopilot/<server>_<name>.json; none without a data folder.
std::optional<std::filesystem::path> settings_autopilot_path(std::string_view server, std::string_view name);

// The cache of the states that bots' autopilot passes work on, by character key, behind the global
// autopilot lock (held for a whole pass).
struct States {
  std::mutex lock;
  std::map<std::string, Zustand> by_key;
};
States& autopilot_states();

}  // namespace tovik_sf_lib::settings_autopilot
