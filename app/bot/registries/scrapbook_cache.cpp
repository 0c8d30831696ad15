/*
 * Keeps a pool of other players per character, picks fight targets and lookups from it, and
 * carries it between runs in a compact binary file. Crawling and lookups fill the players map,
 * fight results adjust the loss counts and the just-won idents, and the query functions filter and
 * rank what is left. The free functions work on a HofCache without locking, so they rely on the
 * registry's mutex, which with_cache takes. The registry loads a cache on first use, and save_pool
 * encodes it under the lock but writes it afterwards. Encoder and decoder must agree byte for
 * byte.
 */
#include "app/bot/registries/scrapbook_cache.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "app/files/file_lock.hpp"
#include "app/files/file_names.hpp"
#include "core/log.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::bot::scrapbook_cache {
namespace {

constexpr std::string_view kPoolMagic = "TSFPOOL";
constexpr std::uint8_t kPoolVersion = 2;
// Magic 7, version 1, save time 8, cursor 4, seeded flag 1 and player count 4 bytes make 25; the
// decoder reads each at a fixed offset.
constexpr std::size_t kPoolHeaderBytes = 25;
// level, age, losses, player id, stats, beaten-at stats
constexpr std::size_t kPoolFixedEntryBytes = 2 + 4 * 5;
constexpr std::int64_t kPoolDaySeconds = 86'400;
// One second short of six hours, because next_hof_page compares with ">": a page marked at 0 is
// due again at 21,600.
constexpr std::int64_t kPoolPageRecrawlSeconds = 21'599;

// File slot code (the game's item-type order) -> EquipmentSlot, and back.
constexpr std::array<std::uint8_t, 10> kPoolSlotOfCode = {9, 10, 2, 4, 3, 1, 6, 5, 7, 8};
// Both tables are indexed by value minus 1 and must stay exact inverses, or an item would change
// its slot on each save and load: code 1 gives slot 9, and slot 9 gives code 1.
constexpr std::array<std::uint8_t, 10> kPoolCodeOfSlot = {6, 3, 5, 4, 8, 7, 9, 10, 1, 2};

const std::shared_ptr<spdlog::logger>& pool_cache_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::scrapbook_cache");
  return logger;
}
const std::shared_ptr<spdlog::logger>& pool_scrapbook_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::scrapbook");
  return logger;
}

// Writes the lowest byte first by shifting, so the file is the same whatever the machine's byte
// order: a 16-bit 0x1234 becomes 34 12.
template <typename T>
void pool_put(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i)
    out.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF));
}

// Does no bounds check: the caller must have made sure that sizeof(T) bytes follow `at`. The cast
// to unsigned char keeps bytes from 0x80 up from being sign-extended into the higher bits.
template <typename T>
T pool_get(std::string_view bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return static_cast<T>(value);
}

// The text cut to 60 bytes, or none when that cut would split a character.
std::optional<std::string_view> pool_cut_text(std::string_view text) {
  if (text.size() <= kMaxPoolNameBytes) return text;
  // Byte 60 is the first one dropped. If it is a continuation byte, its character began before the
  // cut: 59 ASCII letters followed by a two-byte character give none.
  if ((static_cast<unsigned char>(text[kMaxPoolNameBytes]) & 0xC0) == 0x80) return std::nullopt;
  return text.substr(0, kMaxPoolNameBytes);
}

std::int64_t pool_saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  // Overflow can go only one way for each sign of b: taking away a positive number runs below the
  // minimum, a negative one above the maximum.
  if (__builtin_sub_overflow(a, b, &out))
    return b > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  return out;
}

// A player with a recorded beaten-at value is allowed again once our stats are 5 % higher, rounded
// down: 1000 asks for 1050, 30 asks for 31. Our own stats being unknown (0) blocks such a player.
// The 64-bit product keeps the multiplication by 105 from overflowing.
bool pool_stats_allow(std::uint32_t beaten_at, std::uint32_t our_stats) {
  if (beaten_at == 0) return true;
  return our_stats != 0 && std::uint64_t{our_stats} >= std::uint64_t{beaten_at} * 105 / 100;
}

}  // namespace

