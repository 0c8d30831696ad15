/*
 * Runs the autopilot's rules on small hand-built worlds and checks which settings they propose,
 * with what value, source and reason text. RgWorld owns the configuration, game state, memory and
 * held entries, and its check method hands them to one rule together with a fixed clock, so no
 * case depends on when it runs. The later tests cover what surrounds the rules: field_permission
 * and the order of its checks, the spend classes of fields, the filter for personal fields and the
 * list of managed fields.
 */
#include "app/bot/settings_autopilot/regeln.hpp"

#include <gtest/gtest.h>

#include "app/bot/settings_autopilot/mod.hpp"
#include "app/config/bot_config_json.hpp"
#include "app/config/field_classes.hpp"
#include "core/json/dom.hpp"

namespace tovik_sf_lib::bot::settings_autopilot {
namespace {

using namespace std::chrono_literals;
namespace gs = tovik_sf_core::gamestate;

// Noon UTC. The quest test expects clock times counted back from here, so moving this instant
// changes its texts.
const Instant kRgNow = std::chrono::sys_days(std::chrono::year(2026) / 10 / 19) + 12h;

// The item kind is set first because that assignment replaces the whole typ; a potion.typ written
// before it would be lost.
gs::Item rg_potion(gs::PotionType kind) {
  gs::Item item;
  item.typ = gs::ItemType::of(gs::ItemType::Kind::Potion);
  item.typ.potion.typ = kind;
  return item;
}

struct RgWorld {
  config::BotConfig config;
  gs::GameState game;
  Gedaechtnis memory;
  std::map<std::string, Eintrag> held;

  std::vector<Befund> check(std::vector<Befund> (*rule)(const RegelKontext&)) const {
    return rule(RegelKontext{config, game, memory, held, kRgNow});
  }
};

// A finding is due when the reserve is at least as large as a bag that has slots. The expected
// values fit the bag size minus one, held between 1 and 4: 3 slots give 2, 20 slots give 4 instead
// of 19, and 1 slot gives 1 instead of 0.
TEST(SettingsAutopilotRules, BagReserveIsCappedBelowTheBag) {
  const struct {
    std::size_t bag;
    std::uint32_t keep;
    std::optional<std::uint64_t> proposed;
  } cases[] = {{0, 4, std::nullopt}, {1, 1, 1}, {3, 4, 2}, {20, 25, 4}, {5, 5, 4}, {5, 4, std::nullopt}};
  for (const auto& c : cases) {
    RgWorld w;
    w.game.character.backpack.resize(c.bag);
    w.config.keep_slots_free = c.keep;
    const auto found = w.check(regel_tasche_reserve);
    ASSERT_EQ(found.size(), c.proposed ? 1u : 0u) << c.bag << " " << c.keep;
    if (!c.proposed) continue;
    EXPECT_EQ(found[0].feld, "keep_slots_free");
    EXPECT_EQ(found[0].wert, Json::number_unsigned_t(*c.proposed));
    EXPECT_EQ(found[0].quelle, Quelle::waechter);
  }
  // keep_slots_free stays at its default here, and the text quotes it as 4, so a new default
  // changes this expectation.
  RgWorld w;
  w.game.character.backpack.resize(3);
  EXPECT_EQ(w.check(regel_tasche_reserve)[0].grund,
            "\"Plaetze frei halten\" steht auf 4, die Tasche hat 3 Plaetze: der Verkauf haelt sie dann ganz "
            "leer und "
            "verkauft jeden Fund und jeden Stein sofort. 2 wie bei Vemrik.");
}

// A reserve is reported when it is above 10000 and above what is owned, with upgrading on and the
// smith's data present. Metal and arcane are judged apart: in the fourth case 0 is below 100000
// and 19999 below 20000, so both are reported, metal first.
TEST(SettingsAutopilotRules, SmithReservesAreJudgedOneByOne) {
  const struct {
    bool upgrade;
    bool known;
    std::uint64_t keep_metal, metal, keep_arcane, arcane;
    std::vector<std::string> fields;
  } cases[] = {
      {true, true, 100000, 50000, 10000, 0, {"blacksmith_keep_metal"}},
      {true, true, 10000, 0, 10000, 0, {}},        // at the default
      {true, true, 100000, 100000, 10000, 0, {}},  // owned equals the reserve
      {true, true, 100000, 0, 20000, 19999, {"blacksmith_keep_metal", "blacksmith_keep_arcane"}},
      {false, true, 100000, 0, 100000, 0, {}},
      {true, false, 100000, 0, 100000, 0, {}},  // no blacksmith data yet
  };
  for (const auto& c : cases) {
    RgWorld w;
    w.config.blacksmith_upgrade = c.upgrade;
    w.config.blacksmith_keep_metal = c.keep_metal;
    w.config.blacksmith_keep_arcane = c.keep_arcane;
    // Unknown data must stay unset. A Blacksmith with zero metal would mean that nothing is owned,
    // and the last case would then yield findings.
    if (c.known) w.game.blacksmith = gs::Blacksmith{c.metal, c.arcane, 0, std::nullopt};
    std::vector<std::string> fields;
    for (const auto& b : w.check(regel_schmied_ruecklage)) {
      fields.push_back(b.feld);
      EXPECT_EQ(b.wert, Json::number_unsigned_t(10000));
    }
    EXPECT_EQ(fields, c.fields) << c.keep_metal << " " << c.metal;
  }
  RgWorld w;
  w.config.blacksmith_keep_metal = 100000;
  w.game.blacksmith = gs::Blacksmith{30000, 0, 0, std::nullopt};
  EXPECT_EQ(w.check(regel_schmied_ruecklage)[0].grund,
            "Ruecklage 100000, vorhanden 30000: der Schmied wertet nie auf. 10000 reichen fuer das "
            "Herausloesen von "
            "Steinen (Vorgabe seit dem Fix in defaults, auch bei Vemrik).");
}

// The main potion depends on the class: Intelligence counts for the Mage and Dexterity for the
// Scout, while Strength gives the Mage no finding. Findings go by setting and not by item, so two
// Luck potions give one. In the first Warrior case all four auto_use switches are on, and
// use_bottles is still reported as a switch of its own.
TEST(SettingsAutopilotRules, PotionsTheClassCanDrinkTurnTheirSwitchOn) {
  using P = gs::PotionType;
  const struct {
    gs::Class cls;
    std::vector<P> bag;
    bool switches_on;
    bool bottles;
    std::vector<std::string> fields;
  } cases[] = {
      {gs::Class::Mage, {P::Strength}, false, false, {}},  // not the Mage's potion
      {gs::Class::Mage, {P::Intelligence}, false, true, {"auto_use_main_potions"}},
      {gs::Class::Scout,
       {P::Luck, P::Luck, P::Dexterity},
       false,
       true,
       {"auto_use_luck_potions", "auto_use_main_potions"}},
      {gs::Class::Warrior, {P::EternalLife, P::Constitution}, true, false, {"use_bottles"}},
      {gs::Class::Warrior, {}, false, false, {}},
  };
  for (const auto& c : cases) {
    RgWorld w;
    w.game.character.class_ = c.cls;
    w.game.character.backpack.emplace_back();  // an empty slot
    for (const auto kind : c.bag)
      w.game.character.backpack.emplace_back(rg_potion(kind));
    w.config.use_bottles = c.bottles;
    w.config.auto_use_main_potions = w.config.auto_use_const_potions = w.config.auto_use_luck_potions =
        w.config.auto_use_life_potions = c.switches_on;
    std::vector<std::string> fields;
    for (const auto& b : w.check(regel_traenke_ohne_trinker)) {
      fields.push_back(b.feld);
      EXPECT_EQ(b.wert, Json(true));
    }
    EXPECT_EQ(fields, c.fields);
  }
  RgWorld w;
  w.game.character.backpack.emplace_back(rg_potion(P::Luck));
  w.config.auto_use_luck_potions = false;
  EXPECT_EQ(
      w.check(regel_traenke_ohne_trinker)[0].grund,
      "ein Luck-Trank liegt im Rucksack, die Klasse kann ihn trinken, also verkauft der Bot ihn nicht; mit "
      "dieser Sorte aus trinkt ihn auch keiner, und er haelt den Platz fuer immer");
}

// Taking over and letting go have different limits. A new proposal needs a bag that has been full
// for 3600 seconds, while one already held goes on until there has been room for 21600 seconds, so
// 21599 still proposes. The gap keeps the setting from flipping whenever a slot comes free.
TEST(SettingsAutopilotRules, QuestWaitsGivesWayAfterAnHourOfAFullBag) {
  const struct {
    std::optional<int> full_for, room_for;  // seconds
    bool held;
    config::TavernInventoryFull mode;
    bool proposes;
  } cases[] = {
      {3600, std::nullopt, false, config::TavernInventoryFull::Wait, true},
      {3599, std::nullopt, false, config::TavernInventoryFull::Wait, false},
      {3599, std::nullopt, true, config::TavernInventoryFull::Wait, true},
      {std::nullopt, 21599, true, config::TavernInventoryFull::Wait, true},
      {std::nullopt, 21600, true, config::TavernInventoryFull::Wait, false},
      {std::nullopt, std::nullopt, false, config::TavernInventoryFull::Wait, false},
      {7200, std::nullopt, false, config::TavernInventoryFull::Ignore, false},
      {7200, std::nullopt, false, config::TavernInventoryFull::DoCityguardIfMirror, false},
  };
  for (const auto& c : cases) {
    RgWorld w;
    w.config.tavern_inventory_full = c.mode;
    // The extra half second shows that the printed time is cut and not rounded: 3600.5 seconds
    // before noon is 10:59:59.5 and prints as 10:59, while 3599.5 seconds gives 11:00.
    if (c.full_for) w.memory.tasche_voll_seit = kRgNow - std::chrono::seconds(*c.full_for) - 500ms;
    if (c.room_for) w.memory.tasche_frei_seit = kRgNow - std::chrono::seconds(*c.room_for);
    if (c.held)
      w.held["tavern_inventory_full"] =
          Eintrag{"tavern_inventory_full", Json("Ignore"), Json("Wait"), "quest-wartet", "",
                  Quelle::waechter,        kRgNow};
    const auto found = w.check(regel_quest_wartet);
    ASSERT_EQ(found.size(), c.proposes ? 1u : 0u)
        << c.full_for.value_or(-1) << " " << c.room_for.value_or(-1);
    if (!c.proposes) continue;
    EXPECT_EQ(found[0].wert, Json("Ignore"));
    // Without a stored time for the full bag there is no clock time to print, so the text says
    // vorhin.
    const auto since = c.full_for ? std::string(*c.full_for == 3600 ? "19.10. 10:59 UTC" : "19.10. 11:00 UTC")
                                  : std::string("vorhin");
    EXPECT_EQ(found[0].grund,
              "die Tasche ist seit " + since +
                  " voll, und der Verkauf hat sie nicht geleert; mit 'Wait' laeuft keine Quest. Die "
                  "Quest laeuft jetzt, ihr Gegenstand verfaellt. Zurueck auf 'Wait', wenn sie 6 "
                  "Stunden Platz hatte.");
  }
}

// Rows that fail several checks at once pin the order. config_version is locked and, in the first
// row, also unmanaged, yet NeverTouched wins; keep_slots_free is both locked and decided and comes
// out as Locked.
TEST(SettingsAutopilotRules, PermissionFollowsItsChecksInOrder) {
  Json user = config::bot_config_to_value(config::BotConfig{});
  // The spend checks compare with these values. Against a reserve of 200, a proposed 100 spends
  // more and 300 does not; against 2 beers, 3 spends more and 1 does not. The float 200.0 counts
  // as equal to the unsigned 200.
  user["min_mushrooms"] = Json::number_unsigned_t(200);
  user["beer_buy_amount"] = Json::number_unsigned_t(2);
  user["use_mushrooms_arena"] = Json(true);
  user["use_bottles"] = Json();
  const std::vector<std::string> managed = {
      "beer_buy_amount",         "config_version",        "keep_slots_free", "min_mushrooms",
      "mushroom_budget_enabled", "speedrun_beer_per_day", "use_bottles",     "use_mushrooms_arena"};
  const std::vector<std::string> locked = {"keep_slots_free", "config_version"};
  const std::set<std::string> decided = {"keep_slots_free", "beer_buy_amount"};
  const auto u = [](std::uint64_t v) { return Json::number_unsigned_t(v); };
  const struct {
    const char* feld;
    Json wert;
    std::vector<std::string> managed;
    std::set<std::string> decided;
    Permission verdict;
  } cases[] = {
      {"config_version", u(1), {}, decided, Permission::NeverTouched},
      {"config_version", u(1), managed, decided, Permission::NeverTouched},
      {"juice_enable", Json(false), managed, decided, Permission::NotManaged},
      {"keep_slots_free", u(2), managed, decided, Permission::Locked},  // locked and decided
      {"beer_buy_amount", u(1), managed, decided, Permission::UserDecided},
      {"use_bottles", Json(true), managed, {}, Permission::DoesNotFit},     // the user's value is null
      {"min_mushrooms", Json("100"), managed, {}, Permission::DoesNotFit},  // a text for a number
      {"min_mushrooms", u(100), managed, {}, Permission::SpendsMore},
      {"min_mushrooms", u(300), managed, {}, Permission::Allowed},
      {"min_mushrooms", Json::number_float_t(200.0), managed, {}, Permission::Allowed},
      {"beer_buy_amount", u(3), managed, {}, Permission::SpendsMore},
      {"beer_buy_amount", u(1), managed, {}, Permission::Allowed},
      {"use_mushrooms_arena", Json(true), managed, {}, Permission::Allowed},
      {"use_mushrooms_arena", Json(false), managed, {}, Permission::Allowed},
      {"mushroom_budget_enabled", Json(false), managed, {}, Permission::SpendsMore},  // equal to the user's
      {"speedrun_beer_per_day", u(0), managed, {}, Permission::SpendsMore},
  };
  for (const auto& c : cases)
    EXPECT_EQ(field_permission(c.feld, c.wert, locked, user, c.managed, c.decided), c.verdict) << c.feld;
  // The user has false: switching on spends more.
  Json off = user;
  off["use_mushrooms_arena"] = Json(false);
  EXPECT_EQ(field_permission("use_mushrooms_arena", Json(true), {}, off, managed, {}),
            Permission::SpendsMore);
  // From 100 to 200 a reserve spends less.
  Json low = user;
  low["min_mushrooms"] = u(100);
  EXPECT_EQ(field_permission("min_mushrooms", u(200), {}, low, managed, {}), Permission::Allowed);
}

// The class says which direction costs something: Lower for a reserve, Raise for an amount,
// SwitchOn for a switch. AnyChange has no harmless direction. min_mushrooms and
// use_mushrooms_arena share a word part with some_MUSH_field but keep classes of their own.
TEST(SettingsAutopilotRules, SpendClassesAndThePersonalFilter) {
  using config::SpendClass;
  const std::pair<const char*, SpendClass> cases[] = {
      {"speedrun_beer_per_day", SpendClass::AnyChange}, {"early_game_buy_beer", SpendClass::AnyChange},
      {"some_MUSH_field", SpendClass::AnyChange},       {"pilzsammler", SpendClass::AnyChange},
      {"keep_slots_free", SpendClass::NoSpend},         {"min_mushrooms", SpendClass::Lower},
      {"beer_buy_amount", SpendClass::Raise},           {"use_mushrooms_arena", SpendClass::SwitchOn},
  };
  for (const auto& [name, spend] : cases)
    EXPECT_EQ(config::field_spend_class(name), spend) << name;

  auto baseline = tovik_sf_core::json::parse_tree(GRUNDLINIE);
  ASSERT_TRUE(baseline);
  // The length is pinned as well, so an edit that changes it shows up here even when the kept keys
  // stay the same.
  EXPECT_EQ(GRUNDLINIE.size(), 254u);
  std::vector<std::string> kept;
  for (const auto& [key, value] : strip_personal_fields(*baseline))
    kept.push_back(key);
  EXPECT_EQ(kept, (std::vector<std::string>{"auto_legendary_dungeon", "legendary_dungeon_max_actions",
                                            "min_mushrooms"}));

  // The prefix must match in full: notify_ itself is dropped and notif stays. beer_buy_amount is
  // dropped without that prefix, and the unknown zz is kept.
  auto other =
      tovik_sf_core::json::parse_tree(R"({"notify_":1,"notif":2,"notify_x":3,"beer_buy_amount":4,"zz":5})");
  ASSERT_TRUE(other);
  kept.clear();
  for (const auto& [key, value] : strip_personal_fields(*other))
    kept.push_back(key);
  EXPECT_EQ(kept, (std::vector<std::string>{"notif", "zz"}));
}

// The list is compared whole and in order, so the field of a new rule or candidate has to be
// entered here in its alphabetical place.
TEST(SettingsAutopilotRules, TheManagedListIsTheRulesTheOverlayAndTheCandidates) {
  EXPECT_EQ(
      managed_fields(),
      (std::vector<std::string>{
          "auto_arena_stop_on_cityguard", "auto_legendary_dungeon", "auto_use_const_potions",
          "auto_use_life_potions", "auto_use_luck_potions", "auto_use_main_potions", "blacksmith_keep_arcane",
          "blacksmith_keep_metal", "event_planner", "juice_enable", "keep_slots_free",
          "legendary_dungeon_max_actions", "min_mushrooms", "tavern_inventory_full", "use_bottles"}));
  // Every managed field is a setting of the configuration's JSON form.
  const auto& defaults = config::bot_config_default_value();
  for (const auto& field : managed_fields())
    EXPECT_NE(map_value(defaults, field), nullptr) << field;
}

}  // namespace
}  // namespace tovik_sf_lib::bot::settings_autopilot
