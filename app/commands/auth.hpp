/*
 * Each command is declared twice: one overload takes its arguments as a typed struct, the other
 * takes raw JSON. Both return a CommandResult, which carries either the reply or an error text.
 * Commands that take an index refer to a position in the shared session list, which stays the same
 * when another character logs out.
 */
#pragma once
// Logging characters in and out, the character lists, the saved game logins and their proxies.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::commands {

using dispatch::CommandContext;
using dispatch::CommandResult;

CommandResult auto_login_all(CommandContext& call, const dispatch::args::auto_login_all& args);
CommandResult auto_login_all(CommandContext& call, const nlohmann::json& args);
CommandResult retry_the_accounts_still_out(CommandContext& call,
                                           const dispatch::args::retry_the_accounts_still_out& args);
CommandResult retry_the_accounts_still_out(CommandContext& call, const nlohmann::json& args);
// Sends a fresh command on the existing session and answers true. The session object is kept, so
// the character keeps its index.
CommandResult reconnect_character(CommandContext& call, const dispatch::args::reconnect_character& args);
CommandResult reconnect_character(CommandContext& call, const nlohmann::json& args);
CommandResult known_characters(CommandContext& call, const dispatch::args::known_characters& args);
CommandResult known_characters(CommandContext& call, const nlohmann::json& args);
CommandResult get_characters(CommandContext& call, const dispatch::args::get_characters& args);
CommandResult get_characters(CommandContext& call, const nlohmann::json& args);

CommandResult login_direct(CommandContext& call, const dispatch::args::login_direct& args);
CommandResult login_direct(CommandContext& call, const nlohmann::json& args);
CommandResult login_sso(CommandContext& call, const dispatch::args::login_sso& args);
CommandResult login_sso(CommandContext& call, const nlohmann::json& args);
// Unlike login_sso, it takes a user agent and a proxy for this login, and no list of servers.
CommandResult login_sso_with_options(CommandContext& call,
                                     const dispatch::args::login_sso_with_options& args);
CommandResult login_sso_with_options(CommandContext& call, const nlohmann::json& args);
// Needs a saved password for the name. A known server leads to a direct login, otherwise to SSO.
CommandResult quick_login(CommandContext& call, const dispatch::args::quick_login& args);
CommandResult quick_login(CommandContext& call, const nlohmann::json& args);
CommandResult sso_servers(CommandContext& call, const dispatch::args::sso_servers& args);
CommandResult sso_servers(CommandContext& call, const nlohmann::json& args);
// Stops the index's bot before the session is removed, and answers null even when the index holds
// nobody.
CommandResult logout(CommandContext& call, const dispatch::args::logout& args);
CommandResult logout(CommandContext& call, const nlohmann::json& args);

CommandResult save_credentials(CommandContext& call, const dispatch::args::save_credentials& args);
CommandResult save_credentials(CommandContext& call, const nlohmann::json& args);
CommandResult delete_credentials(CommandContext& call, const dispatch::args::delete_credentials& args);
CommandResult delete_credentials(CommandContext& call, const nlohmann::json& args);
// The reply holds no password, only a flag that one is stored, and a proxy address without its
// login part.
CommandResult get_saved_credentials(CommandContext& call, const dispatch::args::get_saved_credentials& args);
CommandResult get_saved_credentials(CommandContext& call, const nlohmann::json& args);

CommandResult set_account_proxy(CommandContext& call, const dispatch::args::set_account_proxy& args);
CommandResult set_account_proxy(CommandContext& call, const nlohmann::json& args);
// An unusable endpoint is a command error; a proxy that does not work is a normal reply with its
// error field set.
CommandResult check_account_proxy(CommandContext& call, const dispatch::args::check_account_proxy& args);
CommandResult check_account_proxy(CommandContext& call, const nlohmann::json& args);

// The address-check endpoint's answer {"ip": "<the address it saw>"}: that address, or the text the
// check reports. A body longer than kProxyEchoBytes or nested deeper than kProxyEchoDepth is refused
// before it is read.
inline constexpr std::size_t kProxyEchoBytes = std::size_t{64} << 10;
inline constexpr std::uint32_t kProxyEchoDepth = 16;
// Returns the text found under "ip" without validating its form, so callers should treat it as
// text for display.
std::expected<std::string, std::string> read_proxy_echo(std::string_view body);

}  // namespace tovik_sf_lib::commands
