// The JSON forms of the arena, the halls of fame and the looked-up players and guilds.

#include "core/gamestate/json_values.hpp"
#include "core/gamestate/view_json.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using json::Writer;

// A field table pairs a JSON key with the member it is written from; write_json for Arena hands
// this one to json::write_record. The key is spelled out apart from the member name, so a member
// can be renamed without changing what readers of the JSON see. The number in the type is the
// count of entries and has to change when a field is added or removed.
constexpr json::FieldTable<Arena, 3> kArenaJsonFields{std::array{
    TSF_JSON_FIELD(Arena, "enemy_ids", enemy_ids),
    TSF_JSON_FIELD(Arena, "next_free_fight", next_free_fight),
    TSF_JSON_FIELD(Arena, "fights_for_xp", fights_for_xp),
}};

// The member is called class_ because class is a reserved word in C++; the JSON key has no such
// limit and stays "class". The tables of the single hall of fame entries come before
// kArenaJsonHofFields, which names them and so needs them declared first.
constexpr json::FieldTable<HallOfFamePlayer, 7> kArenaJsonHofPlayerFields{std::array{
    TSF_JSON_FIELD(HallOfFamePlayer, "rank", rank),
    TSF_JSON_FIELD(HallOfFamePlayer, "name", name),
    TSF_JSON_FIELD(HallOfFamePlayer, "guild", guild),
    TSF_JSON_FIELD(HallOfFamePlayer, "level", level),
    TSF_JSON_FIELD(HallOfFamePlayer, "honor", honor),
    TSF_JSON_FIELD(HallOfFamePlayer, "class", class_),
    TSF_JSON_FIELD(HallOfFamePlayer, "flag", flag),
}};

// Guild entries differ from player entries in what they carry, so the two have tables of their own
// even where keys such as "rank" and "honor" are the same.
constexpr json::FieldTable<HallOfFameGuild, 6> kArenaJsonHofGuildFields{std::array{
    TSF_JSON_FIELD(HallOfFameGuild, "name", name),
    TSF_JSON_FIELD(HallOfFameGuild, "rank", rank),
    TSF_JSON_FIELD(HallOfFameGuild, "leader", leader),
    TSF_JSON_FIELD(HallOfFameGuild, "member_count", member_count),
    TSF_JSON_FIELD(HallOfFameGuild, "honor", honor),
    TSF_JSON_FIELD(HallOfFameGuild, "is_attacked", is_attacked),
}};

// The key "upgrade" is also used for underworld entries, but there it is written from a different
// record type.
constexpr json::FieldTable<HallOfFameFortress, 5> kArenaJsonHofFortressFields{std::array{
    TSF_JSON_FIELD(HallOfFameFortress, "name", name),
    TSF_JSON_FIELD(HallOfFameFortress, "rank", rank),
    TSF_JSON_FIELD(HallOfFameFortress, "guild", guild),
    TSF_JSON_FIELD(HallOfFameFortress, "upgrade", upgrade),
    TSF_JSON_FIELD(HallOfFameFortress, "honor", honor),
}};

// "unknown" is passed on under that name, so a reader of the JSON can see the value although it
// has no meaning assigned here.
constexpr json::FieldTable<HallOfFamePet, 6> kArenaJsonHofPetFields{std::array{
    TSF_JSON_FIELD(HallOfFamePet, "name", name),
    TSF_JSON_FIELD(HallOfFamePet, "rank", rank),
    TSF_JSON_FIELD(HallOfFamePet, "guild", guild),
    TSF_JSON_FIELD(HallOfFamePet, "collected", collected),
    TSF_JSON_FIELD(HallOfFamePet, "honor", honor),
    TSF_JSON_FIELD(HallOfFamePet, "unknown", unknown),
}};

// The shortest of the ranking entries: it has no guild or honor, and its score is in "tokens".
constexpr json::FieldTable<HellevatorHofEntry, 3> kArenaJsonHofHellevatorFields{std::array{
    TSF_JSON_FIELD(HellevatorHofEntry, "rank", rank),
    TSF_JSON_FIELD(HellevatorHofEntry, "name", name),
    TSF_JSON_FIELD(HellevatorHofEntry, "tokens", tokens),
}};

