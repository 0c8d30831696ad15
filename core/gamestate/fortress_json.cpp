// The JSON forms of the fortress, the underworld and the pets: costs with their durations, timed
// actions, buildings, units, resources, habitats and pets.

#include "core/gamestate/json_values.hpp"
#include "core/gamestate/view_json.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using json::Writer;

// Silver stands last here but second in the server's list, so the two orders must not be mixed up.
// The time needs a writer of its own because it is a duration, not a plain number.
constexpr json::FieldTable<FortressCost, 4> kFortressJsonCostFields{std::array{
    TSF_JSON_FIELD_WITH(FortressCost, "time", time, write_duration_json),
    TSF_JSON_FIELD(FortressCost, "wood", wood),
    TSF_JSON_FIELD(FortressCost, "stone", stone),
    TSF_JSON_FIELD(FortressCost, "silver", silver),
}};

constexpr json::FieldTable<UnderworldCost, 3> kFortressJsonUnderworldCostFields{std::array{
    TSF_JSON_FIELD_WITH(UnderworldCost, "time", time, write_duration_json),
    TSF_JSON_FIELD(UnderworldCost, "silver", silver),
    TSF_JSON_FIELD(UnderworldCost, "souls", souls),
}};

// Writes null in both modes of the writer: as a type name when types are being written, as a value
// otherwise. The optional is ignored, since a monostate carries nothing to show.
void fortress_json_no_target(Writer& w, const std::optional<std::monostate>&) {
  if (w.writes_types()) [[unlikely]]
    return w.leaf_type("null");
  w.null();
}

// Builds the table for one kind of target. `finish_stamp` is not among the fields, so it never
// reaches the JSON through this table.
template <typename Target>
constexpr json::FieldTable<FortressAction<Target>, 4> fortress_json_action_fields() {
  using A = FortressAction<Target>;
  // A monostate target goes to the writer above, which gives null. Because the choice is made at
  // compile time, the plain target field is not instantiated for monostate.
  if constexpr (std::is_same_v<Target, std::monostate>) {
    return json::FieldTable<A, 4>{std::array{
        TSF_JSON_FIELD(A, "start", start),
        TSF_JSON_FIELD(A, "finish", finish),
        TSF_JSON_FIELD(A, "cost", cost),
        TSF_JSON_FIELD_WITH(A, "target", target, fortress_json_no_target),
    }};
  } else {
    return json::FieldTable<A, 4>{std::array{
        TSF_JSON_FIELD(A, "start", start),
        TSF_JSON_FIELD(A, "finish", finish),
        TSF_JSON_FIELD(A, "cost", cost),
        TSF_JSON_FIELD(A, "target", target),
    }};
  }
}

// Target is deduced from the member being written: a building type for `building_upgrade`, a gem
// type for `gem_search`, monostate for `training`. One name therefore serves all three fields.
template <typename Target>
void fortress_json_action(Writer& w, const FortressAction<Target>& action) {
  // Each Target gets its own table, built at compile time and shared by all calls.
  static constexpr auto kFields = fortress_json_action_fields<Target>();
  json::write_record(w, kFields, action);
}

constexpr json::FieldTable<FortressBuilding, 2> kFortressJsonBuildingFields{std::array{
    TSF_JSON_FIELD(FortressBuilding, "level", level),
    TSF_JSON_FIELD(FortressBuilding, "upgrade_cost", upgrade_cost),
}};

// Training is written as an action, so each unit carries a "target" that is null. The upgrade cost
// is a separate field from the training cost inside that action.
constexpr json::FieldTable<FortressUnit, 7> kFortressJsonUnitFields{std::array{
    TSF_JSON_FIELD(FortressUnit, "level", level),
    TSF_JSON_FIELD(FortressUnit, "count", count),
    TSF_JSON_FIELD(FortressUnit, "in_training", in_training),
    TSF_JSON_FIELD(FortressUnit, "limit", limit),
    TSF_JSON_FIELD_WITH(FortressUnit, "training", training, fortress_json_action),
    TSF_JSON_FIELD(FortressUnit, "upgrade_cost", upgrade_cost),
    TSF_JSON_FIELD(FortressUnit, "upgrade_next_lvl", upgrade_next_lvl),
}};

