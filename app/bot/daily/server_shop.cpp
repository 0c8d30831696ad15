/*
 * Buys hourglass packages and the thirst elixir from a web shop and claims its free gifts, over
 * one cached connection per character. A purchase is a chain that stops at the first refusal:
 * limits, waits and reserve are checked at the default price, the mushroom guard is asked, the
 * page is read and an offer picked, then the checks run again with the final price and the shop's
 * own balance. Counters and waits live in the day context's registries under keys built from the
 * character key and the kind, so checking and booking must build them alike.
 */
#include "app/bot/daily/server_shop.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <limits>
#include <map>
#include <mutex>

#include "app/accounts/credentials.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/shared/diag.hpp"
#include "core/http/game_client.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/redact.hpp"
#include "core/server/shop.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::bot::server_shop {

namespace {

// Half an hour, counted from an attempt that was given up, refused by the mushroom guard or not
// yet shown by the game. The log texts spell this wait out as a literal 0.5 hours, so a new value
// here needs those texts changed too.
constexpr auto kAttemptWait = std::chrono::seconds(1'800);
// The shorter wait after a successful purchase. Its mark is set per kind, so an elixir can
// directly follow an hourglass package.
constexpr auto kIntervalWait = std::chrono::seconds(60);

spdlog::logger& shop_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::server_shop");
  return *logger;
}

// Names the counter of one clock hour: the time since local midnight is rounded down to whole
// hours, so 14:35 gives "webladen_durst@14". The check and the booking both go through here; a key
// built differently on one side would leave the hourly limit without effect.
std::string shop_hour_key(ShopKind kind, tovik_sf_core::LocalDateTime now) {
  const auto hour =
      std::chrono::floor<std::chrono::hours>(now - std::chrono::floor<std::chrono::days>(now)).count();
  return fmt::format("{}@{:02}", kind_key(kind), hour);
}

}  // namespace

// These strings are part of the counter, cooldown and log-gate keys, so a changed spelling would
// cut the code off from counts and waits already booked.
std::string_view kind_key(ShopKind kind) {
  return kind == ShopKind::Hourglasses ? "webladen_sanduhren" : "webladen_durst";
}

std::string_view item_name(ShopKind kind) {
  return kind == ShopKind::Hourglasses ? "Hourglasses (Package III)" : "Thirst for Adventure (XXL)";
}

// The price assumed before the page is read, and afterwards the lower bound for the price that the
// checks work with.
std::uint32_t default_price(ShopKind kind) {
  return kind == ShopKind::Hourglasses ? 250 : 270;
}

std::string veto_text(const PurchaseVeto& veto) {
  using K = PurchaseVeto::Kind;
  switch (veto.kind) {
    case K::NoShop:
      return "this server has no web shop the bot can use";
    case K::SwitchedOff:
      return "switched off";
    case K::DailyLimit:
      return fmt::format("{} of {} bought today, the daily limit is reached", veto.a, veto.b);
    case K::HourlyLimit:
      return fmt::format(
          "{} bought in this hour already, and {} an hour is the limit (Settings, Mushrooms, the server's "
          "web shop), "
          "also without a daily limit. The next one can come next hour",
          veto.a, veto.b);
    case K::Waiting:
      return "waiting after the last attempt";
    case K::TooFewMushrooms:
      break;
  }
  // Only too few mushrooms leaves the switch and gets here. The veto stores the balance first but
  // the text names the price first: stored as 300, 250 and 100, it reads as a cost of 250, 300
  // there and 100 kept.
  return fmt::format(
      "it costs {} mushrooms, there are {}, and {} are kept in reserve (Settings, Mushrooms, \"Always "
      "Keep\")",
      veto.b, veto.a, veto.c);
}

