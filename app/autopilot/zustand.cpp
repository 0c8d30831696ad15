/*
 * Converts an autopilot state between its JSON text and a Zustand, names its file and holds the
 * shared cache. Reading is driven by tables: each record type has a list of Member rows,
 * read_record walks the list and read_member checks each value by its Kind. The first mismatch
 * ends the reading with a text that travels up unchanged, so a caller gets a complete state or an
 * error. to_json writes the members that zustand_from_json demands, so a change to one side needs
 * the same change on the other.
 */
#include "app/autopilot/zustand.hpp"

#include <cmath>
#include <regex>

#include "app/paths.hpp"

namespace tovik_sf_lib::settings_autopilot {

namespace {

using Json = nlohmann::ordered_json;

// The kinds read_member tells apart. tage is a list of records checked against tag_members, while
// days is a list of plain day texts.
enum class Kind { text, any, time, day, u64, boolean, number_or_null, tage, days };

struct Member {
  const char* name;
  Kind kind;
  std::vector<std::string> allowed = {};  // a text out of these, when given
};

bool is_time(const Json& v) {
  // A fraction needs exactly 3, 6 or 9 digits and the zone must be Z: 12:00:00.250Z passes,
  // 12:00:00.5Z and an offset such as +00:00 do not. The pattern is static because compiling a
  // regex on every call is costly.
  static const std::regex form(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?Z)");
  return v.is_string() && std::regex_match(v.get<std::string>(), form);
}
bool is_day(const Json& v) {
  static const std::regex form(R"(\d{4}-\d{2}-\d{2})");
  return v.is_string() && std::regex_match(v.get<std::string>(), form);
}

// Declared ahead because read_member and read_record call each other: a record may hold a tage
// list, whose days are records again. The nesting ends there, as tag_members has no tage row.
std::expected<Record, std::string> read_record(const Json& value, const std::vector<Member>& members,
                                               std::string_view what);

const std::vector<Member>& tag_members() {
  static const std::vector<Member> m = {
      {"tag", Kind::day}, {"arm", Kind::text, {"A", "B"}}, {"fortschritt", Kind::number_or_null}};
  return m;
}

// Returns the value to store, which can differ from v: a non-finite number becomes null and a tage
// list is rebuilt from its checked records. The error names the member but not the record it sits
// in.
std::expected<Json, std::string> read_member(const Json& v, const Member& m) {
  const auto bad = [&] { return std::unexpected(std::string("bad member ") + m.name); };
  switch (m.kind) {
    case Kind::text:
      if (!v.is_string()) return bad();
      if (!m.allowed.empty() &&
          std::find(m.allowed.begin(), m.allowed.end(), v.get<std::string>()) == m.allowed.end())
        return bad();
      return v;
    case Kind::any:
      return v;
    case Kind::time:
      return is_time(v) ? std::expected<Json, std::string>(v) : bad();
    case Kind::day:
      return is_day(v) ? std::expected<Json, std::string>(v) : bad();
    case Kind::u64:
      // The parser stores non-negative integers as unsigned. The second test admits a value held
      // as signed, provided it is not negative.
      return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)
                 ? std::expected<Json, std::string>(v)
                 : bad();
    case Kind::boolean:
      return v.is_boolean() ? std::expected<Json, std::string>(v) : bad();
    case Kind::number_or_null:
      if (v.is_null()) return v;
      if (!v.is_number()) return bad();
      // Not finite: written as null.
      return std::isfinite(v.get<double>()) ? v : Json(nullptr);
    case Kind::tage: {
      if (!v.is_array()) return bad();
      Json out = Json::array();
      for (const auto& day : v) {
        // The rebuilt day holds just the members of tag_members, in that order, whatever else the
        // input carried.
        auto tag = read_record(day, tag_members(), "Tag");
        if (!tag) return std::unexpected(tag.error());
        out.push_back(std::move(*tag));
      }
      return out;
    }
    case Kind::days:
      if (!v.is_array()) return bad();
      for (const auto& day : v)
        if (!is_day(day)) return bad();
      return v;
  }
  return bad();
}

// Copies the listed members into a new object, so the order follows the table and unlisted members
// are dropped. A Tag given as arm, x, tag, fortschritt comes out as tag, arm, fortschritt. Each
// listed member must be present, even one of kind any or one that may be null.
std::expected<Record, std::string> read_record(const Json& value, const std::vector<Member>& members,
                                               std::string_view what) {
  if (!value.is_object()) return std::unexpected(std::string(what) + " is no object");
  Record out = Record::object();
  for (const auto& m : members) {
    const auto it = value.find(m.name);
    if (it == value.end()) return std::unexpected(std::string(what) + " lacks " + m.name);
    auto read = read_member(*it, m);
    if (!read) return std::unexpected(read.error());
    out[m.name] = std::move(*read);
  }
  return out;
}

const std::vector<Member>& eintrag_members() {
  static const std::vector<Member> m = {
      {"feld", Kind::text},      {"wert", Kind::any},
      {"nutzerwert", Kind::any}, {"regel", Kind::text},
      {"grund", Kind::text},     {"quelle", Kind::text, {"waechter", "grundlinie", "versuch"}},
      {"seit", Kind::time}};
  return m;
}
// The table is static, so the pointer to it that zustand_from_json keeps during its loop stays
// valid.
const std::vector<Member>& zeile_members() {
  static const std::vector<Member> m = {{"zeit", Kind::time},
                                        {"was",
                                         Kind::text,
                                         {"gesetzt", "aufgehoben", "abgelehnt", "nutzer_hat_entschieden",
                                          "versuch_begonnen", "versuch_beendet"}},
                                        {"feld", Kind::text},
                                        {"von", Kind::any},
                                        {"nach", Kind::any},
                                        {"regel", Kind::text},
                                        {"grund", Kind::text}};
  return m;
}
const std::vector<Member>& versuch_members() {
  static const std::vector<Member> m = {
      {"kandidat", Kind::text}, {"feld", Kind::text},          {"wert_a", Kind::any},
      {"wert_b", Kind::any},    {"start", Kind::day},          {"tage", Kind::tage},
      {"gestoert", Kind::days}, {"nutzer_abdruck", Kind::u64}, {"gespiegelt", Kind::boolean}};
  return m;
}
const std::vector<Member>& ergebnis_members() {
  static const std::vector<Member> m = {
      {"kandidat", Kind::text},
      {"feld", Kind::text},
      {"wert_a", Kind::any},
      {"wert_b", Kind::any},
      {"start", Kind::day},
      {"ende", Kind::day},
      {"bloecke", Kind::u64},
      {"mittel", Kind::number_or_null},
      {"se", Kind::number_or_null},
      {"t", Kind::number_or_null},
      {"urteil", Kind::text, {"Behalten", "Zurueck", "Schaden", "Abgebrochen"}},
      {"grund", Kind::text},
      {"tage", Kind::tage}};
  return m;
}

// The set drops duplicates and sorts the texts, so a list B, A, B is written back as A, B.
std::expected<std::set<std::string>, std::string> read_texts(const Json& v, std::string_view what) {
  if (!v.is_array()) return std::unexpected(std::string(what) + " is no list");
  std::set<std::string> out;
  for (const auto& entry : v) {
    if (!entry.is_string()) return std::unexpected(std::string(what) + " holds no text");
    out.insert(entry.get<std::string>());
  }
  return out;
}

// Null means no time and is valid. ok is lowered but not raised again, so the caller can pass one
// flag through several calls and test it once at the end.
std::optional<std::string> optional_time(const Json& v, bool& ok) {
  if (v.is_null()) return std::nullopt;
  if (!is_time(v)) ok = false;
  return ok ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
}

}  // namespace

nlohmann::ordered_json to_json(const Zustand& s) {
  Json out = Json::object();
  out["konto"] = s.konto;
  // Set to an object first, so a state without entries writes {} here, as the reader requires.
  out["eintraege"] = Json::object();
  for (const auto& [key, entry] : s.eintraege)
    out["eintraege"][key] = entry;
  out["protokoll"] = Json(s.protokoll);
  out["nutzer_entschieden"] =
      Json(std::vector<std::string>(s.nutzer_entschieden.begin(), s.nutzer_entschieden.end()));
  Json memory = Json::object();
  // A missing time is written as null rather than left out, because the reader refuses a memory
  // object that lacks either member.
  memory["tasche_voll_seit"] =
      s.gedaechtnis.tasche_voll_seit ? Json(*s.gedaechtnis.tasche_voll_seit) : Json(nullptr);
  memory["tasche_frei_seit"] =
      s.gedaechtnis.tasche_frei_seit ? Json(*s.gedaechtnis.tasche_frei_seit) : Json(nullptr);
  out["gedaechtnis"] = std::move(memory);
  out["versuch"] = s.versuch ? *s.versuch : Json(nullptr);
  out["versuche_fertig"] = Json(s.versuche_fertig);
  out["abgelehnt_gemeldet"] =
      Json(std::vector<std::string>(s.abgelehnt_gemeldet.begin(), s.abgelehnt_gemeldet.end()));
  // Both lists must leave as arrays, since zustand_from_json refuses null for them.
  if (out["protokoll"].is_null()) out["protokoll"] = Json::array();
  if (out["versuche_fertig"].is_null()) out["versuche_fertig"] = Json::array();
  return out;
}

