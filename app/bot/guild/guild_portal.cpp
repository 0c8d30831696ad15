/*
 * Keeps one release stamp per key in a map and mirrors the running ones to a text file. Both the
 * query and the setter first pass through a load that runs once per object, so later edits of the
 * file on disk are not picked up. The setter changes the map and builds the whole file text under
 * the latch lock, then writes after letting go of it. The loader lock is taken before the latch
 * lock, never the other way round.
 */
#include "app/bot/guild/guild_portal.hpp"

#include <fmt/format.h>

#include "app/files/state_file.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::bot::guild_portal {

std::vector<std::pair<std::string, std::int64_t>> parse_portal_latch(std::string_view text) {
  std::vector<std::pair<std::string, std::int64_t>> lines;
  while (!text.empty()) {
    // A last line without a line break is still read: `end` is npos, the line takes the rest, and
    // the emptied text ends the loop.
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    // Only the number is trimmed. The key keeps its exact bytes because lookups compare it
    // exactly.
    const auto until =
        tovik_sf_core::parse_number<std::int64_t>(tovik_sf_core::trim_white_space(line.substr(tab + 1)));
    if (!until) continue;
    lines.emplace_back(std::string(line.substr(0, tab)), *until);
  }
  return lines;
}

std::optional<std::filesystem::path> PortalLatch::portal_latch_path() const {
  const auto folder = data_folder_ ? data_folder_() : std::nullopt;
  if (!folder) return std::nullopt;
  return *folder / kPortalLatchFileName;
}

void PortalLatch::portal_latch_load() {
  // Held through the whole read, so a second caller waits for the filled map instead of seeing an
  // empty one.
  std::lock_guard loader(loader_mutex_);
  if (loaded_) return;
  // Set before the read, so a failed load is not repeated and cannot later overwrite newer entries
  // with old stamps.
  loaded_ = true;
  const auto path = portal_latch_path();
  if (!path) return;
  const auto text = files::read(*path, kMaxPortalLatchFileBytes);
  if (!text) return;
  if (!tovik_sf_core::utf8::is_valid(*text)) {
    tovik_sf_core::log::get("tovik_sf_lib::bot::guild")
        ->warn("Guild: portal_latch.txt is no UTF-8 text: kept aside unread");
    files::keep_aside(*path);
    return;
  }
  std::lock_guard lock(latch_mutex_);
  // With a key listed twice, the later line wins.
  for (auto& [key, until] : parse_portal_latch(*text))
    latch_.insert_or_assign(std::move(key), until);
}

bool PortalLatch::portal_latch_allows(std::string_view key, std::int64_t now_stamp) {
  portal_latch_load();
  std::lock_guard lock(latch_mutex_);
  const auto it = latch_.find(key);
  return it == latch_.end() || now_stamp >= it->second;
}

void PortalLatch::portal_latch_set(std::string_view key, std::int64_t now_stamp, std::int64_t seconds) {
  portal_latch_load();
  std::optional<files::LatestWrite::Due> due;
  {
    std::lock_guard lock(latch_mutex_);
    due = set_locked(key, now_stamp, seconds);
  }
  // After the lock; the newest text wins, so two sets cannot drop each other's line.
  if (due) writes_.write(std::move(*due));
}

std::optional<files::LatestWrite::Due> PortalLatch::set_locked(std::string_view key, std::int64_t now_stamp,
                                                               std::int64_t seconds) {
  std::int64_t until = 0;
  // A hold too long for the type ends at the largest stamp instead of wrapping into the past.
  if (__builtin_add_overflow(now_stamp, seconds, &until)) until = INT64_MAX;
  latch_.insert_or_assign(std::string(key), until);
  auto path = portal_latch_path();
  if (!path) return std::nullopt;
  std::string text;
  for (const auto& [entry, stamp] : latch_) {
    // Run-out entries leave the file but stay in the map, where they no longer block anything.
    if (stamp <= now_stamp) continue;
    // A key that would break the line form stays in memory only, so no name can forge a line.
    if (entry.find_first_of("\r\n\t") != std::string::npos) {
      if (!odd_key_warned_) {
        odd_key_warned_ = true;
        tovik_sf_core::log::get("tovik_sf_lib::bot::guild")
            ->warn("Guild: a portal-latch key with a tab or line break is kept for this run only");
      }
      continue;
    }
    text += fmt::format("{}\t{}\n", entry, stamp);
  }
  return writes_.due(std::move(*path), std::move(text));
}

}  // namespace tovik_sf_lib::bot::guild_portal
