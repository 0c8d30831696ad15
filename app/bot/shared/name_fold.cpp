/*
 * Compares two names byte by byte with only A-Z folded, so letters outside ASCII match only when
 * their bytes are identical.
 */
#include "app/bot/shared/name_fold.hpp"

#include <cstddef>

namespace tovik_sf_lib::bot::guild_fights {

bool ascii_equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

}  // namespace tovik_sf_lib::bot::guild_fights