std::expected<Zustand, std::string> zustand_from_json(std::string_view text) {
  Json v;
  try {
    v = Json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (!v.is_object()) return std::unexpected("no state object");
  // This check has to come before the accesses below: v is not const, so v[key] on an absent key
  // would insert a null instead of reporting it.
  for (const char* key : {"konto", "eintraege", "protokoll", "nutzer_entschieden", "gedaechtnis", "versuch",
                          "versuche_fertig", "abgelehnt_gemeldet"})
    if (!v.contains(key)) return std::unexpected(std::string("no member ") + key);
  Zustand s;
  if (!v["konto"].is_string()) return std::unexpected("bad konto");
  s.konto = v["konto"].get<std::string>();
  if (!v["eintraege"].is_object()) return std::unexpected("bad eintraege");
  for (const auto& [key, entry] : v["eintraege"].items()) {
    auto read = read_record(entry, eintrag_members(), "Eintrag");
    if (!read) return std::unexpected(read.error());
    s.eintraege[key] = std::move(*read);
  }
  // Both lists take the same path, each with its own table and target vector. The list name also
  // serves as the record name in errors, as in "protokoll lacks zeit".
  for (const auto& [list, members, out] :
       {std::tuple{"protokoll", &zeile_members(), &s.protokoll},
        std::tuple{"versuche_fertig", &ergebnis_members(), &s.versuche_fertig}}) {
    if (!v[list].is_array()) return std::unexpected(std::string("bad ") + list);
    for (const auto& entry : v[list]) {
      auto read = read_record(entry, *members, list);
      if (!read) return std::unexpected(read.error());
      out->push_back(std::move(*read));
    }
  }
  auto decided = read_texts(v["nutzer_entschieden"], "nutzer_entschieden");
  if (!decided) return std::unexpected(decided.error());
  s.nutzer_entschieden = std::move(*decided);
  auto reported = read_texts(v["abgelehnt_gemeldet"], "abgelehnt_gemeldet");
  if (!reported) return std::unexpected(reported.error());
  s.abgelehnt_gemeldet = std::move(*reported);
  const auto& memory = v["gedaechtnis"];
  // Both keys are tested first because memory is a const reference, and operator[] on a const
  // object requires the key to exist.
  if (!memory.is_object() || !memory.contains("tasche_voll_seit") || !memory.contains("tasche_frei_seit"))
    return std::unexpected("bad gedaechtnis");
  bool ok = true;
  s.gedaechtnis.tasche_voll_seit = optional_time(memory["tasche_voll_seit"], ok);
  s.gedaechtnis.tasche_frei_seit = optional_time(memory["tasche_frei_seit"], ok);
  if (!ok) return std::unexpected("bad gedaechtnis");
  if (!v["versuch"].is_null()) {
    auto read = read_record(v["versuch"], versuch_members(), "Versuch");
    if (!read) return std::unexpected(read.error());
    s.versuch = std::move(*read);
  }
  return s;
}

// Replaces slash, colon and dot in the server part, as a slash would otherwise start a subfolder.
// Server "a.b:1" with name "Max" gives a_b_1_Max.json. The path is only composed here, so neither
// the folder nor the file need exist.
std::optional<std::filesystem::path> settings_autopilot_path(std::string_view server, std::string_view name) {
  const auto data = paths::data_dir();
  if (!data) return std::nullopt;
  std::string file(server);
  for (auto& c : file)
    if (c == '/' || c == ':' || c == '.') c = '_';
  file += '_';
  file += name;
  file += ".json";
  return *data / "settings-autopilot" / file;
}

// Creation on first use is thread-safe, but the reference is handed out without taking the lock. A
// caller must hold States::lock for as long as it uses by_key or a state inside it.
States& autopilot_states() {
  static States states;
  return states;
}

}  // namespace tovik_sf_lib::settings_autopilot
