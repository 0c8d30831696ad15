#include "app/commands/session_view.hpp"

#include <shared_mutex>

#include "app/accounts/character_key.hpp"
#include "app/state.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::commands {

dispatch::CommandResult view_of_session(AppState& state, std::uint64_t index, const SessionView& view) {
  const auto slot = session_at(*state.sessions, index);
  if (!slot) return nullptr;
  // Read-held: a send (which holds it exclusively) never interleaves with the view.
  std::shared_lock lock(slot->lock);
  if (!slot->session || !slot->session->game_state) return nullptr;
  return view(*slot->session);
}

std::string session_key(const tovik_sf_core::session::Session& session) {
  return account::character_key(session.server_url.text, session.label());
}

}  // namespace tovik_sf_lib::commands
