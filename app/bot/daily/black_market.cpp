/*
 * Reads the black market's offers, judges each one and buys at most one per run.
 * `run_black_market` turns state and settings into a situation, gets a decision with a reason for
 * every offer and picks the best of those marked to buy. The reasons also steer the timing: some
 * keep the shelf under watch, others let it rest until the restock. The Book holds each
 * character's weekly spending and the two times before which nothing is asked, in memory and on
 * disk, while catalogues are kept in memory only. Refusals and failures end as log lines and
 * pauses, not as errors.
 */
#include "app/bot/daily/black_market.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "app/bot/engine/module_run.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/shared/diag.hpp"
#include "app/files/file_names.hpp"
#include "app/files/strict_read.hpp"
#include "core/json/reader.hpp"
#include "core/json/strict.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::black_market {

namespace {

using Goods = tovik_sf_core::gamestate::BlackMarketGoods::Kind;
using Currency = tovik_sf_core::gamestate::BlackMarketCurrency::Kind;
using Kind = PurchaseReason::Kind;
using tovik_sf_core::gamestate::BlackMarket;
using tovik_sf_core::gamestate::GameState;

// The ceiling for prices and weekly spending: sums stop here, and a stored `spent` above it is not
// accepted.
constexpr std::uint32_t kMarketMax = std::numeric_limits<std::uint32_t>::max();

spdlog::logger& market_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::black_market");
  return *logger;
}

// Caps instead of cutting bits off. A plain cast would turn 5,000,000,000 into 705,032,704 and
// make a huge price look affordable.
std::uint32_t market_cap32(std::uint64_t v) {
  return v > kMarketMax ? kMarketMax : static_cast<std::uint32_t>(v);
}

// The comparison is turned round so that it cannot overflow itself. For 4,294,967,290 plus 10 the
// result is the maximum, where a plain sum would wrap to 4 and slip under the weekly cap.
std::uint32_t market_add32(std::uint32_t a, std::uint32_t b) {
  return a > kMarketMax - b ? kMarketMax : a + b;
}

PurchaseReason market_refused(std::string_view text) {
  return {Kind::Refused, text};
}

// Three outcomes: false with `why` filled for a potion that is refused, true with `potion` set for
// one that fits, and true with `potion` false for goods that are no potion. `why` is left
// untouched when the result is true.
bool market_accepted_potion(Goods goods, MainAttribute main, bool& potion,
                            std::optional<PurchaseReason>& why) {
  potion = false;
  switch (goods) {
    case Goods::StrengthPotion:
    case Goods::DexterityPotion:
    case Goods::IntelligencePotion: {
      // Each of the three attribute potions fits one main attribute; a strength potion offered to
      // a Dexterity character is refused. Constitution below is accepted for everyone.
      const auto wanted = goods == Goods::StrengthPotion    ? MainAttribute::Strength
                          : goods == Goods::DexterityPotion ? MainAttribute::Dexterity
                                                            : MainAttribute::Intelligence;
      if (wanted != main) {
        why = market_refused("a potion this character does not use");
        return false;
      }
      potion = true;
      return true;
    }
    case Goods::ConstitutionPotion:
      potion = true;
      return true;
    case Goods::LifePotion:
      why = market_refused("a potion this character does not use");
      return false;
    default:
      return true;
  }
}

