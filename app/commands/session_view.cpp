#include "app/commands/session_view.hpp"

#include <mutex>
#include <shared_mutex>

#include "app/accounts/character_key.hpp"
#include "app/state.hpp"
#include "app/views/game_state_view.hpp"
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

dispatch::ReplyValue view_reply(view::GameStateView view) {
  auto written = view::view_text(std::move(view));
  // Where the writer replaced invalid UTF-8 (U+FFFD), map keys sorted on their raw bytes may be out
  // of order or have become one: such a view gives no key order, and the link reads it into a tree.
  if (written.text.find("\xEF\xBF\xBD") != std::string::npos)
    return dispatch::ReplyValue::prewritten(std::move(written.text));
  return dispatch::ReplyValue::prewritten(std::move(written.text), std::move(written.by_key));
}

template <class Lock>
std::expected<HeldSession<Lock>, std::string> hold_session(AppState& state, std::uint64_t index,
                                                           const SessionAnswers& answers) {
  auto slot = session_at(*state.sessions, static_cast<std::size_t>(index));
  if (!slot) return std::unexpected(std::string(answers.no_slot));
  Lock lock(slot->lock);
  if (!slot->session) return std::unexpected(std::string(answers.no_session));
  if (!answers.no_state.empty() && !slot->session->game_state)
    return std::unexpected(std::string(answers.no_state));
  auto* session = slot->session.get();
  return HeldSession<Lock>{std::move(slot), std::move(lock), session};
}

template std::expected<HeldSession<std::shared_lock<std::shared_mutex>>, std::string> hold_session(
    AppState&, std::uint64_t, const SessionAnswers&);
template std::expected<HeldSession<std::unique_lock<std::shared_mutex>>, std::string> hold_session(
    AppState&, std::uint64_t, const SessionAnswers&);

std::string session_key(const tovik_sf_core::session::Session& session) {
  return account::character_key(session.server_url.text, session.label());
}

}  // namespace tovik_sf_lib::commands
