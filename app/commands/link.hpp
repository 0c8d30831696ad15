#pragma once
// The four commands that run, stop and describe this installation's link server, and the one cell
// that holds the running server.

#include <string>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::commands {

using dispatch::CommandContext;
using dispatch::CommandResult;

CommandResult link_status(CommandContext& call, const dispatch::args::link_status& args);
CommandResult link_status(CommandContext& call, const nlohmann::json& args);
// Listens on the call's `Outbound::link_bind_address`.
CommandResult link_start(CommandContext& call, const dispatch::args::link_start& args);
CommandResult link_start(CommandContext& call, const nlohmann::json& args);
CommandResult link_stop(CommandContext& call, const dispatch::args::link_stop& args);
CommandResult link_stop(CommandContext& call, const nlohmann::json& args);
CommandResult link_new_code(CommandContext& call, const dispatch::args::link_new_code& args);
CommandResult link_new_code(CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands
