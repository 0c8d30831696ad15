#pragma once
// Reads the web shop's HTML page: whether it shows a logged-in shop, and its offers (hourglass
// packages, elixirs and free gifts) with what a purchase request needs and what callers judge.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik_sf_core::server::shop {

struct ShopOffer {
  std::string action;  // "buy-hourglass", "buy-elixir" or "claim-gift"
  std::string id;
  std::string endpoint;
  std::string title;
  std::string text;
  std::optional<std::uint32_t> amount;
  std::optional<std::uint32_t> price;
  bool operator==(const ShopOffer&) const = default;
};

struct ShopPage {
  std::vector<ShopOffer> purchases;
  std::vector<ShopOffer> gifts;
  bool logged_in = false;
  bool operator==(const ShopPage&) const = default;
};

ShopPage read_shop_page(std::string_view html);
bool is_thirst_offer(const ShopOffer& offer);
// (byte position of the first digit, value) of every number in the text.
std::vector<std::pair<std::size_t, std::uint32_t>> numbers_in_text(std::string_view text);
// The number at the text's first byte (a digit): (value, bytes consumed); none on overflow.
std::optional<std::pair<std::uint32_t, std::size_t>> number_at(std::string_view text);
std::optional<std::uint32_t> largest_plus_number(std::string_view text);

}  // namespace tovik_sf_core::server::shop
