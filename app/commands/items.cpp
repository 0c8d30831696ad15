#include "app/commands/items.hpp"

#include <fmt/format.h>

#include <mutex>
#include <optional>
#include <shared_mutex>

#include "app/bot/engine.hpp"
#include "app/commands/character.hpp"
#include "app/config/bot_config_json.hpp"
#include "app/config/methods.hpp"
#include "app/config/settings_enums.hpp"
#include "app/dispatch/args.hpp"
#include "app/state.hpp"

namespace tovik_sf_lib::commands::items {

namespace {

using config::ModuleId;
using dispatch::ReplyJson;

ReplyJson module_settings_row(const std::string& key, const config::Json& value) {
  ReplyJson row = ReplyJson::object();
  row["key"] = key;
  row["value"] = ReplyJson::parse(config::json_to_text(value, false));
  if (auto options = config::settings_field_options(key)) row["options"] = *options;
  return row;
}

// The running bot's configuration, else the character's files; nothing for an index without a bot
// or a session.
std::optional<config::BotConfig> module_settings_config(AppState& state, std::size_t index) {
  {
    std::shared_lock lock(state.bots->lock);
    if (const auto it = state.bots->bots.find(index); it != state.bots->bots.end() && it->second)
      return it->second->config->get().clone();
  }
  const auto character = session_character(state, index);
  if (!character) return std::nullopt;
  const auto storage = config_storage();
  if (auto own = config::methods::load_for_character(storage, character->server_url, character->username))
    return own;
  return config::methods::load_bot_config(storage);
}

}  // namespace

CommandResult get_module_catalogue(CommandContext&, const nlohmann::json&) {
  ReplyJson entries = ReplyJson::array();
  for (const auto module : bot::default_module_order()) {
    const auto group = bot::module_group(module);
    ReplyJson entry = ReplyJson::object();
    entry["id"] = config::module_serde_name(module);
    entry["label"] = config::module_display_name(module);
    entry["group"] = group;
    entry["group_name"] = bot::module_group_name(group);
    const auto key = config::module_switch_key(module);
    entry["setting"] = key ? ReplyJson(*key) : ReplyJson(nullptr);
    entries.push_back(std::move(entry));
  }
  return entries;
}

CommandResult get_module_settings(CommandContext& call, const nlohmann::json& args) {
  const auto index = dispatch::required_arg<std::uint64_t>(call, args, "index");
  if (!index) return std::unexpected(index.error());
  const auto name = dispatch::required_arg<std::string>(call, args, "moduleId");
  if (!name) return std::unexpected(name.error());
  const auto module = config::module_id_from_value(config::Json(*name));
  if (!module) return std::unexpected(fmt::format("There is no module called {}", *name));

  const auto bot_config = module_settings_config(*call.state, *index);
  if (!bot_config) return std::unexpected(std::string(kInvalidSessionIndex));
  const auto value = config::bot_config_to_value(*bot_config);
  const auto* object = value.as_object();
  if (!object) return std::unexpected(std::string("The configuration is not an object"));

  ReplyJson rows = ReplyJson::array();
  const auto switch_key = config::module_switch_key(*module);
  if (switch_key) {
    if (const auto* found = value.find(*switch_key)) rows.push_back(module_settings_row(std::string(*switch_key), *found));
  }
  const auto word = config::module_setting_word(*module);
  for (const auto& [key, member] : *object) {
    if (switch_key && key == *switch_key) continue;
    if (key.find(word) != std::string::npos) rows.push_back(module_settings_row(key, member));
  }
  return rows;
}

}  // namespace tovik_sf_lib::commands::items
