#pragma once
// The page's drain of the bot registries' waiting activity events.

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::commands {

// Every waiting activity event as a JSON array; the registry is empty afterwards.
dispatch::CommandResult drain_activity_events(dispatch::CommandContext& call,
                                              const dispatch::args::drain_activity_events& args);
dispatch::CommandResult drain_activity_events(dispatch::CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands
