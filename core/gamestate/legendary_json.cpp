// The JSON form of the legendary dungeon: the event's theme and dates and the current run with its
// effects, merchant, gems of fate, doors, room and encounter.

#include "core/gamestate/json_values.hpp"
#include "core/gamestate/view_json.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using json::Writer;

// Each table in this namespace pairs a JSON key with the member that supplies its value. The key
// is a literal of its own, so renaming a member in C++ leaves the JSON unchanged, while a member
// added to the struct stays out of the JSON until it gets an entry here and the count in the
// table's type is raised.
constexpr json::FieldTable<Stats, 5> kLegendaryJsonStatsFields{std::array{
    TSF_JSON_FIELD(Stats, "items_found", items_found),
    TSF_JSON_FIELD(Stats, "epics_found", epics_found),
    TSF_JSON_FIELD(Stats, "keys_found", keys_found),
    TSF_JSON_FIELD(Stats, "silver_found", silver_found),
    TSF_JSON_FIELD(Stats, "attempts", attempts),
}};

// The key epics_found also occurs in the table above. The two do not collide, because the run
// nests one record under stats and the other under total_stats.
constexpr json::FieldTable<TotalStats, 5> kLegendaryJsonTotalStatsFields{std::array{
    TSF_JSON_FIELD(TotalStats, "legendaries_found", legendaries_found),
    TSF_JSON_FIELD(TotalStats, "attempts_best_run", attempts_best_run),
    TSF_JSON_FIELD(TotalStats, "enemies_defeated", enemies_defeated),
    TSF_JSON_FIELD(TotalStats, "epics_found", epics_found),
    TSF_JSON_FIELD(TotalStats, "gold_found", gold_found),
}};

// Shared by blessings and curses. The record has no mark for which of the two it is; only the key
// of the enclosing list tells.
constexpr json::FieldTable<DungeonEffect, 4> kLegendaryJsonEffectFields{std::array{
    TSF_JSON_FIELD(DungeonEffect, "typ", typ),
    TSF_JSON_FIELD(DungeonEffect, "remaining_uses", remaining_uses),
    TSF_JSON_FIELD(DungeonEffect, "max_uses", max_uses),
    TSF_JSON_FIELD(DungeonEffect, "strength", strength),
}};

// An offer has not been used yet, so it carries max_uses but no remaining_uses; keys is its price.
constexpr json::FieldTable<MerchantOffer, 4> kLegendaryJsonOfferFields{std::array{
    TSF_JSON_FIELD(MerchantOffer, "typ", typ),
    TSF_JSON_FIELD(MerchantOffer, "max_uses", max_uses),
    TSF_JSON_FIELD(MerchantOffer, "strength", strength),
    TSF_JSON_FIELD(MerchantOffer, "keys", keys),
}};

// Serves both the active and the available gems. The effects are optional but the two powers are
// plain numbers, so a power of 0 can stand beside an absent effect.
constexpr json::FieldTable<GemOfFate, 6> kLegendaryJsonGemFields{std::array{
    TSF_JSON_FIELD(GemOfFate, "typ", typ),
    TSF_JSON_FIELD(GemOfFate, "advantage", advantage),
    TSF_JSON_FIELD(GemOfFate, "advantage_pwr", advantage_pwr),
    TSF_JSON_FIELD(GemOfFate, "disadvantage", disadvantage),
    TSF_JSON_FIELD(GemOfFate, "disadvantage_pwr", disadvantage_pwr),
    TSF_JSON_FIELD(GemOfFate, "disadvantage_effect", disadvantage_effect),
}};

constexpr json::FieldTable<Door, 2> kLegendaryJsonDoorFields{std::array{
    TSF_JSON_FIELD(Door, "typ", typ),
    TSF_JSON_FIELD(Door, "trap", trap),
}};

// The position in the list is the effect's place, so empty places are written rather than skipped:
// with only the second place filled, the result is null, the record, null.
void legendary_json_effects(Writer& w, const std::array<std::optional<DungeonEffect>, 3>& effects) {
  w.begin_array();
  // When the writer asks for types, the effects passed in are not read. One default record and one
  // null stand for the two forms an entry can take.
  if (w.writes_types()) [[unlikely]] {
    // A place without an effect is null beside the others.
    json::write_record(w, kLegendaryJsonEffectFields, DungeonEffect{});
    w.null();
    return w.end_array();
  }
  for (const auto& effect : effects) {
    if (effect) {
      json::write_record(w, kLegendaryJsonEffectFields, *effect);
    } else {
      w.null();
    }
  }
  w.end_array();
}

