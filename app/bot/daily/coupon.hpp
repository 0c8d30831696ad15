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

// The codes of a record's text: one per line, trimmed, empty lines skipped.
std::set<std::string, std::less<>> parse_coupon_record(std::string_view text);

// The records of every character, one file each in the data folder. Appends go through one
// O_APPEND write per code, so a bot and a command may record at the same time.
class CouponRecords {
 public:
  explicit CouponRecords(state_file::DataFolder data_folder) : data_folder_(std::move(data_folder)) {}

  // redeemed_coupons_<encoded key>.txt; none without a data folder.
  std::optional<std::filesystem::path> coupon_record_path(std::string_view character_key) const;
  // Empty when there is no record or it cannot be read.
  std::set<std::string, std::less<>> load_redeemed_coupons(std::string_view character_key);
  // Appends the code. A code holding a line break would split into two entries: it is not recorded.
  void record_redeemed_coupon(std::string_view character_key, std::string_view code);

 private:
  // Earlier versions named the record with a lossy replacement that let characters share a file.
  std::optional<std::filesystem::path> legacy_record_path(std::string_view character_key) const;
  // Copies an old-named record to the new name when only the old one exists.
  void carry_over_locked(std::string_view character_key);

  state_file::DataFolder data_folder_;
  std::mutex mutex_;
};

}  // namespace tovik_sf_lib::bot::coupon
