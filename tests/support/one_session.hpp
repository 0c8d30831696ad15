#pragma once
// The simulation commands' tests need one logged-in slot and nothing else of a login.

#include <memory>

#include "app/state.hpp"
#include "core/session.hpp"

namespace tovik_sf_test {

// Adds a slot at the next index with a fresh session and returns that session.
inline tovik_sf_core::session::Session& add_session(tovik_sf_lib::AppState& app) {
  auto slot = std::make_shared<tovik_sf_lib::SessionSlot>();
  slot->session = std::make_shared<tovik_sf_core::session::Session>();
  app.sessions->list.slots.push_back(slot);
  app.sessions->list.infos.push_back(tovik_sf_lib::SessionInfo{"s1.example", "name", "user"});
  return *slot->session;
}

}  // namespace tovik_sf_test