// The order of the checks matters, since the first that fails gives the reason, and
// `run_black_market` reads from the reason whether looking again is worthwhile. Lasting refusals
// therefore come before passing ones: a switched-off potion with a full bag is refused outright
// and not reported as waiting for a bag slot.
PurchaseReason market_judge(const BlackMarketOffer& offer, const BlackMarketSituation& s) {
  if (offer.category != kMixedShelf) return {Kind::ShelfRefused, shelf_rule_text(offer.category)};
  // After these two size checks `front()` is valid for both lists, and one price can be compared
  // with one kind of goods.
  if (offer.content.size() != 1) return market_refused("contains more than one thing");
  if (offer.cost.size() != 1) return {Kind::NoSinglePrice};
  const auto& goods = offer.content.front();
  const auto& cost = offer.cost.front();
  bool potion = false;
  std::optional<PurchaseReason> why;
  if (!market_accepted_potion(goods.goods.kind, s.main_attribute, potion, why)) return *why;
  const bool hourglasses = goods.goods.kind == Goods::Hourglasses;
  switch (cost.currency.kind) {
    case Currency::Mushrooms:
      if (hourglasses) {
        if (!s.hourglasses_for_mushrooms) return market_refused("hourglasses for mushrooms are switched off");
        if (!s.skips_with_hourglasses)
          return market_refused("quests are not skipped with hourglasses, so they would only pile up");
        // Hourglasses must come at two or more per mushroom: for 10 mushrooms, 20 are enough and
        // 19 are not. Doubling stops at the largest value, because a wrapped product would let a
        // bad offer pass.
        const std::uint64_t twice = cost.amount > std::numeric_limits<std::uint64_t>::max() / 2
                                        ? std::numeric_limits<std::uint64_t>::max()
                                        : cost.amount * 2;
        if (goods.amount < twice) return market_refused("too few hourglasses for the mushrooms");
      } else if (!potion) {
        return market_refused("only potions and hourglasses are bought for mushrooms");
      } else if (!s.potions) {
        return market_refused("potions are switched off");
      }
      break;
    case Currency::LuckyCoins:
      // The potions switch is not asked for lucky coins; this one switch decides for all goods,
      // though a potion that does not fit was already refused above.
      if (!s.lucky_coin_offers) return market_refused("lucky coin offers are switched off");
      if (goods.goods.kind == Goods::Unknown) return market_refused("contents this version does not know");
      break;
    case Currency::Unknown:
      return market_refused("paid in a currency this version does not know");
  }
  // From here on the checks concern the moment: offer, bag, stock and balance.
  if (!offer.active) return {Kind::NotOnOffer};
  if (offer.bought >= offer.limit) return {Kind::BoughtThisWeek};
  // Only potions need room in the bag; the other goods are judged without it.
  if (potion && !s.free_bag_slot) return {Kind::NoBagSlot};
  const bool mushrooms = cost.currency.kind == Currency::Mushrooms;
  // The stock limit applies to hourglasses paid with mushrooms. Those offered for lucky coins pass
  // at any stock.
  if (hourglasses && mushrooms && s.hourglasses >= kHourglassStockLimit)
    return {Kind::HourglassStock, {}, s.hourglasses, kHourglassStockLimit};
  const std::uint32_t price = market_cap32(cost.amount);
  if (!mushrooms) {
    // The first comparison protects the subtraction from wrapping. With 100 coins, a price of 30
    // and a reserve of 80, the 70 left are too few; a reserve of 70 would allow it. The numbers go
    // into the reason as balance, price and reserve.
    if (s.lucky_coins < price || s.lucky_coins - price < s.lucky_coin_reserve)
      return {Kind::LuckyCoinReserve, {}, s.lucky_coins, price, s.lucky_coin_reserve};
    return {Kind::WillBuy};
  }
  // Reaching the cap exactly is allowed. With 35 spent and a cap of 50 a price of 15 passes, while
  // with 40 spent the sum of 55 does not.
  if (market_add32(s.spent_week, price) > s.week_cap)
    return {Kind::WeeklyCap, {}, s.spent_week, s.week_cap, price};
  // A situation without a guard function counts as a no, so mushrooms are not spent when nobody
  // can be asked.
  if (!s.may_spend_mushrooms || !s.may_spend_mushrooms(price)) return {Kind::MushroomGuard, {}, price};
  return {Kind::WillBuy};
}

// Written with the game's codes, for example 5 SOULS + 10 SMITH_METAL for 3 COINS, 0 of 1 bought,
// after the two identifiers.
std::string market_shelf_line(const BlackMarketOffer& offer) {
  std::string content, cost;
  for (const auto& g : offer.content)
    content += fmt::format("{}{} {}", content.empty() ? "" : " + ", g.amount, goods_code(g.goods));
  for (const auto& c : offer.cost)
    cost += fmt::format("{}{} {}", cost.empty() ? "" : " + ", c.amount, currency_code(c.currency));
  return fmt::format("{} ({}): {} for {}, {} of {} bought", offer.identifier, offer.internal_identifier,
                     content, cost, offer.bought, offer.limit);
}

// The mixed shelf's restock in Unix seconds.
std::optional<std::int64_t> mixed_refresh_seconds(const BlackMarket& market) {
  const auto instant = tovik_sf_core::gamestate::mixed_category_refresh_instant(market);
  if (!instant) return std::nullopt;
  // Rounded down to whole seconds, the unit the Book uses for its times.
  return std::chrono::floor<std::chrono::seconds>(*instant).time_since_epoch().count();
}

// The position of each name is the index that the switch in `parse_book` works on, and the names
// are the ones `serialise_book` writes. Change all three together.
constexpr std::array<std::string_view, 4> kBookFields = {"week_end", "spent", "next_read", "quiet_until"};

