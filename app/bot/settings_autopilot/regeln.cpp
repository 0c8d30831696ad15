/*
 * Builds the guard rules' proposals from a character's game state and the user's configuration,
 * and judges whether a proposed value may be laid over the user's own. The rule functions are
 * reached through the table in regeln(), read one shared RegelKontext and return their proposals
 * without changing anything; an empty vector means that the rule has nothing to hold. They do not
 * ask field_permission, so a proposal is not yet a permitted change. They test the user's own
 * values and not the laid-over ones, so a value already being held does not take away the reason
 * for holding it.
 */
#include "app/bot/settings_autopilot/regeln.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/config/bot_config_json.hpp"
#include "app/config/field_classes.hpp"
#include "app/config/personal_fields.hpp"
#include "core/json/dom.hpp"

namespace tovik_sf_lib::bot::settings_autopilot {

namespace gs = tovik_sf_core::gamestate;

const Json* map_value(const Json& map, std::string_view key) {
  return tovik_sf_core::json::member(map, key);
}

// Class 0 is a switch that spends when on, class 1 a number that spends more when higher, class 2
// a number that spends more when lower, as a reserve does. Under class 2 a user value of 5000
// against a proposed 3000 gives 1, against 8000 it gives 0. Whatever cannot be compared gives 2,
// which field_permission refuses just like 1.
std::uint8_t spends_more(std::uint8_t spend_class, const Json& user_value, const Json& proposed) {
  const bool numbers = user_value.is_number() && proposed.is_number();
  switch (spend_class) {
    case 0: {
      if (!proposed.is_boolean()) return 2;
      // Switching off does not spend whatever the user has, so this comes before the test of the
      // user value's type.
      if (!proposed.get<bool>()) return 0;
      if (!user_value.is_boolean()) return 2;
      return user_value.get<bool>() ? 0 : 1;
    }
    case 1:
      if (!numbers) return 2;
      // The comparison is strict: an equal value does not spend more.
      return proposed.get<double>() > user_value.get<double>() ? 1 : 0;
    case 2:
      if (!numbers) return 2;
      return user_value.get<double>() > proposed.get<double>() ? 1 : 0;
    default:
      return 2;
  }
}

// The first matching test names the verdict, so the order matters: a locked field that the user
// also took back is reported as Locked. The cheap list tests come first; the value tests behind
// them need a user value of the same JSON kind to compare with.
Permission field_permission(std::string_view feld, const Json& wert, const std::vector<std::string>& locked,
                            const Json& user_map, const std::vector<std::string>& managed,
                            const std::set<std::string>& nutzer_entschieden) {
  const auto listed = [feld](const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), feld) != names.end();
  };
  if (config::is_never_touched_field(feld)) return Permission::NeverTouched;
  if (!listed(managed)) return Permission::NotManaged;
  if (listed(locked)) return Permission::Locked;
  if (nutzer_entschieden.contains(std::string(feld))) return Permission::UserDecided;
  const Json* user = map_value(user_map, feld);
  // Numbers are one kind whatever their class.
  const bool same_kind =
      user != nullptr && (user->is_number() ? wert.is_number() : user->type() == wert.type());
  // Two nulls have the same type and would pass same_kind, so a null user value needs its own
  // test.
  if (user == nullptr || user->is_null() || !same_kind) return Permission::DoesNotFit;
  // A text value can be allowed only through NoSpend, because spends_more answers 2 for text in
  // every class.
  const auto spend = config::field_spend_class(feld);
  if (spend == config::SpendClass::NoSpend) return Permission::Allowed;
  // Both 1 and 2 end as SpendsMore: when the comparison is impossible, the user's value stays.
  return spends_more(static_cast<std::uint8_t>(spend), *user, wert) == 0 ? Permission::Allowed
                                                                         : Permission::SpendsMore;
}

std::vector<std::pair<std::string, Json>> strip_personal_fields(const Json& object) {
  std::vector<std::pair<std::string, Json>> kept;
  for (auto member = object.begin(); member != object.end(); ++member) {
    const auto& key = member.key();
    // is_personal_field holds the 29 names and every "notify_" name.
    if (config::is_personal_field(key)) continue;
    // Fields are kept by class and not by value. There is no user value to compare with here, so a
    // lowered reserve passes this filter and is left to field_permission. A field of any other
    // class is dropped.
    const auto spend = config::field_spend_class(key);
    if (spend == config::SpendClass::Lower || spend == config::SpendClass::NoSpend)
      kept.emplace_back(key, *member);
  }
  return kept;
}

