// The immediate item actions: one game command on one backpack item, on the user's behalf.

#include <fmt/format.h>

#include <expected>
#include <functional>
#include <mutex>
#include <optional>

#include "app/bot/items/item/actions.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/commands/command_clock.hpp"
#include "app/commands/items.hpp"
#include "app/commands/session_view.hpp"
#include "app/dispatch/args.hpp"
#include "app/state.hpp"
#include "app/views/game_state_view.hpp"
#include "core/command/command.hpp"
#include "core/log.hpp"
#include "core/session.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::commands::items {

namespace {

namespace gs = tovik_sf_core::gamestate;
namespace cmd = tovik_sf_core::command::cmd;
using tovik_sf_core::command::EquipmentSlot;

std::shared_ptr<spdlog::logger> item_actions_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::commands::items");
  return logger;
}

// Maps an item's kind to the one equipment slot it belongs in. A kind without a case gives nullopt
// and is refused as not wearable, so a new wearable kind has to be added here before it can be
// equipped by hand.
std::optional<EquipmentSlot> item_action_slot(gs::ItemType::Kind kind) {
  using K = gs::ItemType::Kind;
  switch (kind) {
    case K::Hat:
      return EquipmentSlot::Hat;
    case K::BreastPlate:
      return EquipmentSlot::BreastPlate;
    case K::Gloves:
      return EquipmentSlot::Gloves;
    case K::FootWear:
      return EquipmentSlot::FootWear;
    case K::Weapon:
      return EquipmentSlot::Weapon;
    case K::Amulet:
      return EquipmentSlot::Amulet;
    case K::Belt:
      return EquipmentSlot::Belt;
    case K::Ring:
      return EquipmentSlot::Ring;
    case K::Talisman:
      return EquipmentSlot::Talisman;
    case K::Shield:
      return EquipmentSlot::Shield;
    default:
      return std::nullopt;
  }
}

// What one member of the family says and does.
struct ItemAction {
  // Used in the log lines only. It is an owned string because the companion action builds it for
  // each call.
  std::string action_word;
  // Event text with an {item} placeholder, which is left in place and sent with its value
  // alongside. The pointer is not owned; the actions below set it to string literals.
  const char* success_key;
  // Returned when the send succeeded but left no game state to show.
  const char* vanished_text;
  // The check before sending (a failure text) or the command to send.
  std::function<std::expected<tovik_sf_core::command::Command, std::string>(
      const gs::GameState&, const gs::Item&, const tovik_sf_core::command::PlayerItemPosition&)>
      build;
};

// Reports one attempted action twice, to the log and to the character's activity events. A failure
// uses one shared event text for all actions, while a success uses the action's own. Refusals
// before the send do not come through here.
void record_item_action(const std::string& key, const std::string& action_word, const char* success_key,
                        std::uint8_t slot, const std::string& item, const std::optional<std::string>& error) {
  auto& events = tovik_sf_lib::bot::process_registries().activity_events;
  if (error) {
    item_actions_log()->warn("{}: {} slot {} ({}) failed: {}", key, action_word, slot, item, *error);
    events.push_activity_event(key, "Could not do that to {item}: {error}", "error",
                               {{"item", item}, {"error", *error}});
    return;
  }
  item_actions_log()->info("{}: {} slot {} ({}): done", key, action_word, slot, item);
  events.push_activity_event(key, success_key, "success", {{"item", item}});
}

// The common path of all the actions: resolve the index, lock the session, find the item, let
// build check it and make the command, send, record, and reply with the new view. An action
// therefore only supplies its texts and its build function, which runs with the lock held and must
// not take it again.
CommandResult run_item_action(CommandContext& call, std::uint64_t index, std::uint8_t slot_number,
                              const ItemAction& action) {
  const auto found = session_index_helper(*call.state, index);
  if (!found) return std::unexpected(found.error());
  // The found pair holds a shared pointer to the slot, so the slot and its lock outlive a removal
  // from the session list during the action.
  const auto& [slot, key] = *found;
  // Held from the check through the send to the view, so the bot cannot change the item between.
  std::unique_lock lock(slot->lock);
  if (!slot->session || !slot->session->game_state) return std::unexpected(std::string("No game state"));
  auto& session = *slot->session;
  // The pointer in this result leads into the session's own backpack, so it may be used only until
  // the send below.
  const auto item = bag_slot_item(session.game_state->character.backpack, slot_number);
  if (!item) return std::unexpected(item.error());
  auto command = action.build(*session.game_state, *item->first, item->second);
  if (!command) return std::unexpected(command.error());
  // Taken before the send, because the send can replace or drop the game state and leave the item
  // pointer dangling.
  const auto name = item->first->typ.debug_text();
  std::optional<std::string> error;
  // The error is kept instead of returned at once, so that a failed send is recorded as well.
  if (auto sent = session.send_command(*command); !sent) error = sent.error().to_string();
  record_item_action(key, action.action_word, action.success_key, slot_number, name, error);
  if (error) return std::unexpected(*error);
  // Checked after recording: the server has accepted the action, so it counts as done even if
  // there is no state left to show.
  if (!session.game_state) return std::unexpected(std::string(action.vanished_text));
  auto view = command_state_view(*session.game_state, false);
  lock.unlock();
  return view_reply(std::move(view));
}

std::expected<EquipmentSlot, std::string> item_action_wearable(const gs::Item& item) {
  const auto to = item_action_slot(item.typ.kind);
  if (!to) return std::unexpected(std::string("That item cannot be worn"));
  return *to;
}

}  // namespace

CommandResult equip_item_now(CommandContext& call, const dispatch::args::equip_item_now& args) {
  const ItemAction action{
      "wear", "Put on {item}", "No game state after equipping",
      [](const gs::GameState&, const gs::Item& item,
         const auto& from) -> std::expected<tovik_sf_core::command::Command, std::string> {
        // The target slot follows from the item's kind alone. The position and the identity are
        // both taken from the item found under the lock, so the command names exactly what lay in
        // that bag slot.
        const auto to = item_action_wearable(item);
        if (!to) return std::unexpected(to.error());
        return cmd::Equip{from, *to, gs::command_ident(item)};
      }};
  return run_item_action(call, args.index, args.slot, action);
}

CommandResult equip_companion_now(CommandContext& call, const dispatch::args::equip_companion_now& args) {
  // Lowering first makes "Mage" and "mage" the same. The name is settled before any session is
  // looked up, so an unknown companion is reported even when the index is wrong too.
  const auto lowered = tovik_sf_core::wire::unicode_lower(args.companion_text);
  using tovik_sf_core::command::Companion;
  std::optional<Companion> companion;
  if (lowered == "warrior") companion = Companion::Warrior;
  if (lowered == "mage") companion = Companion::Mage;
  if (lowered == "scout") companion = Companion::Scout;
  if (!companion)
    return std::unexpected(fmt::format("There is no companion called {}", dispatch::quoted_arg(lowered)));
  // The companion is captured by value. For "Mage" the action word becomes "give to Mage", in the
  // spelling the caller used.
  const ItemAction action{
      fmt::format("give to {}", args.companion_text), "Gave {item} to a companion",
      "No game state after equipping the companion",
      [to_companion = *companion](const gs::GameState&, const gs::Item& item, const auto& from)
          -> std::expected<tovik_sf_core::command::Command, std::string> {
        const auto to = item_action_wearable(item);
        if (!to) return std::unexpected(to.error());
        return cmd::EquipCompanion{from, *to, gs::command_ident(item), to_companion};
      }};
  return run_item_action(call, args.index, args.slot, action);
}

CommandResult dismantle_item_now(CommandContext& call, const dispatch::args::dismantle_item_now& args) {
  const ItemAction action{
      "dismantle", "Scrapped {item} at the blacksmith", "No game state after the blacksmith",
      [](const gs::GameState& state, const gs::Item& item,
         const auto& from) -> std::expected<tovik_sf_core::command::Command, std::string> {
        using C = tovik_sf_core::command::Class;
        // A weapon of the mage or scout class uses up two scrappings, any other item one. With one
        // left, a mage's weapon is refused while a hat still goes through.
        const bool doubled = item.typ.kind == gs::ItemType::Kind::Weapon &&
                             (item.class_ == C::Mage || item.class_ == C::Scout);
        const unsigned need = doubled ? 2 : 1;
        // Without blacksmith data the count is 0, so the item is refused here and nothing is sent.
        const unsigned left = state.blacksmith ? state.blacksmith->dismantle_left : 0;
        if (need > left)
          return std::unexpected(
              fmt::format("The blacksmith has {} scrapping left today, and this item needs {}.", left, need));
        return cmd::Blacksmith{from, tovik_sf_core::command::BlacksmithAction::Dismantle,
                               gs::command_ident(item)};
      }};
  return run_item_action(call, args.index, args.slot, action);
}

CommandResult toilet_item_now(CommandContext& call, const dispatch::args::toilet_item_now& args) {
  // This build function never refuses and its command carries only the position, without the
  // item's identity. The lock held by run_item_action is what ties that position to the item named
  // in the record.
  const ItemAction action{
      "toilet", "Threw {item} into the toilet", "No game state after the toilet",
      [](const gs::GameState&, const gs::Item&, const auto& from)
          -> std::expected<tovik_sf_core::command::Command, std::string> { return cmd::ToiletDrop{from}; }};
  return run_item_action(call, args.index, args.slot, action);
}

CommandResult sell_item_now(CommandContext& call, const dispatch::args::sell_item_now& args) {
  const ItemAction action{
      "sell", "Sold {item}", "No game state after selling",
      [](const gs::GameState&, const gs::Item& item,
         const auto& from) -> std::expected<tovik_sf_core::command::Command, std::string> {
        // Nothing is checked before selling; a refusal can only come from the send, whose error
        // run_item_action records and returns.
        return cmd::SellShop{from, gs::command_ident(item)};
      }};
  return run_item_action(call, args.index, args.slot, action);
}

}  // namespace tovik_sf_lib::commands::items
