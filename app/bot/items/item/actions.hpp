#pragma once
// What the item planner answers: one command and the kind of action it is, in planner order; how
// a command names a bag position is in shared/bag_position.hpp.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "app/bot/shared/bag_position.hpp"
#include "core/command/command.hpp"
#include "core/gamestate/items.hpp"

namespace tovik_sf_lib::bot::item {

// The planner's stages in their order; a stage runs while the run's `item_stage` is at most its
// number (RestockShop at any stage).
enum class ItemActionKind : std::uint8_t {
  ExtractGem = 0,
  EquipSimulated = 1,
  EquipWeighed = 2,
  CompanionEquip = 3,
  Sell = 4,
  BuyForCompanion = 5,
  BuyBetterItem = 6,
  SocketGems = 7,
  MannequinSwap = 8,
  MannequinRune = 9,
  BuySpecialItem = 10,
  UseBagItem = 11,
  WitchDrop = 12,
  RestockShop = 13,
};

struct ItemAction {
  tovik_sf_core::command::Command command;
  ItemActionKind kind;
  // The planner's line that says the action happens: written when it is sent, since a planned action
  // may wait for a changed world instead.
  std::function<void()> announce = {};
};

// `action` with `line` as its announcement.
inline ItemAction announced(ItemAction action, std::function<void()> line) {
  action.announce = std::move(line);
  return action;
}

// What the run tells the planner after a failure: which stages to skip this time.
namespace item_stage {
inline constexpr std::uint8_t kStart = 0;
inline constexpr std::uint8_t kExtractFailed = 1;
inline constexpr std::uint8_t kCompanionDidNotTake = 4;
inline constexpr std::uint8_t kSaleRefused = 5;
inline constexpr std::uint8_t kSocketingDone = 8;
}  // namespace item_stage

// The identity a command names an item by.
using tovik_sf_core::gamestate::command_ident;

}  // namespace tovik_sf_lib::bot::item
