// The JSON form of the guild: standing, skills and their prices, planned battles, hydra, portal,
// members, chat, whispers and the guilds that can be attacked.

#include "core/gamestate/json_values.hpp"
#include "core/gamestate/view_json.hpp"
#include "core/rfc3339.hpp"

namespace tovik_sf_core::gamestate {

// Expands the same list as the enumeration, so a new enumerator gets its name here without another
// edit. It stands outside the unnamed namespace because the header declares name_of for other
// users.
TSF_GS_DEFINE_NAME_OF(BattlesJoined, TSF_BATTLES_JOINED)

namespace {

using json::Writer;

// Each entry ties a JSON key to a member. The key is separate text, so renaming a member does not
// change the JSON, and the count in the table's type has to follow the number of entries. The
// tables below work the same way.
constexpr json::FieldTable<GuildSkillCost, 2> kGuildJsonSkillCostFields{std::array{
    TSF_JSON_FIELD(GuildSkillCost, "silver", silver),
    TSF_JSON_FIELD(GuildSkillCost, "mushrooms", mushrooms),
}};

// Serves both defending and attacking, which keeps the two battles in the same form.
constexpr json::FieldTable<PlannedBattle, 2> kGuildJsonBattleFields{std::array{
    TSF_JSON_FIELD(PlannedBattle, "other", other),
    TSF_JSON_FIELD(PlannedBattle, "date", date),
}};

// Attributes are a bare array, so this entry names write_attributes_json as its writer instead of
// relying on the member's type.
constexpr json::FieldTable<GuildHydra, 7> kGuildJsonHydraFields{std::array{
    TSF_JSON_FIELD(GuildHydra, "last_battle", last_battle),
    TSF_JSON_FIELD(GuildHydra, "last_full", last_full),
    TSF_JSON_FIELD(GuildHydra, "next_battle", next_battle),
    TSF_JSON_FIELD(GuildHydra, "remaining_fights", remaining_fights),
    TSF_JSON_FIELD(GuildHydra, "current_life", current_life),
    TSF_JSON_FIELD(GuildHydra, "max_life", max_life),
    TSF_JSON_FIELD_WITH(GuildHydra, "attributes", attributes, write_attributes_json),
}};

// Written through a lambda in the guild table, because this table is what gives the portal its
// JSON form.
constexpr json::FieldTable<GuildPortal, 3> kGuildJsonPortalFields{std::array{
    TSF_JSON_FIELD(GuildPortal, "damage_bonus", damage_bonus),
    TSF_JSON_FIELD(GuildPortal, "defeated_count", defeated_count),
    TSF_JSON_FIELD(GuildPortal, "life_percentage", life_percentage),
}};

// A member's potion slots as item kinds: {"Potion":{...}} or null.
void guild_json_member_potions(Writer& w, const ActivePotions& potions) {
  // Opened before the branch, so both the type description and the real values sit inside an
  // array; each path has to close it.
  w.begin_array();
  // When the writer collects types, one nullable element describes the whole array. The given
  // potions are not looked at, so the description is the same even if all slots are empty.
  if (w.writes_types()) [[unlikely]] {
    write_nullable_types(w, [](Writer& out) {
      begin_variant_form(out, "Potion");
      write_json(out, Potion{});
      out.end_object();
    });
    return w.end_array();
  }
  for (const auto& potion : potions) {
    // An empty slot is written as null rather than skipped, so an array index still names the
    // slot.
    if (!potion) {
      w.null();
      continue;
    }
    // The potion is wrapped in an item type so that it goes through the same writer as a potion
    // item and gets the same form.
    auto typ = ItemType::of(ItemType::Kind::Potion);
    typ.potion = *potion;
    write_json(w, typ);
  }
  w.end_array();
}

// Potions need their own writer because a slot is shown as an item kind, not as a bare potion.
constexpr json::FieldTable<GuildMember, 11> kGuildJsonMemberFields{std::array{
    TSF_JSON_FIELD(GuildMember, "name", name),
    TSF_JSON_FIELD(GuildMember, "battles_joined", battles_joined),
    TSF_JSON_FIELD(GuildMember, "level", level),
    TSF_JSON_FIELD(GuildMember, "last_online", last_online),
    TSF_JSON_FIELD(GuildMember, "treasure_skill", treasure_skill),
    TSF_JSON_FIELD(GuildMember, "instructor_skill", instructor_skill),
    TSF_JSON_FIELD(GuildMember, "guild_pet_lvl", guild_pet_lvl),
    TSF_JSON_FIELD(GuildMember, "guild_rank", guild_rank),
    TSF_JSON_FIELD(GuildMember, "portal_fought", portal_fought),
    TSF_JSON_FIELD_WITH(GuildMember, "potions", potions, guild_json_member_potions),
    TSF_JSON_FIELD(GuildMember, "knights", knights),
}};

// The stored minutes count from midnight. Used as a LocalDateTime they fall on the epoch's first
// day, so 1085 minutes stands for 18:05 there, and only the time of day is taken from it.
void guild_json_time_of_day(Writer& w, std::chrono::minutes time) {
  // The type pass is answered first and ends here, so no value is written while types are
  // collected.
  if (w.writes_types()) [[unlikely]]
    return w.leaf_type("string");
  w.string(time_of_day_text(LocalDateTime{time}));
}

// Used for chat and whispers alike. The time sits between user and message here, unlike in the
// struct, and has its own writer because minutes alone would not show as a time of day.
constexpr json::FieldTable<ChatMessage, 3> kGuildJsonChatFields{std::array{
    TSF_JSON_FIELD(ChatMessage, "user", user),
    TSF_JSON_FIELD_WITH(ChatMessage, "time", time, guild_json_time_of_day),
    TSF_JSON_FIELD(ChatMessage, "message", message),
}};

// All nine members are plain fields, so no entry needs a writer of its own.
constexpr json::FieldTable<FightableGuild, 9> kGuildJsonFightableFields{std::array{
    TSF_JSON_FIELD(FightableGuild, "id", id),
    TSF_JSON_FIELD(FightableGuild, "name", name),
    TSF_JSON_FIELD(FightableGuild, "emblem", emblem),
    TSF_JSON_FIELD(FightableGuild, "number_of_members", number_of_members),
    TSF_JSON_FIELD(FightableGuild, "members_min_level", members_min_level),
    TSF_JSON_FIELD(FightableGuild, "members_max_level", members_max_level),
    TSF_JSON_FIELD(FightableGuild, "members_average_level", members_average_level),
    TSF_JSON_FIELD(FightableGuild, "rank", rank),
    TSF_JSON_FIELD(FightableGuild, "honor", honor),
}};

// Writes the prices keyed by skill name instead of as a list. Entry at of the array belongs to
// name at, so the order of command::GuildSkill must match the order of the price pairs read by
// update_upgrade_prices.
void guild_json_upgrade_prices(Writer& w, const std::array<GuildSkillCost, 3>& prices) {
  // Both tables are built once, on the first call. by_key is derived from names, so names has to
  // be initialised first.
  static const auto names = command_names<command::GuildSkill, 3>();
  static const auto by_key = names_by_key(names);
  write_keyed(w, names, by_key, [&](Writer& out, std::size_t at) {
    json::write_record(out, kGuildJsonSkillCostFields, prices[at]);
  });
}

// Members with a table in this file are written through a lambda that passes that table on; the
// optional battles go through write_optional_record and the lists through write_records. The
// lambdas capture nothing and work only on the guild they are given. A new Guild member appears in
// the JSON only once it has an entry here and the count is raised.
constexpr json::FieldTable<Guild, 26> kGuildJsonFields{std::array{
    TSF_JSON_FIELD(Guild, "id", id),
    TSF_JSON_FIELD(Guild, "name", name),
    TSF_JSON_FIELD(Guild, "description", description),
    TSF_JSON_FIELD(Guild, "emblem", emblem),
    TSF_JSON_FIELD(Guild, "honor", honor),
    TSF_JSON_FIELD(Guild, "rank", rank),
    TSF_JSON_FIELD(Guild, "joined", joined),
    TSF_JSON_FIELD(Guild, "own_treasure_skill", own_treasure_skill),
    TSF_JSON_FIELD(Guild, "total_treasure_skill", total_treasure_skill),
    TSF_JSON_FIELD(Guild, "own_instructor_skill", own_instructor_skill),
    TSF_JSON_FIELD(Guild, "total_instructor_skill", total_instructor_skill),
    TSF_JSON_FIELD_WITH(Guild, "upgrade_price", upgrade_price, guild_json_upgrade_prices),
    TSF_JSON_FIELD(Guild, "finished_raids", finished_raids),
    json::Field<Guild>{
        "defending",
        [](Writer& w, const Guild& v) { write_optional_record(w, v.defending, kGuildJsonBattleFields); }},
    json::Field<Guild>{
        "attacking",
        [](Writer& w, const Guild& v) { write_optional_record(w, v.attacking, kGuildJsonBattleFields); }},
    TSF_JSON_FIELD(Guild, "next_attack_possible", next_attack_possible),
    TSF_JSON_FIELD(Guild, "pet_id", pet_id),
    TSF_JSON_FIELD(Guild, "own_pet_lvl", own_pet_lvl),
    TSF_JSON_FIELD(Guild, "pet_max_lvl", pet_max_lvl),
    json::Field<Guild>{
        "hydra", [](Writer& w, const Guild& v) { json::write_record(w, kGuildJsonHydraFields, v.hydra); }},
    json::Field<Guild>{
        "portal", [](Writer& w, const Guild& v) { json::write_record(w, kGuildJsonPortalFields, v.portal); }},
    TSF_JSON_FIELD(Guild, "member_count", member_count),
    json::Field<Guild>{
        "members", [](Writer& w, const Guild& v) { write_records(w, v.members, kGuildJsonMemberFields); }},
    json::Field<Guild>{"chat",
                       [](Writer& w, const Guild& v) { write_records(w, v.chat, kGuildJsonChatFields); }},
    json::Field<Guild>{"whispers",
                       [](Writer& w, const Guild& v) { write_records(w, v.whispers, kGuildJsonChatFields); }},
    json::Field<Guild>{
        "fightable_guilds",
        [](Writer& w, const Guild& v) { write_records(w, v.fightable_guilds, kGuildJsonFightableFields); }},
}};

}  // namespace

// These overloads stand outside the unnamed namespace so that other sources can call them, while
// the tables they use stay private to this file.
void write_json(Writer& w, const ChatMessage& message) {
  json::write_record(w, kGuildJsonChatFields, message);
}
void write_json(Writer& w, const GuildMember& member) {
  json::write_record(w, kGuildJsonMemberFields, member);
}
// Writes the whole guild, nested records and lists included, from the one table.
void write_json(Writer& w, const Guild& guild) {
  json::write_record(w, kGuildJsonFields, guild);
}

}  // namespace tovik_sf_core::gamestate
