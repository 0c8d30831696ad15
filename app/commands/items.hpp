#pragma once
// The page's commands about one character's modules and items, addressed by session index.

#include <nlohmann/json.hpp>

#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::commands::items {

using dispatch::CommandContext;
using dispatch::CommandResult;

// The 29 modules in the built-in run order: JSON name, label, group and its name, main switch.
CommandResult get_module_catalogue(CommandContext& call, const nlohmann::json& args);
// One module's settings for a character: its main switch first, then every key holding the
// module's word; a running bot's configuration wins over the files.
CommandResult get_module_settings(CommandContext& call, const nlohmann::json& args);

// The gem sockets of the worn items, the gems in them and what the configured ratio asks for;
// null before the session has a game state.
CommandResult gem_plan(CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands::items
