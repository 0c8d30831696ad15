#pragma once
// Whether a bag item may be sold, or the first rule that keeps it, with the rule's fixed text.

#include <cstdint>
#include <string_view>

#include "app/bot/items/item/context.hpp"

namespace tovik_sf_lib::bot::item::selling {

enum class KeepReason : std::uint8_t {
  Locked = 0,
  RefusedRecently = 1,
  SlotHeld = 2,
  NotSellable = 3,
  BottlesKept = 4,
  PotionInUse = 5,
  PetItemsKept = 6,
  EpicsKept = 7,
  EnchantedKept = 8,
  GemStuck = 9,
  GemsKept = 10,
  GemTypeKept = 11,
  GemStillUseful = 12,
  Upgrade = 13,
  Sell = 255,
};

std::string_view keep_reason_text(KeepReason reason);

// The refused-sales key of an item: "{character key}|{ident}".
std::string refused_sale_key(std::string_view character_key, const Item& item);

// `bag_index`: where the item lies in the bag (the scrapbook and potion rules look at the others);
// none for an item that is not the bag's own (a copy).
KeepReason keep_reason(const Item& item, std::optional<std::size_t> bag_index, const ItemContext& context);

// The potion to keep among the bag's potions of its attribute is the first of the largest size:
// true when that is another one than the potion in `bag_index`.
// A potion's effect in percent by its size: 10, 15 or 25.
int potion_size_percent(tovik_sf_core::gamestate::PotionSize size);
bool potion_outclassed_in_bag(std::size_t bag_index, const std::vector<std::optional<Item>>& bag);
// The gem cannot come out: the extraction's level gate is closed, there is no blacksmith, or three
// tries failed and the last is half an hour old. With no dismantles left today the item waits.
bool gem_extraction_stuck(const ItemContext& context,
                          const tovik_sf_core::gamestate::ItemCommandIdent& ident);
// With "ignore better items" on: the class may wear it and it passes the player's restriction.
bool item_fits_character(const Item& item, bool sell_ignore_better, config::EquipRestriction restriction,
                         Class c);

}  // namespace tovik_sf_lib::bot::item::selling