// Different keys can end in the same name, as "a@b" and "a_b" both give "a_b-3.bin"; load uses it
// just to find an old file.
std::string legacy_pool_file_name(std::string_view character_key) {
  std::string out;
  for (std::size_t i = 0; i < character_key.size(); ++i) {
    auto c = static_cast<unsigned char>(character_key[i]);
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('_');
      // One "_" per character: skip the continuation bytes of a multi-byte one.
      if (c >= 0xC0)
        while (i + 1 < character_key.size() &&
               (static_cast<unsigned char>(character_key[i + 1]) & 0xC0) == 0x80)
          ++i;
    }
  }
  return out + "-" + std::to_string(character_key.size()) + ".bin";
}

bool usable_player_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxPoolNameBytes || !tovik_sf_core::utf8::is_valid(name)) return false;
  // Checking single bytes is enough: in valid UTF-8 every byte of a multi-byte character is 0x80
  // or above, so none can match these ASCII values.
  return std::none_of(name.begin(), name.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c == '/' || c < 0x20 || c == 0x7F;
  });
}

// --- the pool file ------------------------------------------------------------------------------

std::string encode_pool_file(const HofCache& cache, std::int64_t now) {
  std::vector<const std::pair<const std::string, HofPlayer>*> order;
  order.reserve(cache.players.size());
  for (const auto& entry : cache.players)
    order.push_back(&entry);
  // Newest first, so that the cut to kMaxPoolFilePlayers drops the players seen longest ago; equal
  // times keep name order.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto* a, const auto* b) { return a->second.last_seen > b->second.last_seen; });
  if (order.size() > kMaxPoolFilePlayers) order.resize(kMaxPoolFilePlayers);

  std::string out;
  out.reserve(64 * order.size() + 64);
  out += kPoolMagic;
  out.push_back(static_cast<char>(kPoolVersion));
  pool_put<std::int64_t>(out, now);
  pool_put<std::uint32_t>(out, cache.cursor > std::numeric_limits<std::uint32_t>::max()
                                   ? 0
                                   : static_cast<std::uint32_t>(cache.cursor));
  out.push_back(cache.cursor_seeded ? 1 : 0);
  pool_put<std::uint32_t>(out, static_cast<std::uint32_t>(order.size()));

  for (const auto* entry : order) {
    const auto& [name, p] = *entry;
    auto cut = pool_cut_text(name);
    // A name that cannot be stored still takes one zero byte, because the player count in the
    // header includes it. The decoder steps over that byte.
    if (!cut || cut->empty()) {
      out.push_back(0);
      continue;
    }
    out.push_back(static_cast<char>(cut->size()));
    out += *cut;
    pool_put<std::uint16_t>(out, p.level);
    // The file holds an age instead of a time. A last_seen of 0 survives this: saved at
    // 1,700,000,000 the age is 1,700,000,000, and save time minus age gives 0 again. A time ahead
    // of now is stored as age 0.
    std::uint64_t age =
        p.last_seen < now ? static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(p.last_seen) : 0;
    pool_put<std::uint32_t>(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                     age, std::numeric_limits<std::uint32_t>::max())));
    pool_put<std::uint32_t>(out, p.losses);
    pool_put<std::uint32_t>(out, p.player_id);
    pool_put<std::uint32_t>(out, p.stats);
    pool_put<std::uint32_t>(out, p.beaten_at_stats);
    // The ident count is filled in after the loop, since idents with a slot outside 1..10 are
    // skipped and the single count byte allows 255 at most.
    const auto count_at = out.size();
    out.push_back(0);
    std::uint8_t written = 0;
    for (const auto& ident : p.idents) {
      if (written == 255) break;
      if (ident.typ < 1 || ident.typ > 10) continue;
      // Classes 0 to 12 are stored as 1 to 13, which leaves 0 for "no class"; kNoClass (255)
      // therefore becomes 0.
      out.push_back(static_cast<char>(ident.class_ <= 12 ? ident.class_ + 1 : 0));
      out.push_back(static_cast<char>(kPoolCodeOfSlot[ident.typ - 1]));
      pool_put<std::uint16_t>(out, ident.model_id);
      out.push_back(static_cast<char>(ident.color));
      ++written;
    }
    out[count_at] = static_cast<char>(written);
    // A guild that is absent, empty or not cuttable at 60 bytes is written as length 0 and reads
    // back as no guild. The player itself is kept.
    std::optional<std::string_view> guild;
    if (p.guild) guild = pool_cut_text(*p.guild);
    if (guild) {
      out.push_back(static_cast<char>(guild->size()));
      out += *guild;
    } else {
      out.push_back(0);
    }
  }

  pool_put<std::uint32_t>(out, cache.id_losses.size() > std::numeric_limits<std::uint32_t>::max()
                                   ? 0
                                   : static_cast<std::uint32_t>(cache.id_losses.size()));
  for (const auto& [id, losses] : cache.id_losses) {
    pool_put<std::uint32_t>(out, id);
    pool_put<std::uint32_t>(out, losses);
  }
  return out;
}