// Accepts null or a whole number that fits 64 signed bits. Anything else returns false, which
// makes `parse_book` reject the entire Book.
bool market_read_time(tovik_sf_core::json::Reader& reader, std::optional<std::int64_t>& out) {
  auto next = reader.peek_ws();
  if (next && *next == 'n') {
    out.reset();
    return files::take_null(reader);
  }
  // Checks the first character, so that a string, list or object is turned down before the number
  // is read.
  if (!next || !(*next == '-' || (*next >= '0' && *next <= '9'))) return false;
  auto number = reader.read_number();
  if (!number || !number->as_i64()) return false;
  out = *number->as_i64();
  return true;
}

// The suffix separates the notes of one character, so a throttled note about one offer does not
// silence another's.
void market_note(module_run::DayContext& day, std::string_view suffix, std::string_view text) {
  if (day.regs.log_gate.log_throttled(fmt::format("{}|black_market|{}", day.key, suffix), 60))
    market_log().info("Black market: {}", text);
}

// Serves the Book's JSON as well as the log keys, so the text for an empty value has to stay valid
// JSON.
std::string market_optional(const std::optional<std::int64_t>& v) {
  return v ? fmt::format("{}", *v) : "null";
}

}  // namespace

// Unknown goods give back the text stored in `goods`, so keep `goods` alive for as long as the
// result is used.
std::string_view goods_code(const tovik_sf_core::gamestate::BlackMarketGoods& goods) {
  switch (goods.kind) {
    case Goods::StrengthPotion:
      return "POTION_STR";
    case Goods::DexterityPotion:
      return "POTION_DEX";
    case Goods::IntelligencePotion:
      return "POTION_INT";
    case Goods::ConstitutionPotion:
      return "POTION_CON";
    case Goods::LifePotion:
      return "LIFEPOTION";
    case Goods::Hourglasses:
      return "HOURGLASSES";
    case Goods::LuckyCoins:
      return "LUCKY_COINS";
    case Goods::Metal:
      return "SMITH_METAL";
    case Goods::ArcaneSplinters:
      return "SMITH_ARCANE";
    case Goods::Wood:
      return "FORTRESS_WOOD";
    case Goods::Stone:
      return "FORTRESS_STONE";
    case Goods::Souls:
      return "SOULS";
    case Goods::WorldBossCatalysts:
      return "WB_CATALYSTS";
    case Goods::GuildTournamentTickets:
      return "GROUP_TOURNAMENT_TICKETS";
    case Goods::DeedShelf:
      return "DD_SHELF";
    case Goods::Unknown:
      break;
  }
  return goods.unknown;
}

std::string_view currency_code(const tovik_sf_core::gamestate::BlackMarketCurrency& currency) {
  switch (currency.kind) {
    case Currency::Mushrooms:
      // In these codes COINS means mushrooms; lucky coins have their own code below.
      return "COINS";
    case Currency::LuckyCoins:
      return "LUCKY_COINS";
    case Currency::Unknown:
      break;
  }
  return currency.unknown;
}

MainAttribute main_attribute_of(tovik_sf_core::command::Class class_) {
  using C = tovik_sf_core::command::Class;
  switch (class_) {
    case C::Scout:
    case C::Assassin:
    case C::DemonHunter:
    case C::PlagueDoctor:
      return MainAttribute::Dexterity;
    case C::Mage:
    case C::Druid:
    case C::Bard:
    case C::Necromancer:
      return MainAttribute::Intelligence;
    // Every class not listed counts as Strength, including one added to the enum later. A new
    // class with another attribute needs its case above, or it would be matched with the wrong
    // potions.
    default:
      return MainAttribute::Strength;
  }
}

// Gives one decision for each offer, refused ones included, since the log lines need their reasons
// too.
std::vector<BlackMarketDecision> judge_black_market_offers(std::span<const BlackMarketOffer> offers,
                                                           const BlackMarketSituation& situation) {
  std::vector<BlackMarketDecision> decisions;
  decisions.reserve(offers.size());
  for (const auto& offer : offers)
    decisions.push_back({offer, market_judge(offer, situation)});
  // Brings the mixed shelf to the front and otherwise keeps the given order. The order among
  // equals matters twice: `choose_black_market_purchase` takes the first of equal rank, and the
  // shelf log groups neighbours of the same category.
  std::stable_sort(decisions.begin(), decisions.end(), [](const auto& a, const auto& b) {
    return (a.offer.category == kMixedShelf) > (b.offer.category == kMixedShelf);
  });
  return decisions;
}

