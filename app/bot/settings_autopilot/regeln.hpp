#pragma once
// What the settings autopilot may propose and whether it may: the proposal record (`Befund`), the
// field permission with its spend test, the filter of personal settings, and the four guard rules
// that protect a character against settings that quietly block it.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bot/settings_autopilot/zustand.hpp"
#include "app/config/bot_config.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::settings_autopilot {

// One proposal for one setting; `wert` has the JSON type of the setting's JSON form.
struct Befund {
  std::string feld;
  std::string regel;
  std::string grund;
  Json wert;
  Quelle quelle = Quelle::waechter;
};

// Verdicts of field_permission; the pass words its refusals by them.
enum class Permission : std::uint8_t {
  NotManaged = 0,    // not in the managed list
  NeverTouched = 1,  // one of the never-touched settings
  Locked = 2,        // locked by the user
  UserDecided = 3,   // the user took it back
  SpendsMore = 4,    // spends more than the user's value, or cannot tell
  DoesNotFit = 5,    // missing or null in the user's map, or another JSON type
  Allowed = 255,
};

// The member of an object by key, or null.
const Json* map_value(const Json& map, std::string_view key);

// 0: does not spend more, 1: spends more, 2: cannot tell.
std::uint8_t spends_more(std::uint8_t spend_class, const Json& user_value, const Json& proposed);

Permission field_permission(std::string_view feld, const Json& wert, const std::vector<std::string>& locked,
                            const Json& user_map, const std::vector<std::string>& managed,
                            const std::set<std::string>& nutzer_entschieden);

// The members of `object`, in key order, that are neither personal nor spend anything but a
// reserve.
std::vector<std::pair<std::string, Json>> strip_personal_fields(const Json& object);

// What every guard rule looks at, all read only.
struct RegelKontext {
  const config::BotConfig& config;  // the user's own configuration
  const tovik_sf_core::gamestate::GameState& game_state;
  const Gedaechtnis& gedaechtnis;
  const std::map<std::string, Eintrag>& eintraege;
  Instant now;
};

struct Regel {
  std::string_view id;
  std::vector<std::string_view> felder;
  std::string_view begruendung;  // where the guarded behaviour lives and what was seen; shown nowhere
  std::vector<Befund> (*pruefung)(const RegelKontext&);
  bool nur_offiziell = false;
};

// The four rules, in the order they run.
const std::vector<Regel>& regeln();

std::vector<Befund> regel_tasche_reserve(const RegelKontext& ctx);
std::vector<Befund> regel_schmied_ruecklage(const RegelKontext& ctx);
std::vector<Befund> regel_traenke_ohne_trinker(const RegelKontext& ctx);
std::vector<Befund> regel_quest_wartet(const RegelKontext& ctx);

}  // namespace tovik_sf_lib::bot::settings_autopilot
