#pragma once
// A test world in which the game refuses one command kind: the rows of the fortress and underworld
// tables that check a refusal waits for a changed world like an answer that changed nothing.

#include <expected>
#include <functional>

#include "core/command/command.hpp"
#include "core/error.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_test {

// `set`'s world, in which `kind` is refused by the server.
template <typename Day>
std::function<void(Day&)> refused(std::function<void(Day&)> set, tovik_sf_core::command::CommandKind kind) {
  return [set = std::move(set), kind](Day& d) {
    set(d);
    d.session.on[kind] = [](tovik_sf_core::gamestate::GameState&,
                            const auto&) -> std::expected<void, tovik_sf_core::GameError> {
      return std::unexpected(tovik_sf_core::GameError::server_error("no"));
    };
  };
}

}  // namespace tovik_sf_test
