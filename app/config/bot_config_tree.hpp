#pragma once
// The bot configuration's readers on the tree a page message or a link call was read into, never
// on its text again.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/config/bot_config.hpp"

namespace tovik_sf_lib::config {

// As bot_config_deserialise reads a value.
std::expected<BotConfig, std::string> bot_config_from_tree(const nlohmann::json& config);
// As bot_config_from_command_args reads a value: finds "config" in `args` and words every failure as
// "invalid args `config` for command `{}`: {}".
std::expected<BotConfig, std::string> bot_config_from_command_args(std::string_view command,
                                                                   const nlohmann::json& args);
// The same for the "config" argument alone: null when the call did not send one.
std::expected<BotConfig, std::string> bot_config_from_config_arg(std::string_view command,
                                                                 const nlohmann::json* config);

}  // namespace tovik_sf_lib::config
