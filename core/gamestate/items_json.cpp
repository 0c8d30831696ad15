// The JSON forms of items and of what they carry: kind, potion, gem and socket, rune, enchantment,
// and the equipment and attribute objects that other records reuse.

#include "core/gamestate/json_values.hpp"
#include "core/gamestate/view_json.hpp"
#include "core/rfc3339.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using json::Writer;

constexpr json::FieldTable<Potion, 3> kItemsJsonPotionFields{std::array{
    TSF_JSON_FIELD(Potion, "typ", typ),
    TSF_JSON_FIELD(Potion, "size", size),
    TSF_JSON_FIELD(Potion, "expires", expires),
}};

constexpr json::FieldTable<Gem, 2> kItemsJsonGemFields{std::array{
    TSF_JSON_FIELD(Gem, "typ", typ),
    TSF_JSON_FIELD(Gem, "value", value),
}};

constexpr json::FieldTable<Rune, 2> kItemsJsonRuneFields{std::array{
    TSF_JSON_FIELD(Rune, "typ", typ),
    TSF_JSON_FIELD(Rune, "value", value),
}};

// null without a socket, "Empty", or {"Filled": gem}.
void items_json_gem_slot(Writer& w, const std::optional<GemSlot>& slot) {
  if (w.writes_types()) [[unlikely]] {
    begin_one_of(w);
    w.string("Empty");
    begin_variant_form(w, "Filled");
    write_json(w, Gem{});
    w.end_object();
    w.null();
    return end_one_of(w);
  }
  if (!slot) return w.null();
  if (!slot->filled) return w.string("Empty");
  w.begin_variant("Filled");
  write_json(w, *slot->filled);
  w.end_object();
}

constexpr json::FieldTable<Item, 15> kItemsJsonItemFields{std::array{
    TSF_JSON_FIELD(Item, "typ", typ),
    TSF_JSON_FIELD(Item, "price", price),
    TSF_JSON_FIELD(Item, "mushroom_price", mushroom_price),
    TSF_JSON_FIELD(Item, "full_model_id", full_model_id),
    TSF_JSON_FIELD(Item, "model_id", model_id),
    TSF_JSON_FIELD(Item, "class", class_),
    TSF_JSON_FIELD(Item, "type_specific_val", type_specific_val),
    TSF_JSON_FIELD_WITH(Item, "attributes", attributes, write_attributes_json),
    TSF_JSON_FIELD_WITH(Item, "gem_slot", gem_slot, items_json_gem_slot),
    TSF_JSON_FIELD(Item, "rune", rune),
    TSF_JSON_FIELD(Item, "enchantment", enchantment),
    TSF_JSON_FIELD(Item, "color", color),
    TSF_JSON_FIELD(Item, "upgrade_count", upgrade_count),
    TSF_JSON_FIELD(Item, "item_quality", item_quality),
    TSF_JSON_FIELD(Item, "is_washed", is_washed),
}};

constexpr json::FieldTable<Shop, 2> kItemsJsonShopFields{std::array{
    TSF_JSON_FIELD(Shop, "typ", typ),
    TSF_JSON_FIELD(Shop, "items", items),
}};

}  // namespace

void write_json(Writer& w, LocalTime time) {
  auto& out = w.out();
  w.raw("\"");
  append_rfc3339(out, LocalDateTime{time.time_since_epoch()}, w.zone());
  out += '"';
}

void write_json(Writer& w, LocalDateTime time) {
  auto& out = w.out();
  w.raw("\"");
  append_rfc3339(out, time, w.zone());
  out += '"';
}

void write_json(Writer& w, std::chrono::sys_time<std::chrono::nanoseconds> time) {
  auto& out = w.out();
  w.raw("\"");
  out += datetime_to_rfc3339(time, w.zone());
  out += '"';
}

void write_json(Writer& w, const Potion& potion) {
  json::write_record(w, kItemsJsonPotionFields, potion);
}
void write_json(Writer& w, const Gem& gem) {
  json::write_record(w, kItemsJsonGemFields, gem);
}
void write_json(Writer& w, const Rune& rune) {
  json::write_record(w, kItemsJsonRuneFields, rune);
}
void write_json(Writer& w, const Item& item) {
  json::write_record(w, kItemsJsonItemFields, item);
}

namespace {

void items_json_pet_item_form(Writer& w, const PetItemType& typ) {
  using K = PetItemType::Kind;
  if (typ.kind == K::GoldenEgg || typ.kind == K::Nest) return w.string(name_of(typ.kind));
  begin_variant_form(w, name_of(typ.kind));
  write_field_json(w, typ.habitat);
  w.end_object();
}

void items_json_item_type_form(Writer& w, const ItemType& typ);

}  // namespace

void write_json(Writer& w, const PetItemType& typ) {
  if (w.writes_types()) [[unlikely]] {
    begin_one_of(w);
    for (auto k = 0; k <= static_cast<int>(PetItemType::Kind::Fruit); ++k) {
      PetItemType form;
      form.kind = static_cast<PetItemType::Kind>(k);
      items_json_pet_item_form(w, form);
    }
    return end_one_of(w);
  }
  items_json_pet_item_form(w, typ);
}

void write_json(Writer& w, const ItemType& typ) {
  if (w.writes_types()) [[unlikely]] {
    begin_one_of(w);
    for (auto k = 0; k <= static_cast<int>(ItemType::Kind::Unknown); ++k)
      items_json_item_type_form(w, ItemType::of(static_cast<ItemType::Kind>(k)));
    return end_one_of(w);
  }
  items_json_item_type_form(w, typ);
}

namespace {

void items_json_item_type_form(Writer& w, const ItemType& typ) {
  using K = ItemType::Kind;
  switch (typ.kind) {
    case K::Weapon:
    case K::Shield:
    case K::Shard:
    case K::Potion:
    case K::DungeonKey:
    case K::Gem:
    case K::PetItem:
    case K::Resource:
    case K::Unknown:
      break;
    default:
      return w.string(kind_name(typ.kind));
  }
  begin_variant_form(w, kind_name(typ.kind));
  switch (typ.kind) {
    case K::Weapon:
      write_two_fields(w, "min_dmg", typ.min_dmg, "max_dmg", typ.max_dmg);
      break;
    case K::Shield:
      w.begin_object(), w.key("block_chance"), write_field_json(w, typ.block_chance), w.end_object();
      break;
    case K::Shard:
      w.begin_object(), w.key("piece"), write_field_json(w, typ.piece), w.end_object();
      break;
    case K::Potion:
      write_json(w, typ.potion);
      break;
    case K::DungeonKey:
      write_two_fields(w, "id", typ.id, "shadow_key", typ.shadow_key);
      break;
    case K::Gem:
      write_json(w, typ.gem);
      break;
    case K::PetItem:
      w.begin_object(), w.key("typ"), write_json(w, typ.pet_item), w.end_object();
      break;
    case K::Resource:
      write_two_fields(w, "amount", typ.amount, "typ", typ.resource);
      break;
    default:
      write_field_json(w, typ.unknown);
      break;
  }
  w.end_object();
}

}  // namespace

void write_equipment_json(Writer& w, const Equipment& equipment) {
  static const auto names = command_names<command::EquipmentSlot, 10>();
  static const auto by_key = names_by_key(names);
  write_keyed(w, names, by_key, [&](Writer& out, std::size_t at) { write_field_json(out, equipment[at]); });
}

void write_attributes_json(Writer& w, const Attributes& attributes) {
  static const auto names = command_names<AttributeType, 5>();
  static const auto by_key = names_by_key(names);
  write_keyed(w, names, by_key, [&](Writer& out, std::size_t at) { write_field_json(out, attributes[at]); });
}

void write_json(Writer& w, const Shop& shop) {
  json::write_record(w, kItemsJsonShopFields, shop);
}

}  // namespace tovik_sf_core::gamestate
