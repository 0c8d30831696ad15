#include "app/bot/items/item/text_forms.hpp"

#include <fmt/format.h>

#include "app/bot/items/item/locks.hpp"
#include "app/bot/items/item/score.hpp"
#include "core/gamestate/mod.hpp"
#include "core/siphash.hpp"

namespace tovik_sf_lib::bot::item {

namespace {

namespace gs = tovik_sf_core::gamestate;
namespace tcommand = tovik_sf_core::command;

template <typename T>
void text_number(std::string& out, T value) {
  fmt::format_to(std::back_inserter(out), "{}", +value);
}

void text_attributes(std::string& out, const std::array<std::uint32_t, 5>& values) {
  out += '{';
  for (std::size_t a = 0; a < values.size(); ++a) {
    if (a) out += ", ";
    out += tcommand::name_of(static_cast<tcommand::AttributeType>(a + 1));
    out += ": ";
    text_number(out, values[a]);
  }
  out += '}';
}

template <typename Dungeon>
std::string text_dungeon_map(const gs::DungeonProgressList& list) {
  std::string out = "{";
  bool first = true;
  for (const auto& variant : tcommand::enum_info<Dungeon>().variants) {
    if (!first) out += ", ";
    first = false;
    out += variant.name;
    out += ": ";
    const auto n = static_cast<std::size_t>(variant.number);
    out += dungeon_progress_text(n < list.size() ? list[n] : gs::DungeonProgress{});
  }
  out += '}';
  return out;
}

}  // namespace

void append_item_text(std::string& out, const gs::Item& item) {
  out += "Item { typ: ";
  out += item.typ.debug_text();
  out += ", price: ";
  text_number(out, item.price);
  out += ", mushroom_price: ";
  text_number(out, item.mushroom_price);
  out += ", full_model_id: ";
  text_number(out, item.full_model_id);
  out += ", model_id: ";
  text_number(out, item.model_id);
  out += ", class: ";
  if (item.class_) {
    out += "Some(";
    out += tcommand::name_of(*item.class_);
    out += ')';
  } else {
    out += "None";
  }
  out += ", type_specific_val: ";
  text_number(out, item.type_specific_val);
  out += ", attributes: ";
  text_attributes(out, item.attributes);
  out += ", gem_slot: ";
  if (!item.gem_slot) {
    out += "None";
  } else if (!item.gem_slot->filled) {
    out += "Some(Empty)";
  } else {
    fmt::format_to(std::back_inserter(out), "Some(Filled(Gem {{ typ: {}, value: {} }}))",
                   gs::name_of(item.gem_slot->filled->typ), item.gem_slot->filled->value);
  }
  out += ", rune: ";
  if (item.rune)
    fmt::format_to(std::back_inserter(out), "Some(Rune {{ typ: {}, value: {} }})",
                   gs::name_of(item.rune->typ), unsigned{item.rune->value});
  else
    out += "None";
  out += ", enchantment: ";
  if (item.enchantment) {
    out += "Some(";
    out += gs::name_of(*item.enchantment);
    out += ')';
  } else {
    out += "None";
  }
  out += ", color: ";
  text_number(out, item.color);
  out += ", upgrade_count: ";
  text_number(out, item.upgrade_count);
  out += ", item_quality: ";
  text_number(out, item.item_quality);
  out += ", is_washed: ";
  out += item.is_washed ? "true" : "false";
  out += " }";
}

std::string item_text(const gs::Item& item) {
  std::string out;
  append_item_text(out, item);
  return out;
}

std::string equipment_text(const gs::Equipment& equipment) {
  std::string out = "Equipment({";
  for (std::size_t s = 0; s < equipment.size(); ++s) {
    if (s) out += ", ";
    out += tcommand::name_of(static_cast<tcommand::EquipmentSlot>(s + 1));
    out += ": ";
    if (equipment[s]) {
      out += "Some(";
      append_item_text(out, *equipment[s]);
      out += ')';
    } else {
      out += "None";
    }
  }
  out += "})";
  return out;
}

std::string dungeon_progress_text(const gs::DungeonProgress& progress) {
  switch (progress.kind) {
    case gs::DungeonProgress::Kind::Locked:
      return "Locked";
    case gs::DungeonProgress::Kind::Finished:
      return "Finished";
    case gs::DungeonProgress::Kind::Open:
      break;
  }
  return fmt::format("Open {{ finished: {} }}", progress.finished_stages);
}

std::string light_dungeons_text(const gs::DungeonProgressList& light) {
  return text_dungeon_map<tcommand::LightDungeon>(light);
}

std::string shadow_dungeons_text(const gs::DungeonProgressList& shadow) {
  return text_dungeon_map<tcommand::ShadowDungeon>(shadow);
}

std::string_view companion_display(std::uint8_t companion) {
  switch (companion) {
    case 0:
      return "Warrior";
    case 1:
      return "Mage";
    default:
      return "Scout";
  }
}

std::string item_ident_display(const gs::ItemCommandIdent& ident) {
  return lock_identity(ident);
}

std::string item_ident_display(const tcommand::ItemCommandIdent& ident) {
  return lock_identity({ident.typ, ident.full_model_id, ident.price, ident.mush_price});
}

std::string_view shop_display(std::uint8_t shop) {
  return shop == 3 ? "Weapon" : "Magic";
}

std::string_view gem_display(gs::GemType gem) {
  return gs::name_of(gem);
}

std::uint64_t fingerprint(std::string_view text) {
  tovik_sf_core::siphash::Hasher13 hasher;
  hasher.write_text(text);
  return hasher.finish();
}

}  // namespace tovik_sf_lib::bot::item