// Rules are tried in a fixed order and the first that applies wins, so a character that is both at
// its limit and short of mushrooms is told about the limit. A higher first_rule skips the rules a
// caller has already dealt with.
std::optional<PurchaseVeto> purchase_veto(const PurchaseCheck& c, int first_rule) {
  using K = PurchaseVeto::Kind;
  if (first_rule <= 1 && !c.has_shop) return PurchaseVeto{K::NoShop};
  if (first_rule <= 2 && !c.switched_on) return PurchaseVeto{K::SwitchedOff};
  // A daily limit of 11 or more means no limit, while 0 refuses every purchase because 0 bought
  // already reaches it. The count text after a purchase draws the same line at 10.
  if (first_rule <= 3 && c.per_day_limit < 11 && c.bought_today >= c.per_day_limit)
    return PurchaseVeto{K::DailyLimit, c.bought_today, c.per_day_limit};
  // Here 61 and above stand for no limit.
  if (first_rule <= 4 && c.per_hour_limit < 61 && c.bought_this_hour >= c.per_hour_limit)
    return PurchaseVeto{K::HourlyLimit, c.bought_this_hour, c.per_hour_limit};
  if (first_rule <= 5 && c.waiting) return PurchaseVeto{K::Waiting};
  // The first comparison protects the second: the numbers are unsigned, so 200 minus 250 would
  // wrap to a huge rest and pass. With 300 mushrooms and a price of 250, a reserve of 50 lets the
  // purchase through and 51 stops it. This rule is applied whatever first_rule says.
  if (c.mushrooms < c.price || c.mushrooms - c.price < c.reserve)
    return PurchaseVeto{K::TooFewMushrooms, c.mushrooms, c.price, c.reserve};
  return std::nullopt;
}

std::string attempt_mark_key(std::string_view character_key, ShopKind kind) {
  return fmt::format("{}|webladen|{}", character_key, kind_key(kind));
}

// Looks only at the switch and at whether the server has a shop address; limits, waits and
// mushrooms are left to check_purchase and purchase_veto.
bool web_shop_purchase_enabled(std::string_view server_url, const BotConfig& config, ShopKind kind) {
  const bool on = kind == ShopKind::Hourglasses ? config.server_shop_hourglasses : config.server_shop_thirst;
  return on && tovik_sf_core::server::shop::web_shop_address(server_url).has_value();
}

// Gathers everything purchase_veto needs without deciding anything or booking anything itself.
// Balance and price come from the caller, because the first check works with the game's count and
// the default price and the second with better figures.
PurchaseCheck check_purchase(module_run::DayContext& day, std::string_view server_url,
                             std::uint32_t mushrooms, ShopKind kind, std::uint32_t price) {
  const auto& c = day.config;
  PurchaseCheck check;
  check.per_day_limit =
      kind == ShopKind::Hourglasses ? c.server_shop_hourglasses_per_day : c.server_shop_thirst_per_day;
  check.bought_today = day.regs.day_counters.day_counter_get(kind_key(kind), day.key);
  check.bought_this_hour = day.regs.day_counters.day_counter_get(shop_hour_key(kind, day.now()), day.key);
  // One setting serves both kinds, but the count it is compared with is kept per kind: a limit of
  // 5 allows five packages and five elixirs in the same hour.
  check.per_hour_limit = c.server_shop_per_hour;
  check.mushrooms = mushrooms;
  check.price = price;
  check.reserve = c.server_shop_ignore_reserve ? 0 : c.min_mushrooms;
  check.has_shop = tovik_sf_core::server::shop::web_shop_address(server_url).has_value();
  check.switched_on = kind == ShopKind::Hourglasses ? c.server_shop_hourglasses : c.server_shop_thirst;
  // Two marks count as waiting: the half hour after a failed attempt and the minute after a
  // purchase. The second key is spelled out here and again where run_server_shop sets it, and the
  // two must stay identical.
  check.waiting = day.regs.cooldowns.cooldown_active(attempt_mark_key(day.key, kind), kAttemptWait) ||
                  day.regs.cooldowns.cooldown_active(
                      fmt::format("{}|webladen_abstand|{}", day.key, kind_key(kind)), kIntervalWait);
  return check;
}

// Works on a copy, so the relaxed reserve and budget reach only the guard calls of the shop and
// not the rest of the day's modules. The reserve has to drop to 0 here as well as in
// check_purchase, or the two checks would work from different reserves.
BotConfig shop_guard_config(const BotConfig& config) {
  BotConfig copy = config;
  if (config.server_shop_ignore_reserve) copy.min_mushrooms = 0;
  if (config.server_shop_ignore_spending_limit) copy.mushroom_budget_enabled = false;
  return copy;
}

void forget_shop_connection(std::string_view character_key);
namespace {
// Declared ahead because give_up_purchase cleans its reason before the definitions further down.
std::string shop_clean(std::string_view text);
std::string shop_log_text(std::string_view text);
}  // namespace

// Ends an attempt for the next half hour: the cached connection is dropped, so the next attempt
// opens a new one, and the wait is marked for this kind alone. Some callers pass a reason that was
// already cleaned; a second pass leaves the escapes as they are, since they hold no control
// characters.
void give_up_purchase(module_run::DayContext& day, ShopKind kind, std::string_view reason) {
  forget_shop_connection(day.key);
  day.regs.cooldowns.cooldown_mark(attempt_mark_key(day.key, kind));
  shop_log().info("Web shop: not buying {} now: {}. Not trying again for {} hours.", item_name(kind),
                  shop_clean(reason), "0.5");
}

namespace {

using tovik_sf_core::server::shop::ShopConnection;
using tovik_sf_core::server::shop::ShopOffer;

// The mutex guards the map. The transparent comparator lets a lookup take a string_view without
// building a string first.
struct ShopRegistry {
  std::mutex mutex;
  std::map<std::string, ShopConnection, std::less<>> connections;
};

ShopRegistry& shop_registry() {
  static ShopRegistry registry;
  return registry;
}

// Control characters escaped and secrets taken out, for a text that reaches a log line.
std::string shop_clean(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F)
      out += fmt::format("\\u{{{:02x}}}", c);
    else
      out.push_back(static_cast<char>(c));
  }
  return tovik_sf_core::redact::text(out);
}

// A shop's own message for a log line: shortened first.
std::string shop_log_text(std::string_view text) {
  return shop_clean(tovik_sf_core::server::shop::shorten_text(text));
}

// Treats a count that does not fit 32 bits as unknown instead of cutting it down; 4294967296 would
// otherwise turn into 0 and look like an empty balance.
std::optional<std::uint32_t> shop_fits(std::optional<std::uint64_t> count) {
  if (!count || *count > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*count);
}

// Narrows the page to the offers with the kind's action and picks one of them. The candidates only
// point into the page, while the result is an offer of its own. The reason in why is written only
// when nothing is returned.
std::optional<ShopOffer> shop_pick_offer(const tovik_sf_core::server::shop::ShopPage& page, ShopKind kind,
                                         std::string& why) {
  using tovik_sf_core::server::shop::is_thirst_offer;
  std::vector<const ShopOffer*> candidates;
  const std::string_view action = kind == ShopKind::Hourglasses ? "buy-hourglass" : "buy-elixir";
  for (const auto& offer : page.purchases)
    if (offer.action == action) candidates.push_back(&offer);
  if (kind == ShopKind::Hourglasses) {
    if (candidates.empty()) {
      why = "the page has no hourglass package to buy";
      return std::nullopt;
    }
    // The package with the most hourglasses wins, and one that states no amount is passed over. Of
    // two packages of 100, one at 250 and one at 240, the second is taken; a third of 100 without
    // a price would replace it, and a later priced one of that size would not win it back.
    const ShopOffer* best = nullptr;
    for (const auto* offer : candidates) {
      if (!offer->amount) continue;
      if (!best || *offer->amount > *best->amount) {
        best = offer;
        continue;
      }
      if (*offer->amount < *best->amount) continue;
      // Equal amounts: no price beats a price, then the cheaper, then the later one.
      if (!offer->price || (best->price && *offer->price <= *best->price)) best = offer;
    }
    if (!best) {
      why = "no hourglass package on the page says how many hourglasses it holds";
      return std::nullopt;
    }
    return *best;
  }
  if (candidates.empty()) {
    why = "the page has no tavern elixir to buy";
    return std::nullopt;
  }
  auto both = [](const std::string& text) {
    const auto lowered = tovik_sf_core::ascii_lower(text);
    return lowered.find("thirst for adventure") != std::string::npos &&
           lowered.find("xxl") != std::string::npos;
  };
  // The search loosens step by step: first a title with both parts of the name, then title and
  // text together, and last whatever is_thirst_offer accepts, with the largest amount. On equal
  // amounts the later offer wins in that last step.
  for (const auto* offer : candidates)
    if (both(offer->title)) return *offer;
  for (const auto* offer : candidates)
    if (both(offer->title + " " + offer->text)) return *offer;
  const ShopOffer* best = nullptr;
  for (const auto* offer : candidates)
    if (is_thirst_offer(*offer) && offer->amount && (!best || *offer->amount >= *best->amount)) best = offer;
  if (best) return *best;
  why = "no tavern elixir on the page is Thirst for Adventure";
  return std::nullopt;
}

}  // namespace

