/*
 * Turns JSON text into game commands, keeps them in a shared list and sends them from one loop.
 * Queueing parses the text, takes an id, appends under the queue's lock and then signals; the loop
 * wakes on that signal and drains the list from the front. The queue's lock covers only the list
 * itself and is not held during a send, so new commands can join while one is on its way. The
 * result of a send goes to the log only, not to whoever queued the command.
 */
#include "app/commands/queue/command_queue.hpp"

#include <fmt/format.h>

#include <mutex>

#include "app/commands/game_commands.hpp"
#include "app/dispatch/args.hpp"
#include "core/log.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::queue {

namespace {

// The logger is fetched on first use and then kept, so nothing is looked up while the program's
// static objects are still being set up.
const std::shared_ptr<spdlog::logger>& queue_log() {
  static const auto made = tovik_sf_core::log::get("tovik_sf_lib::queue");
  return made;
}

const std::shared_ptr<spdlog::logger>& queue_command_log() {
  static const auto made = tovik_sf_core::log::get("tovik_sf_lib::commands::character");
  return made;
}

// Reading and removing happen in one hold of the lock, so a command is handed out once. An empty
// result is what ends the inner loop of the processor.
std::optional<QueuedCommand> queue_take_first(SharedQueue& queue) {
  std::lock_guard lock(queue.lock);
  if (queue.commands.empty()) return std::nullopt;
  auto first = std::move(queue.commands.front());
  queue.commands.pop_front();
  return first;
}

// The command has already left the queue here, so one that is skipped or fails is not tried again.
void send_queued(SharedSessions& sessions, const QueuedCommand& queued, std::stop_token stop) {
  // The log names the command by id only, so no credential command's fields reach it.
  queue_log()->info("Processing queued command #{} for session {}", queued.id, queued.index);
  const auto slot = session_at(sessions, queued.index);
  if (!slot) {
    queue_log()->warn("Queued command #{} skipped: session {} not found", queued.id, queued.index);
    return;
  }
  // The session pointer is looked at only under the slot's lock, since a slot can exist without a
  // session. The lock stays held through the send, so other users of this slot wait until it ends.
  std::unique_lock lock(slot->lock);
  if (!slot->session) {
    queue_log()->warn("Queued command #{} skipped: session {} not found", queued.id, queued.index);
    return;
  }
  if (auto sent = slot->session->send_command(queued.command, stop); !sent)
    queue_log()->warn("Queued command #{} failed: {}", queued.id, sent.error().to_string());
  else
    queue_log()->info("Queued command #{} succeeded", queued.id);
}

}  // namespace

std::expected<std::uint64_t, std::string> queue_command(AppState& state, std::size_t index,
                                                        std::string_view command_json) {
  auto command = commands::read_command_text(command_json);
  if (!command) return std::unexpected(command.error());
  // Gives the old value: a counter at 7 yields id 7 and moves to 8. The id is taken before the
  // queue's lock, so with two callers at once the sending order follows the list, not the ids.
  const auto id = state.queue_next_id->fetch_add(1);
  {
    std::lock_guard lock(state.queue->lock);
    state.queue->commands.push_back(QueuedCommand{id, index, std::move(*command)});
  }
  // Signalled only after the append; a processor woken earlier could find the list empty and go
  // back to waiting.
  state.queue_wake->notify();
  queue_command_log()->info("Queued command #{} for session {}", id, index);
  return id;
}

// Counts waiting commands only; the one being sent has already been taken off.
std::size_t queue_length(SharedQueue& queue) {
  std::lock_guard lock(queue.lock);
  return queue.commands.size();
}

void run_command_queue(std::shared_ptr<SharedSessions> sessions, std::shared_ptr<SharedQueue> queue,
                       std::shared_ptr<WakeSignal> wake, std::stop_token stop,
                       tovik_sf_core::clock::Clock& clock) {
  queue_log()->info("Command queue processor started");
  while (wake->wait(stop)) {
    // After each command the queue is looked at again without a signal, until it is empty.
    while (auto queued = queue_take_first(*queue)) {
      send_queued(*sessions, *queued, stop);
      // The pause also follows the last command, so one that arrives just after the list ran empty
      // still keeps its distance. A pause cut short ends the processor and leaves the remaining
      // commands in the list.
      if (!clock.sleep_for(kQueuePause, stop)) return;
    }
  }
}

dispatch::CommandResult queue_command(dispatch::CommandContext& call,
                                      const dispatch::args::queue_command& args) {
  auto id = queue_command(*call.state, args.index, args.text);
  if (!id) return std::unexpected(id.error());
  return *id;
}

dispatch::CommandResult get_queue_status(dispatch::CommandContext& call,
                                         const dispatch::args::get_queue_status&) {
  return queue_length(*call.state->queue);
}

}  // namespace tovik_sf_lib::queue
