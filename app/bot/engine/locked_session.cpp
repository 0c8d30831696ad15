/*
 * Answers a module's questions from the state of a session held by reference, and sends the
 * module's commands. The reading methods cope with a missing game state by returning zero, false
 * or nothing. No lock is taken here, so the caller must keep the session locked while the port is
 * in use. A send passes through the action watch, which is handed the engine's send hook to call.
 */
#include "app/bot/engine/locked_session.hpp"

#include <algorithm>

#include "app/bot/engine/engine.hpp"

namespace tovik_sf_lib::bot {

using session_port::WheelReward;
using tovik_sf_core::GameError;
using tovik_sf_core::gamestate::PetItemType;
using tovik_sf_core::gamestate::WheelRewardType;

std::expected<void, GameError> LockedSession::send(const tovik_sf_core::command::Command& command) {
  // Checked before the watch is entered, so a stopped run begins no further command.
  if (stop_.stop_requested()) return std::unexpected(GameError::cancelled());
  const auto through = [&] { return engine::send_through_hooks(session_, command, stop_); };
  // The state goes in as a function, not a pointer, so the watch gets the session's current state
  // whenever it asks.
  return watch_.send(
      command, [this] { return game_state(); }, through);
}

std::uint32_t LockedSession::mushrooms() const {
  return session_.game_state ? session_.game_state->character.mushrooms : 0;
}

bool LockedSession::bag_has_free_slot() const {
  if (!session_.game_state) return false;
  const auto& bag = session_.game_state->character.backpack;
  // A free slot is an empty optional; a backpack with no slots at all gives false.
  return std::any_of(bag.begin(), bag.end(), [](const auto& slot) { return !slot.has_value(); });
}

std::optional<session_port::WheelResult> LockedSession::wheel_result() const {
  if (!session_.game_state) return std::nullopt;
  const auto& result = session_.game_state->specials.wheel.result;
  if (!result) return std::nullopt;
  WheelReward reward = WheelReward::Unknown;
  std::int64_t detail = 0;
  // The XL types share the reward of their plain form: StoneXL becomes Stone. The size difference
  // is not lost, because the result below also carries the raw type number.
  switch (result->typ) {
    case WheelRewardType::Mushrooms:
      reward = WheelReward::Mushrooms;
      break;
    case WheelRewardType::Stone:
    case WheelRewardType::StoneXL:
      reward = WheelReward::Stone;
      break;
    case WheelRewardType::Wood:
    case WheelRewardType::WoodXL:
      reward = WheelReward::Wood;
      break;
    case WheelRewardType::Experience:
    case WheelRewardType::ExperienceXL:
      reward = WheelReward::Experience;
      break;
    case WheelRewardType::Silver:
    case WheelRewardType::SilverXL:
      reward = WheelReward::Silver;
      break;
    case WheelRewardType::Arcane:
      reward = WheelReward::ArcaneSplinters;
      break;
    case WheelRewardType::Souls:
      reward = WheelReward::Souls;
      break;
    case WheelRewardType::Item:
      reward = WheelReward::Item;
      break;
    case WheelRewardType::PetItem:
      // One wheel type covers two rewards, told apart by the item's kind. This is the only case
      // that fills detail, with the habitat; elsewhere it stays 0.
      reward = result->pet_item.kind == PetItemType::Kind::Fruit ? WheelReward::Fruits : WheelReward::PetItem;
      detail = static_cast<std::int64_t>(result->pet_item.habitat);
      break;
    case WheelRewardType::Unknown:
      break;
  }
  return session_port::WheelResult{static_cast<std::uint16_t>(result->typ), reward, detail,
                                   static_cast<std::int64_t>(result->amount)};
}

std::optional<std::uint8_t> LockedSession::offered_wheel() const {
  if (!session_.game_state) return std::nullopt;
  const auto& active = session_.game_state->specials.wheel.active;
  if (active.empty()) return std::nullopt;
  // With several wheels active, only the first is reported.
  return active.front().kind;
}

bool LockedSession::wheel_layout_known(std::uint8_t wheel) const {
  if (!session_.game_state) return false;
  const auto& layouts = session_.game_state->specials.wheel.layouts;
  return std::any_of(layouts.begin(), layouts.end(),
                     [&](const auto& layout) { return layout.kind == wheel; });
}

}  // namespace tovik_sf_lib::bot
