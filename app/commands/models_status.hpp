#pragma once
// Which parts of the shared decision-model bundle the program holds, and how often the gear
// decisions agreed with the item weights and the fight simulation.

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::commands {

dispatch::CommandResult models_status(dispatch::CommandContext& call,
                                      const dispatch::args::models_status& args);
dispatch::CommandResult models_status(dispatch::CommandContext& call, const nlohmann::json& args);

// Command "setting_findings": the installed bundle's setting findings; no arguments (any sent are
// ignored).
dispatch::CommandResult setting_findings(dispatch::CommandContext& call,
                                         const dispatch::args::setting_findings& args);
dispatch::CommandResult setting_findings(dispatch::CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands
