/*
 * Declares the handlers and the one parser they share for view rectangles. Apart from read_bounds,
 * each name has two overloads, one for the command's argument struct and one for nlohmann::json,
 * and both give a CommandResult. A command that only acts replies null on success and a readable
 * text on failure; the queries reply with a value instead. read_bounds stands outside the pairs
 * because it checks one argument and yields a Bounds that the two sync commands hand on.
 */
#pragma once
// The page's Twitch commands: the viewer window and the live status, the embedded viewer with its
// drops probe, the multi viewers, and the game window.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"
#include "app/twitch/webview_embed.hpp"

namespace tovik_sf_lib::commands::twitch {

using dispatch::CommandContext;
using dispatch::CommandResult;

// The `bounds` column: {x, y, width, height} (each required, other keys ignored) or [x, y, w, h].
std::expected<webview_embed::Bounds, std::string> read_bounds(const CommandContext& call,
                                                              const nlohmann::json& bounds);

// The page argument chooses a fixed page or, for other values, the configured channel; with no
// channel configured the reply is a failure text.
CommandResult twitch_open(CommandContext& call, const dispatch::args::twitch_open& args);
CommandResult twitch_open(CommandContext& call, const nlohmann::json& args);
// Replies true or false; a missing shell counts as not open rather than as an error.
CommandResult twitch_viewer_open(CommandContext& call, const dispatch::args::twitch_viewer_open& args);
CommandResult twitch_viewer_open(CommandContext& call, const nlohmann::json& args);
CommandResult twitch_close(CommandContext& call, const dispatch::args::twitch_close& args);
CommandResult twitch_close(CommandContext& call, const nlohmann::json& args);
// Needs no shell: the reply is built from the current live status alone.
CommandResult twitch_status(CommandContext& call, const dispatch::args::twitch_status& args);
CommandResult twitch_status(CommandContext& call, const nlohmann::json& args);

// Places the embedded view at the given bounds. mini is optional and counts as false when absent.
CommandResult twitch_embed_sync(CommandContext& call, const dispatch::args::twitch_embed_sync& args);
CommandResult twitch_embed_sync(CommandContext& call, const nlohmann::json& args);
CommandResult twitch_embed_navigate(CommandContext& call, const dispatch::args::twitch_embed_navigate& args);
CommandResult twitch_embed_navigate(CommandContext& call, const nlohmann::json& args);
CommandResult twitch_embed_hide(CommandContext& call, const dispatch::args::twitch_embed_hide& args);
CommandResult twitch_embed_hide(CommandContext& call, const nlohmann::json& args);
CommandResult twitch_embed_close(CommandContext& call, const dispatch::args::twitch_embed_close& args);
CommandResult twitch_embed_close(CommandContext& call, const nlohmann::json& args);
// Without a shell the reply is still an object, with present set to false and the last probe
// filled in.
CommandResult twitch_embed_state(CommandContext& call, const dispatch::args::twitch_embed_state& args);
CommandResult twitch_embed_state(CommandContext& call, const nlohmann::json& args);
CommandResult twitch_logout(CommandContext& call, const dispatch::args::twitch_logout& args);
CommandResult twitch_logout(CommandContext& call, const nlohmann::json& args);

// The multi commands pick a viewer by slot. State, hide and close_all take no slot and so address
// the whole set.
CommandResult twitch_multi_sync(CommandContext& call, const dispatch::args::twitch_multi_sync& args);
CommandResult twitch_multi_sync(CommandContext& call, const nlohmann::json& args);
CommandResult twitch_multi_navigate(CommandContext& call, const dispatch::args::twitch_multi_navigate& args);
CommandResult twitch_multi_navigate(CommandContext& call, const nlohmann::json& args);
CommandResult twitch_multi_play(CommandContext& call, const dispatch::args::twitch_multi_play& args);
CommandResult twitch_multi_play(CommandContext& call, const nlohmann::json& args);
// Replies an array when there is no shell, and then an empty one.
CommandResult twitch_multi_state(CommandContext& call, const dispatch::args::twitch_multi_state& args);
CommandResult twitch_multi_state(CommandContext& call, const nlohmann::json& args);
CommandResult twitch_multi_hide(CommandContext& call, const dispatch::args::twitch_multi_hide& args);
CommandResult twitch_multi_hide(CommandContext& call, const nlohmann::json& args);
CommandResult twitch_multi_close(CommandContext& call, const dispatch::args::twitch_multi_close& args);
CommandResult twitch_multi_close(CommandContext& call, const nlohmann::json& args);
CommandResult twitch_multi_close_all(CommandContext& call,
                                     const dispatch::args::twitch_multi_close_all& args);
CommandResult twitch_multi_close_all(CommandContext& call, const nlohmann::json& args);

// The one command here that needs call.state as well as the shell, because its index is handed on
// together with the application state.
CommandResult twitch_link_open(CommandContext& call, const dispatch::args::twitch_link_open& args);
CommandResult twitch_link_open(CommandContext& call, const nlohmann::json& args);
// Like twitch_viewer_open, a plain true or false that never fails for want of a shell.
CommandResult twitch_link_open_now(CommandContext& call, const dispatch::args::twitch_link_open_now& args);
CommandResult twitch_link_open_now(CommandContext& call, const nlohmann::json& args);
CommandResult twitch_link_close(CommandContext& call, const dispatch::args::twitch_link_close& args);
CommandResult twitch_link_close(CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands::twitch
