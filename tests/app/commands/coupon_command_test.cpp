// The typed coupon code: its checks in order, the request over TLS to the coupon page, and the record
// written only for an accepted code.

#include <gtest/gtest.h>

#include "app/bot/daily/coupon_marks.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/commands/bot.hpp"
#include "core/protocol_settings.hpp"
#include "tests/fakes/coupon_sites.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands::bot {
namespace {

TEST(CouponCommand, ChecksInOrderAndRecordsOnlyAnAcceptedCode) {
  tovik_sf_test::TempDataFolder data;
  tovik_sf_test::TestCa ca;
  tovik_sf_fake::FakeMakerService maker(ca);
  tovik_sf_fake::FakeCouponSites sites(ca, maker);
  AppState state;
  auto& list = state.sessions->list;
  list.slots.push_back(tovik_sf_test::make_slot("Anna"));
  list.infos.push_back(std::nullopt);
  list.slots.push_back(nullptr);
  list.infos.push_back(std::nullopt);
  auto bare = tovik_sf_test::make_slot("Bert");
  bare->session->game_state.reset();
  list.slots.push_back(bare);
  list.infos.push_back(std::nullopt);
  auto& game = *list.slots[0]->session->game_state;
  game.character.player_id = 7;
  game.payment_id = 12;

  const auto* out = &sites.outbound();
  const struct {
    std::size_t index;
    std::string code;
    std::string error;
  } failures[] = {
      {9, " \u3000 ", "Coupon code is empty"},
      {9, "ABC123", "Invalid session index"},
      {1, "ABC123", "Invalid session index"},
      {2, "ABC123", "Game state not loaded yet: open the account first"},
      {0, "ABC123", "Account ids not loaded yet: try again in a moment"},
  };
  for (const auto& f : failures)
    EXPECT_EQ(redeem_coupon_code(state, f.index, f.code, out).error(), f.error) << f.code;
  game.webshop_id = 3;
  // While the page's address is not set the code counts as rejected and nothing is sent.
  EXPECT_EQ(redeem_coupon_code(state, 0, "ABC123", out).error(), "Coupon 'ABC123' was rejected");
  EXPECT_TRUE(sites.requests().empty());

  auto settings = *tovik_sf_core::protocol_settings::current();
  settings.coupon_redeem_url = tovik_sf_fake::FakeCouponSites::redeem_url();
  tovik_sf_core::protocol_settings::set(settings);
  const std::string key = "https://s1.sfgame.net/|Anna";
  auto& records = tovik_sf_lib::bot::process_registries().coupons;
  sites.redeem_status(400);
  EXPECT_EQ(redeem_coupon_code(state, 0, "ABC123", out).error(), "Coupon 'ABC123' was rejected");
  EXPECT_TRUE(records.load_redeemed_coupons(key).empty());
  sites.redeem_status(200);
  EXPECT_EQ(redeem_coupon_code(state, 0, "  ABC123  ", out), "Coupon 'ABC123' accepted");
  EXPECT_EQ(records.load_redeemed_coupons(key), (std::set<std::string, std::less<>>{"ABC123"}));
  // Asked again, it is sent again: the record is not consulted.
  EXPECT_EQ(redeem_coupon_code(state, 0, "ABC123", out), "Coupon 'ABC123' accepted");
  ASSERT_EQ(sites.requests().size(), 3u);
  EXPECT_EQ(sites.requests()[1].body, "coupon=ABC123&paymentstring=7_12_3_1&lang=en");
  tovik_sf_core::protocol_settings::reset();
}

}  // namespace
}  // namespace tovik_sf_lib::commands::bot
