#include "core/gamestate/black_market.hpp"

#include <array>
#include <utility>

#include "core/json/dom.hpp"
#include "core/log.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using Value = nlohmann::ordered_json;

bool truth(const Value* v) {
  if (v == nullptr) return false;
  if (const auto* b = json::flag_of(*v)) return *b;
  if (const auto* s = json::text_of(*v)) {
    const auto t = trim_white_space(*s);
    return t == "1" || t == "true";
  }
  if (const auto n = json::number_of(*v)) return n->cls == json::NumberClass::Unsigned && n->u != 0;
  return false;
}

std::optional<std::uint64_t> unsigned_value(const Value* v) {
  if (v == nullptr) return std::nullopt;
  if (const auto n = json::number_of(*v)) {
    if (n->cls == json::NumberClass::Unsigned) return n->u;
    return std::nullopt;
  }
  if (const auto* s = json::text_of(*v)) return parse_number<std::uint64_t>(trim_white_space(*s));
  return std::nullopt;
}

std::optional<std::string> text_or_json(const Value* v) {
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (const auto* s = json::text_of(*v)) return *s;
  return json::tree_text(*v);
}

BlackMarketCurrency currency_of(const std::string& text) {
  using K = BlackMarketCurrency::Kind;
  if (text == "COINS") return {K::Mushrooms, {}};
  if (text == "LUCKY_COINS") return {K::LuckyCoins, {}};
  return {K::Unknown, text};
}

BlackMarketGoods goods_of(const std::string& text) {
  using K = BlackMarketGoods::Kind;
  static constexpr std::array<std::pair<std::string_view, K>, 15> kNames = {{
      {"POTION_STR", K::StrengthPotion},
      {"POTION_DEX", K::DexterityPotion},
      {"POTION_INT", K::IntelligencePotion},
      {"POTION_CON", K::ConstitutionPotion},
      {"LIFEPOTION", K::LifePotion},
      {"HOURGLASSES", K::Hourglasses},
      {"LUCKY_COINS", K::LuckyCoins},
      {"SMITH_METAL", K::Metal},
      {"SMITH_ARCANE", K::ArcaneSplinters},
      {"FORTRESS_WOOD", K::Wood},
      {"FORTRESS_STONE", K::Stone},
      {"SOULS", K::Souls},
      {"WB_CATALYSTS", K::WorldBossCatalysts},
      {"GROUP_TOURNAMENT_TICKETS", K::GuildTournamentTickets},
      {"DD_SHELF", K::DeedShelf},
  }};
  for (const auto& [name, kind] : kNames) {
    if (text == name) return {kind, {}};
  }
  return {K::Unknown, text};
}

template <typename Entry, typename Make>
std::vector<Entry> typed_amounts(const Value* list, Make make) {
  std::vector<Entry> out;
  if (list == nullptr || !list->is_array()) return out;
  for (const auto& item : *list) {
    const auto* type = json::member(item, "type");
    const auto* type_text = type != nullptr ? json::text_of(*type) : nullptr;
    auto amount = unsigned_value(json::member(item, "amount"));
    if (!item.is_object() || type_text == nullptr || !amount) continue;
    out.push_back({make(*type_text), *amount});
  }
  return out;
}

