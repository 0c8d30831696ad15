// The web-shop module does no work: success, with its debug line only when the setting is on.

#include "app/bot/daily/webshop.hpp"

#include <gtest/gtest.h>

#include "tests/support/log_capture.hpp"

namespace {

TEST(WebshopModule, SucceedsAtOnceAndSaysSoOnlyWhenSwitchedOn) {
  for (bool collect : {false, true}) {
    tovik_sf_lib::bot::BotConfig config;
    config.collect_free_mushroom = collect;
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::webshop"});
    tovik_sf_lib::bot::RunContext context;  // no session: the module never touches one
    for (int run = 0; run < 2; ++run)
      EXPECT_TRUE(tovik_sf_lib::bot::webshop::webshop_module(context, config)->run());
    EXPECT_EQ(
        logs.count("WebShop: free mushroom collection is configured but requires HTTP client implementation"),
        collect ? 2u : 0u);
  }
}

}  // namespace
