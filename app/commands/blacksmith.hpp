#pragma once
// The blacksmith part of the blacksmith-and-witch page: the worn items' upgrade prices, and one
// blacksmith action on a worn item at the user's request.

#include <nlohmann/json.hpp>

#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::commands::blacksmith {

dispatch::CommandResult get_blacksmith_info(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult blacksmith_action(dispatch::CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands::blacksmith
