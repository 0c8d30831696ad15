#pragma once
// The portal latch of the guild module, shared by every bot and kept in the data folder.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/files/latest_write.hpp"
#include "app/files/state_file.hpp"

namespace tovik_sf_lib::bot::guild_portal {

class PortalLatch {
 public:
  explicit PortalLatch(files::DataFolder data_folder) : data_folder_(std::move(data_folder)) {}

  std::optional<std::filesystem::path> portal_latch_path() const;
  // True without an entry, or once `now_stamp` reached the entry's stamp.
  bool portal_latch_allows(std::string_view key, std::int64_t now_stamp);
  // Holds the portal for `seconds` from `now_stamp`; the running entries are saved.
  void portal_latch_set(std::string_view key, std::int64_t now_stamp, std::int64_t seconds);

 private:
  void portal_latch_load();
  std::optional<files::LatestWrite::Due> set_locked(std::string_view key, std::int64_t now_stamp,
                                                    std::int64_t seconds);

  files::DataFolder data_folder_;
  std::mutex loader_mutex_;
  bool loaded_ = false;
  std::mutex latch_mutex_;
  std::map<std::string, std::int64_t, std::less<>> latch_;
  bool odd_key_warned_ = false;  // under the latch's lock
  files::LatestWrite writes_;
};

}  // namespace tovik_sf_lib::bot::guild_portal
