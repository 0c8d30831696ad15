#pragma once
// What a paired peer may run: the rows of commands.def marked for the link, read by their rows' own
// reader and run through the dispatcher's table, with their answers as plain JSON values whose
// objects are in byte order of their keys.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatch/dispatcher.hpp"

namespace tovik_sf_lib::link::server {

// Runs `cmd` with `args` through the entry of `table` of the same name. nlohmann::json keeps its
// members sorted by key, which gives the byte order.
std::expected<nlohmann::json, std::string> dispatch(const std::vector<dispatch::CommandEntry>& table,
                                                    dispatch::CommandContext context, std::string_view cmd,
                                                    const nlohmann::json& args);

}  // namespace tovik_sf_lib::link::server
