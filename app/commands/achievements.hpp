#pragma once
// The achievement table of one character: the catalogue's rows the game state reports, with the
// character's progress on each.

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::commands::achievements {

dispatch::CommandResult get_achievements(dispatch::CommandContext& call,
                                         const dispatch::args::get_achievements& args);
dispatch::CommandResult get_achievements(dispatch::CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands::achievements
