/*
 * Starts, stops and configures bots by session index, reports their status, and redeems a coupon
 * for one session. The functions taking AppState do the work; the CommandResult overloads unpack
 * the arguments, call them and pass a failure on as the reply's error. The session list, each
 * session slot and the map of bots have separate locks. Names and ids are copied out under the
 * session locks, so a character's configuration file is loaded without holding them.
 */
#include "app/commands/bot.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "app/bot/daily/coupon.hpp"
#include "app/bot/engine/engine.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/commands/session_view.hpp"
#include "app/config/bot_config_json.hpp"
#include "app/config/methods.hpp"
#include "app/dispatch/args.hpp"
#include "app/runtime/logging.hpp"
#include "app/state.hpp"
#include "core/json/writer.hpp"
#include "core/misc.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::commands::bot {

namespace {

namespace engine = tovik_sf_lib::bot::engine;
namespace methods = config::methods;
using tovik_sf_lib::bot::BotStatus;

// Only for failures of the shared configuration file, whose save reports a bare reason.
std::string saved_failure_text(const std::string& why) {
  return fmt::format("Settings could not be saved: {}", why);
}

// Every running bot gets `config`; the map's read lock is held across, so no start or stop of a
// bot slips in between.
template <typename Pick>
void replace_running_configs(AppState& state, const config::BotConfig& config, Pick&& pick) {
  std::shared_lock lock(state.bots->lock);
  // `pick` decides by index, so the same loop serves one bot or all of them. If nothing matches,
  // nothing happens, and the callers do not treat that as a failure.
  for (const auto& [index, handle] : state.bots->bots)
    if (handle && pick(index)) engine::replace_config(*handle, config);
}

}  // namespace

dispatch::ReplyValue bot_config_reply(const config::BotConfig& config) {
  // The page's text keeps the declaration order of the fields and of every nested record, so no span
  // of it can be moved as it stands: the link gets the same value as a sorted tree, built from the
  // configuration rather than from its text.
  return dispatch::ReplyValue::prewritten(config::bot_config_serialise(config),
                                          config::bot_config_to_value(config));
}

dispatch::ReplyValue bot_status_reply(const BotStatus& status) {
  // "Stopped", "Running" or {"Error": text}: in key order as it stands.
  return dispatch::ReplyValue::prewritten_in_key_order(tovik_sf_lib::bot::bot_status_json(status));
}

dispatch::ReplyValue bot_statuses_reply(const std::map<std::size_t, BotStatus>& statuses) {
  // Written in number order for the page; each member's span is kept, so the link writes them again
  // in byte order of their keys ("10" before "2").
  std::string out;
  // The key's text is kept beside its span because the later sort goes by text, while `statuses`
  // is ordered by number.
  std::vector<std::pair<std::string, tovik_sf_core::json::MemberSpan>> members;
  members.reserve(statuses.size());
  tovik_sf_core::json::Writer w(out, nullptr);
  w.begin_object();
  for (const auto& [index, status] : statuses) {
    auto key = std::to_string(index);
    // Measured before the key is written. From the second member on, the writer first puts a
    // comma, and the added 1 steps over it so that the span starts at the key's quote.
    const std::size_t begin = out.size() + (members.empty() ? 0 : 1);
    w.key(key);
    tovik_sf_lib::bot::write_json(w, status);
    // The span ends right after the value, before any comma that follows. For 2 and 10, both
    // stopped, the text is {"2":"Stopped","10":"Stopped"} with spans 1 to 14 and 15 to 29. The key
    // is moved only here, after the writer has used it.
    members.emplace_back(std::move(key), tovik_sf_core::json::MemberSpan{begin, out.size()});
  }
  w.end_object();
  // Reorders the spans alone and leaves the text as written: in the example, 15 to 29 now comes
  // before 1 to 14.
  std::ranges::sort(members, {}, &std::pair<std::string, tovik_sf_core::json::MemberSpan>::first);
  std::vector<tovik_sf_core::json::MemberSpan> by_key;
  by_key.reserve(members.size());
  for (const auto& member : members)
    by_key.push_back(member.second);
  // The spans are offsets into exactly this text, so the two are handed over together and the text
  // must not be altered in between.
  return dispatch::ReplyValue::prewritten(std::move(out), std::move(by_key));
}

// Drops the reason for a failed lookup; callers only learn that there is no identity to save
// under.
std::optional<SessionCharacter> slot_character(AppState& state, std::size_t index) {
  auto character = session_character(state, index);
  if (!character) return std::nullopt;
  return std::move(*character);
}

std::expected<void, std::string> start_bot(AppState& state, std::size_t index, config::BotConfig config,
                                           tovik_sf_lib::bot::EngineEnv env) {
  // The session and the identity beside it in one hold, so both name the same character.
  std::optional<SessionCharacter> character;
  // Kept apart from `character`, since a slot can hold a session without a recorded identity. Such
  // a bot starts with the passed configuration, and no character layer is saved.
  bool has_session = false;
  {
    std::shared_lock lock(state.sessions->lock);
    const auto& list = state.sessions->list;
    if (index < list.slots.size() && list.slots[index]) {
      has_session = true;
      // The records are a list of their own, so the index is checked against its length separately
      // from that of the slots.
      if (index < list.infos.size() && list.infos[index])
        character = SessionCharacter{list.infos[index]->server, list.infos[index]->login_name};
    }
  }
  const auto storage = config_storage();
  // A missing session does not end the start here: the engine is still called, as it is the one
  // that stops the old bot and reports the invalid index.
  if (has_session && character) {
    if (auto own = methods::load_for_character(storage, character->server_url, character->username))
      config = std::move(*own);
  }
  // The engine stops the old bot first and settles overlapping starts of one index. The layer is
  // saved before the handle is listed, so a bot the page sees has its file; a failed save is a
  // warning of the save itself, and the running bot is the start's effect.
  return engine::start_bot(state, index, config, std::move(env), [&] {
    // The callback reads `config` by reference. That is why `config` is passed to the engine
    // without a move, unlike `env`: a moved-from configuration would be written to the file.
    if (character)
      (void)methods::save_for_character(storage, config, character->server_url, character->username);
  });
}

void stop_bot(AppState& state, std::size_t index) {
  engine::stop_bot(state, index);
}

std::expected<std::size_t, std::string> start_all_bots(AppState& state, const config::BotConfig& config,
                                                       tovik_sf_lib::bot::EngineEnv env) {
  // The shared pointers keep the collected slots alive once the list's lock is released.
  std::vector<std::pair<std::size_t, std::shared_ptr<SessionSlot>>> collected;
  {
    std::shared_lock lock(state.sessions->lock);
    const auto& slots = state.sessions->list.slots;
    for (std::size_t index = 0; index < slots.size(); ++index)
      if (slots[index]) collected.emplace_back(index, slots[index]);
  }
  // Leaves before anything is stopped or saved, so the call has no effect when there is no
  // session.
  if (collected.empty()) return std::unexpected(std::string("No sessions available"));
  std::vector<SessionCharacter> characters;
  for (const auto& [index, slot] : collected) {
    // Waits for a game command in progress on that session.
    std::shared_lock lock(slot->lock);
    // Each collected slot adds exactly one entry, an empty one if its session is gone, so position
    // k means the same slot in both vectors.
    if (slot->session)
      characters.push_back({slot->session->server_url.text, slot->session->label()});
    else
      characters.emplace_back();
  }
  // Stopping everything at once also reaches bots whose slot is empty and therefore not among
  // those collected.
  engine::stop_all_bots(state);
  const auto storage = config_storage();
  for (std::size_t k = 0; k < collected.size(); ++k) {
    // A fresh copy for each bot, because it may be replaced by the character's file and is then
    // moved away; `config` must stay whole for the next bot and for the save at the end.
    auto chosen = config;
    // An empty name marks a slot whose session was gone, or one without a label; it has no file to
    // look for.
    if (!characters[k].username.empty()) {
      if (auto own = methods::load_for_character(storage, characters[k].server_url, characters[k].username))
        chosen = std::move(*own);
    }
    // A slot emptied since it was collected is left without a bot; it still counts.
    (void)engine::start_bot(state, collected[k].first, std::move(chosen), env);
  }
  (void)methods::save_bot_config(storage, config);
  // Counts the slots that were occupied when collected, not the bots that are running now.
  return collected.size();
}

void stop_all_bots(AppState& state) {
  engine::stop_all_bots(state);
}

// Falls back to the shared file in three cases: no slot at the index, a slot without a session,
// and a character without a file that loads.
config::BotConfig get_bot_config(AppState& state, std::size_t index) {
  const auto storage = config_storage();
  const auto slot = session_at(*state.sessions, index);
  if (!slot) return methods::load_bot_config(storage);
  std::string server, name;
  {
    std::shared_lock lock(slot->lock);
    if (!slot->session) return methods::load_bot_config(storage);
    // Copied so that the character's file can be read after the lock is gone.
    server = slot->session->server_url.text;
    name = slot->session->label();
  }
  if (auto own = methods::load_for_character(storage, server, name)) return std::move(*own);
  return methods::load_bot_config(storage);
}

std::expected<void, std::string> update_bot_config(AppState& state, std::size_t index,
                                                   const config::BotConfig& config) {
  // The running bot gets the configuration before anything is saved, so a failed save is reported
  // although the new settings are already in effect.
  replace_running_configs(state, config, [index](std::size_t at) { return at == index; });
  logging::set_logging_switches(config.diagnostic_logging, config.quiet_logging);
  const auto storage = config_storage();
  const auto character = slot_character(state, index);
  // With an identity only the character's layer is written and the shared file stays as it was.
  if (character) {
    // Its text already names the character and says it could not be saved.
    return methods::save_for_character(storage, config, character->server_url, character->username);
  }
  if (auto saved = methods::save_bot_config(storage, config); !saved)
    return std::unexpected(saved_failure_text(saved.error()));
  return {};
}

BotStatus get_bot_status(AppState& state, std::size_t index) {
  std::shared_lock lock(state.bots->lock);
  const auto it = state.bots->bots.find(index);
  // An entry with an empty handle counts as no bot, as it does in get_all_bot_statuses, which
  // leaves it out.
  if (it == state.bots->bots.end() || !it->second) return BotStatus::stopped();
  return it->second->status();
}

std::map<std::size_t, BotStatus> get_all_bot_statuses(AppState& state) {
  std::map<std::size_t, BotStatus> statuses;
  std::shared_lock lock(state.bots->lock);
  for (const auto& [index, handle] : state.bots->bots)
    if (handle) statuses.emplace(index, handle->status());
  return statuses;
}

std::expected<std::string, std::string> redeem_coupon_code(AppState& state, std::size_t index,
                                                           std::string_view code,
                                                           const dispatch::Outbound* outbound) {
  // From here on `code` is the trimmed text, so " ABC " is sent, recorded and reported as "ABC".
  // Text of white space alone ends as empty and is refused before any session is looked up.
  code = tovik_sf_core::trim_white_space(code);
  if (code.empty()) return std::unexpected(std::string("Coupon code is empty"));
  const auto slot = session_at(*state.sessions, index);
  if (!slot) return std::unexpected(std::string("Invalid session index"));
  std::string key;
  tovik_sf_lib::bot::coupon::AccountIds ids;
  {
    std::shared_lock lock(slot->lock);
    if (!slot->session || !slot->session->game_state)
      return std::unexpected(std::string("Game state not loaded yet: open the account first"));
    // The key and the ids are taken in one hold, so they belong to the same character. The lock is
    // released before the coupon is sent, so the session is not blocked during the request.
    key = session_key(*slot->session);
    const auto& game = *slot->session->game_state;
    ids = {game.character.player_id, game.payment_id, game.webshop_id};
  }
  if (!ids.loaded()) return std::unexpected(std::string("Account ids not loaded yet: try again in a moment"));
  if (!tovik_sf_lib::bot::coupon::redeem_coupon(code, ids, outbound))
    return std::unexpected(fmt::format("Coupon '{}' was rejected", dispatch::quoted_arg(code)));
  // Reached only after acceptance, and filed under the key noted earlier, even if the slot has
  // changed since.
  tovik_sf_lib::bot::process_registries().coupons.record_redeemed_coupon(key, code);
  return fmt::format("Coupon '{}' accepted", code);
}

CommandResult start_bot(CommandContext& call, const dispatch::args::start_bot& args) {
  // Arguments that give no usable configuration end the command here, before a running bot is
  // touched.
  auto config = config_argument(call, args.config);
  if (!config) return std::unexpected(config.error());
  if (auto started = start_bot(*call.state, args.index, std::move(*config)); !started)
    return std::unexpected(started.error());
  // A null reply stands for success with nothing to report; the other commands without a result do
  // the same.
  return nullptr;
}

CommandResult stop_bot(CommandContext& call, const dispatch::args::stop_bot& args) {
  stop_bot(*call.state, args.index);
  return nullptr;
}

CommandResult start_all_bots(CommandContext& call, const dispatch::args::start_all_bots& args) {
  const auto config = config_argument(call, args.config);
  if (!config) return std::unexpected(config.error());
  const auto started = start_all_bots(*call.state, *config);
  if (!started) return std::unexpected(started.error());
  return *started;
}

CommandResult stop_all_bots(CommandContext& call, const dispatch::args::stop_all_bots&) {
  stop_all_bots(*call.state);
  return nullptr;
}

CommandResult get_bot_config(CommandContext& call, const dispatch::args::get_bot_config& args) {
  return bot_config_reply(get_bot_config(*call.state, args.index));
}

CommandResult update_bot_config(CommandContext& call, const dispatch::args::update_bot_config& args) {
  const auto config = config_argument(call, args.config);
  if (!config) return std::unexpected(config.error());
  if (auto updated = update_bot_config(*call.state, args.index, *config); !updated)
    return std::unexpected(updated.error());
  return nullptr;
}

CommandResult apply_config_to_all_bots(CommandContext& call,
                                       const dispatch::args::apply_config_to_all_bots& args) {
  const auto config = config_argument(call, args.config);
  if (!config) return std::unexpected(config.error());
  // Changes the running bots and, below, the shared file, but no character's file. Since a start
  // prefers the character's own file, a bot that has one loads that file again when it is next
  // started.
  replace_running_configs(*call.state, *config, [](std::size_t) { return true; });
  if (auto saved = methods::save_bot_config(config_storage(), *config); !saved)
    return std::unexpected(saved_failure_text(saved.error()));
  return nullptr;
}

CommandResult get_bot_status(CommandContext& call, const dispatch::args::get_bot_status& args) {
  return bot_status_reply(get_bot_status(*call.state, args.index));
}

CommandResult get_all_bot_statuses(CommandContext& call, const dispatch::args::get_all_bot_statuses&) {
  return bot_statuses_reply(get_all_bot_statuses(*call.state));
}

CommandResult redeem_coupon_code(CommandContext& call, const dispatch::args::redeem_coupon_code& args) {
  auto reply = redeem_coupon_code(*call.state, args.index, args.code, call.outbound);
  if (!reply) return std::unexpected(reply.error());
  // The text is wrapped as a JSON string; a refusal has already left as the command's error.
  return dispatch::ReplyJson(*reply);
}

}  // namespace tovik_sf_lib::commands::bot
