#pragma once
// Small helpers shared by the answer readers of the game state (not part of its interface).

#include <expected>
#include <string_view>
#include <vector>

#include "core/error.hpp"

// Returns the error of an expected-valued expression from the enclosing reader, else names its value.
#define TSF_TRY(var, expr) \
  auto var = (expr);       \
  if (!var) return std::unexpected(std::move(var).error())

namespace tovik_sf_core::gamestate::detail {

// The pieces of `text` between each `sep`; an empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char sep);

// A reader's success.
inline std::expected<void, GameError> ok() {
  return {};
}

}  // namespace tovik_sf_core::gamestate::detail
