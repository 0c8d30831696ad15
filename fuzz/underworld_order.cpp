// The Underworld's custom building order on any texts (one per line): never crashes; each text gives
// at most one entry, every entry names one of the ten buildings, and an entry written back in its
// plain form ("Name" or "Name:level") reads as the same entry.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/bot/fortress_pets/underworld.hpp"

namespace {
void underworld_order_require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace uw = tovik_sf_lib::bot::underworld;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts;
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = std::min(text.find('\n', start), text.size());
    texts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  const auto order = uw::parse_underworld_custom_order(texts);
  underworld_order_require(order.size() <= texts.size());
  std::size_t one_by_one = 0;
  for (const auto& single : texts)
    one_by_one += uw::parse_underworld_custom_order(std::vector<std::string>{single}).size();
  underworld_order_require(one_by_one == order.size());
  for (const auto& entry : order) {
    underworld_order_require(static_cast<std::size_t>(entry.building) < 10);
    underworld_order_require(entry.has_target || entry.target == 0);
    std::string plain(uw::underworld_building_name(entry.building));
    if (entry.has_target) plain += ":" + std::to_string(entry.target);
    const auto again = uw::parse_underworld_custom_order(std::vector<std::string>{plain});
    underworld_order_require(again.size() == 1 && again[0] == entry);
  }
  return 0;
}
