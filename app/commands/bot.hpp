#pragma once
// Starting, stopping and configuring the bot of a session index, and reading how the bots stand.
// The functions are what the page's commands and the link call; the bodies only read arguments.

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bot/engine/mod.hpp"
#include "app/commands/character.hpp"
#include "app/config/bot_config.hpp"
#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace date {
class time_zone;
}
namespace tovik_sf_core::session {
struct Session;
}

namespace tovik_sf_lib::commands::bot {

using dispatch::CommandContext;
using dispatch::CommandResult;

// The server address and character name recorded beside a session slot; nothing for an index past
// the list or one without a record.
std::optional<SessionCharacter> slot_character(AppState& state, std::size_t index);

// Replaces whatever bot runs for `index`. A character's own configuration file beats `config`; the
// chosen configuration is saved as the character's layer. Fails only with "Invalid session index"
// (after the old bot of that index is stopped).
std::expected<void, std::string> start_bot(AppState& state, std::size_t index, config::BotConfig config,
                                           tovik_sf_lib::bot::EngineEnv env = {});
void stop_bot(AppState& state, std::size_t index);
// Restarts a bot for every occupied slot (its own configuration file, else `config`), stops the bots
// of slots that emptied, and stores `config` as bot_config.json. The number of sessions, or "No
// sessions available" with nothing stopped or started.
std::expected<std::size_t, std::string> start_all_bots(AppState& state, const config::BotConfig& config,
                                                       tovik_sf_lib::bot::EngineEnv env = {});
void stop_all_bots(AppState& state);

// The configuration that applies to the character at `index`: its own file, else bot_config.json.
config::BotConfig get_bot_config(AppState& state, std::size_t index);
// Hands `config` to the running bot of `index` (if any), applies its logging switches and stores it
// (the character's layer, or bot_config.json without an identity). Fails only when the save failed:
// "Settings could not be saved: {}".
std::expected<void, std::string> update_bot_config(AppState& state, std::size_t index,
                                                   const config::BotConfig& config);

// Stopped for an index without a bot.
tovik_sf_lib::bot::BotStatus get_bot_status(AppState& state, std::size_t index);
std::map<std::size_t, tovik_sf_lib::bot::BotStatus> get_all_bot_statuses(AppState& state);

// The replies of the three bot readers the link also answers: the page's text, with what the link
// needs to send it in key order without reading it back.
dispatch::ReplyValue bot_config_reply(const config::BotConfig& config);
dispatch::ReplyValue bot_status_reply(const tovik_sf_lib::bot::BotStatus& status);
dispatch::ReplyValue bot_statuses_reply(const std::map<std::size_t, tovik_sf_lib::bot::BotStatus>& statuses);

CommandResult start_bot(CommandContext& call, const dispatch::args::start_bot& args);
CommandResult start_bot(CommandContext& call, const nlohmann::json& args);
CommandResult stop_bot(CommandContext& call, const dispatch::args::stop_bot& args);
CommandResult stop_bot(CommandContext& call, const nlohmann::json& args);
CommandResult start_all_bots(CommandContext& call, const dispatch::args::start_all_bots& args);
CommandResult start_all_bots(CommandContext& call, const nlohmann::json& args);
CommandResult stop_all_bots(CommandContext& call, const dispatch::args::stop_all_bots& args);
CommandResult stop_all_bots(CommandContext& call, const nlohmann::json& args);
CommandResult get_bot_config(CommandContext& call, const dispatch::args::get_bot_config& args);
CommandResult get_bot_config(CommandContext& call, const nlohmann::json& args);
CommandResult update_bot_config(CommandContext& call, const dispatch::args::update_bot_config& args);
CommandResult update_bot_config(CommandContext& call, const nlohmann::json& args);
CommandResult apply_config_to_all_bots(CommandContext& call,
                                       const dispatch::args::apply_config_to_all_bots& args);
CommandResult apply_config_to_all_bots(CommandContext& call, const nlohmann::json& args);
CommandResult get_bot_status(CommandContext& call, const dispatch::args::get_bot_status& args);
CommandResult get_bot_status(CommandContext& call, const nlohmann::json& args);
CommandResult get_all_bot_statuses(CommandContext& call, const dispatch::args::get_all_bot_statuses& args);
CommandResult get_all_bot_statuses(CommandContext& call, const nlohmann::json& args);

// One code typed by the user, for one character: the reply text, or the failure's. Recorded only
// when the coupon page accepted it; the record is not consulted.
std::expected<std::string, std::string> redeem_coupon_code(AppState& state, std::size_t index,
                                                           std::string_view code,
                                                           const dispatch::Outbound* outbound = nullptr);
CommandResult redeem_coupon_code(CommandContext& call, const dispatch::args::redeem_coupon_code& args);
CommandResult redeem_coupon_code(CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands::bot

namespace tovik_sf_lib::commands::bot {

// One summary row per open session, in list order (app/commands/bot_overviews.cpp).
std::vector<dispatch::ReplyJson> get_account_overviews(AppState& state);
// One row from what the collection noted: the bot's status and task text when it has a bot, the
// character's own configuration when it has one. `zone` is taken once per reply.
dispatch::ReplyJson account_overview_row(std::size_t index, const tovik_sf_core::session::Session& session,
                                         const std::optional<tovik_sf_lib::bot::BotStatus>& status,
                                         const std::string& task, const std::optional<config::BotConfig>& own,
                                         const date::time_zone* zone);
CommandResult get_account_overviews(CommandContext& call, const dispatch::args::get_account_overviews& args);
CommandResult get_account_overviews(CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands::bot
