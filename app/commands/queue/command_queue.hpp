#pragma once
// The page's command queue: `queue_command` reads a game command and appends it; one processor,
// started once by the set-up hook, sends the queued commands oldest first, one at a time, with a
// pause after each so that queued commands leave at most twice a second.

#include <chrono>
#include <memory>
#include <stop_token>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"
#include "app/state.hpp"
#include "core/clock.hpp"

namespace tovik_sf_lib::queue {

inline constexpr std::chrono::milliseconds kQueuePause{500};

// The id given to the queued command, or "Failed to parse command: {}" (no id used up then).
std::expected<std::uint64_t, std::string> queue_command(AppState& state, std::size_t index,
                                                        std::string_view command_json);
std::size_t queue_length(SharedQueue& queue);

// Runs until `stop` is requested; the pause and the wait both end at once then.
void run_command_queue(std::shared_ptr<SharedSessions> sessions, std::shared_ptr<SharedQueue> queue,
                       std::shared_ptr<WakeSignal> wake, std::stop_token stop,
                       tovik_sf_core::clock::Clock& clock = tovik_sf_core::clock::system_clock());

dispatch::CommandResult queue_command(dispatch::CommandContext& call,
                                      const dispatch::args::queue_command& args);
dispatch::CommandResult queue_command(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult get_queue_status(dispatch::CommandContext& call,
                                         const dispatch::args::get_queue_status& args);
dispatch::CommandResult get_queue_status(dispatch::CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::queue
