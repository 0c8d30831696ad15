/*
 * Remembers guild battles across restarts by parsing and rewriting a small text file, and answers
 * when a battle was first seen and whether the character readied up for it. The two queries load
 * the file once, then drop entries a day old or older from the map they read. A new sighting or a
 * ready-up rewrites the whole file from both maps. Where both map mutexes are held,
 * first_seen_mutex_ is taken before joined_mutex_; save() takes them itself, so its callers must
 * have released theirs. The free functions build the battle key and compare the character's own
 * portal date with today.
 */
#include "app/bot/guild_fights.hpp"

#include <fmt/format.h>

#include <charconv>

#include "core/log.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::guild_fights {

namespace {

// An optional sign, then digits only, fitting 64 bits.
std::optional<std::int64_t> guild_fights_stamp(std::string_view text) {
  // std::from_chars accepts a minus but no plus, so the plus is cut off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // A lone "-" is what save() writes for a battle without a ready-up; it gives no stamp.
  if (text.empty() || (text.front() == '-' && text.size() == 1)) return std::nullopt;
  std::int64_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // Text left over, as in "12x", or a number beyond 64 bits rejects the whole field instead of
  // giving a partial value.
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

template <typename Map>
void guild_fights_forget_older(Map& map, std::int64_t cutoff) {
  // The cutoff itself goes too: at now 100,000 the cutoff is 13,600, so a stamp of 13,600 is
  // dropped and 13,601 stays.
  std::erase_if(map, [cutoff](const auto& entry) { return entry.second <= cutoff; });
}

}  // namespace

bool member_day_matches(const tovik_sf_core::gamestate::GameState& state, std::string_view server_url,
                        tovik_sf_core::LocalDateTime now) {
  if (tovik_sf_core::wire::server_rules_for_url(server_url).member_portal_date_is_not_a_fight) return false;
  if (!state.guild) return false;
  const auto today = std::chrono::floor<std::chrono::days>(now);
  for (const auto& member : state.guild->members) {
    if (member.name != state.character.name || !member.portal_fought) continue;
    // Both sides are cut to calendar days, so a fight at 23:59 does not match two minutes later at
    // 00:01.
    if (std::chrono::floor<std::chrono::days>(*member.portal_fought) == today) return true;
  }
  return false;
}

std::vector<GuildFightLine> parse_guild_fights(std::string_view text) {
  std::vector<GuildFightLine> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The key may hold "|": the two fields are split off from the right.
    const auto last = line.rfind('|');
    // With the bar at position 0, last - 1 would wrap around and the second search would start
    // from the end of the line again.
    if (last == std::string_view::npos || last == 0) continue;
    const auto middle = line.rfind('|', last - 1);
    if (middle == std::string_view::npos) continue;
    const auto seen = guild_fights_stamp(line.substr(middle + 1, last - middle - 1));
    if (!seen) continue;
    // An unreadable first stamp drops the line, an unreadable second one just means no ready-up.
    // "a|b|attack|50|100|-" gives the key "a|b|attack|50", first seen 100, joined none.
    lines.push_back({std::string(line.substr(0, middle)), *seen, guild_fights_stamp(line.substr(last + 1))});
  }
  return lines;
}

std::string guild_fight_key(std::string_view character_key, bool attack, std::int64_t battle_stamp) {
  return fmt::format("{}|{}|{}", character_key, attack ? "attack" : "defense", battle_stamp);
}

std::optional<std::filesystem::path> GuildFightMemory::guild_fights_path() const {
  const auto folder = data_folder_ ? data_folder_() : std::nullopt;
  if (!folder) return std::nullopt;
  return *folder / kGuildFightsFileName;
}

void GuildFightMemory::load_once(std::int64_t now) {
  // Held for the whole load, so a second caller waits until the maps are filled instead of reading
  // them half empty.
  std::lock_guard loader(loader_mutex_);
  if (loaded_) return;
  // Set before the reading, so a missing or oversized file is not tried again by this object.
  loaded_ = true;
  const auto path = guild_fights_path();
  if (!path) return;
  const auto text = state_file::read(*path);
  if (!text) return;
  if (text->size() > kMaxGuildFightsFileBytes) {
    tovik_sf_core::log::get("tovik_sf_lib::bot::guild")
        ->warn("Guild: guild_fights.txt is larger than {} bytes: kept aside unread",
               kMaxGuildFightsFileBytes);
    state_file::keep_aside(*path);
    return;
  }
  const auto cutoff = now - kGuildFightMemorySecs;
  std::lock_guard seen_lock(first_seen_mutex_);
  std::lock_guard joined_lock(joined_mutex_);
  for (auto& line : parse_guild_fights(*text)) {
    if (line.first_seen <= cutoff) continue;
    // The key is copied here and moved in the next statement; the other way round this map would
    // get a moved-from key.
    if (line.joined) joined_.insert_or_assign(line.key, *line.joined);
    first_seen_.insert_or_assign(std::move(line.key), line.first_seen);
  }
}

void GuildFightMemory::save() {
  const auto path = guild_fights_path();
  std::lock_guard seen_lock(first_seen_mutex_);
  std::lock_guard joined_lock(joined_mutex_);
  if (!path) return;
  std::string text;
  for (const auto& [key, seen] : first_seen_) {
    // A key that is no single line stays in memory only.
    if (key.find_first_of("\r\n") != std::string::npos) {
      if (!odd_key_warned_) {
        odd_key_warned_ = true;
        tovik_sf_core::log::get("tovik_sf_lib::bot::guild")
            ->warn("Guild: a guild-fight key that is no single line is remembered for this run only");
      }
      continue;
    }
    const auto joined = joined_.find(key);
    text +=
        fmt::format("{}|{}|{}\n", key, seen, joined == joined_.end() ? "-" : std::to_string(joined->second));
  }
  // Written under both locks, so two saves cannot drop each other's line.
  (void)state_file::write(*path, text);
}

std::pair<std::int64_t, bool> GuildFightMemory::guild_fight_first_seen(std::string_view key,
                                                                       std::int64_t now) {
  load_once(now);
  std::pair<std::int64_t, bool> result;
  {
    std::lock_guard lock(first_seen_mutex_);
    guild_fights_forget_older(first_seen_, now - kGuildFightMemorySecs);
    // An existing entry keeps its stamp, so later sightings return the original time and false.
    const auto [it, inserted] = first_seen_.try_emplace(std::string(key), now);
    result = {it->second, inserted};
  }
  // save() locks first_seen_mutex_ again and std::mutex is not recursive, so the block above has
  // to end first.
  if (result.second) save();
  return result;
}

bool GuildFightMemory::guild_fight_memory(std::string_view key, std::int64_t now) {
  load_once(now);
  std::lock_guard lock(joined_mutex_);
  guild_fights_forget_older(joined_, now - kGuildFightMemorySecs);
  return joined_.contains(key);
}

void GuildFightMemory::remember_guild_fight(std::string_view key, std::int64_t now) {
  {
    std::lock_guard lock(first_seen_mutex_);
    first_seen_.try_emplace(std::string(key), now);
  }
  {
    std::lock_guard lock(joined_mutex_);
    // A repeated ready-up moves this stamp forward, while the first sighting above stays as it
    // was.
    joined_.insert_or_assign(std::string(key), now);
  }
  save();
}

}  // namespace tovik_sf_lib::bot::guild_fights