// Unlike the production of the underworld, this one also has a value for the next level.
constexpr json::FieldTable<FortressProduction, 4> kFortressJsonProductionFields{std::array{
    TSF_JSON_FIELD(FortressProduction, "last_collectable", last_collectable),
    TSF_JSON_FIELD(FortressProduction, "limit", limit),
    TSF_JSON_FIELD(FortressProduction, "per_hour", per_hour),
    TSF_JSON_FIELD(FortressProduction, "per_hour_next_lvl", per_hour_next_lvl),
}};

constexpr json::FieldTable<SecretStorage, 2> kFortressJsonSecretStorageFields{std::array{
    TSF_JSON_FIELD(SecretStorage, "amount", amount),
    TSF_JSON_FIELD(SecretStorage, "limit", limit),
}};

// Ties the table to its type as a plain function, so that the resource table below can name it as
// the writer of a field. The secret storage has the same kind of wrapper.
void fortress_json_production(Writer& w, const FortressProduction& production) {
  json::write_record(w, kFortressJsonProductionFields, production);
}
void fortress_json_secret_storage(Writer& w, const SecretStorage& storage) {
  json::write_record(w, kFortressJsonSecretStorageFields, storage);
}

// All three resources use this table, so Experience also shows store and secret storage fields,
// although update_resources does not fill them.
constexpr json::FieldTable<FortressResource, 5> kFortressJsonResourceFields{std::array{
    TSF_JSON_FIELD(FortressResource, "current", current),
    TSF_JSON_FIELD(FortressResource, "limit", limit),
    TSF_JSON_FIELD(FortressResource, "limit_next_level", limit_next_level),
    TSF_JSON_FIELD_WITH(FortressResource, "production", production, fortress_json_production),
    TSF_JSON_FIELD_WITH(FortressResource, "secret_storage", secret_storage, fortress_json_secret_storage),
}};

// An array over an enumeration of the commands, written as an object keyed by its names.
template <typename E, std::size_t N, typename T, typename F>
void fortress_json_by_enum(Writer& w, const std::array<T, N>& values, F&& write) {
  // Both are made on first use and kept for the rest of the program, once for each instantiation.
  // `names` has to come first, since `by_key` is made from it.
  static const auto names = command_names<E, N>();
  static const auto by_key = names_by_key(names);
  // The index passed to the lambda selects the value, so the array must be in the order of the
  // enumeration. If the two orders differed, values would appear under the wrong names without any
  // error.
  write_keyed(w, names, by_key, [&](Writer& out, std::size_t at) { write(out, values[at]); });
}

// Shortcut for arrays whose elements are written from a field table. Only E is given by the
// caller; the sizes and element type are deduced. The lambda holds the table by reference, which
// is enough because it is used only during this call.
template <typename E, std::size_t N, typename T, std::size_t M>
void fortress_json_records(Writer& w, const std::array<T, N>& values, const json::FieldTable<T, M>& table) {
  fortress_json_by_enum<E>(w, values, [&](Writer& out, const T& v) { json::write_record(out, table, v); });
}

// The three arrays need lambdas because their keys come from an enumeration that the array type
// does not mention. The gem search appears twice: as an action with its decoded target, and as the
// number the server sent.
constexpr json::FieldTable<Fortress, 17> kFortressJsonFields{std::array{
    json::Field<Fortress>{"buildings",
                          [](Writer& w, const Fortress& v) {
                            // Twelve buildings become an object with one entry for each building
                            // name, not an array, so readers look them up by name instead of
                            // position.
                            fortress_json_records<command::FortressBuildingType>(w, v.buildings,
                                                                                 kFortressJsonBuildingFields);
                          }},
    json::Field<Fortress>{"units",
                          [](Writer& w, const Fortress& v) {
                            fortress_json_records<command::FortressUnitType>(w, v.units,
                                                                             kFortressJsonUnitFields);
                          }},
    json::Field<Fortress>{"resources",
                          [](Writer& w, const Fortress& v) {
                            // The array order Wood, Stone, Experience has to match
                            // FortressResourceType, as the names are taken from there.
                            fortress_json_records<command::FortressResourceType>(w, v.resources,
                                                                                 kFortressJsonResourceFields);
                          }},
    TSF_JSON_FIELD(Fortress, "last_collectable_updated", last_collectable_updated),
    TSF_JSON_FIELD(Fortress, "building_max_lvl", building_max_lvl),
    TSF_JSON_FIELD(Fortress, "wall_combat_lvl", wall_combat_lvl),
    TSF_JSON_FIELD_WITH(Fortress, "building_upgrade", building_upgrade, fortress_json_action),
    TSF_JSON_FIELD(Fortress, "upgrades", upgrades),
    TSF_JSON_FIELD(Fortress, "honor", honor),
    TSF_JSON_FIELD(Fortress, "rank", rank),
    TSF_JSON_FIELD_WITH(Fortress, "gem_search", gem_search, fortress_json_action),
    TSF_JSON_FIELD(Fortress, "gem_search_target_raw", gem_search_target_raw),
    TSF_JSON_FIELD(Fortress, "hall_of_knights_level", hall_of_knights_level),
    TSF_JSON_FIELD(Fortress, "hall_of_knights_upgrade_price", hall_of_knights_upgrade_price),
    TSF_JSON_FIELD(Fortress, "attack_target", attack_target),
    TSF_JSON_FIELD(Fortress, "attack_free_reroll", attack_free_reroll),
    TSF_JSON_FIELD(Fortress, "opponent_reroll_price", opponent_reroll_price),
}};