std::optional<PoolFileContent> decode_pool_file(std::string_view bytes, std::int64_t now) {
  // The size test must come first: the header reads below use fixed offsets up to byte 24.
  if (bytes.size() < kPoolHeaderBytes || bytes.size() > kMaxPoolFileBytes ||
      bytes.substr(0, 7) != kPoolMagic || static_cast<std::uint8_t>(bytes[7]) != kPoolVersion)
    return std::nullopt;
  PoolFileContent content;
  const auto saved_at = pool_get<std::int64_t>(bytes, 8);
  content.cursor = pool_get<std::uint32_t>(bytes, 16);
  content.cursor_seeded = bytes[20] != 0;
  const auto count = pool_get<std::uint32_t>(bytes, 21);

  std::size_t pos = kPoolHeaderBytes;
  // The loop also ends with the data, so a count larger than the file can hold does not read past
  // it.
  for (std::uint32_t i = 0; i < count && pos < bytes.size(); ++i) {
    const std::size_t name_length = static_cast<unsigned char>(bytes[pos]);
    if (name_length == 0) {
      ++pos;
      continue;
    }
    // The fixed fields and at least the ident count must follow the name.
    if (bytes.size() - pos < 1 + name_length + kPoolFixedEntryBytes + 1) break;
    std::string_view name = bytes.substr(pos + 1, name_length);
    if (!tovik_sf_core::utf8::is_valid(name)) break;
    std::size_t at = pos + 1 + name_length;
    HofPlayer p;
    p.level = pool_get<std::uint16_t>(bytes, at);
    const auto age = pool_get<std::uint32_t>(bytes, at + 2);
    p.losses = pool_get<std::uint32_t>(bytes, at + 6);
    p.player_id = pool_get<std::uint32_t>(bytes, at + 10);
    p.stats = pool_get<std::uint32_t>(bytes, at + 14);
    p.beaten_at_stats = pool_get<std::uint32_t>(bytes, at + 18);
    at += kPoolFixedEntryBytes;
    // Saved at 1000 with age 300 gives 700. Should the clock have been set back since the save,
    // the time is held at now, so no player appears seen in the future.
    p.last_seen = std::min(pool_saturating_sub(saved_at, age), now);
    const std::size_t idents = static_cast<unsigned char>(bytes[at++]);
    // Each ident takes 5 bytes: class, slot code, two for the model and colour. Checking the whole
    // block once covers every read in the loop.
    if (bytes.size() - at < 5 * idents) break;
    for (std::size_t k = 0; k < idents; ++k, at += 5) {
      const auto code = static_cast<unsigned char>(bytes[at + 1]);
      // An unknown slot drops just this ident; the loop header still moves `at` on by 5, so the
      // next one is read from the right place.
      if (code < 1 || code > 10) continue;
      AlbumIdent ident;
      const auto class_byte = static_cast<unsigned char>(bytes[at]);
      ident.class_ =
          class_byte >= 1 && class_byte - 1 < 13 ? static_cast<std::uint8_t>(class_byte - 1) : kNoClass;
      ident.typ = kPoolSlotOfCode[code - 1];
      ident.model_id = pool_get<std::uint16_t>(bytes, at + 2);
      ident.color = static_cast<std::uint8_t>(bytes[at + 4]);
      p.idents.push_back(ident);
    }
    if (at >= bytes.size()) break;
    const std::size_t guild_length = static_cast<unsigned char>(bytes[at++]);
    if (bytes.size() - at < guild_length) break;
    std::string_view guild = bytes.substr(at, guild_length);
    if (guild_length != 0 && tovik_sf_core::utf8::is_valid(guild)) p.guild = std::string(guild);
    at += guild_length;
    pos = at;
    // The flag is not in the file but follows from the loss count, by the same rule as in
    // record_loss: set from the second loss on.
    p.beat_us_twice = p.losses >= 2;
    // A damaged or foreign name is never offered as a target, but reading goes on.
    if (usable_player_name(name)) content.players.insert_or_assign(std::string(name), std::move(p));
  }

  // A file that ends before the loss table yields no id losses, and a table cut short keeps its
  // complete 8-byte pairs.
  if (bytes.size() >= pos + 4) {
    const auto losses = pool_get<std::uint32_t>(bytes, pos);
    pos += 4;
    for (std::uint32_t i = 0; i < losses && bytes.size() - pos >= 8; ++i, pos += 8)
      content.id_losses[pool_get<std::uint32_t>(bytes, pos)] = pool_get<std::uint32_t>(bytes, pos + 4);
  }
  return content;
}

