/*
 * Remembers which guild battles were seen and joined, works out when to ready up for one, and
 * reads the raw group data of answers for the log. GuildFightMemory keeps two maps under the same
 * keys, one for the first sighting and one for the join, and mirrors them to a text file that is
 * loaded on first use. Where both map mutexes are held, first_seen_mutex_ is taken before
 * joined_mutex_, and the file is written after both are released. ready_up_needed decides from
 * that memory alone, while ready_up_time turns a first sighting into a moment before the battle.
 * The local-time helpers and the group probes hold no state.
 */
#include "app/bot/guild/guild_fights.hpp"

#include <fmt/format.h>

#include <date/date.h>
#include <date/tz.h>
#include <fmt/ranges.h>

#include <charconv>
#include <chrono>
#include <limits>

#include "app/bot/registries/log_gate.hpp"
#include "app/files/state_file.hpp"
#include "core/log.hpp"
#include "core/utf8.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::guild_fights {

namespace {

// One optional sign, then digits only, fitting 64 bits.
std::optional<std::int64_t> guild_fights_stamp(std::string_view text) {
  // from_chars takes a minus but no plus, so the plus is removed by hand, and a minus after it is
  // refused. A lone "-" is refused as well; the file uses it for a battle not joined.
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || (text.front() == '-' && (plus || text.size() == 1))) return std::nullopt;
  std::int64_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // Overflow arrives as an error, and trailing characters leave the end unreached; "12x" is
  // refused, not read as 12.
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

// An entry exactly at the cutoff goes too, the same limit load_once applies to the file.
template <typename Map>
void guild_fights_forget_older(Map& map, std::int64_t cutoff) {
  std::erase_if(map, [cutoff](const auto& entry) { return entry.second <= cutoff; });
}

}  // namespace

// Compares calendar days, not a 24-hour span: a fight at 23:50 no longer matches at 00:10. Servers
// whose rules say this date is not a fight always get false.
bool member_day_matches(const tovik_sf_core::gamestate::GameState& state, std::string_view server_url,
                        tovik_sf_core::LocalDateTime now) {
  if (tovik_sf_core::wire::server_rules_for_url(server_url).member_portal_date_is_not_a_fight) return false;
  if (!state.guild) return false;
  const auto today = std::chrono::floor<std::chrono::days>(now);
  for (const auto& member : state.guild->members) {
    if (member.name != state.character.name || !member.portal_fought) continue;
    if (std::chrono::floor<std::chrono::days>(*member.portal_fought) == today) return true;
  }
  return false;
}

// A line that does not fit is skipped and the rest still count. For example
// "srv|bob|attack|1700|1650|-" gives the key "srv|bob|attack|1700", first seen 1650 and no join.
std::vector<GuildFightLine> parse_guild_fights(std::string_view text) {
  std::vector<GuildFightLine> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    // The last line may lack its line break; the empty rest then ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The key may hold "|": the two fields are split off from the right.
    const auto last = line.rfind('|');
    // With the bar at position 0, last - 1 would wrap round and the next search would cover the
    // whole line.
    if (last == std::string_view::npos || last == 0) continue;
    const auto middle = line.rfind('|', last - 1);
    if (middle == std::string_view::npos) continue;
    const auto seen = guild_fights_stamp(line.substr(middle + 1, last - middle - 1));
    if (!seen) continue;
    lines.push_back({std::string(line.substr(0, middle)), *seen, guild_fights_stamp(line.substr(last + 1))});
  }
  return lines;
}

// The battle's stamp is part of the key, so the next battle starts without a memory. Saved lines
// are matched by this exact text, and a changed format would no longer find them.
std::string guild_fight_key(std::string_view character_key, bool attack, std::int64_t battle_stamp) {
  return fmt::format("{}|{}|{}", character_key, attack ? "attack" : "defense", battle_stamp);
}

// Without a folder there is no path: load_once and save then do nothing and the memory lasts for
// this run only.
std::optional<std::filesystem::path> GuildFightMemory::guild_fights_path() const {
  const auto folder = data_folder_ ? data_folder_() : std::nullopt;
  if (!folder) return std::nullopt;
  return *folder / kGuildFightsFileName;
}

// The loader mutex is held for the whole load, so a second caller waits until the maps are filled
// instead of seeing them empty.
void GuildFightMemory::load_once(std::int64_t now) {
  std::lock_guard loader(loader_mutex_);
  if (loaded_) return;
  // Set before the file is read, so a missing or unreadable file is not tried again on every call.
  loaded_ = true;
  const auto path = guild_fights_path();
  if (!path) return;
  const auto text = files::read(*path, kMaxGuildFightsFileBytes);
  if (!text) return;
  if (!tovik_sf_core::utf8::is_valid(*text)) {
    tovik_sf_core::log::get("tovik_sf_lib::bot::guild")
        ->warn("Guild: guild_fights.txt is no UTF-8 text: kept aside unread");
    files::keep_aside(*path);
    return;
  }
  const auto cutoff = now - kGuildFightMemorySecs;
  std::lock_guard seen_lock(first_seen_mutex_);
  std::lock_guard joined_lock(joined_mutex_);
  for (auto& line : parse_guild_fights(*text)) {
    if (line.first_seen <= cutoff) continue;
    // The key is copied here and moved in the next step, so the order matters. If a key appears
    // twice, the later line's first sighting wins.
    if (line.joined) joined_.insert_or_assign(line.key, *line.joined);
    first_seen_.insert_or_assign(std::move(line.key), line.first_seen);
  }
}

void GuildFightMemory::save() {
  auto path = guild_fights_path();
  if (!path) return;
  std::optional<files::LatestWrite::Due> due;
  {
    // Both locks cover building the text and handing it to due(), so no other thread can change a
    // map in between.
    std::lock_guard seen_lock(first_seen_mutex_);
    std::lock_guard joined_lock(joined_mutex_);
    due = writes_.due(std::move(*path), lines_locked());
  }
  // After the locks; the newest text wins, so two saves cannot drop each other's line.
  writes_.write(std::move(*due));
}