// The cost here is an UnderworldCost, which has souls in place of wood and stone.
constexpr json::FieldTable<UnderworldBuilding, 2> kFortressJsonUnderworldBuildingFields{std::array{
    TSF_JSON_FIELD(UnderworldBuilding, "level", level),
    TSF_JSON_FIELD(UnderworldBuilding, "upgrade_cost", upgrade_cost),
}};

// `upgraded_amount` counts upgrades and is read separately from `level`, so both are written.
constexpr json::FieldTable<UnderworldUnit, 6> kFortressJsonUnderworldUnitFields{std::array{
    TSF_JSON_FIELD(UnderworldUnit, "level", level),
    TSF_JSON_FIELD(UnderworldUnit, "count", count),
    TSF_JSON_FIELD(UnderworldUnit, "total_attributes", total_attributes),
    TSF_JSON_FIELD(UnderworldUnit, "upgraded_amount", upgraded_amount),
    TSF_JSON_FIELD(UnderworldUnit, "upgrade_cost", upgrade_cost),
    TSF_JSON_FIELD(UnderworldUnit, "upgrade_next_lvl", upgrade_next_lvl),
}};

// One table serves souls, silver and thirst for adventure alike; the key of the entry tells them
// apart.
constexpr json::FieldTable<UnderworldProduction, 3> kFortressJsonUnderworldProductionFields{std::array{
    TSF_JSON_FIELD(UnderworldProduction, "last_collectable", last_collectable),
    TSF_JSON_FIELD(UnderworldProduction, "limit", limit),
    TSF_JSON_FIELD(UnderworldProduction, "per_hour", per_hour),
}};

// The two stamps of the underworld are not written. Two states that differ only in a stamp are
// therefore unequal under operator== but give the same JSON. A new member has to be added here by
// hand, and the number in the type raised with it.
constexpr json::FieldTable<Underworld, 12> kFortressJsonUnderworldFields{std::array{
    json::Field<Underworld>{"buildings",
                            [](Writer& w, const Underworld& v) {
                              fortress_json_records<command::UnderworldBuildingType>(
                                  w, v.buildings, kFortressJsonUnderworldBuildingFields);
                            }},
    json::Field<Underworld>{"units",
                            [](Writer& w, const Underworld& v) {
                              fortress_json_records<command::UnderworldUnitType>(
                                  w, v.units, kFortressJsonUnderworldUnitFields);
                            }},
    json::Field<Underworld>{"production",
                            [](Writer& w, const Underworld& v) {
                              // Goes by the order of UnderworldResourceType, which must agree with
                              // the souls, silver and thirst order that update_save uses for its
                              // indices 0, 1 and 2.
                              fortress_json_records<command::UnderworldResourceType>(
                                  w, v.production, kFortressJsonUnderworldProductionFields);
                            }},
    TSF_JSON_FIELD(Underworld, "last_collectable_update", last_collectable_update),
    TSF_JSON_FIELD(Underworld, "souls_current", souls_current),
    TSF_JSON_FIELD(Underworld, "souls_limit", souls_limit),
    TSF_JSON_FIELD(Underworld, "upgrade_building", upgrade_building),
    TSF_JSON_FIELD(Underworld, "upgrade_finish", upgrade_finish),
    TSF_JSON_FIELD(Underworld, "upgrade_begin", upgrade_begin),
    TSF_JSON_FIELD(Underworld, "lure_level", lure_level),
    TSF_JSON_FIELD(Underworld, "lured_today", lured_today),
    TSF_JSON_FIELD(Underworld, "lure_suggestion", lure_suggestion),
}};

