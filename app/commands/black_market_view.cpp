/*
 * Builds a read-only picture of one character's black market: the offers last read, the bot's
 * verdict on each, and the week's mushroom spending against its cap. The command finds the
 * session, gathers its configuration and the current second, and passes them to the view function,
 * which reads the shared registries and lets the bot's own judging code decide. Because the
 * verdicts come from that code, the view follows a change of its rules, but a new reason kind also
 * needs a code here.
 */
#include "app/commands/black_market_view.hpp"

#include <chrono>
#include <string>

#include "app/bot/daily/black_market.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/commands/character.hpp"
#include "app/commands/command_clock.hpp"
#include "app/commands/session_view.hpp"
#include "app/dispatch/args.hpp"
#include "core/rfc3339.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::commands::black_market_view {

namespace {

namespace market = tovik_sf_lib::bot::black_market;
using dispatch::ReplyJson;
using Kind = market::PurchaseReason::Kind;

// Short codes for the reply, next to the readable text. Refused and NoSinglePrice share one code,
// so a reader who must tell them apart needs the verdict text. The switch has no default, which
// lets compilers warn about an unhandled kind; the last return covers a value outside the enum.
std::string_view verdict_code(Kind kind) {
  switch (kind) {
    case Kind::WillBuy:
      return "buy";
    case Kind::Refused:
    case Kind::NoSinglePrice:
      return "not_wanted";
    case Kind::ShelfRefused:
      return "never";
    case Kind::HourglassStock:
      return "enough";
    case Kind::BoughtThisWeek:
      return "bought";
    case Kind::NotOnOffer:
      return "not_offered";
    case Kind::NoBagSlot:
      return "no_slot";
    case Kind::WeeklyCap:
      return "week_cap";
    case Kind::MushroomGuard:
      return "mushrooms";
    case Kind::LuckyCoinReserve:
      return "lucky_coins";
  }
  return "not_wanted";
}

ReplyJson market_time(const std::optional<tovik_sf_core::gamestate::MarketTime>& when,
                      const date::time_zone* zone) {
  if (!when) return nullptr;
  return tovik_sf_core::datetime_to_rfc3339(*when, zone);
}

ReplyJson offer_row(const market::BlackMarketDecision& decision, bool enabled) {
  const auto& offer = decision.offer;
  // The judgement ignores the on/off switch, which is applied per field below. With the market
  // switched off, a wanted offer has will_buy false and the "would be bought" text, while
  // verdict_code still says "buy".
  const bool buy = decision.reason.kind == Kind::WillBuy;
  ReplyJson row = ReplyJson::object();
  row["identifier"] = offer.identifier;
  row["category"] = offer.category;
  row["what"] = market::black_market_offer_name(offer);
  row["price"] = market::black_market_price_text(offer.cost);
  // The single-item fields are filled only for exactly one entry, which also guards front() on an
  // empty list. A bundle of two goods gives goods "" and amount 0, and its contents show only in
  // the name.
  const bool one_goods = offer.content.size() == 1;
  row["goods"] = one_goods ? std::string(market::goods_code(offer.content.front().goods)) : std::string();
  row["amount"] = one_goods ? offer.content.front().amount : 0;
  const bool one_price = offer.cost.size() == 1;
  row["currency"] =
      one_price ? std::string(market::currency_code(offer.cost.front().currency)) : std::string();
  row["price_amount"] = one_price ? offer.cost.front().amount : 0;
  row["bought"] = offer.bought;
  row["limit"] = offer.limit;
  row["will_buy"] = buy && enabled;
  row["verdict"] = buy && !enabled ? std::string("would be bought, but the black market is switched off")
                                   : market::purchase_reason_text(decision.reason);
  row["verdict_code"] = verdict_code(decision.reason.kind);
  return row;
}

}  // namespace

ReplyJson black_market_view(const tovik_sf_core::gamestate::GameState& state, std::string_view key,
                            const config::BotConfig& config, tovik_sf_lib::bot::Registries& regs,
                            std::int64_t now) {
  auto& books = regs.black_market;
  // Mushrooms spent count only while week_end lies strictly after now. With 30 spent and a
  // week_end of 1000, now 999 shows 30 and now 1000 shows 0; a book without a week_end also shows
  // 0. The same figure feeds the judgement below, so the weekly cap and the displayed spending
  // agree.
  const auto book = books.black_market_book(key);
  // A Book whose week has ended still holds last week's spending.
  const std::uint32_t spent = book.week_end && *book.week_end > now ? book.spent : 0;
  ReplyJson out = ReplyJson::object();
  out["enabled"] = config.black_market_enabled;
  // Without a catalogue both times are null and the offers array is empty, but the switch, the
  // spending and the cap are still reported.
  const auto catalogue = books.black_market_offers(key, &state);
  const auto* zone = tovik_sf_core::local_time_zone();
  out["read_at"] = catalogue ? market_time(catalogue->read_at, zone) : ReplyJson(nullptr);
  out["refresh_at"] =
      catalogue ? market_time(tovik_sf_core::gamestate::mixed_category_refresh_instant(*catalogue), zone)
                : ReplyJson(nullptr);
  out["spent_week"] = spent;
  out["cap_week"] = config.black_market_max_mushrooms_week;
  ReplyJson offers = ReplyJson::array();
  if (catalogue) {
    // The reserve and the spending limit as the module's guard sees them, without its logging.
    const auto situation = market::black_market_situation(
        state, config, spent,
        regs.mushroom_guard.mushroom_purchase_allowed(state.character.mushrooms, config, std::string(key),
                                                      regs.mushroom_ledger.today()));
    for (const auto& decision : market::judge_black_market_offers(catalogue->offers, situation))
      offers.push_back(offer_row(decision, config.black_market_enabled));
  }
  out["offers"] = std::move(offers);
  return out;
}

dispatch::CommandResult get_black_market_view(dispatch::CommandContext& call,
                                              const dispatch::args::get_black_market_view& args) {
  return view_of_session(
      *call.state, args.index, [](tovik_sf_core::session::Session& session) -> dispatch::CommandResult {
        const auto config = config_for_character(session.server_url.text, session.label());
        // Floored to whole seconds because the view compares it, as a count since the epoch, with
        // the book's week_end.
        const auto now = std::chrono::floor<std::chrono::seconds>(command_clock().system_now());
        return black_market_view(*session.game_state, session_key(session), config,
                                 tovik_sf_lib::bot::process_registries(), now.time_since_epoch().count());
      });
}

}  // namespace tovik_sf_lib::commands::black_market_view
