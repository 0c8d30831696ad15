/*
 * Writes game values as fixed text, for whole items and equipment as well as for short names and
 * identities. The longer forms are assembled from the shorter ones, so a change to one item's or
 * one dungeon's text shows up in the sets too. fingerprint reduces any such text to a number,
 * which changes with the wording.
 */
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

// Walks the enum's variants and not the list, so the names and their order stay the same however
// long the list is.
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
    // A list that is too short for a variant's number prints a default progress there instead of
    // reading past the end.
    out += dungeon_progress_text(n < list.size() ? list[n] : gs::DungeonProgress{});
  }
  out += '}';
  return out;
}

}  // namespace

void append_item_text(std::string& out, const gs::Item& item) {
  gs::append_debug_text(out, item);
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
    // Slot numbers start at one, so index 0 is named by slot 1. Empty slots are written as None
    // and not left out.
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
  // Doubled braces print as single ones: three finished stages give "Open { finished: 3 }".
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
    // Takes 2 and every higher number.
    default:
      return "Scout";
  }
}

// Uses the lock's identity text, so keys built from it, such as the refused sales, tell items
// apart exactly as the locks do.
std::string item_ident_display(const gs::ItemCommandIdent& ident) {
  return lock_identity(ident);
}

std::string item_ident_display(const tcommand::ItemCommandIdent& ident) {
  // Copies the command's ident field by field, so both overloads give the same text for the same
  // four values.
  return lock_identity({ident.typ, ident.full_model_id, ident.price, ident.mush_price});
}

std::string_view shop_display(std::uint8_t shop) {
  return shop == 3 ? "Weapon" : "Magic";
}

std::string_view gem_display(gs::GemType gem) {
  return gs::name_of(gem);
}

// Hashes with SipHash because std::hash promises equal results only within one run of the program.
std::uint64_t fingerprint(std::string_view text) {
  tovik_sf_core::siphash::Hasher13 hasher;
  hasher.write_text(text);
  return hasher.finish();
}

}  // namespace tovik_sf_lib::bot::item
