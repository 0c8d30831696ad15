#pragma once
// A character's configuration layers and its own configuration, addressed by session index.

#include <expected>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/config/methods.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib {
struct AppState;
}

namespace tovik_sf_lib::commands {

using dispatch::CommandContext;
using dispatch::CommandResult;

// The configuration files of the data folder, named by the game client's server key.
config::methods::Storage config_storage();

struct SessionCharacter {
  std::string server_url;
  std::string username;
};
// The server address and character name of a session, from the record beside its slot (the
// session's own lock is never taken); "Invalid session index" for an emptied or unknown index.
std::expected<SessionCharacter, std::string> session_character(AppState& state, std::uint64_t index);

CommandResult load_config_stufen(CommandContext& call, const nlohmann::json& args);
CommandResult save_config_stufe(CommandContext& call, const nlohmann::json& args);
CommandResult reset_config_feld(CommandContext& call, const nlohmann::json& args);
CommandResult load_character_config(CommandContext& call, const nlohmann::json& args);
CommandResult save_character_config(CommandContext& call, const nlohmann::json& args);
CommandResult get_settings_autopilot(CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands
