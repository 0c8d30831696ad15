#pragma once
// Purchases in the web shop of the private server family: hourglass packages and the thirst
// elixir, within the per-day and per-hour limits, the waits after attempts and the mushroom reserve.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/bot/engine/module_run.hpp"
#include "core/server/shop.hpp"

namespace tovik_sf_lib::bot::server_shop {

enum class ShopKind : std::uint8_t { Hourglasses, Thirst };

std::string_view kind_key(ShopKind kind);    // "webladen_sanduhren", "webladen_durst"
std::string_view item_name(ShopKind kind);   // "Hourglasses (Package III)" ...
std::uint32_t default_price(ShopKind kind);  // 250, 270

struct PurchaseCheck {
  std::uint32_t per_day_limit = 0;
  std::uint32_t bought_today = 0;
  std::uint32_t bought_this_hour = 0;
  std::uint32_t per_hour_limit = 0;
  std::uint32_t mushrooms = 0;
  std::uint32_t price = 0;
  std::uint32_t reserve = 0;
  bool has_shop = false;
  bool switched_on = false;
  bool waiting = false;
};

struct PurchaseVeto {
  enum class Kind : std::uint8_t { NoShop, SwitchedOff, DailyLimit, HourlyLimit, Waiting, TooFewMushrooms };
  Kind kind = Kind::NoShop;
  std::uint32_t a = 0, b = 0,
                c = 0;  // DailyLimit/HourlyLimit: bought, limit; TooFewMushrooms: mushrooms, price, reserve
};
std::string veto_text(const PurchaseVeto& veto);
// The first veto rule from `first_rule` (1-6) on that applies.
std::optional<PurchaseVeto> purchase_veto(const PurchaseCheck& check, int first_rule = 1);

std::string attempt_mark_key(std::string_view character_key, ShopKind kind);
bool web_shop_purchase_enabled(std::string_view server_url, const BotConfig& config, ShopKind kind);
PurchaseCheck check_purchase(module_run::DayContext& day, std::string_view server_url,
                             std::uint32_t mushrooms, ShopKind kind, std::uint32_t price);
BotConfig shop_guard_config(const BotConfig& config);
void give_up_purchase(module_run::DayContext& day, ShopKind kind, std::string_view reason);

// The character's shop connection (shared by the free gifts and these purchases), made on first use.
std::optional<tovik_sf_core::server::shop::ShopConnection> shop_connection_for(module_run::DayContext& day,
                                                                               std::string_view address);
void forget_shop_connection(std::string_view character_key);

// The free web-shop gift: looks at the shop page at most every 15 minutes and claims its first
// gift; true when one was claimed.
bool claim_free_gift(module_run::DayContext& day);

// One purchase attempt; true when something was bought.
bool run_server_shop(module_run::DayContext& day, ShopKind kind);

}  // namespace tovik_sf_lib::bot::server_shop