// Like the pet entries, these carry an "unknown" value through to the JSON unchanged in name.
constexpr json::FieldTable<HallOfFameUnderworld, 6> kArenaJsonHofUnderworldFields{std::array{
    TSF_JSON_FIELD(HallOfFameUnderworld, "rank", rank),
    TSF_JSON_FIELD(HallOfFameUnderworld, "name", name),
    TSF_JSON_FIELD(HallOfFameUnderworld, "guild", guild),
    TSF_JSON_FIELD(HallOfFameUnderworld, "upgrade", upgrade),
    TSF_JSON_FIELD(HallOfFameUnderworld, "honor", honor),
    TSF_JSON_FIELD(HallOfFameUnderworld, "unknown", unknown),
}};

// Makes a field whose value is a list of records. TSF_JSON_FIELD names just a key and a member,
// while a list also needs the table for its elements, so the lambda passes both to write_records.
// It captures nothing: the tables are constants at namespace scope and can be named directly. The
// macro is undefined right after its one use, so it can't leak into the rest of the file.
#define TSF_ARENA_JSON_HOF_LIST(Key, member, table)                                 \
  json::Field<HallOfFames> {                                                        \
    Key, [](Writer& w, const HallOfFames& v) { write_records(w, v.member, table); } \
  }

// Each ranking takes two entries, a total and a list. They are separate members of HallOfFames,
// and nothing here derives one from the other, so the total need not equal the length of the list.
// Six rankings give the 12 fields in the type.
constexpr json::FieldTable<HallOfFames, 12> kArenaJsonHofFields{std::array{
    TSF_JSON_FIELD(HallOfFames, "players_total", players_total),
    TSF_ARENA_JSON_HOF_LIST("players", players, kArenaJsonHofPlayerFields),
    TSF_JSON_FIELD(HallOfFames, "guilds_total", guilds_total),
    TSF_ARENA_JSON_HOF_LIST("guilds", guilds, kArenaJsonHofGuildFields),
    TSF_JSON_FIELD(HallOfFames, "fortresses_total", fortresses_total),
    TSF_ARENA_JSON_HOF_LIST("fortresses", fortresses, kArenaJsonHofFortressFields),
    TSF_JSON_FIELD(HallOfFames, "pets_total", pets_total),
    TSF_ARENA_JSON_HOF_LIST("pets", pets, kArenaJsonHofPetFields),
    TSF_JSON_FIELD(HallOfFames, "hellevator_total", hellevator_total),
    TSF_ARENA_JSON_HOF_LIST("hellevator", hellevator, kArenaJsonHofHellevatorFields),
    TSF_JSON_FIELD(HallOfFames, "underworlds_total", underworlds_total),
    TSF_ARENA_JSON_HOF_LIST("underworlds", underworlds, kArenaJsonHofUnderworldFields),
}};

#undef TSF_ARENA_JSON_HOF_LIST

// Used through arena_json_other_fortress, not by a write_json of its own, because a fortress is
// written only as part of a player.
constexpr json::FieldTable<OtherPlayerFortress, 8> kArenaJsonOtherFortressFields{std::array{
    TSF_JSON_FIELD(OtherPlayerFortress, "upgrade_count", upgrade_count),
    TSF_JSON_FIELD(OtherPlayerFortress, "soldier_advice", soldier_advice),
    TSF_JSON_FIELD(OtherPlayerFortress, "fortifications_level", fortifications_level),
    TSF_JSON_FIELD(OtherPlayerFortress, "lootable_wood", lootable_wood),
    TSF_JSON_FIELD(OtherPlayerFortress, "lootable_stone", lootable_stone),
    TSF_JSON_FIELD(OtherPlayerFortress, "archer_count", archer_count),
    TSF_JSON_FIELD(OtherPlayerFortress, "mage_count", mage_count),
    TSF_JSON_FIELD(OtherPlayerFortress, "rank", rank),
}};

// TSF_JSON_FIELD_WITH takes the name of a function and has no place for a table. This adapter has
// the form it needs, the writer and the member, and adds the fortress table. The fortress is
// optional, and write_optional_record deals with a player who has none.
void arena_json_other_fortress(Writer& w, const std::optional<OtherPlayerFortress>& fortress) {
  write_optional_record(w, fortress, kArenaJsonOtherFortressFields);
}

