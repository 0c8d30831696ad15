/*
 * Cuts the text at each separator without copying it, so the pieces are valid only as long as the
 * text is.
 */
#include "core/gamestate/reader_support.hpp"

namespace tovik_sf_core::gamestate::detail {

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    const auto at = text.find(sep);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

}  // namespace tovik_sf_core::gamestate::detail
