#pragma once
// The guild portal's latch: per character key, the stamp (seconds since 1970) until which the
// daily portal is left alone, kept in portal_latch.txt ("{key}\t{until}\n") so it outlives a
// restart. Entries run out; they are never cleared.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/files/state_file.hpp"

namespace tovik_sf_lib::bot::guild_portal {

inline constexpr char kPortalLatchFileName[] = "portal_latch.txt";
// A longer file is kept aside unread (the latch starts empty).
inline constexpr std::size_t kMaxPortalLatchFileBytes = std::size_t{1} << 20;

// The file's readable lines, in file order.
std::vector<std::pair<std::string, std::int64_t>> parse_portal_latch(std::string_view text);

class PortalLatch {
 public:
  explicit PortalLatch(state_file::DataFolder data_folder) : data_folder_(std::move(data_folder)) {}

  std::optional<std::filesystem::path> portal_latch_path() const;
  // True without an entry, or once `now_stamp` reached the entry's stamp.
  bool portal_latch_allows(std::string_view key, std::int64_t now_stamp);
  // Holds the portal for `seconds` from `now_stamp`; the running entries are saved.
  void portal_latch_set(std::string_view key, std::int64_t now_stamp, std::int64_t seconds);

 private:
  void portal_latch_load();

  state_file::DataFolder data_folder_;
  std::mutex loader_mutex_;
  bool loaded_ = false;
  std::mutex latch_mutex_;
  std::map<std::string, std::int64_t, std::less<>> latch_;
  bool odd_key_warned_ = false;  // under the latch's lock
};

}  // namespace tovik_sf_lib::bot::guild_portal
