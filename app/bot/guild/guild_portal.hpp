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

#include "app/bot/guild/guild_portal_marks.hpp"
#include "app/files/state_file.hpp"

namespace tovik_sf_lib::bot::guild_portal {

inline constexpr char kPortalLatchFileName[] = "portal_latch.txt";
// A longer file is kept aside unread (the latch starts empty).
inline constexpr std::size_t kMaxPortalLatchFileBytes = std::size_t{1} << 20;

// The file's readable lines, in file order.
std::vector<std::pair<std::string, std::int64_t>> parse_portal_latch(std::string_view text);

}  // namespace tovik_sf_lib::bot::guild_portal