// The caller must hold both map mutexes. Lines follow first_seen_, so a join without a first
// sighting would not reach the file.
std::string GuildFightMemory::lines_locked() {
  std::string text;
  for (const auto& [key, seen] : first_seen_) {
    // A key that is no single line stays in memory only.
    if (key.find_first_of("\r\n") != std::string::npos) {
      // The flag keeps the warning to one per object and is guarded by the locks the caller holds.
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
  return text;
}

namespace {

// Stamps the program's clock and calendar can hold, with a day to spare for the local offset; the
// file may hold any number.
bool within_calendar(std::int64_t stamp) {
  // On a clock that counts nanoseconds in 64 bits this is 9,223,372,036 - 86,400 = 9,223,285,636
  // seconds.
  constexpr std::int64_t kLimit =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::duration::max()).count() -
      86'400;
  return stamp >= -kLimit && stamp <= kLimit;
}

}  // namespace

// Returns the stamp of the first sighting and whether this call made it. Old entries are dropped
// before the lookup, so a key past the memory span counts as new again.
std::pair<std::int64_t, bool> GuildFightMemory::guild_fight_first_seen(std::string_view key,
                                                                       std::int64_t now) {
  load_once(now);
  std::pair<std::int64_t, bool> result;
  {
    std::lock_guard lock(first_seen_mutex_);
    guild_fights_forget_older(first_seen_, now - kGuildFightMemorySecs);
    // try_emplace leaves a known key's stamp alone; ready_up_time depends on a first sighting that
    // does not move with each cycle.
    const auto [it, inserted] = first_seen_.try_emplace(std::string(key), now);
    result = {it->second, inserted};
  }
  // Outside the scope above, because save takes the same mutex. Known battles cause no write.
  if (result.second) save();
  // Replaces the value in the result only; the map keeps what the file said.
  if (!within_calendar(result.first)) result.first = now;
  return result;
}

// Only the presence of the key counts, not when the join happened. Dropping old joins here does
// not write the file.
bool GuildFightMemory::guild_fight_memory(std::string_view key, std::int64_t now) {
  load_once(now);
  std::lock_guard lock(joined_mutex_);
  guild_fights_forget_older(joined_, now - kGuildFightMemorySecs);
  return joined_.contains(key);
}

void GuildFightMemory::remember_guild_fight(std::string_view key, std::int64_t now) {
  {
    std::lock_guard lock(first_seen_mutex_);
    // Adds the first sighting if it is missing, since lines_locked writes no join without one. A
    // known stamp stays, whereas the join stamp below is always renewed.
    first_seen_.try_emplace(std::string(key), now);
  }
  {
    std::lock_guard lock(joined_mutex_);
    joined_.insert_or_assign(std::string(key), now);
  }
  save();
}

// --- local time ------------------------------------------------------------------------------------

std::int64_t local_stamp(tovik_sf_core::LocalTime when) {
  // Rounds down before 1970 as well, where a plain cast would round towards zero.
  return std::chrono::floor<std::chrono::seconds>(tovik_sf_core::local_to_instant(when))
      .time_since_epoch()
      .count();
}

// The instant is held in nanoseconds, which reach only about 292 years either side of 1970. A
// stamp from outside has to be within that range before it comes here.
tovik_sf_core::LocalDateTime local_of_stamp(std::int64_t stamp) {
  const date::sys_time<std::chrono::nanoseconds> instant{std::chrono::seconds(stamp)};
  return tovik_sf_core::LocalDateTime{tovik_sf_core::local_time_zone()->to_local(instant).time_since_epoch()};
}

// 0 is Monday and 6 is Sunday.
unsigned weekday_of(tovik_sf_core::LocalDateTime local) {
  const std::chrono::weekday day{std::chrono::floor<std::chrono::days>(local)};
  return day.iso_encoding() - 1;
}

// Wall-clock seconds since local midnight, so 01:30 is 5,400 even on a day when the clocks change.
std::int64_t seconds_of_day(tovik_sf_core::LocalDateTime local) {
  const auto since =
      std::chrono::floor<std::chrono::seconds>(local) - std::chrono::floor<std::chrono::days>(local);
  return since.count();
}

std::chrono::local_days local_date_of(tovik_sf_core::LocalDateTime local) {
  return std::chrono::floor<std::chrono::days>(local);
}

// Pure wall-clock arithmetic: a clock change inside the span is not taken into account.
tovik_sf_core::LocalDateTime add_seconds(tovik_sf_core::LocalDateTime local, std::int64_t seconds) {
  return local + std::chrono::seconds(seconds);
}

// Gives every instant that shows this wall-clock time: one as a rule, two with the earlier first
// when the clocks go back, and none for a time skipped when they go forward. Callers must handle
// the empty list.
std::vector<std::chrono::sys_seconds> local_from_naive(std::chrono::local_seconds naive) {
  const auto info = tovik_sf_core::local_time_zone()->get_info(date::local_seconds{naive.time_since_epoch()});
  // The offset is local minus UTC, so it is subtracted: 12:00 at an offset of one hour is 11:00
  // UTC.
  const auto instant = [&](const date::sys_info& zone_info) {
    return std::chrono::sys_seconds{naive.time_since_epoch() - zone_info.offset};
  };
  switch (info.result) {
    case date::local_info::unique:
      return {instant(info.first)};
    case date::local_info::ambiguous:
      return {instant(info.first), instant(info.second)};
    default:
      return {};
  }
}

// --- ready-up --------------------------------------------------------------------------------------

std::uint64_t ready_jitter_hash(std::string_view name, std::int64_t battle_stamp) {
  // An FNV-1a style hash: each byte is mixed in by xor and then multiplied modulo 2^64. The same
  // name and battle give the same value in every cycle and after a restart, so the wait drawn from
  // it stays put.
  constexpr std::uint64_t kStart = 0x14650fb0739d0383ULL;
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  std::uint64_t state = kStart;
  for (const char c : name) {
    // The cast keeps bytes above 127 from being sign-extended, which would make the hash depend on
    // whether char is signed.
    state ^= static_cast<std::uint8_t>(c);
    state *= kPrime;
  }
  auto stamp = static_cast<std::uint64_t>(battle_stamp);
  // Feeds the stamp in from its lowest byte by shifting, so the machine's byte order does not
  // matter.
  for (int i = 0; i < 8; ++i) {
    state ^= stamp & 0xFF;
    state *= kPrime;
    stamp >>= 8;
  }
  return state;
}

// Picks a wait between the two limits, in either order, and ends at the latest one minute before
// the battle. First seen at 1,000,000 with limits 10 and 30 and hash 50 gives 10 + 50 % 21 = 18
// minutes, so 1,001,080; with the battle at 1,000,600 it becomes 1,000,540.
std::int64_t ready_up_time(std::int64_t first_seen, std::int64_t battle, std::uint32_t min_wait,
                           std::uint32_t max_wait, std::uint64_t hash) {
  // Two zero limits mean no wait at all, and the cap before the battle is not applied.
  if (min_wait == 0 && max_wait == 0) return first_seen;
  const auto lo = std::min(min_wait, max_wait);
  // Held in 64 bits, so span + 1 cannot wrap to 0 and break the remainder, even for the widest
  // limits.
  const std::uint64_t span = std::max(min_wait, max_wait) - lo;
  const auto wait_minutes = static_cast<std::int64_t>(lo + hash % (span + 1));
  // Saturating: neither stamp is trusted to leave room.
  std::int64_t candidate = 0;
  if (__builtin_add_overflow(first_seen, wait_minutes * 60, &candidate))
    candidate = std::numeric_limits<std::int64_t>::max();
  std::int64_t latest = 0;
  if (__builtin_sub_overflow(battle, 60, &latest)) latest = std::numeric_limits<std::int64_t>::min();
  return std::min(candidate, latest);
}

// Empty means the game gives no answer, because there is no guild or the own name is not in its
// list. A listed member without the field counts as not joined.
std::optional<bool> own_battles_joined(const tovik_sf_core::gamestate::GameState& state, bool attack) {
  if (!state.guild) return std::nullopt;
  using tovik_sf_core::gamestate::BattlesJoined;
  const auto own = tovik_sf_core::wire::unicode_lower(state.character.name);
  for (const auto& member : state.guild->members) {
    if (tovik_sf_core::wire::unicode_lower(member.name) != own) continue;
    if (!member.battles_joined) return false;
    const auto joined = *member.battles_joined;
    return joined == BattlesJoined::Both ||
           (attack ? joined == BattlesJoined::Attack : joined == BattlesJoined::Defense);
  }
  return std::nullopt;
}

// The memory alone decides. The game's own field is only compared with it and logged.
bool ready_up_needed(GuildFightMemory& memory, log_gate::ThrottledLogGate& log_gate,
                     const tovik_sf_core::gamestate::GameState& state, bool attack, std::string_view key,
                     std::int64_t now) {
  const bool remembered = memory.guild_fight_memory(key, now);
  // The field is checked before the log gate, so a state without an answer does not use up the
  // gate's turn.
  if (const auto game = own_battles_joined(state, attack);
      game && log_gate.log_throttled(fmt::format("{}|feldprobe", key), 60)) {
    auto log = tovik_sf_core::log::get("tovik_sf_lib::bot::guild");
    if (*game == remembered)
      log->debug("Guild: battles_joined und die Erinnerung stimmen ueberein ({})", remembered);
    else
      log->info(
          "Guild: battles_joined sagt {} fuer {}, die Erinnerung sagt {}. Entschieden wird nach der "
          "Erinnerung; das Feld wird nur beobachtet.",
          *game, attack ? "den Angriff" : "die Abwehr", remembered);
  }
  return !remembered;
}

std::string guild_battle_text(const std::optional<tovik_sf_core::gamestate::PlannedBattle>& battle,
                              tovik_sf_core::LocalDateTime now) {
  // A battle whose date is the epoch default counts as none.
  if (!battle || battle->date == tovik_sf_core::LocalTime{}) return "none";
  return fmt::format("against {} at {} (raid: {}, {})", battle->other,
                     date::format("%d.%m %H:%M", date::local_seconds{battle->date.time_since_epoch()}),
                     battle->other == 1'000'000, battle->date > now ? "ahead" : "past");
}

// --- the group data of a ready-up answer -------------------------------------------------------------

namespace {

// Both views point into the answer, which has to outlive the pairs.
struct GroupPair {
  std::string_view key;
  std::string_view value;
};

// The answer's "key:value" pairs; a key counts up to its first "." or "(".
std::vector<GroupPair> group_pairs(std::string_view answer) {
  std::vector<GroupPair> pairs;
  while (true) {
    const auto end = answer.find('&');
    const auto pair = answer.substr(0, end);
    // Split at the first colon, so later ones stay in the value; a piece without a colon is
    // dropped. "owngroupsave.x:1/2" gives the key "owngroupsave" and the value "1/2".
    if (const auto colon = pair.find(':'); colon != std::string_view::npos) {
      auto key = pair.substr(0, colon);
      key = key.substr(0, key.find_first_of(".("));
      pairs.push_back({key, pair.substr(colon + 1)});
    }
    if (end == std::string_view::npos) break;
    answer.remove_prefix(end + 1);
  }
  return pairs;
}

// Empty fields are kept, because callers address fields by position: "5//7" gives three fields,
// and an empty value gives one.
std::vector<std::string> group_split(std::string_view value) {
  std::vector<std::string> fields;
  while (true) {
    const auto end = value.find('/');
    fields.emplace_back(tovik_sf_core::trim_white_space(value.substr(0, end)));
    if (end == std::string_view::npos) break;
    value.remove_prefix(end + 1);
  }
  return fields;
}

std::string group_too_long() {
  return fmt::format("the answer is larger than {} bytes, so it is not read", kGroupAnswerMaxBytes);
}

}  // namespace

// Condenses an answer to one log line from fixed field positions. If a key occurs more than once
// the last one is used, whereas group_fields takes the first.
std::string group_answer_probe(std::string_view answer, std::string_view name) {
  if (answer.size() > kGroupAnswerMaxBytes) return group_too_long();
  std::optional<std::string_view> save;
  std::optional<std::string_view> members;
  for (const auto& pair : group_pairs(answer)) {
    if (pair.key == "owngroupsave") save = pair.value;
    if (pair.key == "owngroupmember") members = pair.value;
  }
  if (!save) return "no owngroupsave in the answer at all";
  const auto fields = group_split(*save);
  // A position past the end reads as "-", so a short answer still gives a line.
  const auto field = [&](std::size_t index) -> std::string_view {
    return index < fields.size() ? std::string_view(fields[index]) : std::string_view("-");
  };
  std::string row = "own row not found";
  if (members) {
    std::size_t index = 0;
    auto rest = *members;
    // The place in the comma-separated name list selects the field: the third name has index 2 and
    // reads field 447. The search stops at the first match, ignoring ASCII case.
    while (true) {
      const auto end = rest.find(',');
      if (ascii_equal_folded(rest.substr(0, end), name)) {
        row = fmt::format("row {} -> {}", index, field(index + 445));
        break;
      }
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
      ++index;
    }
  }
  return fmt::format("{} fields, attack {}/{}, defence {}/{}, battles_joined {}", fields.size(), field(364),
                     field(365), field(366), field(367), row);
}

// Takes the first pair with own or other group data. Too large an answer and one without such a
// pair both give an empty result.
std::optional<std::vector<std::string>> group_fields(std::string_view answer) {
  if (answer.size() > kGroupAnswerMaxBytes) return std::nullopt;
  for (const auto& pair : group_pairs(answer))
    if (pair.key == "owngroupsave" || pair.key == "othergroup") return group_split(pair.value);
  return std::nullopt;
}

// Compares position by position: "1/0/5" against "1/2/5" reports 3 fields and one change, "1: 0 ->
// 2".
std::string group_answer_diff(std::string_view before, std::string_view after) {
  const auto a = group_fields(before);
  const auto b = group_fields(after);
  if (!a || !b) return "one of the two answers carries no group data, so there is nothing to compare";
  // With different lengths the positions need not mean the same thing, so only the two counts are
  // reported.
  if (a->size() != b->size())
    return fmt::format("the answer changed shape: {} fields before, {} after", a->size(), b->size());
  std::vector<std::string> changes;
  for (std::size_t i = 0; i < a->size(); ++i)
    if ((*a)[i] != (*b)[i]) changes.push_back(fmt::format("{}: {} -> {}", i, (*a)[i], (*b)[i]));
  if (changes.empty()) return fmt::format("{} fields, NOTHING changed", a->size());
  return fmt::format("{} fields, {} changed \u2014 {}", a->size(), changes.size(), fmt::join(changes, ", "));
}

}  // namespace tovik_sf_lib::bot::guild_fights
