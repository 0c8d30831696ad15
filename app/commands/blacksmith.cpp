/*
 * Answers the page's two blacksmith requests: a listing of the worn items with their upgrade
 * prices, and one action sent to the game for one worn item. Both start from the session of the
 * given index; the listing goes through view_of_session, while the action takes the session's
 * exclusive lock for itself. kSmithSlots ties the two together, since the listing writes its names
 * and the action accepts the same names back. The action's reply is built from the state as it
 * stands after the command.
 */
#include "app/commands/blacksmith.hpp"

#include <fmt/format.h>

#include <array>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <utility>

#include "app/commands/command_clock.hpp"
#include "app/commands/session_view.hpp"
#include "app/dispatch/args.hpp"
#include "app/state.hpp"
#include "app/views/game_state_view.hpp"
#include "core/command/command.hpp"
#include "core/gamestate/items.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::commands::blacksmith {

namespace {

namespace gs = tovik_sf_core::gamestate;
using dispatch::CommandResult;
using dispatch::ReplyJson;
using tovik_sf_core::command::BlacksmithAction;
using tovik_sf_core::command::EquipmentSlot;

// Goes to the page as max_upgrades and also bounds can_upgrade: an item at 19 may still be
// upgraded, one at 20 may not.
constexpr std::uint8_t kBlacksmithMaxUpgrades = 20;

struct SmithSlotName {
  std::string_view name;
  EquipmentSlot slot;
};
// In the order the page lists them.
constexpr std::array<SmithSlotName, 10> kSmithSlots = {{{"Weapon", EquipmentSlot::Weapon},
                                                        {"Shield", EquipmentSlot::Shield},
                                                        {"BreastPlate", EquipmentSlot::BreastPlate},
                                                        {"FootWear", EquipmentSlot::FootWear},
                                                        {"Gloves", EquipmentSlot::Gloves},
                                                        {"Hat", EquipmentSlot::Hat},
                                                        {"Belt", EquipmentSlot::Belt},
                                                        {"Amulet", EquipmentSlot::Amulet},
                                                        {"Ring", EquipmentSlot::Ring},
                                                        {"Talisman", EquipmentSlot::Talisman}}};

// The match is exact and case-sensitive; other text, the empty text included, gives nothing, which
// blacksmith_action turns into an error.
std::optional<BlacksmithAction> smith_action_named(std::string_view text) {
  if (text == "Upgrade") return BlacksmithAction::Upgrade;
  if (text == "Dismantle") return BlacksmithAction::Dismantle;
  if (text == "GemExtract") return BlacksmithAction::GemExtract;
  return std::nullopt;
}

std::optional<EquipmentSlot> smith_slot_named(std::string_view text) {
  for (const auto& entry : kSmithSlots)
    if (entry.name == text) return entry.slot;
  return std::nullopt;
}

// Raises a negative price to 0 before the cast; without that, -1 would reach the page as
// 18446744073709551615.
std::uint64_t smith_price(std::int64_t value) {
  return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

}  // namespace

dispatch::CommandResult get_blacksmith_info(dispatch::CommandContext& call,
                                            const dispatch::args::get_blacksmith_info& args) {
  return view_of_session(*call.state, args.index,
                         [](tovik_sf_core::session::Session& session) -> CommandResult {
                           // Dereferences the state without a test, so it relies on being called
                           // only for a session whose state is loaded.
                           return blacksmith_info(*session.game_state);
                         });
}

// Without a blacksmith in the state the three stock numbers are 0, but the worn items are still
// listed.
dispatch::ReplyJson blacksmith_info(tovik_sf_core::gamestate::GameState& state) {
  ReplyJson out = ReplyJson::object();
  const auto& smith = state.blacksmith;
  out["metal"] = smith ? smith->metal : 0;
  out["arcane"] = smith ? smith->arcane : 0;
  out["dismantle_left"] = smith ? smith->dismantle_left : 0;
  out["silver"] = state.character.silver;
  ReplyJson rows = ReplyJson::array();
  for (const auto& entry : kSmithSlots) {
    const auto& item = gs::slot(state.character.equipment, entry.slot);
    // An empty slot gets no row, so a row is identified by its `slot` text and not by its
    // position.
    if (!item) continue;
    const auto cost = gs::blacksmith_upgrade_cost(*item);
    ReplyJson row = ReplyJson::object();
    row["slot"] = entry.name;
    row["upgrade_count"] = item->upgrade_count;
    row["max_upgrades"] = kBlacksmithMaxUpgrades;
    // A cost of 0 can also mean that there is no price at all; can_upgrade is false in that case.
    row["metal_cost"] = cost ? smith_price(cost->metal) : 0;
    row["arcane_cost"] = cost ? smith_price(cost->arcane) : 0;
    // Looks at the price's existence and the upgrade count only, not at whether the stock of metal
    // and arcane covers the price.
    row["can_upgrade"] = cost.has_value() && item->upgrade_count < kBlacksmithMaxUpgrades;
    rows.push_back(std::move(row));
  }
  out["equipped"] = std::move(rows);
  return out;
}

dispatch::CommandResult blacksmith_action(dispatch::CommandContext& call,
                                          const dispatch::args::blacksmith_action& args) {
  // Both checked before any lock, so a malformed request never waits for a busy session.
  const auto action = smith_action_named(args.action_text);
  if (!action)
    return std::unexpected(
        fmt::format("Unknown blacksmith action: {}", dispatch::quoted_arg(args.action_text)));
  const auto worn = smith_slot_named(args.slot_text);
  if (!worn)
    return std::unexpected(fmt::format("Unknown equipment slot: {}", dispatch::quoted_arg(args.slot_text)));

  // Held from reading the item until the view is built, so no other holder of this lock can change
  // the item between its identification and the command.
  auto held = hold_session<std::unique_lock<std::shared_mutex>>(
      *call.state, args.index, {kInvalidSessionIndex, kInvalidSessionIndex, "No game state"});
  if (!held) return std::unexpected(held.error());
  auto& session = *held->session;
  // This refers into the game state, which the command may change, so what is needed of the item
  // is taken into `ident` before sending.
  const auto& item = gs::slot(session.game_state->character.equipment, *worn);
  if (!item) return std::unexpected(std::string("No item equipped in that slot"));
  const auto ident = gs::item_ident(*item);
  tovik_sf_core::command::cmd::Blacksmith command;
  // The position is the slot's enum value less one: value 1 becomes position 0.
  command.item_pos = {tovik_sf_core::command::PlayerItemPlace::Equipment,
                      static_cast<std::uint64_t>(std::to_underlying(*worn)) - 1};
  command.action = *action;
  command.item_ident = {ident.typ, ident.full_model_id, ident.price, ident.mush_price};
  if (auto sent = session.send_command(command); !sent) return std::unexpected(sent.error().to_string());
  // Tested again because the command has worked on the session since the item was read, and the
  // next line dereferences the state.
  if (!session.game_state) return std::unexpected(std::string("No game state after command"));
  auto view = command_state_view(*session.game_state, false);
  // The view is complete by now, so the session is released before the reply is made from it.
  held->lock.unlock();
  return view_reply(std::move(view));
}

}  // namespace tovik_sf_lib::commands::blacksmith
