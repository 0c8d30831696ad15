/*
 * Feeds a catalogue and a purchase answer to the black market parser and checks what is kept. The
 * first case goes from response text through apply_response into the game state, the second calls
 * the parser directly with its two optional outputs. The local time zone is a shared setting,
 * pinned before parsing and cleared once the answer is applied.
 */
#include "core/gamestate/black_market.hpp"

#include <gtest/gtest.h>

#include "core/gamestate/mod.hpp"
#include "core/response.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using namespace std::chrono_literals;

TEST(BlackMarket, CatalogueThroughTheAnswer) {
  // Noon in Berlin on 1 May is 10:00 UTC, so 3600 seconds later is the 11:00 UTC expected below.
  set_local_time_zone_for_testing(date::locate_zone("Europe/Berlin"));
  const LocalDateTime noon = std::chrono::local_days{std::chrono::year{2024} / 5 / 1} + 12h;
  const std::string catalogue = R"(  {"catalog":{"categories":[
      {"identifier":"BlackMarket","refreshAtInSeconds":3600,"articleList":["a","b"]},
      {"identifier":"BlackMarketMixed","refreshAtInSeconds":"-1","refreshAt":"","articleList":["b","c"]},
      {"identifier":"Special","articleList":["d"]}],
    "articles":[
      {"identifier":"b","cost":[{"type":"COINS","amount":"12"},{"type":"COINS","amount":-3}],
       "content":[{"type":"NEW_THING","amount":2}],"limit_actual":4294967296,"active":"true "},
      {"identifier":"d"},
      {"identifier":"c","limit_actual":2,"limit_max":5,"active":1}]}}&ownplayername:Ann)";
  auto response = Response::parse(catalogue, noon);
  ASSERT_TRUE(response);
  GameState s;
  ASSERT_TRUE(s.apply_response(*response));
  set_local_time_zone_for_testing(nullptr);
  EXPECT_EQ(s.character.name, "Ann");
  ASSERT_TRUE(s.black_market);
  const auto& m = *s.black_market;
  ASSERT_EQ(m.categories.size(), 2u);
  // 13:00 in Berlin.
  EXPECT_EQ(m.categories[0].refresh_at,
            MarketTime{std::chrono::sys_days{std::chrono::year{2024} / 5 / 1}} + 11h);
  EXPECT_FALSE(m.categories[1].refresh_at);
  EXPECT_EQ(m.categories[1].refresh_at_text, "");
  // The name a has no article, and d is listed only under Special, which is not kept. The name b
  // stands in both kept categories but gives one offer, under the first.
  ASSERT_EQ(m.offers.size(), 2u);
  EXPECT_EQ(m.offers[0].category, "BlackMarket");
  ASSERT_EQ(m.offers[0].cost.size(), 1u);
  EXPECT_EQ(m.offers[0].cost[0].amount, 12u);
  EXPECT_EQ(m.offers[0].content[0].goods.unknown, "NEW_THING");
  // The count 4294967296 is one past 32 bits and is held at 4294967295; bumping it below must not
  // wrap it to 0.
  EXPECT_EQ(m.offers[0].bought, 4294967295u);
  EXPECT_EQ(m.offers[0].limit, 0u);
  EXPECT_TRUE(m.offers[0].active);
  EXPECT_EQ(m.offers[1].bought, 2u);
  auto offers = m.offers;
  bump_offer_counter(offers, "b");
  bump_offer_counter(offers, "c");
  EXPECT_EQ(offers[0].bought, 4294967295u);
  EXPECT_EQ(offers[1].bought, 3u);
  EXPECT_FALSE(s.last_shop_answer);
}

TEST(BlackMarket, PurchaseAnswer) {
  std::optional<BlackMarket> market;
  std::optional<ShopAnswer> answer;
  BlackMarket::parse(market, answer,
                     R"({"success":"true ","completed":1,"orderId":98765,"error":null,"message":"ok"})",
                     LocalDateTime{});
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, (ShopAnswer{true, true, "98765", "ok"}));
  // Text that does not parse leaves the earlier answer in place.
  BlackMarket::parse(market, answer, "{nope", LocalDateTime{});
  EXPECT_EQ(answer->order_id, "98765");
  EXPECT_FALSE(market);
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