// Most members go through the general field writer. Equipment, the four attribute sets and the
// fortress name a writer function of their own through TSF_JSON_FIELD_WITH. With 32 entries the
// count in the type is easy to miss when a field is added. This table serves both a single player
// and the players inside a Lookup, so a change here shows up in both.
constexpr json::FieldTable<OtherPlayer, 32> kArenaJsonOtherPlayerFields{std::array{
    TSF_JSON_FIELD(OtherPlayer, "player_id", player_id),
    TSF_JSON_FIELD(OtherPlayer, "name", name),
    TSF_JSON_FIELD(OtherPlayer, "level", level),
    TSF_JSON_FIELD(OtherPlayer, "description", description),
    TSF_JSON_FIELD(OtherPlayer, "guild", guild),
    TSF_JSON_FIELD(OtherPlayer, "guild_joined", guild_joined),
    TSF_JSON_FIELD(OtherPlayer, "mount", mount),
    TSF_JSON_FIELD(OtherPlayer, "mount_end", mount_end),
    TSF_JSON_FIELD(OtherPlayer, "portrait", portrait),
    TSF_JSON_FIELD(OtherPlayer, "relationship", relationship),
    TSF_JSON_FIELD(OtherPlayer, "wall_combat_lvl", wall_combat_lvl),
    TSF_JSON_FIELD_WITH(OtherPlayer, "equipment", equipment, write_equipment_json),
    TSF_JSON_FIELD(OtherPlayer, "experience", experience),
    TSF_JSON_FIELD(OtherPlayer, "next_level_xp", next_level_xp),
    TSF_JSON_FIELD(OtherPlayer, "honor", honor),
    TSF_JSON_FIELD(OtherPlayer, "rank", rank),
    TSF_JSON_FIELD(OtherPlayer, "portal_hp_bonus", portal_hp_bonus),
    TSF_JSON_FIELD(OtherPlayer, "portal_dmg_bonus", portal_dmg_bonus),
    TSF_JSON_FIELD_WITH(OtherPlayer, "attribute_basis", attribute_basis, write_attributes_json),
    TSF_JSON_FIELD_WITH(OtherPlayer, "attribute_additions", attribute_additions, write_attributes_json),
    TSF_JSON_FIELD_WITH(OtherPlayer, "attribute_times_bought", attribute_times_bought, write_attributes_json),
    TSF_JSON_FIELD_WITH(OtherPlayer, "attribute_pet_bonus", attribute_pet_bonus, write_attributes_json),
    TSF_JSON_FIELD(OtherPlayer, "class", class_),
    TSF_JSON_FIELD(OtherPlayer, "race", race),
    TSF_JSON_FIELD(OtherPlayer, "scrapbook_count", scrapbook_count),
    TSF_JSON_FIELD(OtherPlayer, "active_potions", active_potions),
    TSF_JSON_FIELD(OtherPlayer, "armor", armor),
    TSF_JSON_FIELD(OtherPlayer, "min_damage", min_damage),
    TSF_JSON_FIELD(OtherPlayer, "max_damage", max_damage),
    TSF_JSON_FIELD_WITH(OtherPlayer, "fortress", fortress, arena_json_other_fortress),
    TSF_JSON_FIELD(OtherPlayer, "gladiator_lvl", gladiator_lvl),
    TSF_JSON_FIELD(OtherPlayer, "is_vip", is_vip),
}};

// Describes one element of a guild's member list; arena_json_members applies it to the whole list.
constexpr json::FieldTable<OtherGuildMember, 7> kArenaJsonGuildMemberFields{std::array{
    TSF_JSON_FIELD(OtherGuildMember, "name", name),
    TSF_JSON_FIELD(OtherGuildMember, "instructor_lvl", instructor_lvl),
    TSF_JSON_FIELD(OtherGuildMember, "treasure_lvl", treasure_lvl),
    TSF_JSON_FIELD(OtherGuildMember, "rank", rank),
    TSF_JSON_FIELD(OtherGuildMember, "level", level),
    TSF_JSON_FIELD(OtherGuildMember, "pet_lvl", pet_lvl),
    TSF_JSON_FIELD(OtherGuildMember, "last_active", last_active),
}};

// Binds the member table to the list, so that the "members" field below can name a plain function
// as its writer.
void arena_json_members(Writer& w, const std::vector<OtherGuildMember>& members) {
  write_records(w, members, kArenaJsonGuildMemberFields);
}