BlackMarket read_catalogue(const Value& catalogue, LocalDateTime received_at) {
  BlackMarket market;
  const auto* zone = local_time_zone();
  const auto info = zone->get_info(
      date::local_seconds{std::chrono::floor<std::chrono::seconds>(received_at).time_since_epoch()});
  if (info.result != date::local_info::nonexistent)
    market.read_at = zone->to_sys(date::local_time<std::chrono::nanoseconds>{received_at.time_since_epoch()},
                                  date::choose::earliest);
  if (const auto* list = json::member(catalogue, "categories"); list != nullptr && list->is_array()) {
    for (const auto& c : *list) {
      const auto* id = json::member(c, "identifier");
      const auto* id_text = id != nullptr ? json::text_of(*id) : nullptr;
      if (!c.is_object() || id_text == nullptr || !id_text->starts_with("BlackMarket")) continue;
      BlackMarketCategory category;
      category.identifier = *id_text;
      if (auto seconds = unsigned_value(json::member(c, "refreshAtInSeconds")); seconds && market.read_at) {
        // Past a few centuries the sum leaves the clock's range; such a refresh is no time.
        constexpr std::uint64_t kMaxSeconds = 1'000ULL * 366 * 86'400;
        if (*seconds <= kMaxSeconds) {
          category.refresh_at = *market.read_at + std::chrono::seconds(static_cast<std::int64_t>(*seconds));
        }
      }
      if (const auto* text = json::member(c, "refreshAt"); text != nullptr && text->is_string())
        category.refresh_at_text = *json::text_of(*text);
      if (const auto* offers = json::member(c, "articleList"); offers != nullptr && offers->is_array()) {
        for (const auto& o : *offers) {
          if (const auto* s = json::text_of(o)) category.offers.push_back(*s);
        }
      }
      market.categories.push_back(std::move(category));
    }
  }
  if (const auto* list = json::member(catalogue, "articles"); list != nullptr && list->is_array()) {
    for (const auto& a : *list) {
      const auto* id = json::member(a, "identifier");
      const auto* id_text = id != nullptr ? json::text_of(*id) : nullptr;
      if (!a.is_object() || id_text == nullptr) continue;
      const BlackMarketCategory* shelf = nullptr;
      for (const auto& c : market.categories) {
        if (std::find(c.offers.begin(), c.offers.end(), *id_text) != c.offers.end()) {
          shelf = &c;
          break;
        }
      }
      if (shelf == nullptr) continue;
      BlackMarketOffer offer;
      offer.identifier = *id_text;
      if (const auto* internal = json::member(a, "internalIdentifier");
          internal != nullptr && internal->is_string())
        offer.internal_identifier = *json::text_of(*internal);
      offer.category = shelf->identifier;
      offer.cost = typed_amounts<BlackMarketPrice>(json::member(a, "cost"), currency_of);
      offer.content = typed_amounts<BlackMarketContent>(json::member(a, "content"), goods_of);
      const auto bought = unsigned_value(json::member(a, "limit_actual"));
      offer.bought = bought && *bought <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(*bought) : 0xFFFFFFFFu;
      const auto limit = unsigned_value(json::member(a, "limit_max"));
      offer.limit = limit && *limit <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(*limit) : 0;
      offer.active = truth(json::member(a, "active"));
      market.offers.push_back(std::move(offer));
    }
  }
  return market;
}

}  // namespace

void BlackMarket::parse(std::optional<BlackMarket>& market, std::optional<ShopAnswer>& answer,
                        std::string_view text, LocalDateTime received_at) {
  // In text order, so an order number or a reason that is no text is kept as it came.
  auto value = json::parse_tree<Value>(text);
  if (!value) {
    static const auto logger = log::get("tovik_sf_core::gamestate");
    logger->debug("shop answer is not JSON after all: {}", text);
    return;
  }
  if (!value->is_object()) {
    answer = ShopAnswer{};
    return;
  }
  if (const auto* catalogue = json::member(*value, "catalog");
      catalogue != nullptr && catalogue->is_object()) {
    market = read_catalogue(*catalogue, received_at);
    return;
  }
  ShopAnswer a;
  a.success = truth(json::member(*value, "success"));
  a.completed = truth(json::member(*value, "completed"));
  a.order_id = text_or_json(json::member(*value, "orderId"));
  a.reason = text_or_json(json::member(*value, "error"));
  if (!a.reason) a.reason = text_or_json(json::member(*value, "message"));
  answer = std::move(a);
}

std::optional<MarketTime> mixed_category_refresh_at(const std::vector<BlackMarketCategory>& categories) {
  for (const auto& c : categories) {
    if (c.identifier == "BlackMarketMixed") return c.refresh_at;
  }
  return std::nullopt;
}

std::optional<MarketTime> mixed_category_refresh_instant(const BlackMarket& market) {
  return mixed_category_refresh_at(market.categories);
}

void bump_offer_counter(std::vector<BlackMarketOffer>& offers, std::string_view identifier) {
  for (auto& o : offers) {
    if (o.identifier != identifier) continue;
    if (o.bought != 0xFFFFFFFFu) ++o.bought;
    return;
  }
}

}  // namespace tovik_sf_core::gamestate