// --- queries and updates ------------------------------------------------------------------------

bool album_has_ident(const IdentSet& set, const AlbumIdent& ident) {
  return set.contains(ident);
}

// Owned means one of three things: the model is in the uncounted range, the album has it, or a
// recent win added it to just_won even though `album` does not show it. Candidates, rarity and
// fully owned players all rest on this rule.
bool ident_owned(const IdentSet& album, const HofCache& cache, const AlbumIdent& ident) {
  return ident.model_id >= kFirstUncountedModel || album.contains(ident) || cache.just_won.contains(ident);
}

// The window narrows the band and cannot widen it. With base 100, up 10 and down 20 the levels 80
// to 110 pass; with a window of 5 switched on, 95 to 105 remain. Limits are held within 0 to
// 65,535 instead of wrapping.
bool level_in_band(const LevelBand& band, std::uint32_t level) {
  const std::uint32_t base = band.base_level;
  if (level > std::min<std::uint32_t>(base + band.up, 65535)) return false;
  if (band.down != 0 && level < (base > band.down ? base - band.down : 0)) return false;
  if (band.window_on == 1) {
    const std::uint32_t low = base > band.window ? base - band.window : 0;
    const std::uint32_t high = std::min<std::uint32_t>(base + band.window, 65535);
    if (level < low || level > high) return false;
  }
  return true;
}

// Losses are counted by name and by player id. The id count outlives a rename, when the new name's
// own count starts at 0, so the larger one decides. Id 0 means unknown and has no count.
std::uint32_t worst_losses(const HofCache& cache, const HofPlayer& player) {
  std::uint32_t worst = player.losses;
  if (player.player_id != 0) {
    if (auto it = cache.id_losses.find(player.player_id); it != cache.id_losses.end())
      worst = std::max(worst, it->second);
  }
  return worst;
}

void record_win(HofCache& cache, std::string_view name, std::int64_t now) {
  auto it = cache.players.find(name);
  if (it == cache.players.end()) return;
  auto& p = it->second;
  for (const auto& ident : p.idents)
    if (ident.model_id < kFirstUncountedModel) cache.just_won.insert(ident);
  cache.just_won_at = now;
  // Both loss counts have to go: if the id count stayed, worst_losses would still return it and
  // could keep the player out of the candidates.
  p.losses = 0;
  p.beat_us_twice = false;
  p.beaten_at_stats = 0;
  if (p.player_id != 0) cache.id_losses.erase(p.player_id);
}

void record_loss(HofCache& cache, std::string_view name) {
  auto it = cache.players.find(name);
  if (it == cache.players.end()) return;
  auto& p = it->second;
  // Tested before the increment: the first loss (0 to 1) leaves the flag alone, the second (1 to
  // 2) sets it. The counters below stop at their maximum, as wrapping to 0 would make the player a
  // target again.
  if (p.losses >= 1) p.beat_us_twice = true;
  if (p.losses != std::numeric_limits<std::uint32_t>::max()) ++p.losses;
  if (p.player_id != 0) {
    auto& count = cache.id_losses[p.player_id];
    if (count != std::numeric_limits<std::uint32_t>::max()) ++count;
  }
}

void record_lookup(HofCache& cache, std::string_view name, std::uint16_t level,
                   std::vector<AlbumIdent> idents, std::uint32_t player_id, std::uint32_t stats,
                   std::optional<std::string> guild, std::int64_t now) {
  // The same id under another name is a renamed player, so the old entry is removed to keep the
  // player from being listed twice.
  if (player_id != 0) {
    std::erase_if(cache.players, [&](const auto& entry) {
      return entry.second.player_id == player_id && entry.first != name;
    });
  }
  auto it = cache.players.find(name);
  if (it == cache.players.end()) {
    HofPlayer fresh;
    fresh.player_id = player_id;
    fresh.stats = stats;
    fresh.level = level;
    it = cache.players.emplace(std::string(name), std::move(fresh)).first;
  }
  auto& p = it->second;
  // The beaten-at mark holds for the equipment seen then, so changed idents lift it. The
  // comparison includes their order and must run before the move below replaces the old list.
  if (!p.idents.empty() && p.idents != idents) p.beaten_at_stats = 0;
  p.level = level;
  p.idents = std::move(idents);
  p.last_seen = now;
  // A zero id, zero stats or an absent guild mean "not known" here and leave the earlier values in
  // place.
  if (player_id != 0) p.player_id = player_id;
  if (stats != 0) p.stats = stats;
  if (guild) p.guild = std::move(guild);
  // Must stay last: it can remove any entry, even the one just updated, which would leave `p`
  // dangling.
  cap_players(cache);
}

// Returns the first page from the cursor on that is not freshly marked, going round at the end.
// With 5 pages, the cursor at 3 and pages 3 and 4 fresh, it returns 0 and moves the cursor to 1.
// If every page is fresh, it returns the starting page. The page is marked as crawled here, before
// the caller has fetched it.
std::uint64_t next_hof_page(HofCache& cache, std::uint64_t page_count, std::int64_t now) {
  // A page count of 0 is taken as 1, because the remainder below must not divide by zero.
  const std::uint64_t n = std::max<std::uint64_t>(page_count, 1);
  const std::uint64_t start = cache.cursor % n;
  std::uint64_t p = start;
  if (!cache.pages.empty()) {
    for (std::uint64_t steps = 0;; ++steps) {
      auto it = cache.pages.find(p);
      if (it == cache.pages.end() || now - it->second > kPoolPageRecrawlSeconds) break;
      p = (p + 1) % n;
      if (steps + 1 >= n || p == start) {
        p = start;
        break;
      }
    }
  }
  cache.pages[p] = now;
  cache.cursor = (p + 1) % n;
  // Marks at or beyond n are left from a time with more pages. The page just marked is below n and
  // stays.
  if (cache.pages.size() > 2 * n) cache.pages.erase(cache.pages.lower_bound(n), cache.pages.end());
  return p;
}

std::vector<ScrapbookCandidate> scrapbook_candidates(const HofCache& cache, const IdentSet& album,
                                                     std::uint32_t our_stats, std::uint32_t stats_limit,
                                                     const LevelBand& band) {
  std::vector<ScrapbookCandidate> out;
  for (const auto& [name, p] : cache.players) {
    if (worst_losses(cache, p) > 1) continue;
    if (!pool_stats_allow(p.beaten_at_stats, our_stats)) continue;
    if (!level_in_band(band, p.level)) continue;
    // Stats of 0 are unknown and do not rule a player out.
    if (p.stats != 0 && p.stats > stats_limit) continue;
    ScrapbookCandidate candidate{name, 0, 0.0, p.level};
    for (const auto& ident : p.idents) {
      if (ident_owned(album, cache, ident)) continue;
      ++candidate.missing;
      auto rare = cache.rarity.find(ident);
      // Rare items weigh more: one carried by a single player adds 1, one carried by four adds
      // 0.5. An ident without a rarity count is treated as carried by one.
      const double count = rare == cache.rarity.end() || rare->second == 0 ? 1.0 : rare->second;
      candidate.weight += 1.0 / std::sqrt(count);
    }
    if (candidate.missing == 0) continue;
    out.push_back(std::move(candidate));
  }
  return out;
}

void order_candidates(std::vector<ScrapbookCandidate>& candidates, bool level_first,
                      std::uint16_t base_level) {
  std::stable_sort(candidates.begin(), candidates.end(), [&](const auto& a, const auto& b) {
    // Players at or below the base level share gap 0, so with base 100 the levels 90 and 100 tie
    // and 105 comes after both. The int arithmetic lets the difference go negative before it is
    // raised to 0.
    if (level_first) {
      const int gap_a = std::max(int{a.level} - int{base_level}, 0);
      const int gap_b = std::max(int{b.level} - int{base_level}, 0);
      if (gap_a != gap_b) return gap_a < gap_b;
    }
    if (a.missing != b.missing) return a.missing > b.missing;
    // A NaN weight sorts after every number.
    const bool nan_a = std::isnan(a.weight), nan_b = std::isnan(b.weight);
    if (nan_a != nan_b) return nan_b;
    if (!nan_a && a.weight != b.weight) return a.weight > b.weight;
    return a.name < b.name;
  });
}

