#pragma once
// The page's snapshot (`poll`) and the game commands it sends to one character at once (`update`,
// `send_command`), with the reading of a command's JSON form that the queue shares.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"
#include "core/command/command.hpp"

namespace tovik_sf_lib {
struct AppState;
}

namespace tovik_sf_lib::commands {

// One command in its JSON form, or "Failed to parse command: {}" with the reader's message.
std::expected<tovik_sf_core::command::Command, std::string> read_command_text(std::string_view text);

// Sends the command on the session at `index` and answers its new view (without the looked-up
// players) as JSON text. The index is looked at before the text. With `again_after_loss` (only for
// a command that changes nothing on the server) a send that lost the session goes once more.
std::expected<std::string, std::string> send_command_json(AppState& state, std::size_t index,
                                                          std::string_view command_json,
                                                          bool again_after_loss = false);

// The reply of `poll` as JSON text.
std::string poll_snapshot(AppState& state, std::size_t index);

dispatch::CommandResult poll(dispatch::CommandContext& call, const dispatch::args::poll& args);
dispatch::CommandResult poll(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult update(dispatch::CommandContext& call, const dispatch::args::update& args);
dispatch::CommandResult update(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult send_command(dispatch::CommandContext& call,
                                     const dispatch::args::send_command& args);
dispatch::CommandResult send_command(dispatch::CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands
