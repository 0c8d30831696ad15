#pragma once
// The server-start opening of one character as the server-start and arena pages show it.

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

#include "app/bot/engine/server_start.hpp"

namespace tovik_sf_lib::commands::server_start_view {

// The view from the opening's progress, the configuration and the two figures of its speed mode.
dispatch::ReplyJson server_start_view(const tovik_sf_lib::bot::ServerStartProgress& progress,
                                      const config::BotConfig& config, std::uint32_t mushroom_fights_today,
                                      std::uint32_t push_spent);

dispatch::CommandResult get_server_start_view(dispatch::CommandContext& call,
                                              const dispatch::args::get_server_start_view& args);
dispatch::CommandResult get_server_start_view(dispatch::CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands::server_start_view
