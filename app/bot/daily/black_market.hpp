#pragma once
// The black market: judging every offer of the catalogue against the character's settings and a
// weekly mushroom budget, choosing the one offer to buy next, the texts naming offers and reasons,
// the per-character Book of the week kept in black-market/<character>.json, the last catalogue read,
// and the module that buys at most one offer per run.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/bot/daily/black_market_marks.hpp"
#include "app/bot/shared/module_forward.hpp"
#include "app/config/bot_config.hpp"
#include "app/files/state_file.hpp"
#include "core/error.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::module_run {
struct DayContext;
}

namespace tovik_sf_lib::bot::black_market {

using tovik_sf_core::gamestate::BlackMarketOffer;
using tovik_sf_core::gamestate::BlackMarketPrice;

inline constexpr std::int64_t kQuietSeconds = 21'600;
inline constexpr std::int64_t kWeekSeconds = 604'800;
inline constexpr std::uint32_t kHourglassStockLimit = 50;
inline constexpr char kMixedShelf[] = "BlackMarketMixed";

enum class MainAttribute : std::uint8_t { Strength, Dexterity, Intelligence };
MainAttribute main_attribute_of(tovik_sf_core::command::Class class_);

struct BlackMarketSituation {
  std::function<bool(std::uint32_t)> may_spend_mushrooms;
  std::uint32_t hourglasses = 0;
  std::uint32_t spent_week = 0;
  std::uint32_t week_cap = 0;
  std::uint32_t lucky_coins = 0;
  std::uint32_t lucky_coin_reserve = 0;
  MainAttribute main_attribute = MainAttribute::Strength;
  bool potions = false;
  bool lucky_coin_offers = false;
  bool hourglasses_for_mushrooms = false;
  bool skips_with_hourglasses = false;
  bool free_bag_slot = false;
};

struct PurchaseReason {
  enum class Kind : std::uint8_t {
    WillBuy,
    Refused,
    ShelfRefused,
    HourglassStock,
    BoughtThisWeek,
    NotOnOffer,
    NoSinglePrice,
    NoBagSlot,
    WeeklyCap,
    MushroomGuard,
    LuckyCoinReserve,
  };
  constexpr PurchaseReason(Kind k = Kind::WillBuy, std::string_view t = {}, std::uint32_t x = 0,
                           std::uint32_t y = 0, std::uint32_t z = 0)
      : kind(k), text(t), a(x), b(y), c(z) {}
  Kind kind = Kind::WillBuy;
  std::string_view text;  // Refused, ShelfRefused
  // HourglassStock: held, limit; WeeklyCap: spent, cap, price; MushroomGuard: price;
  // LuckyCoinReserve: held, price, reserve.
  std::uint32_t a = 0, b = 0, c = 0;
  bool operator==(const PurchaseReason&) const = default;
};

struct BlackMarketDecision {
  BlackMarketOffer offer;
  PurchaseReason reason;
};

// One decision per offer; the mixed shelf's offers first, else in catalogue order.
std::vector<BlackMarketDecision> judge_black_market_offers(std::span<const BlackMarketOffer> offers,
                                                           const BlackMarketSituation& situation);
// The WillBuy offer to buy next: potions first, then lucky-coin offers, then mushroom offers.
std::optional<BlackMarketDecision> choose_black_market_purchase(
    std::span<const BlackMarketDecision> decisions);
std::string black_market_offer_name(const BlackMarketOffer& offer);
// The game's own codes ("POTION_STR", "COINS", ...); a kind the state keeps as text gives that text.
std::string_view goods_code(const tovik_sf_core::gamestate::BlackMarketGoods& goods);
std::string_view currency_code(const tovik_sf_core::gamestate::BlackMarketCurrency& currency);
std::string black_market_price_text(std::span<const BlackMarketPrice> cost);
std::string purchase_reason_text(const PurchaseReason& reason);
std::string_view shelf_rule_text(std::string_view category);

// {"week_end":..,"spent":..,"next_read":..,"quiet_until":..} without blanks.
std::string serialise_book(const Book& book);
// Keys in any order, unknown keys skipped, missing ones default; none for anything else.
std::optional<Book> parse_book(std::string_view text);

// The situation of the character as the module and the black-market page fill it.
BlackMarketSituation black_market_situation(const tovik_sf_core::gamestate::GameState& state,
                                            const config::BotConfig& config, std::uint32_t spent_week,
                                            std::function<bool(std::uint32_t)> may_spend_mushrooms);

// One run; always success.
std::expected<void, tovik_sf_core::GameError> run_black_market(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> black_market_module(const RunContext& context, const config::BotConfig& config);

}  // namespace tovik_sf_lib::bot::black_market
