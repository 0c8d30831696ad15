/*
 * Declares the handlers that read and save settings, export and restore a backup, and report what
 * the bots are doing. Each command comes as a pair of overloads under one name: one takes the
 * command's own argument struct from dispatch::args, the other takes nlohmann::json. Both answer
 * with a CommandResult, so a caller reads the reply the same way whichever it used.
 */
#pragma once
// The application settings, the settings backup file and the bots' current-task texts.

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::commands {

using dispatch::CommandContext;
using dispatch::CommandResult;

// The type of the second argument alone picks the overload, so pass a named struct or a json
// value; a bare {} would not say which of the two is meant.
CommandResult get_app_settings(CommandContext& call, const dispatch::args::get_app_settings& args);
CommandResult get_app_settings(CommandContext& call, const nlohmann::json& args);
CommandResult save_app_settings(CommandContext& call, const dispatch::args::save_app_settings& args);
CommandResult save_app_settings(CommandContext& call, const nlohmann::json& args);
CommandResult set_character_skipped(CommandContext& call, const dispatch::args::set_character_skipped& args);
CommandResult set_character_skipped(CommandContext& call, const nlohmann::json& args);
CommandResult set_auto_start_windows(CommandContext& call,
                                     const dispatch::args::set_auto_start_windows& args);
CommandResult set_auto_start_windows(CommandContext& call, const nlohmann::json& args);

CommandResult export_backup(CommandContext& call, const dispatch::args::export_backup& args);
CommandResult export_backup(CommandContext& call, const nlohmann::json& args);
CommandResult import_backup(CommandContext& call, const dispatch::args::import_backup& args);
CommandResult import_backup(CommandContext& call, const nlohmann::json& args);

CommandResult get_current_task(CommandContext& call, const dispatch::args::get_current_task& args);
CommandResult get_current_task(CommandContext& call, const nlohmann::json& args);
CommandResult get_all_current_tasks(CommandContext& call, const dispatch::args::get_all_current_tasks& args);
CommandResult get_all_current_tasks(CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands
