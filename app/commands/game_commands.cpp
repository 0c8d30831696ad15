/*
 * Turns page requests into JSON replies, either from state already in memory or by sending one
 * game command and showing the state that results. The polling path takes shared locks and visits
 * the bots first, then one session, then the queue length, letting go of each of its locks before
 * the next step. The two sending commands meet in send_command_json, which parses first, holds the
 * session's lock exclusively for the send, and writes the JSON after letting go. Replies leave as
 * finished text wrapped by ReplyValue::prewritten, so no JSON tree is built from them here.
 */
#include "app/commands/game_commands.hpp"

#include <fmt/format.h>

#include <mutex>
#include <shared_mutex>

#include "app/bot/engine/engine.hpp"
#include "app/commands/command_clock.hpp"
#include "app/commands/queue/command_queue.hpp"
#include "app/config/settings_enums.hpp"
#include "app/dispatch/args.hpp"
#include "app/state.hpp"
#include "app/views/game_state_view.hpp"
#include "core/command/json_form.hpp"
#include "core/json/append_string.hpp"
#include "core/json/dom.hpp"
#include "core/json/writer.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::commands {

namespace {

// The sentinel is tested first, then the table's size, so a number past the end gives no name
// instead of an out-of-range read. The caller writes the missing name as JSON null.
std::optional<std::string_view> poll_module_name(std::uint8_t module) {
  const auto names = config::module_names();
  if (module == tovik_sf_lib::bot::kNoModule || module >= names.size()) return std::nullopt;
  return names[module];
}

}  // namespace

std::expected<tovik_sf_core::command::Command, std::string> read_command_text(std::string_view text) {
  auto command = tovik_sf_core::command::parse_command_json(text);
  if (!command)
    return std::unexpected(fmt::format("Failed to parse command: {}", command.error().to_string()));
  return std::move(*command);
}

std::expected<std::string, std::string> send_command_json(AppState& state, std::size_t index,
                                                          std::string_view command_json,
                                                          bool again_after_loss) {
  const auto slot = session_at(*state.sessions, index);
  if (!slot) return std::unexpected(std::string(kInvalidSessionIndex));
  // Parsing comes before the lock, so malformed text never makes other users of the session wait.
  auto command = read_command_text(command_json);
  if (!command) return std::unexpected(command.error());
  std::unique_lock lock(slot->lock);
  // A slot can exist without a session, and that can only be judged while its lock is held. The
  // caller gets the same text as for an unknown index.
  if (!slot->session) return std::unexpected(std::string(kInvalidSessionIndex));
  auto& session = *slot->session;
  // If the send fails while game_state is still there, it is not repeated, whatever
  // again_after_loss says. When it is repeated, the second result replaces the first, so the error
  // reported is that of the last attempt.
  auto sent = session.send_command(*command);
  // A lost session drops the state; a read-only command may go once more, logging in first.
  if (!sent && again_after_loss && !session.game_state) sent = session.send_command(*command);
  if (!sent) return std::unexpected(sent.error().to_string());
  // Success of the send does not prove that a state exists, and the view below dereferences it.
  if (!session.game_state) return std::unexpected(std::string("No game state after command"));
  // The view reads the session's state and so is built under the lock; turning it into text needs
  // only the view and happens after the unlock.
  auto view = command_state_view(*session.game_state, false);
  lock.unlock();
  return view::view_to_json(std::move(view));
}

std::string poll_snapshot(AppState& state, std::size_t index) {
  // The three bot objects are written by hand: one pass, no JSON tree per bot.
  std::string statuses = "{", tasks = "{", modules = "{";
  {
    // Held across the whole pass, so a start or stop waits for it.
    std::shared_lock lock(state.bots->lock);
    for (const auto& [at, handle] : state.bots->bots) {
      if (!handle) continue;
      // The size of statuses alone decides the comma, which works because all three strings gain
      // an entry in the same pass. With bots 0 and 3 the keys are "0": and then ,"3":, and a
      // skipped empty handle leaves no stray comma. The closing braces are added when the reply is
      // put together.
      const auto key = fmt::format("{}\"{}\":", statuses.size() > 1 ? "," : "", at);
      statuses += key;
      tovik_sf_core::json::Writer w(statuses, nullptr);
      tovik_sf_lib::bot::write_json(w, handle->status());
      tasks += key;
      tovik_sf_core::json::append_string(tasks, handle->current_task());
      modules += key;
      if (const auto name = poll_module_name(handle->current_module->get()))
        tovik_sf_core::json::append_string(modules, *name);
      else
        modules += "null";
    }
  }
  // This null stays when the index has no slot, session or game state, so the page still gets the
  // bots and the queue length.
  std::string game_state = "null";
  if (const auto slot = session_at(*state.sessions, index)) {
    std::optional<view::GameStateView> view;
    {
      std::shared_lock lock(slot->lock);
      if (slot->session && slot->session->game_state)
        view.emplace(command_state_view(*slot->session->game_state, false));
    }
    if (view) game_state = view::view_to_json(std::move(*view));
  }
  const auto waiting = queue::queue_length(*state.queue);
  std::string out;
  // The fixed text below takes 63 characters, which leaves 33 of the 96 for the queue length; a
  // 64-bit number needs at most 20.
  out.reserve(statuses.size() + tasks.size() + modules.size() + game_state.size() + 96);
  out += "{\"statuses\":";
  out += statuses;
  out += "},\"tasks\":";
  out += tasks;
  out += "},\"modules\":";
  out += modules;
  out += "},\"game_state\":";
  out += game_state;
  out += ",\"queue_len\":";
  out += std::to_string(waiting);
  out += '}';
  return out;
}

dispatch::CommandResult poll(dispatch::CommandContext& call, const dispatch::args::poll& args) {
  return dispatch::ReplyValue::prewritten(poll_snapshot(*call.state, args.index));
}

dispatch::CommandResult update(dispatch::CommandContext& call, const dispatch::args::update& args) {
  // Written by the command table's own writer, so `Update` reads back the way the page sends it.
  const auto text = tovik_sf_core::json::tree_text(tovik_sf_core::command::to_json_value(
      tovik_sf_core::command::Command(tovik_sf_core::command::cmd::Update{})));
  // The true allows the second send, which suits Update because it only asks for the state.
  auto view = send_command_json(*call.state, args.index, text, true);
  if (!view) return std::unexpected(view.error());
  return dispatch::ReplyValue::prewritten(std::move(*view));
}

dispatch::CommandResult send_command(dispatch::CommandContext& call,
                                     const dispatch::args::send_command& args) {
  // The default of one attempt applies: the page may send any command, and repeating one that
  // changes something could carry it out twice.
  auto view = send_command_json(*call.state, args.index, args.text);
  if (!view) return std::unexpected(view.error());
  return dispatch::ReplyValue::prewritten(std::move(*view));
}

}  // namespace tovik_sf_lib::commands
