// The JSON forms of the dungeons (progress of both worlds, portal, companions, class world), and of
// the blacksmith, the witch and the achievements.

#include "core/gamestate/json_values.hpp"
#include "core/gamestate/view_json.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using json::Writer;

constexpr json::FieldTable<Portal, 5> kDungeonsJsonPortalFields{std::array{
    TSF_JSON_FIELD(Portal, "finished", finished),
    TSF_JSON_FIELD(Portal, "can_fight", can_fight),
    TSF_JSON_FIELD(Portal, "enemy_level", enemy_level),
    TSF_JSON_FIELD(Portal, "enemy_hp_percentage", enemy_hp_percentage),
    TSF_JSON_FIELD(Portal, "player_hp_bonus", player_hp_bonus),
}};

constexpr json::FieldTable<CompanionRecord, 3> kDungeonsJsonCompanionFields{std::array{
    TSF_JSON_FIELD(CompanionRecord, "level", level),
    TSF_JSON_FIELD_WITH(CompanionRecord, "equipment", equipment, write_equipment_json),
    TSF_JSON_FIELD_WITH(CompanionRecord, "attributes", attributes, write_attributes_json),
}};

constexpr json::FieldTable<ClassDungeons, 2> kDungeonsJsonClassWorldFields{std::array{
    TSF_JSON_FIELD(ClassDungeons, "stages", progress),
    TSF_JSON_FIELD(ClassDungeons, "portal_raw", portal_progress),
}};

// One key per dungeon of the world (its name), the progress kept under the dungeon's number.
template <typename E, std::size_t N>
void dungeons_json_world(Writer& w, const DungeonProgressList& progress) {
  static const auto names = command_names<E, N>();
  static const auto by_key = names_by_key(names);
  const auto& variants = command::enum_info<E>().variants;
  write_keyed(w, names, by_key, [&](Writer& out, std::size_t at) {
    const auto number = static_cast<std::size_t>(variants[at].number);
    write_json(out, number < progress.size() ? progress[number] : DungeonProgress{});
  });
}

void dungeons_json_portal(Writer& w, const std::optional<Portal>& portal) {
  if (!portal) return w.null();
  json::write_record(w, kDungeonsJsonPortalFields, *portal);
}

void dungeons_json_companions(Writer& w, const std::optional<std::array<CompanionRecord, 3>>& companions) {
  if (!companions) return w.null();
  static const auto names = command_names<command::Companion, 3>();
  static const auto by_key = names_by_key(names);
  write_keyed(w, names, by_key, [&](Writer& out, std::size_t at) {
    json::write_record(out, kDungeonsJsonCompanionFields, (*companions)[at]);
  });
}

void dungeons_json_class_world(Writer& w, const std::optional<ClassDungeons>& world) {
  if (!world) return w.null();
  json::write_record(w, kDungeonsJsonClassWorldFields, *world);
}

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

#define TSF_DUNGEONS_JSON_NAME(Variant, ...) #Variant,
constexpr std::array<std::string_view, 9> kDungeonsJsonEnchantmentNames{
    TSF_ENCHANTMENTS(TSF_DUNGEONS_JSON_NAME)};
#undef TSF_DUNGEONS_JSON_NAME
constexpr auto kDungeonsJsonEnchantmentsByKey = names_by_key(kDungeonsJsonEnchantmentNames);

void dungeons_json_enchantments(Writer& w, const std::array<std::optional<std::uint8_t>, 9>& numbers) {
  write_keyed(w, kDungeonsJsonEnchantmentNames, kDungeonsJsonEnchantmentsByKey,
              [&](Writer& out, std::size_t at) { write_json(out, numbers[at]); });
}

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

}  // namespace

void write_json(Writer& w, const DungeonProgress& progress) {
  switch (progress.kind) {
    case DungeonProgress::Kind::Locked:
      return w.string("Locked");
    case DungeonProgress::Kind::Finished:
      return w.string("Finished");
    case DungeonProgress::Kind::Open:
      break;
  }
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

void write_shops_json(Writer& w, const std::array<Shop, 2>& shops) {
  static const auto names = command_names<command::ShopType, 2>();
  static const auto by_key = names_by_key(names);
  write_keyed(w, names, by_key, [&](Writer& out, std::size_t at) { write_json(out, shops[at]); });
}

}  // namespace tovik_sf_core::gamestate
