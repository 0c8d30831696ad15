#pragma once
// check_update and install_update: the updater driven from the page; the update notices.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"
#include "app/update/updater.hpp"

namespace tovik_sf_lib::commands {

dispatch::CommandResult check_update(dispatch::CommandContext& call,
                                     const dispatch::args::check_update& args);
dispatch::CommandResult check_update(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult install_update(dispatch::CommandContext& call,
                                       const dispatch::args::install_update& args);
dispatch::CommandResult install_update(dispatch::CommandContext& call, const nlohmann::json& args);

// The page's update watcher's two desktop notices: straight to the shell's notifications, past
// every bot notification switch, mute and channel. Reply null whether or not the notice showed.
dispatch::CommandResult notify_update(dispatch::CommandContext& call,
                                      const dispatch::args::notify_update& args);
dispatch::CommandResult notify_update(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult notify_update_check_failed(dispatch::CommandContext& call,
                                                   const dispatch::args::notify_update_check_failed& args);
dispatch::CommandResult notify_update_check_failed(dispatch::CommandContext& call,
                                                   const nlohmann::json& args);

// The answer of check_update for a release (version, current_version, notes, date).
nlohmann::ordered_json update_info(const update::Release& release);

}  // namespace tovik_sf_lib::commands
