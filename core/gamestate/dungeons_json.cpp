// The JSON forms of the dungeons (progress of both worlds, portal, companions, class world), and of
// the blacksmith, the witch and the achievements.

#include "core/gamestate/json_values.hpp"
#include "core/gamestate/view_json.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using json::Writer;

// A field table pairs a JSON key with a member and drives write_record. A member added to Portal
// does not appear in the JSON until it gets an entry here and the count is raised to match.
constexpr json::FieldTable<Portal, 5> kDungeonsJsonPortalFields{std::array{
    TSF_JSON_FIELD(Portal, "finished", finished),
    TSF_JSON_FIELD(Portal, "can_fight", can_fight),
    TSF_JSON_FIELD(Portal, "enemy_level", enemy_level),
    TSF_JSON_FIELD(Portal, "enemy_hp_percentage", enemy_hp_percentage),
    TSF_JSON_FIELD(Portal, "player_hp_bonus", player_hp_bonus),
}};

// Equipment and attributes name their own writer functions, so changing how they look in JSON is
// done in those functions and not in this table.
constexpr json::FieldTable<CompanionRecord, 3> kDungeonsJsonCompanionFields{std::array{
    TSF_JSON_FIELD(CompanionRecord, "level", level),
    TSF_JSON_FIELD_WITH(CompanionRecord, "equipment", equipment, write_equipment_json),
    TSF_JSON_FIELD_WITH(CompanionRecord, "attributes", attributes, write_attributes_json),
}};

// The keys differ from the member names: progress is written as "stages" and portal_progress as
// "portal_raw". Renaming a member leaves the output alone, while renaming a key changes it for
// readers of the JSON.
constexpr json::FieldTable<ClassDungeons, 2> kDungeonsJsonClassWorldFields{std::array{
    TSF_JSON_FIELD(ClassDungeons, "stages", progress),
    TSF_JSON_FIELD(ClassDungeons, "portal_raw", portal_progress),
}};

// One key per dungeon of the world (its name), the progress kept under the dungeon's number.
template <typename E, std::size_t N>
void dungeons_json_world(Writer& w, const DungeonProgressList& progress) {
  // Being static inside a template, these tables are built once for each world, on its first
  // write, and then reused.
  static const auto names = command_names<E, N>();
  static const auto by_key = names_by_key(names);
  const auto& variants = command::enum_info<E>().variants;
  write_keyed(w, names, by_key, [&](Writer& out, std::size_t at) {
    // The place in the name list is not the dungeon number, so the number has to be looked up
    // before indexing progress. The 35 shadow names, for instance, can reach at most 35 of the 37
    // slots, and the other slots are not written. A number past the array comes out as a default,
    // Locked entry.
    const auto number = static_cast<std::size_t>(variants[at].number);
    write_json(out, number < progress.size() ? progress[number] : DungeonProgress{});
  });
}

// In type mode the writer describes the shape of the value instead of the value itself. That test
// has to come before the null check, because an empty portal would otherwise end as a plain null
// and its fields would never be described. A default Portal stands in as the sample.
void dungeons_json_portal(Writer& w, const std::optional<Portal>& portal) {
  if (w.writes_types()) [[unlikely]]
    return write_nullable_types(
        w, [](Writer& out) { json::write_record(out, kDungeonsJsonPortalFields, Portal{}); });
  if (!portal) return w.null();
  json::write_record(w, kDungeonsJsonPortalFields, *portal);
}

void dungeons_json_companion_keys(Writer& w, const std::array<CompanionRecord, 3>& companions) {
  static const auto names = command_names<command::Companion, 3>();
  static const auto by_key = names_by_key(names);
  write_keyed(w, names, by_key, [&](Writer& out, std::size_t at) {
    // Here the place in the name list is used directly as the array index, so the order of the
    // Companion enum has to match the order in which the three records are stored.
    json::write_record(out, kDungeonsJsonCompanionFields, companions[at]);
  });
}

