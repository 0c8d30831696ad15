#include "core/gamestate/black_market.hpp"

#include <array>
#include <utility>

#include "core/json/value.hpp"
#include "core/log.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using json::Value;

bool truth(const Value* v) {
  if (v == nullptr) return false;
  if (const auto* b = v->as_bool()) return *b;
  if (const auto* s = v->as_string()) {
    const auto t = trim_white_space(*s);
    return t == "1" || t == "true";
  }
  if (const auto* n = v->as_number()) return n->cls == json::NumberClass::Unsigned && n->u != 0;
  return false;
}

std::optional<std::uint64_t> unsigned_value(const Value* v) {
  if (v == nullptr) return std::nullopt;
  if (const auto* n = v->as_number()) {
    if (n->cls == json::NumberClass::Unsigned) return n->u;
    return std::nullopt;
  }
  if (const auto* s = v->as_string()) return parse_number<std::uint64_t>(trim_white_space(*s));
  return std::nullopt;
}

std::optional<std::string> text_or_json(const Value* v) {
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (const auto* s = v->as_string()) return *s;
  return json::to_text(*v);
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
  const auto* items = list != nullptr ? list->as_array() : nullptr;
  if (items == nullptr) return out;
  for (const auto& item : *items) {
    const auto* type = item.find("type");
    const auto* type_text = type != nullptr ? type->as_string() : nullptr;
    auto amount = unsigned_value(item.find("amount"));
    if (item.as_object() == nullptr || type_text == nullptr || !amount) continue;
    out.push_back({make(*type_text), *amount});
  }
  return out;
}

BlackMarket read_catalogue(const Value& catalogue, LocalDateTime received_at) {
  BlackMarket market;
  const auto info = local_time_zone()->get_info(
      date::local_seconds{std::chrono::floor<std::chrono::seconds>(received_at).time_since_epoch()});
  if (info.result != date::local_info::nonexistent) market.read_at = received_at;
  if (const auto* list = catalogue.find("categories"); list != nullptr && list->as_array() != nullptr) {
    for (const auto& c : *list->as_array()) {
      const auto* id = c.find("identifier");
      const auto* id_text = id != nullptr ? id->as_string() : nullptr;
      if (c.as_object() == nullptr || id_text == nullptr || !id_text->starts_with("BlackMarket")) continue;
      BlackMarketCategory category;
      category.identifier = *id_text;
      if (auto seconds = unsigned_value(c.find("refreshAtInSeconds")); seconds && market.read_at) {
        // Past a few centuries the sum leaves the clock's range; such a refresh is no time.
        constexpr std::uint64_t kMaxSeconds = 1'000ULL * 366 * 86'400;
        if (*seconds <= kMaxSeconds) {
          category.refresh_at = *market.read_at + std::chrono::seconds(static_cast<std::int64_t>(*seconds));
        }
      }
      if (const auto* text = c.find("refreshAt"); text != nullptr && text->as_string() != nullptr)
        category.refresh_at_text = *text->as_string();
      if (const auto* offers = c.find("articleList"); offers != nullptr && offers->as_array() != nullptr) {
        for (const auto& o : *offers->as_array()) {
          if (const auto* s = o.as_string()) category.offers.push_back(*s);
        }
      }
      market.categories.push_back(std::move(category));
    }
  }
  if (const auto* list = catalogue.find("articles"); list != nullptr && list->as_array() != nullptr) {
    for (const auto& a : *list->as_array()) {
      const auto* id = a.find("identifier");
      const auto* id_text = id != nullptr ? id->as_string() : nullptr;
      if (a.as_object() == nullptr || id_text == nullptr) continue;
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
      if (const auto* internal = a.find("internalIdentifier");
          internal != nullptr && internal->as_string() != nullptr)
        offer.internal_identifier = *internal->as_string();
      offer.category = shelf->identifier;
      offer.cost = typed_amounts<BlackMarketPrice>(a.find("cost"), currency_of);
      offer.content = typed_amounts<BlackMarketContent>(a.find("content"), goods_of);
      const auto bought = unsigned_value(a.find("limit_actual"));
      offer.bought = bought && *bought <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(*bought) : 0xFFFFFFFFu;
      const auto limit = unsigned_value(a.find("limit_max"));
      offer.limit = limit && *limit <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(*limit) : 0;
      offer.active = truth(a.find("active"));
      market.offers.push_back(std::move(offer));
    }
  }
  return market;
}

}  // namespace

void BlackMarket::parse(std::optional<BlackMarket>& market, std::optional<ShopAnswer>& answer,
                        std::string_view text, LocalDateTime received_at) {
  auto value = json::parse(text);
  if (!value) {
    static const auto logger = log::get("tovik_sf_core::gamestate");
    logger->debug("shop answer is not JSON after all: {}", text);
    return;
  }
  if (value->as_object() == nullptr) {
    answer = ShopAnswer{};
    return;
  }
  if (const auto* catalogue = value->find("catalog");
      catalogue != nullptr && catalogue->as_object() != nullptr) {
    market = read_catalogue(*catalogue, received_at);
    return;
  }
  ShopAnswer a;
  a.success = truth(value->find("success"));
  a.completed = truth(value->find("completed"));
  a.order_id = text_or_json(value->find("orderId"));
  a.reason = text_or_json(value->find("error"));
  if (!a.reason) a.reason = text_or_json(value->find("message"));
  answer = std::move(a);
}

std::optional<LocalDateTime> mixed_category_refresh_at(const std::vector<BlackMarketCategory>& categories) {
  for (const auto& c : categories) {
    if (c.identifier == "BlackMarketMixed") return c.refresh_at;
  }
  return std::nullopt;
}

void bump_offer_counter(std::vector<BlackMarketOffer>& offers, std::string_view identifier) {
  for (auto& o : offers) {
    if (o.identifier != identifier) continue;
    if (o.bought != 0xFFFFFFFFu) ++o.bought;
    return;
  }
}

}  // namespace tovik_sf_core::gamestate
