#pragma once
// The four commands that run, stop and describe this installation's link server, and the one cell
// that holds the running server.

#include <string>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::commands {

using dispatch::CommandContext;
using dispatch::CommandResult;

CommandResult link_status(CommandContext& call, const nlohmann::json& args);
// Listens on `link_bind_address()`: every IPv4 interface, so phones on the LAN reach it.
CommandResult link_start(CommandContext& call, const nlohmann::json& args);
CommandResult link_stop(CommandContext& call, const nlohmann::json& args);
CommandResult link_new_code(CommandContext& call, const nlohmann::json& args);

// Where link_start listens; "0.0.0.0" unless a test put its loopback address in.
std::string link_bind_address();
void set_link_bind_address(std::string address);

}  // namespace tovik_sf_lib::commands