// Returns the cached connection or opens one; the address matters only when one is opened. The
// lock is let go while the client and the connection are set up, so other characters do not wait
// for that. Should two threads build one for the same key, try_emplace keeps the first and both
// callers get it. A failure stores nothing, so the next call tries anew.
std::optional<ShopConnection> shop_connection_for(module_run::DayContext& day, std::string_view address) {
  auto& registry = shop_registry();
  {
    std::lock_guard lock(registry.mutex);
    if (auto it = registry.connections.find(day.key); it != registry.connections.end()) return it->second;
  }
  tovik_sf_core::LoginOptions login;
  if (const auto* session = day.session.session()) login = session->options;
  auto options = tovik_sf_core::http::build_game_http_client(login);
  if (!options) return std::nullopt;
  auto connection = ShopConnection::open(address, std::move(*options));
  if (!connection) return std::nullopt;
  std::lock_guard lock(registry.mutex);
  return registry.connections.try_emplace(day.key, std::move(*connection)).first->second;
}

void forget_shop_connection(std::string_view character_key) {
  auto& registry = shop_registry();
  std::lock_guard lock(registry.mutex);
  if (auto it = registry.connections.find(character_key); it != registry.connections.end())
    registry.connections.erase(it);
}

// Tries one gift and reports only a real claim as true. Failures are logged but set no purchase
// wait, so trouble with gifts does not hold up buying.
bool claim_free_gift(module_run::DayContext& day) {
  namespace cmd = tovik_sf_core::command::cmd;
  const std::string server = day.session.server_url();
  const std::string login = day.session.character_name();
  const auto address = tovik_sf_core::server::shop::web_shop_address(server);
  if (!address) return false;
  // The log gate serves as a timer here. It is asked before the password and the page, so a look
  // that fails uses up the interval too.
  if (!day.regs.log_gate.log_throttled(day.key + "|webladen_geschenke", 15)) return false;
  const auto password = credentials::password_for(server, login);
  if (!password) {
    if (day.regs.log_gate.log_throttled(day.key + "|webladen_geschenke_passwort", 360))
      shop_log().info(
          "Web shop: not claiming the free gifts: the shop needs this character's password,"
          "                  and this installation does not have it (log the character in once with its "
          "password).");
    return false;
  }
  auto connection = shop_connection_for(day, *address);
  if (!connection) return false;
  auto page = connection->load_page(login, *password, day.stop);
  if (!page) {
    shop_log().info("Web shop: could not look at the free gifts: {}",
                    shop_log_text(page.error().to_string()));
    return false;
  }
  if (page->gifts.empty()) return false;
  const auto& gift = page->gifts.front();
  auto answer = connection->perform(gift, login, *password, day.stop);
  if (!answer) {
    shop_log().info("Web shop: claiming the free gift {} failed: {}", shop_log_text(gift.id),
                    shop_log_text(answer.error().to_string()));
    return false;
  }
  if (!answer->success) {
    shop_log().info("Web shop: the free gift {} was not given: {}", shop_log_text(gift.id),
                    shop_log_text(answer->message));
    return false;
  }
  // The gift is already given at this point, so a failed update is only logged and the result
  // stays true.
  if (auto update = day.session.send(cmd::Update{}); !update)
    shop_log().debug("Web shop: the update after the gift failed ({})", update.error());
  const auto mushrooms = shop_fits(answer->mushrooms);
  shop_log().info("Web shop: claimed the free gift {} ({} mushrooms). Mushrooms now {}. The shop said: {}",
                  shop_log_text(gift.id), gift.amount ? std::to_string(*gift.amount) : std::string("?"),
                  mushrooms ? std::to_string(*mushrooms) : std::string("unknown"),
                  shop_log_text(answer->message));
  return true;
}

