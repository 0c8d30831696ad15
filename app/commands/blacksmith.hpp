#pragma once
// The blacksmith part of the blacksmith-and-witch page: the worn items' upgrade prices, and one
// blacksmith action on a worn item at the user's request.

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_core::gamestate {
struct GameState;
}

namespace tovik_sf_lib::commands::blacksmith {

// The worn items' upgrade prices and the blacksmith's stock (the state is only read).
dispatch::ReplyJson blacksmith_info(tovik_sf_core::gamestate::GameState& state);

dispatch::CommandResult get_blacksmith_info(dispatch::CommandContext& call,
                                            const dispatch::args::get_blacksmith_info& args);
dispatch::CommandResult get_blacksmith_info(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult blacksmith_action(dispatch::CommandContext& call,
                                          const dispatch::args::blacksmith_action& args);
dispatch::CommandResult blacksmith_action(dispatch::CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands::blacksmith