// The empty braces in the type branch make an array of three default records, so the shape can be
// described without companion data.
void dungeons_json_companions(Writer& w, const std::optional<std::array<CompanionRecord, 3>>& companions) {
  if (w.writes_types()) [[unlikely]]
    return write_nullable_types(w, [](Writer& out) { dungeons_json_companion_keys(out, {}); });
  if (!companions) return w.null();
  dungeons_json_companion_keys(w, *companions);
}

// An empty optional gives null, while a class world that exists but has empty lists still gives an
// object with both keys.
void dungeons_json_class_world(Writer& w, const std::optional<ClassDungeons>& world) {
  if (w.writes_types()) [[unlikely]] {
    return write_nullable_types(
        w, [](Writer& out) { json::write_record(out, kDungeonsJsonClassWorldFields, ClassDungeons{}); });
  }
  if (!world) return w.null();
  json::write_record(w, kDungeonsJsonClassWorldFields, *world);
}

// The template writers are wrapped in parentheses because the preprocessor would otherwise split
// the macro argument at the comma between the template arguments. The numbers 36 and 35 are the
// counts of light and shadow names, so a dungeon added to an enum needs its count raised here too.
constexpr json::FieldTable<Dungeons, 6> kDungeonsJsonFields{std::array{
    TSF_JSON_FIELD(Dungeons, "next_free_fight", next_free_fight),
    TSF_JSON_FIELD_WITH(Dungeons, "light", light, (dungeons_json_world<command::LightDungeon, 36>)),
    TSF_JSON_FIELD_WITH(Dungeons, "shadow", shadow, (dungeons_json_world<command::ShadowDungeon, 35>)),
    TSF_JSON_FIELD_WITH(Dungeons, "portal", portal, dungeons_json_portal),
    TSF_JSON_FIELD_WITH(Dungeons, "companions", companions, dungeons_json_companions),
    TSF_JSON_FIELD_WITH(Dungeons, "class_world", class_dungeons, dungeons_json_class_world),
}};

constexpr json::FieldTable<Blacksmith, 4> kDungeonsJsonBlacksmithFields{std::array{
    TSF_JSON_FIELD(Blacksmith, "metal", metal),
    TSF_JSON_FIELD(Blacksmith, "arcane", arcane),
    TSF_JSON_FIELD(Blacksmith, "dismantle_left", dismantle_left),
    TSF_JSON_FIELD(Blacksmith, "last_dismantled", last_dismantled),
}};

// Turns each entry of the enchantment list into its first argument as a string followed by a
// comma; the variadic part swallows further arguments. It is undefined right after use to keep it
// out of later code.
#define TSF_DUNGEONS_JSON_NAME(Variant, ...) #Variant,
constexpr std::array<std::string_view, 9> kDungeonsJsonEnchantmentNames{
    TSF_ENCHANTMENTS(TSF_DUNGEONS_JSON_NAME)};
#undef TSF_DUNGEONS_JSON_NAME
// Computed at compile time, since the names are constants here, unlike the tables that functions
// in this file build on first use.
constexpr auto kDungeonsJsonEnchantmentsByKey = names_by_key(kDungeonsJsonEnchantmentNames);

// Slot at belongs to the enchantment at the same place in TSF_ENCHANTMENTS, so reordering that
// list would put numbers under the wrong names.
void dungeons_json_enchantments(Writer& w, const std::array<std::optional<std::uint8_t>, 9>& numbers) {
  write_keyed(w, kDungeonsJsonEnchantmentNames, kDungeonsJsonEnchantmentsByKey,
              [&](Writer& out, std::size_t at) { write_field_json(out, numbers[at]); });
}

// The enchantments become an object keyed by name through dungeons_json_enchantments, not a bare
// list of nine slots.
constexpr json::FieldTable<Witch, 5> kDungeonsJsonWitchFields{std::array{
    TSF_JSON_FIELD(Witch, "required_item", required_item),
    TSF_JSON_FIELD(Witch, "cauldron_bubbling", cauldron_bubbling),
    TSF_JSON_FIELD(Witch, "progress", progress),
    TSF_JSON_FIELD(Witch, "enchantment_price", enchantment_price),
    TSF_JSON_FIELD_WITH(Witch, "enchantments", enchantments, dungeons_json_enchantments),
}};

