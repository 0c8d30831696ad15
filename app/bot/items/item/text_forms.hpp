#pragma once
// The structured one-line texts of items, worn sets and dungeon progress (the planner's memo key
// hashes them, so any changed field gives another text), the short names the item modules put into
// keys and messages, and the fingerprint of a text.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/gamestate/dungeons.hpp"
#include "core/gamestate/items.hpp"

namespace tovik_sf_core::gamestate {
struct GameState;
}

namespace tovik_sf_lib::bot::item {

// "Item { typ: ..., price: ..., ..., is_washed: false }".
void append_item_text(std::string& out, const tovik_sf_core::gamestate::Item& item);
std::string item_text(const tovik_sf_core::gamestate::Item& item);
// "Equipment({Hat: None, BreastPlate: Some(Item { ... }), ...})".
std::string equipment_text(const tovik_sf_core::gamestate::Equipment& equipment);
// "Locked", "Finished" or "Open { finished: 3 }".
std::string dungeon_progress_text(const tovik_sf_core::gamestate::DungeonProgress& progress);
// Every light dungeon (36) or every shadow dungeon (35) in number order with its progress.
std::string light_dungeons_text(const tovik_sf_core::gamestate::DungeonProgressList& light);
std::string shadow_dungeons_text(const tovik_sf_core::gamestate::DungeonProgressList& shadow);

// "Warrior", "Mage", "Scout".
std::string_view companion_display(std::uint8_t companion);
// "{typ}/{full_model_id}/{price}/{mush_price}", the lock key's form too.
std::string item_ident_display(const tovik_sf_core::gamestate::ItemCommandIdent& ident);
std::string item_ident_display(const tovik_sf_core::command::ItemCommandIdent& ident);
// "Weapon" for shop 3, else "Magic".
std::string_view shop_display(std::uint8_t shop);
// "Strength" .. "Legendary".
std::string_view gem_display(tovik_sf_core::gamestate::GemType gem);

// SipHash-1-3 under zero keys of the text and 0xFF.
std::uint64_t fingerprint(std::string_view text);

}  // namespace tovik_sf_lib::bot::item
