#pragma once
// The one road of the character views: the session at `index` is looked up under the list's read
// lock (let go at once), then its own lock is held while the view reads the game state. No session
// or no game state yet gives null, never a failure.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "app/dispatch/command_context.hpp"

namespace tovik_sf_core::session {
struct Session;
}
namespace tovik_sf_lib {
struct AppState;
struct SessionSlot;
}  // namespace tovik_sf_lib
namespace tovik_sf_lib::view {
class GameStateView;
}

namespace tovik_sf_lib::commands {

using SessionView = std::function<dispatch::CommandResult(tovik_sf_core::session::Session&)>;

dispatch::CommandResult view_of_session(AppState& state, std::uint64_t index, const SessionView& view);

// The game state view as a pre-written answer: the page's text, which the link can also write with
// every key in byte order without reading it (unless the writer replaced invalid UTF-8 in it).
dispatch::ReplyValue view_reply(view::GameStateView view);

// The session at an index under its own lock (read or write), held while this lives.
template <class Lock>
struct HeldSession {
  std::shared_ptr<SessionSlot> slot;
  Lock lock;
  tovik_sf_core::session::Session* session = nullptr;
};

// What a command answers when its index names no slot, when the slot holds no session, and when
// the session has no game state yet (empty: a session without one is fine).
struct SessionAnswers {
  std::string_view no_slot;
  std::string_view no_session;
  std::string_view no_state;
};

// The session at `index` locked with `Lock`: the list's lock is let go at once, then the checks run
// in the order of `answers`.
template <class Lock>
std::expected<HeldSession<Lock>, std::string> hold_session(AppState& state, std::uint64_t index,
                                                           const SessionAnswers& answers);
extern template std::expected<HeldSession<std::shared_lock<std::shared_mutex>>, std::string> hold_session(
    AppState&, std::uint64_t, const SessionAnswers&);
extern template std::expected<HeldSession<std::unique_lock<std::shared_mutex>>, std::string> hold_session(
    AppState&, std::uint64_t, const SessionAnswers&);

// The key the bot's registries file the character under: the server address, "|", the character name.
std::string session_key(const tovik_sf_core::session::Session& session);

}  // namespace tovik_sf_lib::commands
