/*
 * Answers commands about one character's settings and game state, addressed by session index. The
 * configuration handlers first turn the index into a server address and login name with
 * session_character, which copies both out under a shared lock, so the file work afterwards holds
 * no lock on the session list. Paths and server keys come from the storage that config_storage
 * builds anew for each call. Settings are layered: the character's own layer wins over the
 * server's, that over the global one, and the defaults fill the rest. Failures travel as the
 * unexpected side of the result.
 */
#include "app/commands/character.hpp"

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "app/bot/settings_autopilot/mod.hpp"
#include "app/commands/command_clock.hpp"
#include "app/commands/session_view.hpp"
#include "app/config/bot_config_json.hpp"
#include "app/config/methods.hpp"
#include "app/dispatch/args.hpp"
#include "app/files/paths.hpp"
#include "app/state.hpp"
#include "app/views/game_state_view.hpp"
#include "core/session.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::commands {

namespace {

namespace methods = config::methods;
using config::Json;
using dispatch::ReplyJson;

// A layer as the reply's object, in its (ascending) key order.
ReplyJson reply_of(const methods::Layer& layer) {
  ReplyJson object = ReplyJson::object();
  // A layer's keys are unique, so members can be appended directly, without a search for an equal
  // key.
  auto& members = object.get_ref<ReplyJson::object_t&>();
  members.reserve(layer.size());
  for (const auto& [key, member] : layer)
    members.emplace_back(key, ReplyJson(member));
  return object;
}

// The format and version markers describe the file and are not settings. Erasing a key that is
// absent does nothing, so an empty layer may be passed.
void drop_markers(methods::Layer& layer) {
  layer.erase(std::string(methods::kStufenFormatKey));
  layer.erase(std::string(methods::kConfigVersionKey));
}

bool is_layer_file(const methods::Layer& layer) {
  const auto it = layer.find(std::string(methods::kStufenFormatKey));
  // The marker must be a number whose text is exactly 1: a missing marker, the string "1" or the
  // number 2 all fail.
  return it != layer.end() && it->second.is_number() && config::json_to_text(it->second, false) == "1";
}

}  // namespace

// The data folder can be absent, so code that dereferences data_folder has to test it first.
methods::Storage config_storage() {
  return {files::data_dir(), [](std::string_view server) { return tovik_sf_core::wire::server_key(server); }};
}

config::BotConfig config_for_character(const std::string& server_url, const std::string& character_name) {
  const auto storage = config_storage();
  if (auto own = methods::load_for_character(storage, server_url, character_name)) return std::move(*own);
  return methods::load_bot_config(storage);
}

std::expected<config::BotConfig, std::string> config_argument(const CommandContext& call,
                                                              const nlohmann::json* config) {
  // Read from the tree the call was handed: the page's and the link's messages were read once, by
  // the strict reader, with its number classes.
  return config::bot_config_from_config_arg(call.command, config);
}

CommandResult get_game_state(CommandContext& call, const dispatch::args::get_game_state& args) {
  // The list's lock is let go before the session's is waited for, so a module holding this
  // session never stalls logins and logouts.
  return view_of_session(*call.state, args.index,
                         [](tovik_sf_core::session::Session& session) -> CommandResult {
                           // The callback does not test game_state itself, so it must run only for
                           // a session that has one.
                           return view_reply(command_state_view(*session.game_state, true));
                         });
}

std::expected<SessionCharacter, std::string> session_character(AppState& state, std::uint64_t index) {
  std::shared_lock lock(state.sessions->lock);
  const auto& infos = state.sessions->list.infos;
  // The size test comes first, as it guards the element access. With three slots, index 3 fails on
  // size, while index 1 fails only if its slot was emptied.
  if (index >= infos.size() || !infos[index]) return std::unexpected(kInvalidSessionIndex);
  return SessionCharacter{infos[index]->server, infos[index]->login_name};
}