// Moves from cheap local checks to requests and spends only at the very end. Nothing is counted as
// bought until the shop confirms it.
bool run_server_shop(module_run::DayContext& day, ShopKind kind) {
  namespace cmd = tovik_sf_core::command::cmd;
  const std::string server = day.session.server_url();
  const std::string login = day.session.character_name();
  const auto address = tovik_sf_core::server::shop::web_shop_address(server);
  if (!address) return false;
  auto* state = day.state();
  if (!state) return false;
  // The page has not been read yet, so the default price stands in; a purchase that fails even at
  // that price costs no request.
  const auto check = check_purchase(day, server, state->character.mushrooms, kind, default_price(kind));
  if (!check.has_shop || !check.switched_on) return false;
  // Starts at rule 3, as a missing shop and a switched-off kind have just been handled without a
  // log line. A running wait is silent too, while other vetoes are logged through the gate under a
  // key for each kind.
  if (auto veto = purchase_veto(check, 3)) {
    if (veto->kind == PurchaseVeto::Kind::Waiting) return false;
    if (day.regs.log_gate.log_throttled(fmt::format("{}|webladen_warum|{}", day.key, kind_key(kind)), 60)) {
      const auto level =
          veto->kind == PurchaseVeto::Kind::HourlyLimit ? spdlog::level::warn : spdlog::level::info;
      shop_log().log(level, "Web shop: not buying {}: {}", item_name(kind), veto_text(*veto));
    }
    return false;
  }
  const BotConfig guard = shop_guard_config(day.config);
  if (!day.regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(*state), guard, day.key,
                                              default_price(kind))) {
    // Only the wait is marked: no connection was used in this attempt, so there is none to drop.
    day.regs.cooldowns.cooldown_mark(attempt_mark_key(day.key, kind));
    return false;
  }
  const auto password = credentials::password_for(server, login);
  if (!password) {
    give_up_purchase(
        day, kind,
        "the shop needs this character's password, and this installation does not have it (log the "
        "character in once with its password)");
    return false;
  }
  auto connection = shop_connection_for(day, *address);
  if (!connection) {
    give_up_purchase(day, kind, "no connection to the shop could be set up");
    return false;
  }
  // A stop during a request ends the attempt as the run's drop: no give-up is booked.
  auto stopped = [&] { return day.stop.stop_requested(); };
  auto page = connection->load_page(login, *password, day.stop);
  if (!page) {
    if (!stopped()) give_up_purchase(day, kind, shop_log_text(page.error().to_string()));
    return false;
  }
  std::string why;
  auto offer = shop_pick_offer(*page, kind, why);
  if (!offer) {
    give_up_purchase(day, kind, why);
    return false;
  }
  // A missing price or one below the default counts as the default. An hourglass offer at 300 is
  // checked with 300, one at 200 with 250.
  const std::uint32_t price =
      offer->price && *offer->price >= default_price(kind) ? *offer->price : default_price(kind);
  // The guard has already allowed the default price, so it is asked again only for a higher one.
  if (price > default_price(kind) && !day.regs.mushroom_guard.mushroom_guard(
                                         mushroom_budget::mushroom_state_of(*state), guard, day.key, price)) {
    give_up_purchase(day, kind, fmt::format("the mushroom guard does not allow {} mushrooms", price));
    return false;
  }
  auto balance_answer = connection->currencies(login, *password, day.stop);
  if (!balance_answer) {
    if (!stopped()) give_up_purchase(day, kind, shop_log_text(balance_answer.error().to_string()));
    return false;
  }
  // The state is fetched anew because requests have been made since the first check.
  state = day.state();
  if (!state) return false;
  std::uint32_t balance = state->character.mushrooms;
  // The lower of the two balances counts: 500 in the game and 420 in the shop give 420. If the
  // shop's count is missing or too large, the game's stands.
  if (auto shop_count = shop_fits(balance_answer->mushrooms)) balance = std::min(balance, *shop_count);
  auto recheck = check_purchase(day, server, state->character.mushrooms, kind, price);
  recheck.mushrooms = balance;
  // Starts from rule 1 this time, so limits and waits are read again directly before the money
  // goes out. Here even a running wait leads to a give-up.
  if (auto veto = purchase_veto(recheck, 1)) {
    give_up_purchase(day, kind, veto_text(*veto));
    return false;
  }
  const std::uint32_t before = balance;
  diag::log_spend_intent("server_shop", price, balance, recheck.reserve, kind_key(kind));
  auto bought = connection->perform(*offer, login, *password, day.stop);
  if (!bought) {
    if (!stopped()) give_up_purchase(day, kind, shop_log_text(bought.error().to_string()));
    return false;
  }
  if (!bought->success) {
    give_up_purchase(day, kind, "the shop said no: " + shop_log_text(bought->message));
    return false;
  }
  // Booked directly after the shop's yes and before further requests, so trouble in those cannot
  // lose the count.
  const std::uint32_t today = day.regs.day_counters.day_counter_increment(kind_key(kind), day.key, 1);
  day.regs.day_counters.day_counter_increment(shop_hour_key(kind, day.now()), day.key, 1);
  day.regs.cooldowns.cooldown_mark(fmt::format("{}|webladen_abstand|{}", day.key, kind_key(kind)));
  const std::uint32_t per_day = check.per_day_limit;
  std::optional<std::uint32_t> after = shop_fits(bought->mushrooms);
  if (!after && !stopped())
    if (auto again = connection->currencies(login, *password, day.stop)) after = shop_fits(again->mushrooms);
  // Has to be read before the update, which can change the state; the comparison at the end needs
  // the old number.
  const std::uint32_t glasses_before = day.state() ? day.state()->tavern.quicksand_glasses : 0;
  if (auto update = day.session.send(cmd::Update{}); !update)
    shop_log().debug("Web shop: the update after the purchase failed ({})", update.error());
  state = day.state();
  if (state) {
    // The shop's answer may only lower the mushrooms and only raise the hourglasses, so an older
    // figure in it does not undo what the update brought.
    if (after && *after < state->character.mushrooms) state->character.mushrooms = *after;
    if (kind == ShopKind::Hourglasses)
      if (auto glasses = shop_fits(bought->hourglasses);
          glasses && *glasses > state->tavern.quicksand_glasses)
        state->tavern.quicksand_glasses = *glasses;
  }
  const std::string count_text = per_day <= 10 ? fmt::format("{} of {} today", today, per_day)
                                               : fmt::format("{} today, no daily limit", today);
  shop_log().info(
      "Web shop: bought {} (shop id {}) for {} mushrooms, {}. Mushrooms {} before, {} after. The shop said: "
      "{}",
      item_name(kind), shop_log_text(offer->id), price, count_text, before,
      after ? std::to_string(*after) : std::string("unknown"), shop_log_text(bought->message));
  // Without a reported balance the rest is worked out, 300 before and a price of 250 giving 50,
  // and held at 0 where the price exceeds the balance.
  diag::log_spend("server_shop", price, before, after ? *after : (before > price ? before - price : 0),
                  recheck.reserve, kind_key(kind));
  const bool shown = state && (kind == ShopKind::Thirst ? state->tavern.thirst_for_adventure_sec != 0
                                                        : state->tavern.quicksand_glasses > glasses_before);
  // The purchase stays booked and the result stays true; only the long wait is added, so that the
  // next one does not follow after a minute while the game still shows nothing.
  if (!shown) {
    day.regs.cooldowns.cooldown_mark(attempt_mark_key(day.key, kind));
    shop_log().warn(
        "Web shop: {} was bought, but the game does not show it yet. No further purchase of it for {} hours.",
        item_name(kind), "0.5");
  }
  return true;
}

}  // namespace tovik_sf_lib::bot::server_shop
