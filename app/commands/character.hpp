#pragma once
// A character's configuration layers and its own configuration, addressed by session index.

#include <expected>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/config/methods.hpp"
#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib {
struct AppState;
}
namespace tovik_sf_lib::config {
struct BotConfig;
}
namespace tovik_sf_lib::config::methods {
struct Storage;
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

// The character's layered configuration, else bot_config.json (which falls back to the defaults).
config::BotConfig config_for_character(const std::string& server_url, const std::string& character_name);

// The "config" column of a command (null when not sent) as a whole configuration.
std::expected<config::BotConfig, std::string> config_argument(const CommandContext& call,
                                                              const nlohmann::json* config);

// The game state view of a session with the looked-up players and guilds; null for an unknown index,
// an emptied slot or a session without a game state yet.
CommandResult get_game_state(CommandContext& call, const dispatch::args::get_game_state& args);
CommandResult get_game_state(CommandContext& call, const nlohmann::json& args);

CommandResult load_config_stufen(CommandContext& call, const dispatch::args::load_config_stufen& args);
CommandResult load_config_stufen(CommandContext& call, const nlohmann::json& args);
CommandResult save_config_stufe(CommandContext& call, const dispatch::args::save_config_stufe& args);
CommandResult save_config_stufe(CommandContext& call, const nlohmann::json& args);
CommandResult reset_config_feld(CommandContext& call, const dispatch::args::reset_config_feld& args);
CommandResult reset_config_feld(CommandContext& call, const nlohmann::json& args);
CommandResult load_character_config(CommandContext& call, const dispatch::args::load_character_config& args);
CommandResult load_character_config(CommandContext& call, const nlohmann::json& args);
CommandResult save_character_config(CommandContext& call, const dispatch::args::save_character_config& args);
CommandResult save_character_config(CommandContext& call, const nlohmann::json& args);
CommandResult get_settings_autopilot(CommandContext& call,
                                     const dispatch::args::get_settings_autopilot& args);
CommandResult get_settings_autopilot(CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands
