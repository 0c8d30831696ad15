#pragma once
// What a paired peer may run: nine of the page's commands, through the dispatcher's own table, with
// their answers as plain JSON values whose objects are in byte order of their keys.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/config/bot_config.hpp"
#include "app/dispatch/dispatcher.hpp"

namespace tovik_sf_lib::link::server {

// The session index of `args`, or "this command needs an index".
std::expected<std::uint64_t, std::string> arg_index(const nlohmann::json& args);
// The configuration of `args`, "this command needs a config" without one, or "the config could not
// be read: {}".
std::expected<config::BotConfig, std::string> arg_config(const nlohmann::json& args);

// Runs `cmd` with `args` through the entry of `table` of the same name. nlohmann::json keeps its
// members sorted by key, which gives the byte order.
std::expected<nlohmann::json, std::string> dispatch(const std::vector<dispatch::CommandEntry>& table,
                                                    dispatch::CommandContext context, std::string_view cmd,
                                                    const nlohmann::json& args);

}  // namespace tovik_sf_lib::link::server