// Ranks the offers marked to buy: 0 for an attribute potion whatever it costs, 1 for other goods
// without mushrooms, 2 for other goods that cost mushrooms. With hourglasses for mushrooms, metal
// for lucky coins and a potion all marked, the potion wins, then the metal.
std::optional<BlackMarketDecision> choose_black_market_purchase(
    std::span<const BlackMarketDecision> decisions) {
  const BlackMarketDecision* best = nullptr;
  // One worse than the lowest rank, so the first offer marked to buy is taken in any case.
  int best_rank = 3;
  for (const auto& d : decisions) {
    if (d.reason.kind != Kind::WillBuy) continue;
    int rank = 1;
    if (d.offer.content.size() == 1) {
      const auto g = d.offer.content.front().goods.kind;
      if (g == Goods::StrengthPotion || g == Goods::DexterityPotion || g == Goods::IntelligencePotion ||
          g == Goods::ConstitutionPotion)
        rank = 0;
    }
    if (rank != 0 && std::any_of(d.offer.cost.begin(), d.offer.cost.end(), [](const auto& c) {
          return c.currency.kind == Currency::Mushrooms && c.amount > 0;
        }))
      rank = 2;
    // Strictly less, so of two offers with the same rank the earlier one stays.
    if (rank < best_rank) {
      best = &d;
      best_rank = rank;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

std::string black_market_offer_name(const BlackMarketOffer& offer) {
  // An offer with several things or none has no single name, so its identifier stands in.
  if (offer.content.size() != 1) return offer.identifier;
  const auto& g = offer.content.front();
  // Puts the number in front, giving for example 25 lucky coins. The potions above this point in
  // the switch are named without one.
  auto amount = [&](std::string_view word) { return fmt::format("{} {}", g.amount, word); };
  switch (g.goods.kind) {
    case Goods::StrengthPotion:
      return "the strength potion";
    case Goods::DexterityPotion:
      return "the dexterity potion";
    case Goods::IntelligencePotion:
      return "the intelligence potion";
    case Goods::ConstitutionPotion:
      return "the constitution potion";
    case Goods::LifePotion:
      return "the winged potion";
    case Goods::Hourglasses:
      return amount("hourglasses");
    case Goods::LuckyCoins:
      return amount("lucky coins");
    case Goods::Metal:
      return amount("metal");
    case Goods::ArcaneSplinters:
      return amount("arcane splinters");
    case Goods::Wood:
      return amount("wood");
    case Goods::Stone:
      return amount("stone");
    case Goods::Souls:
      return amount("souls");
    case Goods::WorldBossCatalysts:
      return amount("world boss catalysts");
    case Goods::GuildTournamentTickets:
      return amount("Hellevator key cards");
    case Goods::DeedShelf:
      return amount("a deeds and titles shelf");
    case Goods::Unknown:
      break;
  }
  return amount(g.goods.unknown);
}

std::string black_market_price_text(std::span<const BlackMarketPrice> cost) {
  // Written for any offer, including those refused for this very reason, so it cannot assume one
  // price.
  if (cost.size() != 1) return "no single price";
  const auto& c = cost.front();
  switch (c.currency.kind) {
    case Currency::Mushrooms:
      return fmt::format("{} mushrooms", c.amount);
    case Currency::LuckyCoins:
      return fmt::format("{} lucky coins", c.amount);
    case Currency::Unknown:
      break;
  }
  return fmt::format("{} {}", c.amount, c.currency.unknown);
}

// What `a`, `b` and `c` mean depends on the kind and must match the order in which `market_judge`
// fills them.
std::string purchase_reason_text(const PurchaseReason& r) {
  switch (r.kind) {
    case Kind::WillBuy:
      return "will be bought";
    case Kind::Refused:
    case Kind::ShelfRefused:
      return std::string(r.text);
    case Kind::HourglassStock:
      // Here `a` is the stock and `b` the limit.
      return fmt::format("{} hourglasses left, bought only below {}", r.a, r.b);
    case Kind::BoughtThisWeek:
      return "already bought this week";
    case Kind::NotOnOffer:
      return "not on offer";
    case Kind::NoSinglePrice:
      return "the price is not a single amount";
    case Kind::NoBagSlot:
      return "no free slot in the bag";
    case Kind::WeeklyCap:
      // Filled as spent, cap and price: 40, 50 and 15 read as 15 mushrooms passing the cap, with
      // 40 of 50 used.
      return fmt::format("{} mushrooms would pass the weekly cap ({} of {} used this black market week)", r.c,
                         r.a, r.b);
    case Kind::MushroomGuard:
      return fmt::format("{} mushrooms would break the reserve or the spending limit", r.a);
    case Kind::LuckyCoinReserve:
      // Filled as balance, price and reserve, which is not the order of the sentence.
      return fmt::format("{} lucky coins would leave fewer than the reserve of {} ({} now)", r.b, r.c, r.a);
  }
  return {};
}

// Compares the game's category names exactly. A shelf added later falls to the last text and stays
// unbought, because `market_judge` accepts the mixed shelf alone.
std::string_view shelf_rule_text(std::string_view category) {
  if (category == "BlackMarketWorldboss")
    return "world boss offers are not bought: catalysts are worth more in the fight";
  if (category == "BlackMarketGroupTournament")
    return "Hellevator offers are not bought: key cards are worth more in the climb";
  if (category == "BlackMarketContraband") return "contraband is paid with tokens from real-money packs";
  if (category == "BlackMarketDeedsAndTitles")
    return "a deeds and titles shelf only changes how the hall looks";
  return "a black market shelf this version does not know";
}

// Writes empty times as null and always all four fields, in the form that `parse_book` reads back.
std::string serialise_book(const Book& book) {
  return fmt::format("{{\"week_end\":{},\"spent\":{},\"next_read\":{},\"quiet_until\":{}}}",
                     market_optional(book.week_end), book.spent, market_optional(book.next_read),
                     market_optional(book.quiet_until));
}

// All or nothing: one bad field gives no Book at all, so half-read times or spending are not used.
std::optional<Book> parse_book(std::string_view text) {
  tovik_sf_core::json::Reader reader(text);
  auto next = reader.peek_ws();
  if (!next || *next != '{') return std::nullopt;
  // Steps over the opening brace that was only peeked at, as the field loop starts behind it.
  reader.bump();
  Book book;
  const bool read = files::object_fields(reader, kBookFields, 0, [&](std::size_t index) {
    switch (index) {
      case 0:
        return market_read_time(reader, book.week_end);
      case 1:
        // The bound makes the cast below lossless.
        if (auto spent = files::unsigned_at_most(reader, kMarketMax)) {
          book.spent = static_cast<std::uint32_t>(*spent);
          return true;
        }
        return false;
      case 2:
        return market_read_time(reader, book.next_read);
      default:
        return market_read_time(reader, book.quiet_until);
    }
  });
  if (!read) return std::nullopt;
  // The last test: even with every field read, a failure here gives no Book.
  if (!reader.finish()) return std::nullopt;
  return book;
}

// Without a data folder there is no path, and the Book then lives in memory only.
std::optional<std::filesystem::path> BlackMarketBooks::book_path(std::string_view character_key) const {
  auto folder = data_folder_();
  if (!folder) return std::nullopt;
  return *folder / "black-market" / (files::encode(character_key) + ".json");
}

std::optional<std::filesystem::path> BlackMarketBooks::legacy_book_path(
    std::string_view character_key) const {
  auto folder = data_folder_();
  if (!folder) return std::nullopt;
  return *folder / "black-market" / (files::legacy_encode(character_key) + ".json");
}

// Returns a copy, so changes count only after `save_black_market_book`. The disk is read on the
// first request for a character; later ones are answered from memory. The lock is held during that
// read, so two callers cannot load the same Book side by side.
Book BlackMarketBooks::black_market_book(std::string_view character_key) {
  std::lock_guard lock(books_mutex_);
  if (auto it = books_.find(character_key); it != books_.end()) return it->second;
  Book book;
  const auto path = book_path(character_key);
  std::error_code ec;
  // The move to the new name happens only when the file is known to be absent. If the check itself
  // fails, `ec` is set and the normal load below is tried instead.
  if (path && !std::filesystem::exists(*path, ec) && !ec) {
    // A Book of an earlier version under the lossy name is written under the new name; the old
    // file stays, since another character may have shared it.
    if (auto old = legacy_book_path(character_key); old && *old != *path)
      if (auto text = files::read(*old))
        if (auto parsed = parse_book(*text); parsed && files::write(*path, serialise_book(*parsed)))
          book = *parsed;
  } else if (auto loaded = files::load(path, parse_book)) {
    book = *loaded;
  }
  // An empty Book is kept as well, so a character without a file does not go to the disk each
  // time.
  books_.insert_or_assign(std::string(character_key), book);
  return book;
}

// Memory is updated first and the lock released before the file is written, so other characters
// need not wait for the disk.
void BlackMarketBooks::save_black_market_book(std::string_view character_key, const Book& book) {
  {
    std::lock_guard lock(books_mutex_);
    books_.insert_or_assign(std::string(character_key), book);
  }
  if (auto path = book_path(character_key)) files::write(*path, serialise_book(book));
}

// A catalogue in the game state wins over the remembered one. `state` may be null, and then memory
// alone answers. The result is a copy that stays usable after the lock is gone.
std::optional<BlackMarket> BlackMarketBooks::black_market_offers(std::string_view character_key,
                                                                 const GameState* state) {
  if (state && state->black_market) return *state->black_market;
  std::lock_guard lock(catalogues_mutex_);
  if (auto it = catalogues_.find(character_key); it != catalogues_.end()) return it->second;
  return std::nullopt;
}

void BlackMarketBooks::remember_black_market_catalogue(std::string_view character_key,
                                                       const BlackMarket& catalogue) {
  std::lock_guard lock(catalogues_mutex_);
  catalogues_.insert_or_assign(std::string(character_key), catalogue);
}

// Called after a failed purchase; forgetting a character that has no entry does nothing.
void BlackMarketBooks::forget_black_market_catalogue(std::string_view character_key) {
  std::lock_guard lock(catalogues_mutex_);
  if (auto it = catalogues_.find(character_key); it != catalogues_.end()) catalogues_.erase(it);
}

// Collects all that the judging needs, so `market_judge` touches neither state nor settings. The
// weekly spending comes from the Book, as the caller passes it in.
BlackMarketSituation black_market_situation(const GameState& state, const config::BotConfig& c,
                                            std::uint32_t spent_week,
                                            std::function<bool(std::uint32_t)> may_spend_mushrooms) {
  BlackMarketSituation s;
  s.may_spend_mushrooms = std::move(may_spend_mushrooms);
  s.hourglasses = state.tavern.quicksand_glasses;
  s.spent_week = spent_week;
  s.week_cap = c.black_market_max_mushrooms_week;
  s.lucky_coins = state.specials.wheel.lucky_coins;
  s.lucky_coin_reserve = c.min_lucky_coins;
  s.main_attribute = main_attribute_of(state.character.class_);
  s.potions = c.black_market_potions;
  s.lucky_coin_offers = c.black_market_lucky_coin_offers;
  s.hourglasses_for_mushrooms = c.black_market_hourglasses_for_mushrooms;
  // Either of the two skipping switches is enough to give hourglasses a use.
  s.skips_with_hourglasses = c.skip_quests || c.skip_quests_with_hourglass;
  const auto& bag = state.character.backpack;
  // An empty backpack list has no free slot either, so potions then wait.
  s.free_bag_slot = std::any_of(bag.begin(), bag.end(), [](const auto& slot) { return !slot.has_value(); });
  return s;
}

// Every path returns success. A failed read or purchase is logged and turned into a pause in the
// Book, so this module does not report errors to its caller.
std::expected<void, tovik_sf_core::GameError> run_black_market(module_run::DayContext& day) {
  namespace cmd = tovik_sf_core::command::cmd;
  const auto& c = day.config;
  auto& books = day.regs.black_market;
  if (!c.black_market_potions && !c.black_market_lucky_coin_offers &&
      !c.black_market_hourglasses_for_mushrooms) {
    market_note(day, "nothing",
                "switched on, but neither potions, lucky coin offers nor hourglasses are, so there is "
                "nothing to buy");
    return {};
  }
  // A function, since time passes while commands are sent: the pause after a failed purchase
  // counts from the attempt, not from the start of the run.
  auto seconds_now = [&] {
    return std::chrono::floor<std::chrono::seconds>(day.clock.system_now()).time_since_epoch().count();
  };
  const std::int64_t now = seconds_now();
  Book book = books.black_market_book(day.key);
  // `quiet_until` is set by failures alone and stops everything. `next_read` further down blocks
  // only a new request, so offers already known can still be bought.
  if (book.quiet_until && now < *book.quiet_until) return {};

  std::optional<BlackMarket> catalogue;
  if (day.state())
    if (auto known = books.black_market_offers(day.key, day.state())) {
      const auto refresh = mixed_refresh_seconds(*known);
      // A known catalogue is used only while its restock lies ahead. Once that time has passed, or
      // if it has none, the offers are read again.
      if (refresh && *refresh > now) catalogue = std::move(known);
    }
  if (!catalogue) {
    if (book.next_read && now < *book.next_read) return {};
    if (auto* state = day.state()) {
      // Old data is cleared before the request. Otherwise a catalogue left from earlier would pass
      // for the answer when the shop sent none.
      state->black_market.reset();
      state->last_shop_answer.reset();
    }
    std::optional<std::string> cause;
    if (auto sent = day.session.send(cmd::ShopCatalog{}); !sent) {
      cause = sent.error().to_string();
    } else if (const auto* state = day.state(); !state || !state->black_market) {
      cause = state && state->last_shop_answer && state->last_shop_answer->reason
                  ? "the shop said: " + *state->last_shop_answer->reason
                  : std::string("the answer had no catalog in it");
    }
    if (cause) {
      // Both times are set: the first silences the module, the second keeps the next request back
      // just as long.
      book.quiet_until = book.next_read = now + kQuietSeconds;
      books.save_black_market_book(day.key, book);
      market_note(day, "read",
                  fmt::format("could not read the offers ({}). Asking again in 6 hours.", *cause));
      return {};
    }
    // A successful read also sets the next one back, without a quiet time. It is replaced below
    // when nothing is left to buy.
    book.next_read = now + kQuietSeconds;
    // Both pointers were checked above: without a cause, the state and its catalogue exist.
    catalogue = *day.state()->black_market;
  }
  books.remember_black_market_catalogue(day.key, *catalogue);
  const auto mixed_at = tovik_sf_core::gamestate::mixed_category_refresh_instant(*catalogue);
  const auto mixed = mixed_refresh_seconds(*catalogue);
  // Starts a new spending week before the situation is built, since that takes `book.spent`. The
  // week ends at the mixed shelf's restock if that lies ahead, otherwise a fixed week from now. At
  // exactly `week_end` the new week has begun.
  if (!book.week_end || now >= *book.week_end) {
    book.spent = 0;
    book.week_end = mixed && *mixed > now ? *mixed : now + kWeekSeconds;
  }
  auto* state = day.state();
  if (!state) {
    books.save_black_market_book(day.key, book);
    return {};
  }
  // The guard captures this state pointer, so the situation must be used up before any command is
  // sent. That holds here, as the judging follows at once.
  const auto situation = black_market_situation(*state, c, book.spent, [&day, state](std::uint32_t amount) {
    return day.regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(*state), day.config,
                                                  day.key, amount);
  });
  // Taken before the purchase, because the answer changes the state and the log needs both
  // balances.
  const std::uint32_t mushrooms_before = state->character.mushrooms;
  const std::uint32_t coins_before = state->specials.wheel.lucky_coins;
  const auto decisions = judge_black_market_offers(catalogue->offers, situation);

  // The other shelves, one line each per week.
  for (std::size_t i = 0; i < decisions.size();) {
    // Walks over neighbours with the same category: `j` runs to the end of the group, and the next
    // round starts there. The mixed shelf and the deeds shelf are grouped but not logged.
    const auto& shelf = decisions[i].offer.category;
    std::size_t j = i;
    std::string lines;
    for (; j < decisions.size() && decisions[j].offer.category == shelf; ++j)
      lines += (lines.empty() ? "" : "; ") + market_shelf_line(decisions[j].offer);
    if (shelf != kMixedShelf && shelf != "BlackMarketDeedsAndTitles" &&
        day.regs.log_gate.log_throttled(
            fmt::format("{}|black_market_shelf|{}|{}", day.key, shelf, market_optional(book.week_end)),
            11'520))
      market_log().info("Black market: the {} shelf offers {}. Not bought: {}.", shelf, lines,
                        shelf_rule_text(shelf));
    i = j;
  }

  // These reasons can change before the restock, when mushrooms, coins or bag space do, so they
  // keep the module looking. Refused, bought and over the weekly cap count as settled.
  const bool open = std::any_of(decisions.begin(), decisions.end(), [](const auto& d) {
    return d.reason.kind == Kind::WillBuy || d.reason.kind == Kind::HourglassStock ||
           d.reason.kind == Kind::NoBagSlot || d.reason.kind == Kind::MushroomGuard ||
           d.reason.kind == Kind::LuckyCoinReserve;
  });
  if (!open) {
    // Five minutes after the restock, as both values are in seconds: a restock at 1,700,000,000
    // gives 1,700,000,300. Without a known restock the usual pause applies.
    book.next_read = mixed ? *mixed + 300 : now + kQuietSeconds;
    books.save_black_market_book(day.key, book);
    // `week_end` is part of the key, so a new week can write its line even if last week's is still
    // throttled.
    if (day.regs.log_gate.log_throttled(
            fmt::format("{}|black_market_done|{}", day.key, market_optional(book.week_end)), 11'520)) {
      std::string capped, when;
      // Only the first offer stopped by the cap is named, to keep the line short.
      for (const auto& d : decisions)
        if (d.reason.kind == Kind::WeeklyCap) {
          capped = fmt::format(" ({}: {})", black_market_offer_name(d.offer), purchase_reason_text(d.reason));
          break;
        }
      if (mixed_at)
        when =
            ", " + date::format("%a %d.%m. %H:%M", tovik_sf_core::local_time_zone()->to_local(
                                                       std::chrono::floor<std::chrono::minutes>(*mixed_at)));
      market_log().info(
          "Black market: nothing more to buy this week{}. Looking again when the offers change{}.", capped,
          when);
    }
    return {};
  }
  // Names what is waiting and why, under a key per offer. A full hourglass stock keeps the shelf
  // open too but gets no note.
  for (const auto& d : decisions)
    if (d.reason.kind == Kind::NoBagSlot || d.reason.kind == Kind::MushroomGuard ||
        d.reason.kind == Kind::LuckyCoinReserve)
      market_note(day, d.offer.identifier,
                  fmt::format("not buying {} for {} now: {}.", black_market_offer_name(d.offer),
                              black_market_price_text(d.offer.cost), purchase_reason_text(d.reason)));
  // Saved before the purchase, so that the new week and the read time are kept even if nothing is
  // chosen or the command is held.
  books.save_black_market_book(day.key, book);
  const auto chosen = choose_black_market_purchase(decisions);
  if (!chosen) return {};

  const auto& offer = chosen->offer;
  const std::uint32_t price = offer.cost.size() == 1 ? market_cap32(offer.cost.front().amount) : 0;
  const bool for_mushrooms = std::any_of(offer.cost.begin(), offer.cost.end(), [](const auto& cost) {
    return cost.currency.kind == Currency::Mushrooms && cost.amount > 0;
  });
  const std::int64_t bought_at = seconds_now();
  // The catalogue may have come from memory, so the state is given the one that was judged.
  // Clearing the last answer makes sure that any answer found afterwards belongs to this checkout.
  state->black_market = *catalogue;
  state->last_shop_answer.reset();
  auto sent = module_run::send_with_line(day.session, cmd::ShopCheckout{offer.identifier}, [&] {
    if (for_mushrooms)
      diag::log_spend_intent("black_market", price, mushrooms_before, c.min_mushrooms, offer.identifier);
  });
  // Held, nothing was bought or tried: no spending line, no pause, and no other offer this run.
  if (module_run::held(sent)) return {};
  // Fetched again, as the send may have replaced or dropped the state. `answer` is null when
  // either the state or the shop's reply is missing.
  state = day.state();
  const auto* answer = state && state->last_shop_answer ? &*state->last_shop_answer : nullptr;
  const std::string name = black_market_offer_name(offer);
  const std::string price_text = black_market_price_text(offer.cost);
  // All of it is needed: the command went through, and the shop reports both success and
  // completion. Anything less is treated as a failed purchase.
  if (sent && answer && answer->success && answer->completed) {
    // Lucky coins do not count towards the weekly cap, which is in mushrooms.
    if (for_mushrooms) book.spent = market_add32(book.spent, price);
    books.save_black_market_book(day.key, book);
    if (state->black_market) books.remember_black_market_catalogue(day.key, *state->black_market);
    const std::string balance =
        for_mushrooms ? fmt::format("Mushrooms {} before, {} after; {} of {} used this black market week.",
                                    mushrooms_before, state->character.mushrooms, book.spent,
                                    c.black_market_max_mushrooms_week)
                      : fmt::format("Lucky coins {} before, {} after.", coins_before,
                                    state->specials.wheel.lucky_coins);
    market_log().info("Black market: bought {} for {}. {} Order {}.", name, price_text, balance,
                      answer->order_id ? *answer->order_id : std::string("without a number"));
    if (for_mushrooms)
      diag::log_spend("black_market", price, mushrooms_before, state->character.mushrooms, c.min_mushrooms,
                      offer.identifier);
    return {};
  }
  // The most direct cause is named first: the error of the command, then the shop's own reason,
  // then a general text.
  const std::string cause = !sent                      ? sent.error().to_string()
                            : answer && answer->reason ? "the shop said: " + *answer->reason
                                                       : std::string("the shop did not confirm it");
  // The pause counts from the attempt and blocks buying as well as reading.
  book.quiet_until = book.next_read = bought_at + kQuietSeconds;
  books.save_black_market_book(day.key, book);
  // Memory and state both drop the catalogue, so the first run after the pause reads the offers
  // anew. If either kept it, the old offers would be used until the restock.
  books.forget_black_market_catalogue(day.key);
  if (state) state->black_market.reset();
  market_log().info("Black market: buying {} for {} did not work ({}). Not trying again for 6 hours.", name,
                    price_text, cause);
  return {};
}

// One switch decides whether the module runs; what it may buy is checked inside the run.
std::unique_ptr<ModuleFuture> black_market_module(const RunContext& context,
                                                  const config::BotConfig& config) {
  return module_run::locked_run(
      context, config, [](const config::BotConfig& c) { return c.black_market_enabled; }, run_black_market);
}

}  // namespace tovik_sf_lib::bot::black_market
