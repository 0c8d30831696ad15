#pragma once
// Coupon codes: redeeming one on the publisher's coupon page, and the per-character record of the
// codes already tried, so the bot never tries a code twice for the same character.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/bot/daily/coupon_marks.hpp"
#include "app/files/state_file.hpp"

namespace tovik_sf_lib::dispatch {
struct Outbound;
}

namespace tovik_sf_lib::bot::coupon {

inline constexpr std::chrono::seconds kRedeemTimeout{15};
// The coupon page answers with a status only; anything longer is not its answer.
inline constexpr std::size_t kCouponPageBodyLimit = std::size_t{4} << 20;

struct AccountIds {
  std::uint32_t player_id = 0;
  std::uint64_t payment_id = 0;
  std::uint64_t webshop_id = 0;
  bool loaded() const { return player_id != 0 && payment_id != 0 && webshop_id != 0; }
};

// "{player}_{payment}_{webshop}_1".
std::string payment_string(const AccountIds& ids);

// Posts the code to the coupon page; true only for a 2xx answer. Without loaded ids, or while the
// page's address is not set, nothing is sent. Records nothing.
bool redeem_coupon(std::string_view code, const AccountIds& ids, const dispatch::Outbound* outbound = nullptr,
                   std::stop_token stop = {});

// The codes of a record's text: one per line, trimmed; empty lines, lines that are no UTF-8 and a
// last line without its line feed are skipped.
std::set<std::string, std::less<>> parse_coupon_record(std::string_view text);

}  // namespace tovik_sf_lib::bot::coupon
