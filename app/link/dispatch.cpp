#include "app/link/dispatch.hpp"

#include <array>

#include <fmt/format.h>

#include "app/config/bot_config_json.hpp"
#include "app/config/bot_config_tree.hpp"
#include "app/dispatch/args.hpp"
#include "core/json/dom.hpp"

namespace tovik_sf_lib::link::server {
namespace {

struct LinkCall {
  std::string_view name;
  bool needs_index;
  bool needs_config;
  bool answers_null;  // the bot actions answer null whatever the body gave
};

constexpr std::array<LinkCall, 9> kCalls = {{
    {"get_characters", false, false, false},
    {"get_account_overviews", false, false, false},
    {"get_all_bot_statuses", false, false, false},
    {"get_game_state", true, false, false},
    {"get_bot_config", true, false, false},
    {"get_bot_status", true, false, false},
    {"stop_bot", true, false, true},
    {"start_bot", true, true, true},
    {"update_bot_config", true, true, true},
}};

std::string refusal(std::string_view cmd) {
  return fmt::format(
      "\"{}\" cannot be done over a direct link yet. Accounts hosted on the Tovik SF web service support the "
      "full set of calls.",
      cmd);
}

}  // namespace

std::expected<std::uint64_t, std::string> arg_index(const nlohmann::json& args) {
  const auto it = args.is_object() ? args.find("index") : args.end();
  if (it == args.end()) return std::unexpected("this command needs an index");
  auto index = dispatch::convert_arg<std::uint64_t>(*it);
  if (!index) return std::unexpected("this command needs an index");
  return *index;
}

std::expected<config::BotConfig, std::string> arg_config(const nlohmann::json& args) {
  const auto it = args.is_object() ? args.find("config") : args.end();
  if (!args.is_object() || it == args.end()) return std::unexpected("this command needs a config");
  // The page's reader of the argument, on the tree the call was read into.
  auto config = config::bot_config_from_tree(*it);
  if (!config) return std::unexpected(fmt::format("the config could not be read: {}", config.error()));
  return config;
}

std::expected<nlohmann::json, std::string> dispatch(const std::vector<dispatch::CommandEntry>& table,
                                                    dispatch::CommandContext context, std::string_view cmd,
                                                    const nlohmann::json& args) {
  const LinkCall* call = nullptr;
  for (const auto& known : kCalls)
    if (known.name == cmd) call = &known;
  if (!call) return std::unexpected(refusal(cmd));

  nlohmann::json body_args = nlohmann::json::object();
  if (call->needs_index) {
    const auto index = arg_index(args);
    if (!index) return std::unexpected(index.error());
    body_args["index"] = *index;
  }
  if (call->needs_config) {
    if (auto config = arg_config(args); !config) return std::unexpected(config.error());
    body_args["config"] = args["config"];
  }

  const dispatch::CommandEntry* entry = nullptr;
  for (const auto& row : table)
    if (row.name == cmd) entry = &row;
  if (!entry) return std::unexpected(dispatch::not_found_text(cmd));
  context.command = entry->name;
  dispatch::CommandResult result = entry->body(context, body_args);
  if (!result) return std::unexpected(result.error());
  if (call->answers_null) return nlohmann::json(nullptr);
  // As a sorted tree: the reply's own member order is the page's, not the link's. A built reply is
  // copied node by node; a pre-written one (the game state's view) is read once, by the strict reader.
  if (!result->is_text()) return nlohmann::json(result->json());
  auto value = tovik_sf_core::json::parse_tree(result->text());
  if (!value) return std::unexpected("could not serialise the answer: the reply is not JSON");
  return std::move(*value);
}

}  // namespace tovik_sf_lib::link::server
