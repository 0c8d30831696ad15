#pragma once
// Commands about the application itself.

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::dispatch::app_commands {

// The program's version text, "2.29.1".
CommandResult get_app_version(CommandContext& context, const args::get_app_version& args);
CommandResult get_app_version(CommandContext& context, const nlohmann::json& args);

// The thirteen feature flags of the server family of `serverUrl`.
CommandResult server_features(CommandContext& context, const args::server_features& args);
CommandResult server_features(CommandContext& context, const nlohmann::json& args);

}  // namespace tovik_sf_lib::dispatch::app_commands
