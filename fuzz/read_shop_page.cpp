// The web shop's page: reading it never fails or hangs, every offer has an id and a known action,
// and every gift is priced 0.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/server/shop_page.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace shop = tovik_sf_core::server::shop;
  const auto page = shop::read_shop_page(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& offer : page.purchases)
    if (offer.id.empty() || (offer.action != "buy-hourglass" && offer.action != "buy-elixir")) std::abort();
  for (const auto& gift : page.gifts)
    if (gift.id.empty() || gift.price != 0u) std::abort();
  return 0;
}
