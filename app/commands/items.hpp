#pragma once
// The page's commands about one character's modules and items, addressed by session index.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/command/arguments.hpp"
#include "core/gamestate/items.hpp"

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib {
struct AppState;
struct SessionSlot;
}  // namespace tovik_sf_lib

namespace tovik_sf_lib::commands::items {

using dispatch::CommandContext;
using dispatch::CommandResult;

// The session at `index` and its character key ("{server}|{name}"); the session is not locked.
std::expected<std::pair<std::shared_ptr<SessionSlot>, std::string>, std::string> session_index_helper(
    AppState& state, std::uint64_t index);
// The item in a backpack slot and its position for game commands: slots 0-4 are the bag, the
// rest the extended backpack.
std::expected<std::pair<const tovik_sf_core::gamestate::Item*, tovik_sf_core::command::PlayerItemPosition>,
              std::string>
bag_slot_item(const std::vector<std::optional<tovik_sf_core::gamestate::Item>>& backpack, std::uint8_t slot);

// The backpack slots whose items are locked, ascending.
CommandResult get_locked_slots(CommandContext& call, const dispatch::args::get_locked_slots& args);
CommandResult get_locked_slots(CommandContext& call, const nlohmann::json& args);
// Locks or unlocks the item in a backpack slot; replies whether it is locked afterwards.
CommandResult set_item_locked(CommandContext& call, const dispatch::args::set_item_locked& args);
CommandResult set_item_locked(CommandContext& call, const nlohmann::json& args);

// One game command on one backpack item at once (app/commands/item_actions.cpp); each replies
// with the character's new view.
CommandResult equip_item_now(CommandContext& call, const dispatch::args::equip_item_now& args);
CommandResult equip_item_now(CommandContext& call, const nlohmann::json& args);
CommandResult equip_companion_now(CommandContext& call, const dispatch::args::equip_companion_now& args);
CommandResult equip_companion_now(CommandContext& call, const nlohmann::json& args);
CommandResult dismantle_item_now(CommandContext& call, const dispatch::args::dismantle_item_now& args);
CommandResult dismantle_item_now(CommandContext& call, const nlohmann::json& args);
CommandResult toilet_item_now(CommandContext& call, const dispatch::args::toilet_item_now& args);
CommandResult toilet_item_now(CommandContext& call, const nlohmann::json& args);
CommandResult sell_item_now(CommandContext& call, const dispatch::args::sell_item_now& args);
CommandResult sell_item_now(CommandContext& call, const nlohmann::json& args);

// The 29 modules in the built-in run order: JSON name, label, group and its name, main switch.
CommandResult get_module_catalogue(CommandContext& call, const dispatch::args::get_module_catalogue& args);
CommandResult get_module_catalogue(CommandContext& call, const nlohmann::json& args);
// One module's settings for a character: its main switch first, then every key holding the
// module's word; a running bot's configuration wins over the files.
CommandResult get_module_settings(CommandContext& call, const dispatch::args::get_module_settings& args);
CommandResult get_module_settings(CommandContext& call, const nlohmann::json& args);

// The gem sockets of the worn items, the gems in them and what the configured ratio asks for;
// null before the session has a game state.
CommandResult gem_plan(CommandContext& call, const dispatch::args::gem_plan& args);
CommandResult gem_plan(CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands::items