constexpr json::FieldTable<Achievement, 2> kDungeonsJsonAchievementFields{std::array{
    TSF_JSON_FIELD(Achievement, "achieved", achieved),
    TSF_JSON_FIELD(Achievement, "progress", progress),
}};

constexpr json::FieldTable<HellevatorRaidFloor, 6> kDungeonsJsonRaidFloorFields{std::array{
    TSF_JSON_FIELD(HellevatorRaidFloor, "today", today),
    TSF_JSON_FIELD(HellevatorRaidFloor, "yesterday", yesterday),
    TSF_JSON_FIELD(HellevatorRaidFloor, "point_reward", point_reward),
    TSF_JSON_FIELD(HellevatorRaidFloor, "silver_reward", silver_reward),
    TSF_JSON_FIELD(HellevatorRaidFloor, "today_assigned", today_assigned),
    TSF_JSON_FIELD(HellevatorRaidFloor, "yesterday_assigned", yesterday_assigned),
}};

constexpr json::FieldTable<MonsterReward, 2> kDungeonsJsonMonsterRewardFields{std::array{
    TSF_JSON_FIELD(MonsterReward, "typ", typ),
    TSF_JSON_FIELD(MonsterReward, "amount", amount),
}};

// One table serves the shop items and the current treat, so the current treat also shows a price,
// which the update leaves at 0.
constexpr json::FieldTable<HellevatorShopItem, 5> kDungeonsJsonTreatFields{std::array{
    TSF_JSON_FIELD(HellevatorShopItem, "is_special", is_special),
    TSF_JSON_FIELD(HellevatorShopItem, "typ", typ),
    TSF_JSON_FIELD(HellevatorShopItem, "price", price),
    TSF_JSON_FIELD(HellevatorShopItem, "duration", duration),
    TSF_JSON_FIELD(HellevatorShopItem, "effect_strength", effect_strength),
}};

// Entries follow the member order of the record, not the order in which the server sends the
// numbers. Values are taken by member, so moving an entry cannot mix up amounts.
constexpr json::FieldTable<HellevatorDailyReward, 10> kDungeonsJsonDailyRewardFields{std::array{
    TSF_JSON_FIELD(HellevatorDailyReward, "start_level", start_level),
    TSF_JSON_FIELD(HellevatorDailyReward, "end_level", end_level),
    TSF_JSON_FIELD(HellevatorDailyReward, "gold_chests", gold_chests),
    TSF_JSON_FIELD(HellevatorDailyReward, "silver", silver),
    TSF_JSON_FIELD(HellevatorDailyReward, "fortress_chests", fortress_chests),
    TSF_JSON_FIELD(HellevatorDailyReward, "wood", wood),
    TSF_JSON_FIELD(HellevatorDailyReward, "stone", stone),
    TSF_JSON_FIELD(HellevatorDailyReward, "blacksmith_chests", blacksmith_chests),
    TSF_JSON_FIELD(HellevatorDailyReward, "arcane", arcane),
    TSF_JSON_FIELD(HellevatorDailyReward, "metal", metal),
}};

constexpr json::FieldTable<HellevatorTreatBonus, 2> kDungeonsJsonTreatBonusFields{std::array{
    TSF_JSON_FIELD(HellevatorTreatBonus, "typ", typ),
    TSF_JSON_FIELD(HellevatorTreatBonus, "amount", amount),
}};

constexpr json::FieldTable<HellevatorMonster, 3> kDungeonsJsonMonsterFields{std::array{
    TSF_JSON_FIELD(HellevatorMonster, "id", id),
    TSF_JSON_FIELD(HellevatorMonster, "level", level),
    TSF_JSON_FIELD(HellevatorMonster, "typ", typ),
}};

// Covers all 25 members of the record, though not in declaration order: the two earned totals come
// near the end. A new member needs an entry and a higher count.
constexpr json::FieldTable<HellevatorActive, 25> kDungeonsJsonHellevatorFields{std::array{
    TSF_JSON_FIELD(HellevatorActive, "key_cards", key_cards),
    TSF_JSON_FIELD(HellevatorActive, "current_floor", current_floor),
    TSF_JSON_FIELD(HellevatorActive, "points", points),
    TSF_JSON_FIELD(HellevatorActive, "has_final_reward", has_final_reward),
    TSF_JSON_FIELD(HellevatorActive, "guild_points_today", guild_points_today),
    TSF_JSON_FIELD(HellevatorActive, "guild_rank", guild_rank),
    TSF_JSON_FIELD(HellevatorActive, "guild_rank_of", guild_rank_of),
    TSF_JSON_FIELD(HellevatorActive, "guild_raid_floors", guild_raid_floors),
    TSF_JSON_FIELD(HellevatorActive, "guild_raid_signup_start", guild_raid_signup_start),
    TSF_JSON_FIELD(HellevatorActive, "guild_raid_start", guild_raid_start),
    TSF_JSON_FIELD(HellevatorActive, "monster_rewards", monster_rewards),
    TSF_JSON_FIELD(HellevatorActive, "own_best_floor", own_best_floor),
    TSF_JSON_FIELD(HellevatorActive, "shop_items", shop_items),
    TSF_JSON_FIELD(HellevatorActive, "current_treat", current_treat),
    TSF_JSON_FIELD(HellevatorActive, "next_card_generated", next_card_generated),
    TSF_JSON_FIELD(HellevatorActive, "next_reset", next_reset),
    TSF_JSON_FIELD(HellevatorActive, "start_contrib_date", start_contrib_date),
    TSF_JSON_FIELD(HellevatorActive, "rewards_yesterday", rewards_yesterday),
    TSF_JSON_FIELD(HellevatorActive, "rewards_today", rewards_today),
    TSF_JSON_FIELD(HellevatorActive, "rewards_next", rewards_next),
    TSF_JSON_FIELD(HellevatorActive, "daily_treat_bonus", daily_treat_bonus),
    TSF_JSON_FIELD(HellevatorActive, "current_monster", current_monster),
    TSF_JSON_FIELD(HellevatorActive, "earned_today", earned_today),
    TSF_JSON_FIELD(HellevatorActive, "earned_yesterday", earned_yesterday),
    TSF_JSON_FIELD(HellevatorActive, "brackets", brackets),
}};

// active is the one nested record here; the three times beside it are written whether or not it is
// set.
constexpr json::FieldTable<Hellevator, 4> kDungeonsJsonHellevatorEventFields{std::array{
    TSF_JSON_FIELD(Hellevator, "start", start),
    TSF_JSON_FIELD(Hellevator, "end", end),
    TSF_JSON_FIELD(Hellevator, "collect_time_end", collect_time_end),
    TSF_JSON_FIELD(Hellevator, "active", active),
}};

}  // namespace

// These define the name_of functions from the same lists that make the enumerators, so a kind
// added to a list gets its name without further work. The names go into the JSON, so renaming an
// entry changes the output.
TSF_GS_DEFINE_NAME_OF(HellevatorTreatBonus::Type, TSF_HELLEVATOR_TREAT_BONUS_TYPES)
TSF_GS_DEFINE_NAME_OF(HellevatorMonsterType, TSF_HELLEVATOR_MONSTER_TYPES)
TSF_GS_DEFINE_NAME_OF(MonsterRewardType::Kind, TSF_MONSTER_REWARD_KINDS)

void write_json(Writer& w, const MonsterRewardType& typ) {
  using K = MonsterRewardType::Kind;
  // Type mode lists each possible form and not just the one held by typ: a plain string for kinds
  // without data, and an object form for Fruit.
  if (w.writes_types()) [[unlikely]] {
    begin_one_of(w);
    // The counter is an int because an enum class has no increment. It runs from Points at 0 to
    // Unknown at 11, so a kind placed after Unknown would be left out.
    for (auto k = 0; k <= static_cast<int>(K::Unknown); ++k) {
      if (static_cast<K>(k) != K::Fruit) {
        w.string(name_of(static_cast<K>(k)));
        continue;
      }
      begin_variant_form(w, "Fruit");
      write_field_json(w, typ.habitat);
      w.end_object();
    }
    return end_one_of(w);
  }
  // Only Fruit carries data. A Silver reward is written as the string "Silver", while a fruit
  // becomes an object under "Fruit" holding its habitat.
  if (typ.kind != MonsterRewardType::Kind::Fruit) return w.string(name_of(typ.kind));
  w.begin_variant("Fruit");
  write_json(w, typ.habitat);
  w.end_object();
}
// The table is private to this file, so this overload, like the similar ones below, is how other
// code gets the record written.
void write_json(Writer& w, const HellevatorRaidFloor& floor) {
  json::write_record(w, kDungeonsJsonRaidFloorFields, floor);
}
void write_json(Writer& w, const MonsterReward& reward) {
  json::write_record(w, kDungeonsJsonMonsterRewardFields, reward);
}
void write_json(Writer& w, const HellevatorShopItem& treat) {
  json::write_record(w, kDungeonsJsonTreatFields, treat);
}
void write_json(Writer& w, const HellevatorDailyReward& reward) {
  json::write_record(w, kDungeonsJsonDailyRewardFields, reward);
}
void write_json(Writer& w, const HellevatorTreatBonus& bonus) {
  json::write_record(w, kDungeonsJsonTreatBonusFields, bonus);
}
void write_json(Writer& w, const HellevatorMonster& monster) {
  json::write_record(w, kDungeonsJsonMonsterFields, monster);
}
void write_json(Writer& w, const HellevatorActive& hellevator) {
  json::write_record(w, kDungeonsJsonHellevatorFields, hellevator);
}
void write_json(Writer& w, const Hellevator& event) {
  json::write_record(w, kDungeonsJsonHellevatorEventFields, event);
}

// Writes a bare string for Locked and Finished, which have no data, and a nested object for Open:
// 3 finished stages give {"Open": {"finished": 3}}. The type branch spells out the same three
// forms and has to be kept in step with the value branch.
void write_json(Writer& w, const DungeonProgress& progress) {
  if (w.writes_types()) [[unlikely]] {
    begin_one_of(w);
    w.string("Locked");
    begin_variant_form(w, "Open");
    w.begin_object(), w.key("finished"), write_field_json(w, progress.finished_stages), w.end_object();
    w.end_object();
    w.string("Finished");
    return end_one_of(w);
  }
  switch (progress.kind) {
    case DungeonProgress::Kind::Locked:
      return w.string("Locked");
    case DungeonProgress::Kind::Finished:
      return w.string("Finished");
    case DungeonProgress::Kind::Open:
      break;
  }
  // Two objects are open from here on, the variant wrapper and the inner record, which is why the
  // function closes with two end_object calls.
  w.begin_variant("Open");
  w.begin_object();
  w.key("finished");
  write_json(w, progress.finished_stages);
  w.end_object();
  w.end_object();
}

void write_json(Writer& w, const Dungeons& dungeons) {
  json::write_record(w, kDungeonsJsonFields, dungeons);
}
void write_json(Writer& w, const Blacksmith& blacksmith) {
  json::write_record(w, kDungeonsJsonBlacksmithFields, blacksmith);
}
void write_json(Writer& w, const Witch& witch) {
  json::write_record(w, kDungeonsJsonWitchFields, witch);
}
void write_json(Writer& w, const Achievement& achievement) {
  json::write_record(w, kDungeonsJsonAchievementFields, achievement);
}

// Each shop is written under the name of its ShopType. The array index is the place of that name
// in the enum, so the caller has to store the two shops in enum order.
void write_shops_json(Writer& w, const std::array<Shop, 2>& shops) {
  static const auto names = command_names<command::ShopType, 2>();
  static const auto by_key = names_by_key(names);
  write_keyed(w, names, by_key, [&](Writer& out, std::size_t at) { write_json(out, shops[at]); });
}

}  // namespace tovik_sf_core::gamestate