std::uint64_t prune_stale_players(HofCache& cache, std::uint64_t max_age_seconds, std::int64_t now) {
  if (max_age_seconds == 0) return 0;
  // Entries with last_seen 0, known just from a page, count as very old and go too once the limit
  // lies above 0. A maximum age of 0 turns pruning off.
  const auto oldest =
      pool_saturating_sub(now, static_cast<std::int64_t>(std::min<std::uint64_t>(
                                   max_age_seconds, std::numeric_limits<std::int64_t>::max())));
  const auto removed =
      std::erase_if(cache.players, [&](const auto& entry) { return entry.second.last_seen < oldest; });
  // After a removal the crawl position starts over at page 0, while the page marks stay, so
  // freshly crawled pages are still skipped.
  if (removed != 0) {
    cache.cursor = 0;
    cache.cursor_seeded = false;
  }
  return removed;
}

std::vector<std::string> pick_lookup_names(const HofCache& cache, const LevelBand& band, std::size_t limit,
                                           std::int64_t now) {
  std::vector<std::pair<std::int64_t, const std::string*>> picked;
  for (const auto& [name, p] : cache.players) {
    if (!level_in_band(band, p.level) || worst_losses(cache, p) > 1) continue;
    // Skips players seen less than a day ago; exactly 86,400 s is due again, matching
    // looked_up_within_day. Those never looked up have time 0 and so come first in the sort.
    if (p.last_seen > now - kPoolDaySeconds) continue;
    picked.emplace_back(p.last_seen, &name);
  }
  // Map order is name order already, so a stable sort by time gives (time, name).
  std::stable_sort(picked.begin(), picked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < picked.size() && i < limit; ++i)
    out.push_back(*picked[i].second);
  return out;
}

std::vector<std::string> fully_owned_players(const HofCache& cache, const IdentSet& album) {
  std::vector<std::string> out;
  for (const auto& [name, p] : cache.players) {
    // Without idents the equipment is unknown, and all_of would be true for an empty list.
    if (p.idents.empty()) continue;
    if (std::all_of(p.idents.begin(), p.idents.end(),
                    [&](const AlbumIdent& ident) { return ident_owned(album, cache, ident); }))
      out.push_back(name);
  }
  return out;
}

// The explicit test for 0 keeps a player known just from a page from counting as looked up,
// whatever the clock says.
bool looked_up_within_day(const HofCache& cache, std::string_view name, std::int64_t now) {
  auto it = cache.players.find(name);
  return it != cache.players.end() && it->second.last_seen != 0 &&
         now - it->second.last_seen < kPoolDaySeconds;
}

// Counts are not kept up to date by wins or lookups, so they describe the pool as it was at
// rarity_built_at until the next rebuild.
void rebuild_rarity(HofCache& cache, const IdentSet& album, std::int64_t now) {
  cache.rarity_built_at = now;
  cache.rarity.clear();
  for (const auto& [name, p] : cache.players)
    for (const auto& ident : p.idents)
      if (!ident_owned(album, cache, ident)) ++cache.rarity[ident];
}

std::size_t cap_players(HofCache& cache, std::size_t cap) {
  if (cache.players.size() <= cap) return 0;
  const std::size_t excess = cache.players.size() - cap;
  std::vector<std::pair<std::int64_t, std::string_view>> ages;
  ages.reserve(cache.players.size());
  for (const auto& [name, p] : cache.players)
    ages.emplace_back(p.last_seen, name);
  // Moves the `excess` oldest entries to the front without sorting the rest; equal times fall back
  // to the name. The early return above ensures excess is at least 1, so the position is valid.
  std::nth_element(ages.begin(), ages.begin() + static_cast<std::ptrdiff_t>(excess - 1), ages.end());
  // The names are copied because the views in `ages` point into map keys, which erase destroys.
  std::vector<std::string> doomed;
  doomed.reserve(excess);
  for (std::size_t i = 0; i < excess; ++i)
    doomed.emplace_back(ages[i].second);
  for (const auto& name : doomed)
    cache.players.erase(name);
  return excess;
}

