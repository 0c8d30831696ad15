#pragma once
// The one road of the character views: the session at `index` is looked up under the list's read
// lock (let go at once), then its own lock is held while the view reads the game state. No session
// or no game state yet gives null, never a failure.

#include <cstdint>
#include <functional>
#include <string>

#include "app/dispatch/command_context.hpp"

namespace tovik_sf_core::session {
struct Session;
}
namespace tovik_sf_lib {
struct AppState;
}

namespace tovik_sf_lib::commands {

using SessionView = std::function<dispatch::CommandResult(tovik_sf_core::session::Session&)>;

dispatch::CommandResult view_of_session(AppState& state, std::uint64_t index, const SessionView& view);

// The key the bot's registries file the character under: the server address, "|", the character name.
std::string session_key(const tovik_sf_core::session::Session& session);

}  // namespace tovik_sf_lib::commands
