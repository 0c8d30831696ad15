#pragma once
// The log page's commands: the in-memory entries, the tail of today's file, the logs folder.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::commands {

using Result = dispatch::CommandResult;

Result get_logs(dispatch::CommandContext& call, const dispatch::args::get_logs& args);
Result get_logs(dispatch::CommandContext& call, const nlohmann::json& args);
Result get_logs_since(dispatch::CommandContext& call, const dispatch::args::get_logs_since& args);
Result get_logs_since(dispatch::CommandContext& call, const nlohmann::json& args);
Result clear_logs(dispatch::CommandContext& call, const dispatch::args::clear_logs& args);
Result clear_logs(dispatch::CommandContext& call, const nlohmann::json& args);
Result get_error_logs(dispatch::CommandContext& call, const dispatch::args::get_error_logs& args);
Result get_error_logs(dispatch::CommandContext& call, const nlohmann::json& args);
Result read_full_log(dispatch::CommandContext& call, const dispatch::args::read_full_log& args);
Result read_full_log(dispatch::CommandContext& call, const nlohmann::json& args);
Result get_log_dir(dispatch::CommandContext& call, const dispatch::args::get_log_dir& args);
Result get_log_dir(dispatch::CommandContext& call, const nlohmann::json& args);
Result open_logs_folder(dispatch::CommandContext& call, const dispatch::args::open_logs_folder& args);
Result open_logs_folder(dispatch::CommandContext& call, const nlohmann::json& args);

inline constexpr std::uint64_t kDefaultLogReadBytes = 4'000'000;

// The last `max_bytes` bytes of today's log file as text (invalid UTF-8 as U+FFFD); empty when
// there is no file or it cannot be read.
std::string read_today_log_tail(std::uint64_t max_bytes);

}  // namespace tovik_sf_lib::commands
