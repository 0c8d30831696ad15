#pragma once
// The commands' argument types for the interface, from the columns of app/dispatch/commands.def.

#include <string>

namespace tsf_ui_tables {

// command_args.ts: `CommandArgs`, each command's arguments as the page sends them.
std::string command_arg_types();

}  // namespace tsf_ui_tables
