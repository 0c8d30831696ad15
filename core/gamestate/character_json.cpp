// The JSON form of the character record: portrait, inventory, equipment, potions, attributes,
// mount, album and relations.

#include <tuple>

#include "core/gamestate/json_values.hpp"
#include "core/gamestate/view_json.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using json::Writer;

constexpr json::FieldTable<Portrait, 12> kCharacterJsonPortraitFields{std::array{
#define TSF_PORTRAIT_FIELD(name, type) TSF_JSON_FIELD(Portrait, #name, name),
#include "core/gamestate/portrait_fields.def"
}};

constexpr json::FieldTable<Relation, 5> kCharacterJsonRelationFields{std::array{
    TSF_JSON_FIELD(Relation, "id", id),
    TSF_JSON_FIELD(Relation, "name", name),
    TSF_JSON_FIELD(Relation, "guild", guild),
    TSF_JSON_FIELD(Relation, "level", level),
    TSF_JSON_FIELD(Relation, "relation", relation),
}};

// The album stores the game's item type number; the view names the equipment slot.
std::optional<command::EquipmentSlot> character_json_album_slot(std::uint8_t item_type) {
  using S = command::EquipmentSlot;
  static constexpr std::array<S, 10> kByItemType{S::Weapon, S::Shield,  S::BreastPlate, S::FootWear,
                                                 S::Gloves, S::Hat,     S::Belt,        S::Amulet,
                                                 S::Ring,   S::Talisman};
  if (item_type < 1 || item_type > kByItemType.size()) return std::nullopt;
  return kByItemType[item_type - 1];
}

constexpr std::uint8_t kCharacterJsonNoClass = 255;

constexpr json::FieldTable<ScrapbookItem, 4> kCharacterJsonAlbumItemFields{std::array{
    json::Field<ScrapbookItem>{"class",
                               [](Writer& w, const ScrapbookItem& v) {
                                 write_field_json(w, v.class_ == kCharacterJsonNoClass
                                                         ? std::nullopt
                                                         : command::enum_from_number<Class>(v.class_));
                               }},
    json::Field<ScrapbookItem>{
        "typ",
        [](Writer& w, const ScrapbookItem& v) { write_field_json(w, character_json_album_slot(v.typ)); }},
    TSF_JSON_FIELD(ScrapbookItem, "model_id", model_id),
    TSF_JSON_FIELD(ScrapbookItem, "color", color),
}};

// The album's sets in ascending order, so equal states give equal texts.
void character_json_album_items(Writer& w, const ScrapBook& book) {
  if (w.writes_types()) [[unlikely]] {
    w.begin_array();
    json::write_record(w, kCharacterJsonAlbumItemFields, ScrapbookItem{});
    return w.end_array();
  }
  ScratchVector<const ScrapbookItem*> items;
  items->reserve(book.items.size());
  for (const auto& item : book.items)
    items->push_back(&item);
  std::sort(items->begin(), items->end(), [](const ScrapbookItem* a, const ScrapbookItem* b) {
    return std::tie(a->class_, a->typ, a->model_id, a->color) <
           std::tie(b->class_, b->typ, b->model_id, b->color);
  });
  w.begin_array();
  for (const auto* item : *items)
    write_item_model_json(w, *item);
  w.end_array();
}

void character_json_album_monsters(Writer& w, const ScrapBook& book) {
  ScratchVector<std::uint16_t> monsters;
  monsters->assign(book.monster.begin(), book.monster.end());
  std::sort(monsters->begin(), monsters->end());
  write_field_json(w, *monsters);
}

constexpr json::FieldTable<ScrapBook, 2> kCharacterJsonAlbumFields{std::array{
    json::Field<ScrapBook>{"items", character_json_album_items},
    json::Field<ScrapBook>{"monster", character_json_album_monsters},
}};

void character_json_album(Writer& w, const std::optional<ScrapBook>& book) {
  if (!book) return w.null();
  json::write_record(w, kCharacterJsonAlbumFields, *book);
}

void character_json_inventory(Writer& w, const std::vector<std::optional<Item>>& backpack) {
  w.begin_object();
  w.key("backpack");
  write_json(w, backpack);
  w.end_object();
}

void character_json_mannequin(Writer& w, const std::optional<Equipment>& mannequin) {
  if (!mannequin) return w.null();
  write_equipment_json(w, *mannequin);
}

constexpr json::FieldTable<Character, 29> kCharacterJsonFields{std::array{
    TSF_JSON_FIELD(Character, "player_id", player_id),
    TSF_JSON_FIELD(Character, "name", name),
    TSF_JSON_FIELD(Character, "level", level),
    TSF_JSON_FIELD(Character, "silver", silver),
    TSF_JSON_FIELD(Character, "mushrooms", mushrooms),
    TSF_JSON_FIELD(Character, "class", class_),
    TSF_JSON_FIELD(Character, "race", race),
    TSF_JSON_FIELD(Character, "portrait", portrait),
    TSF_JSON_FIELD(Character, "description", description),
    TSF_JSON_FIELD(Character, "experience", experience),
    TSF_JSON_FIELD(Character, "next_level_xp", next_level_xp),
    TSF_JSON_FIELD(Character, "honor", honor),
    TSF_JSON_FIELD(Character, "rank", rank),
    TSF_JSON_FIELD_WITH(Character, "inventory", backpack, character_json_inventory),
    TSF_JSON_FIELD_WITH(Character, "equipment", equipment, write_equipment_json),
    TSF_JSON_FIELD_WITH(Character, "mannequin", mannequin, character_json_mannequin),
    TSF_JSON_FIELD(Character, "active_potions", active_potions),
    TSF_JSON_FIELD(Character, "armor", armor),
    TSF_JSON_FIELD(Character, "min_damage", min_damage),
    TSF_JSON_FIELD(Character, "max_damage", max_damage),
    TSF_JSON_FIELD_WITH(Character, "attribute_basis", attribute_basis, write_attributes_json),
    TSF_JSON_FIELD_WITH(Character, "attribute_additions", attribute_additions, write_attributes_json),
    TSF_JSON_FIELD_WITH(Character, "attribute_times_bought", attribute_times_bought, write_attributes_json),
    TSF_JSON_FIELD(Character, "mount", mount),
    TSF_JSON_FIELD(Character, "mount_end", mount_end),
    TSF_JSON_FIELD(Character, "mount_dragon_refund", mount_dragon_refund),
    TSF_JSON_FIELD(Character, "mirror", mirror),
    TSF_JSON_FIELD_WITH(Character, "scrapbook", scrapbook, character_json_album),
    TSF_JSON_FIELD(Character, "relations", relations),
}};

}  // namespace

void write_json(Writer& w, const Relation& relation) {
  json::write_record(w, kCharacterJsonRelationFields, relation);
}

void write_item_model_json(Writer& w, const ScrapbookItem& model) {
  json::write_record(w, kCharacterJsonAlbumItemFields, model);
}

void write_json(Writer& w, const Portrait& portrait) {
  json::write_record(w, kCharacterJsonPortraitFields, portrait);
}

void write_json(Writer& w, const Character& character) {
  json::write_record(w, kCharacterJsonFields, character);
}

}  // namespace tovik_sf_core::gamestate
