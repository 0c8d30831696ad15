// The black market view over a built game state: the mixed shelf first with the catalogue's order
// kept, the one-goods and one-price columns, the switched-off verdict, the week's spending from the
// Book, and no catalogue at all.

#include "app/commands/black_market_view.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include "app/bot/daily/black_market.hpp"
#include "app/bot/registries/registries.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands::black_market_view {
namespace {

namespace gs = tovik_sf_core::gamestate;
namespace bm = tovik_sf_lib::bot::black_market;
using namespace std::chrono_literals;
using Goods = gs::BlackMarketGoods::Kind;
using Currency = gs::BlackMarketCurrency::Kind;
using Json = nlohmann::ordered_json;

// The same key is passed to the view and to the Book and catalogue stores below, so what a test
// saves there is what the view looks up.
constexpr char kViewKey[] = "https://s1.sfgame.net/|Anna";

// Builds the plainest offer: one goods entry of amount 1, one price, nothing bought of a limit of
// 1, active. Tests that need a second goods entry or a second price push it onto the returned
// offer.
gs::BlackMarketOffer view_offer(std::string identifier, std::string category, Goods goods, Currency currency,
                                std::uint64_t price) {
  gs::BlackMarketOffer offer;
  offer.identifier = std::move(identifier);
  offer.category = std::move(category);
  offer.content = {{{goods, {}}, 1}};
  offer.cost = {{{currency, {}}, price}};
  offer.bought = 0;
  offer.limit = 1;
  offer.active = true;
  return offer;
}

class BlackMarketViewTest : public ::testing::Test {
 protected:
  // The registries take the clock and the data folder, so both members must stay declared above
  // regs_: members are constructed in declaration order, whatever the initialiser says.
  BlackMarketViewTest() : regs_(clock_, tovik_sf_lib::files::fixed_data_folder(data_.data_dir())) {}
  void SetUp() override {
    tovik_sf_core::set_local_time_zone_for_testing(date::locate_zone("Europe/Berlin"));
    state_.character.class_ = tovik_sf_core::command::Class::Warrior;
    state_.character.mushrooms = 100;
    state_.character.backpack = {std::nullopt};
    state_.specials.wheel.lucky_coins = 100;
    // Coin offers here cost 5, so 100 coins leave 95, well over this reserve of 10. The mushroom
    // reserve of 0 keeps that guard out of the way until a test raises it.
    config_.min_lucky_coins = 10;
    config_.min_mushrooms = 0;
    config_.black_market_enabled = true;
    config_.black_market_potions = true;
    config_.black_market_lucky_coin_offers = true;
    // The cap lies below the 100 mushrooms held, so an offer can be refused for the week's
    // spending while the balance would still cover it.
    config_.black_market_max_mushrooms_week = 60;
    auto& market = state_.black_market.emplace();
    // 09:00 and midnight in Berlin.
    market.read_at = gs::MarketTime{std::chrono::sys_days{std::chrono::January / 1 / 2024}} + 8h;
    // The world boss category stands first on purpose for the ordering test: the mixed shelf
    // cannot come out on top merely by following this list. Its time is 23:00 UTC on 6 January,
    // which is 00:00 on 7 January in Berlin.
    market.categories = {{"BlackMarketWorldboss", std::nullopt, std::nullopt, {}},
                         {bm::kMixedShelf,
                          gs::MarketTime{std::chrono::sys_days{std::chrono::January / 7 / 2024}} - 1h,
                          std::nullopt,
                          {}}};
  }
  void TearDown() override { tovik_sf_core::set_local_time_zone_for_testing(nullptr); }

  // Whole seconds of the fake clock. The view and the Book entries both use this value, which lets
  // a test put the end of the week on exactly the second being asked about.
  std::int64_t now() const {
    return std::chrono::floor<std::chrono::seconds>(clock_.system_now()).time_since_epoch().count();
  }
  // Reparsing into an ordered JSON keeps the keys in the order the view wrote them. A plain
  // nlohmann::json would sort them and break the comparisons of whole texts.
  Json view() { return Json::parse(black_market_view(state_, kViewKey, config_, regs_, now()).dump()); }
  std::vector<std::string> identifiers() {
    std::vector<std::string> out;
    // The reply needs a name of its own: looping directly over view()["offers"] would refer into a
    // temporary that, before C++23, is gone when the loop starts.
    const auto shown = view();
    for (const auto& row : shown["offers"])
      out.push_back(row["identifier"].get<std::string>());
    return out;
  }

  tovik_sf_test::TempDataFolder data_;
  tovik_sf_test::FakeClock clock_;
  tovik_sf_lib::bot::Registries regs_;
  gs::GameState state_;
  config::BotConfig config_;
};

TEST_F(BlackMarketViewTest, MixedShelfFirstInCatalogueOrder) {
  state_.black_market->offers = {
      view_offer("wb-1", "BlackMarketWorldboss", Goods::WorldBossCatalysts, Currency::LuckyCoins, 5),
      view_offer("mixed-1", bm::kMixedShelf, Goods::Metal, Currency::LuckyCoins, 5),
      view_offer("deeds-1", "BlackMarketDeedsAndTitles", Goods::DeedShelf, Currency::Mushrooms, 5),
      view_offer("mixed-2", bm::kMixedShelf, Goods::StrengthPotion, Currency::Mushrooms, 10),
      view_offer("wb-2", "BlackMarketWorldboss", Goods::Souls, Currency::LuckyCoins, 5),
  };
  // Only the mixed shelf moves forward. The others are not grouped by category: deeds-1 stays
  // between wb-1 and wb-2, as in the catalogue.
  EXPECT_EQ(identifiers(), (std::vector<std::string>{"mixed-1", "mixed-2", "wb-1", "deeds-1", "wb-2"}));
  // The golden file holds the whole reply, so changed fixture values, key order or indentation
  // show up here too.
  tovik_sf_test::expect_golden("replies/get_black_market_view/two_shelves.json", view().dump(2) + "\n");
}

TEST_F(BlackMarketViewTest, OneGoodsAndOnePriceColumns) {
  auto two_goods = view_offer("two-goods", "BlackMarketWorldboss", Goods::Souls, Currency::LuckyCoins, 5);
  two_goods.content.push_back({{Goods::Wood, {}}, 3});
  auto two_prices = view_offer("two-prices", bm::kMixedShelf, Goods::Metal, Currency::Mushrooms, 5);
  two_prices.cost.push_back({{Currency::LuckyCoins, {}}, 2});
  auto unknown = view_offer("unknown", bm::kMixedShelf, Goods::Unknown, Currency::Unknown, 7);
  unknown.content.front().goods.unknown = "NEW_THING";
  unknown.cost.front().currency.unknown = "GEMS";
  state_.black_market->offers = {two_goods, two_prices, unknown};
  // This copies the array out of the temporary reply, so the row references below stay valid.
  // two_goods was listed first but is off the mixed shelf, so it becomes row 2.
  const auto offers = view()["offers"];
  ASSERT_EQ(offers.size(), 3u);
  const auto& prices = offers[0];
  EXPECT_EQ(prices["identifier"], "two-prices");
  EXPECT_EQ(prices["goods"], "SMITH_METAL");
  EXPECT_EQ(prices["amount"], 1);
  // With two prices neither is picked: the currency is empty and the amount 0. Two goods entries
  // blank the goods columns in the same way in row 2, whose price columns stay filled.
  EXPECT_EQ(prices["currency"], "");
  EXPECT_EQ(prices["price_amount"], 0);
  EXPECT_EQ(prices["verdict_code"], "not_wanted");
  EXPECT_EQ(prices["verdict"], "the price is not a single amount");
  const auto& other = offers[1];
  EXPECT_EQ(other["identifier"], "unknown");
  // For kinds the program does not know, the column shows the text stored beside the kind.
  EXPECT_EQ(other["goods"], "NEW_THING");
  EXPECT_EQ(other["currency"], "GEMS");
  EXPECT_EQ(other["price_amount"], 7);
  EXPECT_EQ(other["verdict_code"], "not_wanted");
  const auto& goods = offers[2];
  EXPECT_EQ(goods["goods"], "");
  EXPECT_EQ(goods["amount"], 0);
  EXPECT_EQ(goods["currency"], "LUCKY_COINS");
  EXPECT_EQ(goods["price_amount"], 5);
  EXPECT_EQ(goods["verdict_code"], "never");
}

TEST_F(BlackMarketViewTest, SwitchedOffStillShowsTheVerdict) {
  state_.black_market->offers = {
      view_offer("mixed-1", bm::kMixedShelf, Goods::Metal, Currency::LuckyCoins, 5)};
  auto row = view()["offers"][0];
  EXPECT_EQ(row["will_buy"], true);
  EXPECT_EQ(row["verdict"], "will be bought");
  config_.black_market_enabled = false;
  const auto off = view();
  EXPECT_EQ(off["enabled"], false);
  row = off["offers"][0];
  EXPECT_EQ(row["will_buy"], false);
  // The code still gives the verdict the offer would get with the market on. Only will_buy and the
  // sentence take the switch into account, so a reader must not take "buy" alone as a coming
  // purchase.
  EXPECT_EQ(row["verdict_code"], "buy");
  EXPECT_EQ(row["verdict"], "would be bought, but the black market is switched off");
}

TEST_F(BlackMarketViewTest, TheWeeksSpendingComesFromTheBook) {
  // 50 spent of 60: a price of 10 still fits, 11 would pass the cap.
  state_.black_market->offers = {
      view_offer("potion-10", bm::kMixedShelf, Goods::StrengthPotion, Currency::Mushrooms, 10),
      view_offer("potion-11", bm::kMixedShelf, Goods::StrengthPotion, Currency::Mushrooms, 11)};
  // The first value is the second at which the week ends, here an hour ahead, and the second is
  // the mushrooms spent in it.
  regs_.black_market.save_black_market_book(kViewKey, {now() + 3600, 50, std::nullopt, std::nullopt});
  auto out = view();
  EXPECT_EQ(out["spent_week"], 50);
  EXPECT_EQ(out["cap_week"], 60);
  EXPECT_EQ(out["offers"][0]["verdict_code"], "buy");
  EXPECT_EQ(out["offers"][1]["verdict_code"], "week_cap");
  EXPECT_EQ(out["offers"][1]["verdict"],
            "11 mushrooms would pass the weekly cap (50 of 60 used this black market week)");

  // The week ended at this very second: its spending no longer counts.
  regs_.black_market.save_black_market_book(kViewKey, {now(), 50, std::nullopt, std::nullopt});
  out = view();
  // An end equal to now already counts as past, so the sum starts again from 0 and 0 + 11 fits
  // under 60.
  EXPECT_EQ(out["spent_week"], 0);
  EXPECT_EQ(out["offers"][1]["verdict_code"], "buy");

  // The reserve of the mushroom guard: 100 - 11 leaves less than 90.
  config_.min_mushrooms = 90;
  EXPECT_EQ(view()["offers"][1]["verdict_code"], "mushrooms");
  // The 0 shown above was worked out for the reply only; the stored entry keeps its 50 although
  // its week is over.
  EXPECT_EQ(regs_.black_market.black_market_book(kViewKey).spent, 50u) << "the view changes no Book";
}

TEST_F(BlackMarketViewTest, NoCatalogueYetAndTheRememberedOne) {
  // SetUp always creates a market, so it has to be removed to reach the case without one.
  state_.black_market.reset();
  auto out = view();
  EXPECT_EQ(out.dump(),
            R"({"enabled":true,"read_at":null,"refresh_at":null,"spent_week":0,"cap_week":60,"offers":[]})");

  gs::BlackMarket remembered;
  remembered.offers = {view_offer("mixed-1", bm::kMixedShelf, Goods::Metal, Currency::LuckyCoins, 5)};
  // With no market in the game state, the view falls back to the catalogue remembered under the
  // same key. This one was given no times, hence the nulls below.
  regs_.black_market.remember_black_market_catalogue(kViewKey, remembered);
  out = view();
  EXPECT_EQ(out["read_at"], nullptr);
  EXPECT_EQ(out["refresh_at"], nullptr);
  ASSERT_EQ(out["offers"].size(), 1u);
  EXPECT_EQ(out["offers"][0]["identifier"], "mixed-1");
}

}  // namespace
}  // namespace tovik_sf_lib::commands::black_market_view