// ---------------------------------------------------------------- the guard rules

namespace {

// Marks the proposal as the guard's. trial_step leaves only entries from a trial out of its
// comparison, so this source decides which side a held value is counted on.
Befund rg_befund(std::string_view regel, std::string_view feld, Json wert, std::string grund) {
  return Befund{std::string(feld), std::string(regel), std::move(grund), std::move(wert), Quelle::waechter};
}

std::string_view rg_potion_name(gs::PotionType kind) {
  return gs::name_of(kind);
}

// The potion that raises the class's main attribute.
gs::PotionType rg_main_potion(gs::Class c) {
  // Classes not listed fall to Strength. A new class with another main attribute has to be added
  // here, or regel_traenke_ohne_trinker takes the wrong potion for its main one.
  switch (c) {
    case gs::Class::Scout:
    case gs::Class::Assassin:
    case gs::Class::DemonHunter:
    case gs::Class::PlagueDoctor:
      return gs::PotionType::Dexterity;
    case gs::Class::Mage:
    case gs::Class::Druid:
    case gs::Class::Bard:
    case gs::Class::Necromancer:
      return gs::PotionType::Intelligence;
    default:
      return gs::PotionType::Strength;
  }
}

}  // namespace

// Fires when the reserve is at least as large as the bag, and proposes one slot less than the bag
// or the default, whichever is smaller. With 8 slots and a reserve of 14 the proposal is 7, or the
// default if that is below 7. A reserve of 7 in the same bag is left alone.
std::vector<Befund> regel_tasche_reserve(const RegelKontext& ctx) {
  const auto n = ctx.game_state.character.backpack.size();
  // Without slots there is nothing to compare, and the unsigned n - 1 below would wrap around to a
  // huge number.
  if (n == 0) return {};
  const std::uint64_t k = ctx.config.keep_slots_free;
  if (k < n) return {};
  static const std::uint64_t d = config::BotConfig::defaults().keep_slots_free;
  std::uint64_t v = std::min<std::uint64_t>(n - 1, d);
  if (v == 0) v = 1;
  return {rg_befund(
      "tasche-reserve", "keep_slots_free", Json(std::uint64_t{v}),
      fmt::format("\"Plaetze frei halten\" steht auf {}, die Tasche hat {} Plaetze: der Verkauf haelt "
                  "sie dann ganz leer und verkauft jeden Fund und jeden Stein sofort. {} wie bei Vemrik.",
                  k, n, v))};
}

// Needs the upgrade switch on and a known blacksmith; otherwise the reserve blocks nothing.
std::vector<Befund> regel_schmied_ruecklage(const RegelKontext& ctx) {
  const auto& smith = ctx.game_state.blacksmith;
  if (!ctx.config.blacksmith_upgrade || !smith) return {};
  static const auto defaults = config::BotConfig::defaults();
  std::vector<Befund> out;
  const auto check = [&](std::string_view feld, std::uint64_t reserve, std::uint64_t standard,
                         std::uint64_t owned) {
    // Both halves are needed. With a default of 10,000, a reserve of 100,000 and 50,000 owned
    // gives the proposal 10,000; a reserve of 10,000 with 3,000 owned gives none, since the user
    // is not above the default. Once the stock reaches the user's reserve the proposal ends by
    // itself.
    if (reserve > standard && owned < reserve)
      out.push_back(
          rg_befund("schmied-ruecklage", feld, Json(std::uint64_t{standard}),
                    fmt::format("Ruecklage {}, vorhanden {}: der Schmied wertet nie auf. {} reichen fuer "
                                "das Herausloesen von Steinen (Vorgabe seit dem Fix in defaults, auch bei "
                                "Vemrik).",
                                reserve, owned, standard)));
  };
  // Metal and arcane are checked apart, so one pass can propose none, one or both fields.
  check("blacksmith_keep_metal", ctx.config.blacksmith_keep_metal, defaults.blacksmith_keep_metal,
        smith->metal);
  check("blacksmith_keep_arcane", ctx.config.blacksmith_keep_arcane, defaults.blacksmith_keep_arcane,
        smith->arcane);
  return out;
}