// The member is called `class_` because `class` is a C++ keyword, while the JSON key has no
// underscore. Both attribute sets go through the shared attribute writer.
constexpr json::FieldTable<PetStats, 9> kFortressJsonPetStatsFields{std::array{
    TSF_JSON_FIELD(PetStats, "id", id),
    TSF_JSON_FIELD(PetStats, "level", level),
    TSF_JSON_FIELD(PetStats, "armor", armor),
    TSF_JSON_FIELD(PetStats, "class", class_),
    TSF_JSON_FIELD_WITH(PetStats, "attributes", attributes, write_attributes_json),
    TSF_JSON_FIELD_WITH(PetStats, "bonus_attributes", bonus_attributes, write_attributes_json),
    TSF_JSON_FIELD(PetStats, "min_damage", min_damage),
    TSF_JSON_FIELD(PetStats, "max_damage", max_damage),
    TSF_JSON_FIELD(PetStats, "element", element),
}};

// Stats may be absent. The type mode comes first and describes the fields with a default PetStats,
// so the full form is shown even when this pet has none. After that, an empty optional gives null,
// and only a filled one is dereferenced.
void fortress_json_pet_stats(Writer& w, const std::optional<PetStats>& stats) {
  if (w.writes_types()) [[unlikely]]
    return write_nullable_types(
        w, [](Writer& out) { json::write_record(out, kFortressJsonPetStatsFields, PetStats{}); });
  if (!stats) return w.null();
  json::write_record(w, kFortressJsonPetStatsFields, *stats);
}

// `stats` is the one field here with its own writer, as it can be null. The id, level and element
// stand outside it and so are written for a pet without stats too.
constexpr json::FieldTable<Pet, 6> kFortressJsonPetFields{std::array{
    TSF_JSON_FIELD(Pet, "id", id),
    TSF_JSON_FIELD(Pet, "level", level),
    TSF_JSON_FIELD(Pet, "fruits_today", fruits_today),
    TSF_JSON_FIELD(Pet, "element", element),
    TSF_JSON_FIELD_WITH(Pet, "stats", stats, fortress_json_pet_stats),
    TSF_JSON_FIELD(Pet, "can_be_found", can_be_found),
}};

// "Finished", or {"Exploring":{"fights_won":..,"next_fight_lvl":..}}.
constexpr json::FieldTable<Exploration, 2> kFortressJsonExploringFields{std::array{
    TSF_JSON_FIELD(Exploration, "fights_won", fights_won),
    TSF_JSON_FIELD(Exploration, "next_fight_lvl", next_fight_lvl),
}};

// An exploration has two shapes, a bare string or an object with one key. In type mode both are
// described, whatever the state of the value passed in.
void fortress_json_exploration(Writer& w, const Exploration& exploration) {
  if (w.writes_types()) [[unlikely]] {
    begin_one_of(w);
    w.string("Finished");
    begin_variant_form(w, "Exploring");
    json::write_record(w, kFortressJsonExploringFields, exploration);
    // Closes the object opened by begin_variant_form; the one-of itself is closed separately after
    // it.
    w.end_object();
    return end_one_of(w);
  }
  // A finished exploration drops its fight numbers. An unfinished one with 3 fights won and a next
  // level of 10 gives {"Exploring":{"fights_won":3,"next_fight_lvl":10}}.
  if (exploration.finished) return w.string("Finished");
  w.begin_variant("Exploring");
  json::write_record(w, kFortressJsonExploringFields, exploration);
  w.end_object();
}

// Pets are written as an array in stored order, without names. All 20 slots are included, so the
// length stays the same and a position keeps its meaning.
void fortress_json_pets(Writer& w, const std::array<Pet, 20>& pets) {
  w.begin_array();
  for (const auto& pet : pets)
    json::write_record(w, kFortressJsonPetFields, pet);
  w.end_array();
}

