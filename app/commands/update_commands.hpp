#pragma once
// check_update and install_update: the updater driven from the page.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_context.hpp"
#include "app/update/updater.hpp"

namespace tovik_sf_lib::commands {

dispatch::CommandResult check_update(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult install_update(dispatch::CommandContext& call, const nlohmann::json& args);

// The answer of check_update for a release (version, current_version, notes, date).
nlohmann::ordered_json update_info(const update::Release& release);

}  // namespace tovik_sf_lib::commands
