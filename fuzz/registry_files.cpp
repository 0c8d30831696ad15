// The small record files of the bot's registries on outside text: the fight calibration, the honour
// book, the mushroom ledger, the beer costs, the redeemed coupons, the black market's book and the
// album push. Never crash, and a book or an album push that is read writes back to a text that
// reads as the same record.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/bot/arena/scrapbook.hpp"
#include "app/bot/daily/black_market.hpp"
#include "app/bot/daily/coupon.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/registries/tavern_marks.hpp"
#include "app/simulation/fight_calibration.hpp"
#include "app/simulation/honour_book.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovik_sf_lib;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)simulation::parse_calibration_file(text);
  (void)simulation::parse_honour_book(text);
  (void)bot::mushroom_budget::parse(text);
  (void)bot::coupon::parse_coupon_record(text);
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    (void)bot::tavern_marks::parse_beer_cost_line(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  if (const auto book = bot::black_market::parse_book(text)) {
    const auto written = bot::black_market::serialise_book(*book);
    const auto again = bot::black_market::parse_book(written);
    if (!again || bot::black_market::serialise_book(*again) != written) std::abort();
  }
  if (const auto push = bot::scrapbook::parse_album_push(text)) {
    const auto written = bot::scrapbook::album_push_text(*push);
    const auto again = bot::scrapbook::parse_album_push(written);
    if (!again || bot::scrapbook::album_push_text(*again) != written) std::abort();
  }
  return 0;
}