// Replies with the three stored layers and, under "herkunft", the name of the layer that decides
// each setting.
CommandResult load_config_stufen(CommandContext& call, const dispatch::args::load_config_stufen& args) {
  const auto character = session_character(*call.state, args.index);
  if (!character) return std::unexpected(character.error());
  const auto where = config_storage();
  if (!where.data_folder) return std::unexpected("no settings folder");

  auto global = methods::read_json_object(methods::global_stufe_path(*where.data_folder));
  auto server =
      methods::read_json_object(methods::server_stufe_path(where, *where.data_folder, character->server_url));
  (void)methods::load_for_character(where, character->server_url, character->username);
  // The character's file is read only after load_for_character has run, so whatever that call may
  // change on disk is seen here. Without a path, own stays empty and no setting is credited to the
  // character.
  methods::Layer own;
  if (const auto file = methods::character_stufe_path(where, character->server_url, character->username))
    own = methods::read_json_object(*file);
  drop_markers(global);
  drop_markers(server);
  drop_markers(own);

  methods::Layer origin;
  // The names come from the defaults, so a key found only in a layer's file appears in that
  // layer's object but gets no origin.
  for (const auto& [name, value] : config::bot_config_default_value().items()) {
    if (name == methods::kConfigVersionKey || name == methods::kStufenFormatKey) continue;
    // Presence decides, not the value: a setting in both global and server yields "server", even
    // if the two are equal, and one in no layer yields "vorgabe".
    const char* from = own.contains(name)      ? "charakter"
                       : server.contains(name) ? "server"
                       : global.contains(name) ? "global"
                                               : "vorgabe";
    origin[name] = Json(from);
  }
  // Members in ascending key order, as every object of the reply.
  ReplyJson out = ReplyJson::object();
  out["charakter"] = reply_of(own);
  out["global"] = reply_of(global);
  out["herkunft"] = reply_of(origin);
  out["server"] = reply_of(server);
  // The same function config_storage hands to the storage, so the reply carries the key the
  // storage works with.
  out["server_key"] = tovik_sf_core::wire::server_key(character->server_url);
  return out;
}

// Writes the global or the server layer. The index must name a live session even for the global
// layer, which does not depend on the character.
CommandResult save_config_stufe(CommandContext& call, const dispatch::args::save_config_stufe& args) {
  if (!args.werte->is_object())
    return std::unexpected(
        dispatch::invalid_args_text("werte", call.command, "invalid type: expected a map"));
  const auto character = session_character(*call.state, args.index);
  if (!character) return std::unexpected(character.error());
  const auto where = config_storage();
  if (!where.data_folder) return std::unexpected("no settings folder");
  std::filesystem::path file;
  // Names match exactly. "charakter", though load_config_stufen replies with it, is refused here;
  // save_character_config writes the character's settings.
  if (args.stufe == "global")
    file = methods::global_stufe_path(*where.data_folder);
  else if (args.stufe == "server")
    file = methods::server_stufe_path(where, *where.data_folder, character->server_url);
  else
    return std::unexpected(fmt::format("no layer called {}", dispatch::quoted_arg(args.stufe)));
  if (auto saved = methods::save_stufe(file, methods::layer_from_value(*args.werte)); !saved)
    return std::unexpected(saved.error());
  return nullptr;
}

// Removes one setting from the character's own layer, so that the server, global or default value
// applies again. True means the file was rewritten, false that there was nothing to reset.
CommandResult reset_config_feld(CommandContext& call, const dispatch::args::reset_config_feld& args) {
  const auto character = session_character(*call.state, args.index);
  if (!character) return std::unexpected(character.error());
  const auto where = config_storage();
  const auto file = methods::character_stufe_path(where, character->server_url, character->username);
  if (!file) return false;
  (void)methods::load_for_character(where, character->server_url, character->username);
  auto own = methods::read_json_object(*file);
  // A file without the marker is left untouched; an empty object has none either and ends here
  // too.
  if (!is_layer_file(own)) return false;
  // Erase returns the number of removed entries, so a setting the layer never held costs no write.
  if (own.erase(args.feld) == 0) return false;
  // Must follow the is_layer_file test, which needs the marker.
  drop_markers(own);
  if (auto saved = methods::save_stufe(*file, std::move(own)); !saved) return std::unexpected(saved.error());
  return true;
}

CommandResult load_character_config(CommandContext& call, const dispatch::args::load_character_config& args) {
  const auto character = session_character(*call.state, args.index);
  if (!character) return std::unexpected(character.error());
  const auto loaded =
      methods::load_for_character(config_storage(), character->server_url, character->username);
  // Null tells the page that no character configuration was loaded; unlike config_for_character,
  // there is no fallback to bot_config.json here.
  if (!loaded) return nullptr;
  return config::bot_config_to_ordered(*loaded);
}

CommandResult save_character_config(CommandContext& call, const dispatch::args::save_character_config& args) {
  // The configuration is checked before the session, so a bad one is reported even when the index
  // is invalid too.
  const auto config = config_argument(call, args.config);
  if (!config) return std::unexpected(config.error());
  const auto character = session_character(*call.state, args.index);
  if (!character) return std::unexpected(character.error());
  // A write that failed is the reply, not only a log line: the page must not show it as saved.
  if (auto saved =
          methods::save_for_character(config_storage(), *config, character->server_url, character->username);
      !saved)
    return std::unexpected(saved.error());
  // Null means success here, whereas from load_character_config it means nothing was found.
  return nullptr;
}

CommandResult get_settings_autopilot(CommandContext& call,
                                     const dispatch::args::get_settings_autopilot& args) {
  const auto character = session_character(*call.state, args.index);
  if (!character) return std::unexpected(character.error());
  return dispatch::ReplyValue::prewritten(
      tovik_sf_lib::bot::settings_autopilot::settings_autopilot_state_json(character->server_url,
                                                                           character->username));
}

}  // namespace tovik_sf_lib::commands