// A kind is written as its bare name, except Monster, which also needs its number and so becomes
// an object.
void legendary_json_encounter(Writer& w, const RoomEncounter& encounter) {
  using K = RoomEncounter::Kind;
  if (w.writes_types()) [[unlikely]] {
    begin_one_of(w);
    // Walks the kinds by number, which relies on the enumerators running from 0 without gaps and
    // on Unknown being last. A kind added after Unknown would be left out of the alternatives.
    for (auto k = 0; k <= static_cast<int>(K::Unknown); ++k) {
      if (static_cast<K>(k) != K::Monster) {
        w.string(name_of(static_cast<K>(k)));
        continue;
      }
      begin_variant_form(w, name_of(K::Monster));
      write_field_json(w, encounter.monster);
      w.end_object();
    }
    return end_one_of(w);
  }
  // The monster number is dropped for every other kind: a BronzeChest with monster 7 gives just
  // the chest's name.
  if (encounter.kind != RoomEncounter::Kind::Monster) return w.string(name_of(encounter.kind));
  w.begin_variant(name_of(encounter.kind));
  w.unsigned_number(encounter.monster);
  w.end_object();
}

// Members with a general writer use the plain macro, those with a function in this namespace the
// WITH form, and records or lists of records a lambda that names their table.
constexpr json::FieldTable<LegendaryDungeon, 21> kLegendaryJsonRunFields{std::array{
    json::Field<LegendaryDungeon>{"stats",
                                  [](Writer& w, const LegendaryDungeon& v) {
                                    json::write_record(w, kLegendaryJsonStatsFields, v.stats);
                                  }},
    json::Field<LegendaryDungeon>{"total_stats",
                                  [](Writer& w, const LegendaryDungeon& v) {
                                    json::write_record(w, kLegendaryJsonTotalStatsFields, v.total_stats);
                                  }},
    TSF_JSON_FIELD(LegendaryDungeon, "current_hp", current_hp),
    TSF_JSON_FIELD(LegendaryDungeon, "pre_battle_hp", pre_battle_hp),
    TSF_JSON_FIELD(LegendaryDungeon, "max_hp", max_hp),
    TSF_JSON_FIELD_WITH(LegendaryDungeon, "blessings", blessings, legendary_json_effects),
    TSF_JSON_FIELD_WITH(LegendaryDungeon, "curses", curses, legendary_json_effects),
    TSF_JSON_FIELD(LegendaryDungeon, "stage", stage),
    TSF_JSON_FIELD(LegendaryDungeon, "current_floor", current_floor),
    TSF_JSON_FIELD(LegendaryDungeon, "max_floor", max_floor),
    TSF_JSON_FIELD(LegendaryDungeon, "keys", keys),
    TSF_JSON_FIELD(LegendaryDungeon, "heal_quarter_cost", heal_quarter_cost),
    json::Field<LegendaryDungeon>{"merchant_offers",
                                  [](Writer& w, const LegendaryDungeon& v) {
                                    write_records(w, v.merchant_offers, kLegendaryJsonOfferFields);
                                  }},
    json::Field<LegendaryDungeon>{"active_gems",
                                  [](Writer& w, const LegendaryDungeon& v) {
                                    write_records(w, v.active_gems, kLegendaryJsonGemFields);
                                  }},
    json::Field<LegendaryDungeon>{
        "doors",
        [](Writer& w, const LegendaryDungeon& v) { write_records(w, v.doors, kLegendaryJsonDoorFields); }},
    TSF_JSON_FIELD(LegendaryDungeon, "room_type", room_type),
    TSF_JSON_FIELD_WITH(LegendaryDungeon, "encounter", encounter, legendary_json_encounter),
    TSF_JSON_FIELD(LegendaryDungeon, "pending_items", pending_items),
    json::Field<LegendaryDungeon>{
        "available_gems",
        [](Writer& w,
           const LegendaryDungeon& v) { write_records(w, v.available_gems, kLegendaryJsonGemFields); }},
    TSF_JSON_FIELD(LegendaryDungeon, "health_status", health_status),
    TSF_JSON_FIELD(LegendaryDungeon, "healing_start", healing_start),
}};

// Ties the run's table to the two-argument form the field macro calls, and passes the optional on
// whole, so a missing visit is handled by write_optional_record.
void legendary_json_run(Writer& w, const std::optional<LegendaryDungeon>& run) {
  write_optional_record(w, run, kLegendaryJsonRunFields);
}

// The theme and dates stand beside the visit, not inside it, so they are written even when active
// is empty.
constexpr json::FieldTable<LegendaryDungeonEvent, 5> kLegendaryJsonEventFields{std::array{
    TSF_JSON_FIELD(LegendaryDungeonEvent, "theme", theme),
    TSF_JSON_FIELD(LegendaryDungeonEvent, "start", start),
    TSF_JSON_FIELD(LegendaryDungeonEvent, "end", end),
    TSF_JSON_FIELD(LegendaryDungeonEvent, "close", close),
    TSF_JSON_FIELD_WITH(LegendaryDungeonEvent, "active", active, legendary_json_run),
}};

}  // namespace

void write_json(Writer& w, const LegendaryDungeonEvent& event) {
  json::write_record(w, kLegendaryJsonEventFields, event);
}

}  // namespace tovik_sf_core::gamestate