// Joins the two writers above: the exploration with its two shapes and the fixed array of pets.
constexpr json::FieldTable<Habitat, 4> kFortressJsonHabitatFields{std::array{
    TSF_JSON_FIELD_WITH(Habitat, "exploration", exploration, fortress_json_exploration),
    TSF_JSON_FIELD(Habitat, "fruits", fruits),
    TSF_JSON_FIELD(Habitat, "battled_opponent", battled_opponent),
    TSF_JSON_FIELD_WITH(Habitat, "pets", pets, fortress_json_pets),
}};

constexpr json::FieldTable<PetOpponent, 6> kFortressJsonOpponentFields{std::array{
    TSF_JSON_FIELD(PetOpponent, "id", id),
    TSF_JSON_FIELD(PetOpponent, "pet_count", pet_count),
    TSF_JSON_FIELD(PetOpponent, "level_total", level_total),
    TSF_JSON_FIELD(PetOpponent, "next_free_battle", next_free_battle),
    TSF_JSON_FIELD(PetOpponent, "reroll_date", reroll_date),
    TSF_JSON_FIELD(PetOpponent, "habitat", habitat),
}};

// Lets the pets table name this record as the writer of its "opponent" field.
void fortress_json_opponent(Writer& w, const PetOpponent& opponent) {
  json::write_record(w, kFortressJsonOpponentFields, opponent);
}

// Top level of the pet data. It stands after the habitat and opponent parts because its entries
// use them.
constexpr json::FieldTable<Pets, 8> kFortressJsonPetsFields{std::array{
    TSF_JSON_FIELD(Pets, "total_collected", total_collected),
    TSF_JSON_FIELD(Pets, "rank", rank),
    TSF_JSON_FIELD(Pets, "honor", honor),
    TSF_JSON_FIELD(Pets, "max_pet_level", max_pet_level),
    TSF_JSON_FIELD_WITH(Pets, "opponent", opponent, fortress_json_opponent),
    json::Field<Pets>{"habitats",
                      [](Writer& w, const Pets& v) {
                        // Habitats are keyed by the names of HabitatType, in the same way as the
                        // fortress buildings, and each entry holds its own array of pets.
                        fortress_json_records<command::HabitatType>(w, v.habitats,
                                                                    kFortressJsonHabitatFields);
                      }},
    TSF_JSON_FIELD(Pets, "next_free_exploration", next_free_exploration),
    TSF_JSON_FIELD_WITH(Pets, "atr_bonus", atr_bonus, write_attributes_json),
}};

}  // namespace

// Splits a duration into whole seconds and the rest in nanoseconds: 1.5 seconds gives secs 1 and
// nanos 500000000. Raising negative values to zero first matters for the unsigned casts, which
// would turn -1 into a huge number.
void write_duration_json(Writer& w, std::chrono::nanoseconds duration) {
  // A negative time from the server counts as none.
  const auto whole = std::max(duration, std::chrono::nanoseconds::zero());
  // Since the time is not negative here, the rest after rounding down lies between 0 and 999999999
  // and fits 32 bits.
  const auto secs = std::chrono::floor<std::chrono::seconds>(whole);
  write_two_fields(w, "secs", static_cast<std::uint64_t>(secs.count()), "nanos",
                   static_cast<std::uint32_t>((whole - secs).count()));
}

// The tables are local to this file, so code elsewhere writes these types through the write_json
// overloads from here on.
void write_json(Writer& w, const FortressCost& cost) {
  json::write_record(w, kFortressJsonCostFields, cost);
}
void write_json(Writer& w, const UnderworldCost& cost) {
  json::write_record(w, kFortressJsonUnderworldCostFields, cost);
}
// Writes the state as it stands, including members that no update method in fortress.cpp sets,
// such as `wall_combat_lvl`, which then show the value they already hold.
void write_json(Writer& w, const Fortress& fortress) {
  json::write_record(w, kFortressJsonFields, fortress);
}
void write_json(Writer& w, const Underworld& underworld) {
  json::write_record(w, kFortressJsonUnderworldFields, underworld);
}
void write_json(Writer& w, const Pets& pets) {
  json::write_record(w, kFortressJsonPetsFields, pets);
}

}  // namespace tovik_sf_core::gamestate