// "member_count" is written from its own member and is not counted from "members", so the two can
// differ if the state holds them so.
constexpr json::FieldTable<OtherGuild, 11> kArenaJsonOtherGuildFields{std::array{
    TSF_JSON_FIELD(OtherGuild, "name", name),
    TSF_JSON_FIELD(OtherGuild, "attacks", attacks),
    TSF_JSON_FIELD(OtherGuild, "defends_against", defends_against),
    TSF_JSON_FIELD(OtherGuild, "rank", rank),
    TSF_JSON_FIELD(OtherGuild, "attack_cost", attack_cost),
    TSF_JSON_FIELD(OtherGuild, "description", description),
    TSF_JSON_FIELD(OtherGuild, "emblem", emblem),
    TSF_JSON_FIELD(OtherGuild, "honor", honor),
    TSF_JSON_FIELD(OtherGuild, "finished_raids", finished_raids),
    TSF_JSON_FIELD(OtherGuild, "member_count", member_count),
    TSF_JSON_FIELD_WITH(OtherGuild, "members", members, arena_json_members),
}};

// JSON object keys are text, so a player id has to be turned into a string first: 42 becomes "42".
// It returns an owning string, because a view would point at a temporary that is gone after the
// return.
std::string arena_json_number_key(std::uint32_t id) {
  return std::to_string(id);
}
// The text is already stored in the map, so a view of it is enough and saves a copy. The view is
// valid only while that map entry lives, so don't call this with a temporary string.
std::string_view arena_json_text_key(const std::string& name) {
  return name;
}

// The three members are maps and become JSON objects, so their fields are written out by hand with
// write_map. It gets the map, a function that turns a map key into text, and a function that
// writes one entry.
constexpr json::FieldTable<Lookup, 3> kArenaJsonLookupFields{std::array{
    json::Field<Lookup>{"players",
                        [](Writer& w, const Lookup& v) {
                          // Player ids are numbers, so this map uses arena_json_number_key where
                          // the two below use the text version.
                          write_map(w, v.players, arena_json_number_key,
                                    [](Writer& out, std::string_view key, const OtherPlayer& p) {
                                      // The entry function has to write the key itself, and before
                                      // the value, or the value would stand in the object without
                                      // a name.
                                      out.key(key);
                                      // Calls the OtherPlayer overload defined further down, so a
                                      // looked-up player has the same form as one written alone.
                                      write_json(out, p);
                                    });
                        }},
    json::Field<Lookup>{"name_to_id",
                        [](Writer& w, const Lookup& v) {
                          // The value is a plain number, so a ready-made entry writer does and no
                          // lambda is needed.
                          write_map(w, v.name_to_id, arena_json_text_key, write_number_entry_json);
                        }},
    json::Field<Lookup>{"guilds",
                        [](Writer& w, const Lookup& v) {
                          write_map(w, v.guilds, arena_json_text_key,
                                    [](Writer& out, std::string_view key, const OtherGuild& g) {
                                      out.key(key);
                                      // Goes through the OtherGuild overload, which brings the
                                      // full guild record with its members into the lookup.
                                      write_json(out, g);
                                    });
                        }},
}};

}  // namespace

// Written by hand instead of through a table, since there is a single value. The emblem is still
// an object with the key "raw" rather than a bare value, so readers must look one level deeper.
void write_json(Writer& w, const Emblem& emblem) {
  w.begin_object();
  w.key("raw");
  write_field_json(w, emblem.raw);
  w.end_object();
}

// The overloads from here on are the entry points to the tables above, which are hidden in the
// unnamed namespace. The type of the second argument picks the table.
void write_json(Writer& w, const Arena& arena) {
  json::write_record(w, kArenaJsonFields, arena);
}
void write_json(Writer& w, const HallOfFames& hall_of_fames) {
  json::write_record(w, kArenaJsonHofFields, hall_of_fames);
}
void write_json(Writer& w, const OtherPlayer& player) {
  json::write_record(w, kArenaJsonOtherPlayerFields, player);
}
void write_json(Writer& w, const OtherGuild& guild) {
  json::write_record(w, kArenaJsonOtherGuildFields, guild);
}
// Writes the complete lookup, with the full record of every stored player and guild, so the output
// grows with the number of them looked up.
void write_json(Writer& w, const Lookup& lookup) {
  json::write_record(w, kArenaJsonLookupFields, lookup);
}

}  // namespace tovik_sf_core::gamestate
