#pragma once
// The shop service's JSON answers: the black market's catalogue and the answer to a purchase.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gamestate/enum_names.hpp"
#include "core/misc.hpp"

namespace tovik_sf_core::gamestate {

// A point in time, shown in the local zone with the offset it has then: the receipt and the restock
// keep their instant, never in doubt at a change of the clocks.
using MarketTime = std::chrono::sys_time<std::chrono::nanoseconds>;

struct BlackMarketCurrency {
#define TSF_BLACK_MARKET_CURRENCIES(X) X(Mushrooms) X(LuckyCoins) X(Unknown)
  enum class Kind : std::uint8_t { TSF_BLACK_MARKET_CURRENCIES(TSF_GS_VARIANT) };
  Kind kind = Kind::Unknown;
  std::string unknown;  // Unknown: the server's type text
  bool operator==(const BlackMarketCurrency&) const = default;
};

struct BlackMarketGoods {
  // clang-format off
#define TSF_BLACK_MARKET_GOODS(X) \
  X(StrengthPotion) \
  X(DexterityPotion) \
  X(IntelligencePotion) \
  X(ConstitutionPotion) \
  X(LifePotion) \
  X(Hourglasses) \
  X(LuckyCoins) \
  X(Metal) \
  X(ArcaneSplinters) \
  X(Wood) \
  X(Stone) \
  X(Souls) \
  X(WorldBossCatalysts) \
  X(GuildTournamentTickets) \
  X(DeedShelf) \
  X(Unknown)
  // clang-format on
  enum class Kind : std::uint8_t { TSF_BLACK_MARKET_GOODS(TSF_GS_VARIANT) };
  Kind kind = Kind::Unknown;
  std::string unknown;  // Unknown: the server's type text
  bool operator==(const BlackMarketGoods&) const = default;
};

std::string_view name_of(BlackMarketCurrency::Kind value);
std::string_view name_of(BlackMarketGoods::Kind value);

struct BlackMarketPrice {
  BlackMarketCurrency currency;
  std::uint64_t amount = 0;
  bool operator==(const BlackMarketPrice&) const = default;
};

struct BlackMarketContent {
  BlackMarketGoods goods;
  std::uint64_t amount = 0;
  bool operator==(const BlackMarketContent&) const = default;
};

struct BlackMarketCategory {
  std::string identifier;
  std::optional<MarketTime> refresh_at;  // the receipt plus the restock seconds
  std::optional<std::string> refresh_at_text;
  std::vector<std::string> offers;
  bool operator==(const BlackMarketCategory&) const = default;
};

struct BlackMarketOffer {
  std::string identifier;
  std::string internal_identifier;
  std::string category;
  std::vector<BlackMarketPrice> cost;
  std::vector<BlackMarketContent> content;
  std::uint32_t bought = 0xFFFFFFFFu;
  std::uint32_t limit = 0;
  bool active = false;
  bool operator==(const BlackMarketOffer&) const = default;
};

struct ShopAnswer {
  bool success = false;
  bool completed = false;
  std::optional<std::string> order_id;
  std::optional<std::string> reason;
  bool operator==(const ShopAnswer&) const = default;
};

struct BlackMarket {
  std::vector<BlackMarketCategory> categories;
  std::vector<BlackMarketOffer> offers;
  // The receipt: a wall-clock time shown twice is its earlier instant; one the clock skips is none.
  std::optional<MarketTime> read_at;

  // A catalogue replaces `market`; any other JSON replaces `answer`; text that is no JSON changes nothing.
  static void parse(std::optional<BlackMarket>& market, std::optional<ShopAnswer>& answer,
                    std::string_view text, LocalDateTime received_at);
  bool operator==(const BlackMarket&) const = default;
};

// The restock of the first shelf named "BlackMarketMixed"; none without one.
std::optional<MarketTime> mixed_category_refresh_at(const std::vector<BlackMarketCategory>& categories);
std::optional<MarketTime> mixed_category_refresh_instant(const BlackMarket& market);
void bump_offer_counter(std::vector<BlackMarketOffer>& offers, std::string_view identifier);

}  // namespace tovik_sf_core::gamestate