// --- the registry -------------------------------------------------------------------------------

HofCacheRegistry::HofCacheRegistry(const tovik_sf_core::clock::Clock& clock, files::DataFolder data_folder)
    : clock_(clock), data_folder_(std::move(data_folder)) {}

std::int64_t HofCacheRegistry::now_seconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_.system_now().time_since_epoch()).count();
}

std::optional<std::filesystem::path> HofCacheRegistry::scrapbook_pool_path(
    std::string_view character_key) const {
  // Without a folder there is no path: load then gives an empty cache and save_pool writes
  // nothing, so the pool lives in memory alone.
  auto folder = data_folder_ ? data_folder_() : std::nullopt;
  if (!folder) return std::nullopt;
  return *folder / "scrapbook-pool" / (files::encode(character_key) + ".bin");
}

HofCache HofCacheRegistry::load(std::string_view character_key) const {
  HofCache cache;
  auto path = scrapbook_pool_path(character_key);
  if (!path) return cache;
  auto bytes = files::read(*path);
  if (!bytes) {
    // Earlier versions named the file lossily, so several keys could share it: the first to read
    // it carries it over to its own name.
    auto old = path->parent_path() / legacy_pool_file_name(character_key);
    bytes = files::read(old);
    if (!bytes) return cache;
    files::move(old, *path);
  }
  auto content = decode_pool_file(*bytes, now_seconds());
  // An undecodable file is handed to keep_aside and the character starts with an empty pool.
  if (!content) {
    files::keep_aside(*path);
    return cache;
  }
  // These four fields are all the file restores. The rest keeps its defaults; last_saved is 0, so
  // the first save_pool after a load is due at once.
  cache.players = std::move(content->players);
  cache.id_losses = std::move(content->id_losses);
  cache.cursor = content->cursor;
  cache.cursor_seeded = content->cursor_seeded;
  pool_cache_log()->info(
      "Scrapbook: picked up {} player(s) crawled by an earlier run, so the hunt starts with a pool instead "
      "of "
      "building one",
      cache.players.size());
  return cache;
}

HofCache& HofCacheRegistry::hof_cache_find(std::string_view character_key) {
  auto it = caches_.find(character_key);
  // The file is read while the mutex is held, so other characters wait during a first load. The
  // reference stays valid until forget erases the entry, but may be used under the lock only.
  if (it == caches_.end()) it = caches_.emplace(std::string(character_key), load(character_key)).first;
  return it->second;
}

std::uint64_t HofCacheRegistry::hof_cache_len(std::string_view character_key) {
  return with_cache(character_key, [](const HofCache& cache) { return std::uint64_t{cache.players.size()}; });
}

// Changes since the last written save are lost. It takes the mutex itself, so it must not be
// called from inside with_cache.
void HofCacheRegistry::forget(std::string_view character_key) {
  std::lock_guard lock(mutex_);
  if (auto it = caches_.find(character_key); it != caches_.end()) caches_.erase(it);
}

void HofCacheRegistry::save_pool(std::string_view character_key) {
  const auto now = now_seconds();
  auto bytes = with_cache(character_key, [&](HofCache& cache) -> std::optional<std::string> {
    if (now - cache.last_saved < kPoolSaveSpacingSeconds) return std::nullopt;
    // Set before anything is written, so an empty pool or a failed write also waits the full
    // spacing before the next try.
    cache.last_saved = now;
    if (cache.players.empty()) return std::nullopt;
    return encode_pool_file(cache, now);
  });
  if (!bytes) return;
  auto path = scrapbook_pool_path(character_key);
  if (!path) return;
  std::expected<void, files::WriteFailure> written;
  {
    // The file lock covers the replacement alone and is released before the result is logged.
    files::FileLock lock(*path);
    written = files::replace(*path, *bytes);
  }
  if (written) {
    pool_scrapbook_log()->debug("Scrapbook: wrote the crawled pool ({} KB)", bytes->size() / 1024);
  } else {
    // One line with the system's reason; the writer's own sentence would name the file instead.
    pool_cache_log()->warn("Scrapbook: could not write the crawled pool: {}",
                           std::error_code(written.error().error, std::generic_category()).message());
  }
}

}  // namespace tovik_sf_lib::bot::scrapbook_cache