// First collects the distinct drinkable potion kinds in the backpack, then proposes the switches
// that keep them from being drunk. Kinds the class does not drink, such as Intelligence for a
// Scout, are passed over.
std::vector<Befund> regel_traenke_ohne_trinker(const RegelKontext& ctx) {
  const auto main = rg_main_potion(ctx.game_state.character.class_);
  std::vector<gs::PotionType> kinds;
  for (const auto& slot : ctx.game_state.character.backpack) {
    if (!slot || slot->typ.kind != gs::ItemType::Kind::Potion) continue;
    const auto kind = slot->typ.potion.typ;
    const bool drinkable = kind == gs::PotionType::Constitution || kind == gs::PotionType::Luck ||
                           kind == gs::PotionType::EternalLife || kind == main;
    if (drinkable && std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  }
  if (kinds.empty()) return {};
  std::vector<Befund> out;
  std::vector<std::string_view> proposed;
  for (const auto kind : kinds) {
    // The main potion's switch is the starting value: besides the three kinds tested below,
    // `kinds` can hold only the class's main potion.
    std::string_view feld = "auto_use_main_potions";
    bool on = ctx.config.auto_use_main_potions;
    if (kind == gs::PotionType::Constitution) {
      feld = "auto_use_const_potions", on = ctx.config.auto_use_const_potions;
    } else if (kind == gs::PotionType::Luck) {
      feld = "auto_use_luck_potions", on = ctx.config.auto_use_luck_potions;
    } else if (kind == gs::PotionType::EternalLife) {
      feld = "auto_use_life_potions", on = ctx.config.auto_use_life_potions;
    }
    if (on || std::find(proposed.begin(), proposed.end(), feld) != proposed.end()) continue;
    proposed.push_back(feld);
    out.push_back(
        rg_befund("traenke-ohne-trinker", feld, Json(true),
                  fmt::format("ein {}-Trank liegt im Rucksack, die Klasse kann ihn trinken, also verkauft "
                              "der Bot ihn nicht; mit dieser Sorte aus trinkt ihn auch keiner, und er "
                              "haelt den Platz fuer immer",
                              rg_potion_name(kind))));
  }
  // Asked once and apart from the loop: a potion whose own switch is already on proposes nothing
  // above, yet still stays undrunk while use_bottles is off.
  if (!ctx.config.use_bottles)
    out.push_back(
        rg_befund("traenke-ohne-trinker", "use_bottles", Json(true),
                  "Traenke im Rucksack, die die Klasse trinken kann: der Verkauf behaelt sie, und ohne "
                  "'use_bottles' trinkt sie keiner. Trinken kauft nichts."));
  return out;
}

// Works with two thresholds so that the setting does not flip back and forth. It starts after the
// bag has been full for an hour and, once held, goes on until there has been room for six hours.
// Full since 10:00, it starts at 11:00; if the bag gets room at 12:00 and the full time is
// cleared, it holds until 18:00.
std::vector<Befund> regel_quest_wartet(const RegelKontext& ctx) {
  if (ctx.config.tavern_inventory_full != config::TavernInventoryFull::Wait) return {};
  const auto held = ctx.eintraege.find("tavern_inventory_full");
  // Only an entry made by this rule counts as held; one that another source holds for the same
  // field must not prolong it.
  const bool is_held = held != ctx.eintraege.end() && held->second.regel == "quest-wartet";
  const auto seconds_since = [&](Instant since) {
    return std::chrono::duration_cast<std::chrono::seconds>(ctx.now - since).count();
  };
  const auto& full = ctx.gedaechtnis.tasche_voll_seit;
  const auto& room = ctx.gedaechtnis.tasche_frei_seit;
  const bool full_long = full && seconds_since(*full) >= 3600;
  // No recorded time of room counts as short, so a held entry stays until six hours of room are on
  // record.
  const bool room_short = !room || seconds_since(*room) < 21600;
  if (!full_long && !(is_held && room_short)) return {};
  // The fallback wording is for an entry that is still held although the full time is already
  // gone.
  std::string since = "vorhin";
  if (full) {
    const auto day = std::chrono::floor<std::chrono::days>(*full);
    const std::chrono::year_month_day ymd(day);
    const std::chrono::hh_mm_ss clock(std::chrono::floor<std::chrono::seconds>(*full - day));
    since = fmt::format("{:02}.{:02}. {:02}:{:02} UTC", static_cast<unsigned>(ymd.day()),
                        static_cast<unsigned>(ymd.month()), clock.hours().count(), clock.minutes().count());
  }
  return {rg_befund(
      "quest-wartet", "tavern_inventory_full", Json("Ignore"),
      fmt::format("die Tasche ist seit {} voll, und der Verkauf hat sie nicht geleert; mit 'Wait' "
                  "laeuft keine Quest. Die Quest laeuft jetzt, ihr Gegenstand verfaellt. Zurueck auf "
                  "'Wait', wenn sie 6 Stunden Platz hatte.",
                  since))};
}

const std::vector<Regel>& regeln() {
  // The table is built once, so the returned reference stays valid. `felder` has to name each
  // field its function can propose, because managed_fields() is drawn from it and field_permission
  // refuses what is not managed. The closing flag limits a rule to official servers.
  static const std::vector<Regel> table = {
      {"tasche-reserve",
       {"keep_slots_free"},
       "selling effective_reserve: eine Reserve ab der Taschengroesse wird auf die ganze Tasche gekappt, "
       "jeder "
       "Fund geht sofort. Am 19.10.2026 standen 13 Charaktere mit der Reserve 14 auf Taschen von 7 bis 11 "
       "Plaetzen; das Journal ueber 47 Stunden (18.10. 00:21 bis 19.10. 23:38 UTC) hielt 1.152 Zeilen "
       "gekappter "
       "Reserve oder Notverkaeufe von Steinen, 13 bis 143 je Charakter. Belege: das Auswerteskript des "
       "Journals.",
       regel_tasche_reserve,
       false},
      {"schmied-ruecklage",
       {"blacksmith_keep_metal", "blacksmith_keep_arcane"},
       "defaults default_keep_metal: 100.000 war das Maximum des Reglers, damit wurde 'nie etwas "
       "aufgewertet'; "
       "die Vorgabe ist seitdem 10.000. Am 19.10.2026 standen alle 13 Charaktere einer Kohorte auf 100.000 "
       "bei "
       "30.000 bis 70.000 Metall; ein Journal ueber 47 Stunden hielt 3.667 Zeilen 'Blacksmith: not upgrading "
       "anything' mit dieser Ruecklage, 271 bis 286 je Charakter, also in jedem Zyklus.",
       regel_schmied_ruecklage,
       true},
      {"traenke-ohne-trinker",
       {"use_bottles", "auto_use_main_potions", "auto_use_const_potions", "auto_use_luck_potions",
        "auto_use_life_potions"},
       "selling keep_reason: ein Trank, den die Klasse trinken kann, wird nie verkauft (OnClassPotion), "
       "getrunken "
       "wird er nur mit use_bottles und dem Schalter seiner Sorte; sonst haelt er einen Platz fuer immer "
       "(TovikWorld27, 12.10.2026: Rucksack voller Traenke, Edelsteinmine 'need a free slot'). Am 19.10.2026 "
       "trinkt jeder beobachtete Charakter; die Regel ist ein Netz fuer Konten mit abgeschaltetem Trinken.",
       regel_traenke_ohne_trinker,
       false},
      {"quest-wartet",
       {"tavern_inventory_full"},
       "quest: mit 'Wait' startet bei voller Tasche keine Quest; Journal 47 h: 70 Zyklen 'inventory full: "
       "waiting "
       "for space (Wait mode)', 69 davon auf dem privaten Server (dort nicht angewandt), 1 TovikWorld20. "
       "Quests "
       "sind die Hauptquelle von Erfahrung; mit 'Ignore' laeuft die Quest und nur ihr Gegenstand verfaellt",
       regel_quest_wartet,
       true},
  };
  return table;
}

}  // namespace tovik_sf_lib::bot::settings_autopilot
