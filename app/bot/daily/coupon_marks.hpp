#pragma once
// The redeemed coupon codes of every character, shared by every bot and kept in the data folder.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/files/state_file.hpp"

namespace tovik_sf_lib::bot::coupon {

// The records of every character, one file each in the data folder. Appends go through one
// O_APPEND write per code and the carried-over record appears whole or not at all, so bots and
// commands read and record at the same time without a lock.
class CouponRecords {
 public:
  explicit CouponRecords(files::DataFolder data_folder) : data_folder_(std::move(data_folder)) {}

  // redeemed_coupons_<encoded key>.txt; none without a data folder.
  std::optional<std::filesystem::path> coupon_record_path(std::string_view character_key) const;
  // Empty when there is no record or it cannot be read.
  std::set<std::string, std::less<>> load_redeemed_coupons(std::string_view character_key);
  // Appends the code. A code holding a line break would split into two entries: it is not recorded.
  void record_redeemed_coupon(std::string_view character_key, std::string_view code);

 private:
  // Earlier versions named the record with a lossy replacement that let characters share a file.
  std::optional<std::filesystem::path> legacy_record_path(std::string_view character_key) const;
  // Copies an old-named record to the new name when only the old one exists. The copy is made as a
  // new file, so it never replaces a record that a bot or command made meanwhile.
  void carry_over(std::string_view character_key);

  files::DataFolder data_folder_;
};

}  // namespace tovik_sf_lib::bot::coupon
