#pragma once
// The guild-fight memory that the guild activity and the interface's guild buttons share: when the
// bot first saw each announced guild battle, and when the character readied up for it. Both maps are
// kept in guild_fights.txt ("{key}|{first seen}|{joined or -}" per line, stamps in seconds since
// 1970) and forget entries after a day.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bot/guild/guild_fights_marks.hpp"
#include "app/bot/shared/name_fold.hpp"
#include "app/files/state_file.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::log_gate {
class ThrottledLogGate;
}

namespace tovik_sf_lib::bot::guild_fights {

inline constexpr std::int64_t kGuildFightMemorySecs = 86'400;
inline constexpr char kGuildFightsFileName[] = "guild_fights.txt";
// A longer file is kept aside unread (the memory starts empty).
inline constexpr std::size_t kMaxGuildFightsFileBytes = std::size_t{4} << 20;

struct GuildFightLine {
  std::string key;
  std::int64_t first_seen = 0;
  std::optional<std::int64_t> joined;
  bool operator==(const GuildFightLine&) const = default;
};
// The file's readable lines, in file order; unreadable ones are left out.
std::vector<GuildFightLine> parse_guild_fights(std::string_view text);

// True when the server family lets member portal dates count and the character's own member entry
// (its name byte for byte) carries a portal fight on now's local date.
bool member_day_matches(const tovik_sf_core::gamestate::GameState& state, std::string_view server_url,
                        tovik_sf_core::LocalDateTime now);

// "{character key}|{attack or defense}|{battle stamp}".
std::string guild_fight_key(std::string_view character_key, bool attack, std::int64_t battle_stamp);

// --- local time ------------------------------------------------------------------------------------
// Game times are wall-clock times of the program's zone; stamps are UTC seconds since 1970.

// A game time's stamp (the earlier reading in a repeated hour).
std::int64_t local_stamp(tovik_sf_core::LocalTime when);
// A stamp as the zone's wall-clock time.
tovik_sf_core::LocalDateTime local_of_stamp(std::int64_t stamp);
// 0 Monday to 6 Sunday.
unsigned weekday_of(tovik_sf_core::LocalDateTime local);
// The time of day in whole seconds (0 to 86,399).
std::int64_t seconds_of_day(tovik_sf_core::LocalDateTime local);
std::chrono::local_days local_date_of(tovik_sf_core::LocalDateTime local);
tovik_sf_core::LocalDateTime add_seconds(tovik_sf_core::LocalDateTime local, std::int64_t seconds);
// The instants a wall-clock time names in the program's zone: none in a skipped hour, two in a
// repeated one.
std::vector<std::chrono::sys_seconds> local_from_naive(std::chrono::local_seconds naive);

// --- ready-up --------------------------------------------------------------------------------------

// FNV-1a steps from a fixed start over the name's bytes and the stamp, lowest byte first. Stored
// waits depend on it: it must not change.
std::uint64_t ready_jitter_hash(std::string_view name, std::int64_t battle_stamp);
// The stamp to ready up at: a spread wait between the two settings (minutes) after the first sight,
// never later than a minute before the battle.
std::int64_t ready_up_time(std::int64_t first_seen, std::int64_t battle, std::uint32_t min_wait,
                           std::uint32_t max_wait, std::uint64_t hash);
// The game's battles_joined of the character's own member for one side.
std::optional<bool> own_battles_joined(const tovik_sf_core::gamestate::GameState& state, bool attack);
// True until the memory holds the ready-up; the game's field is only compared and logged.
bool ready_up_needed(GuildFightMemory& memory, log_gate::ThrottledLogGate& log_gate,
                     const tovik_sf_core::gamestate::GameState& state, bool attack, std::string_view key,
                     std::int64_t now);
// "none", or "against {id} at {dd.mm HH:MM} (raid: {flag}, {ahead|past})".
std::string guild_battle_text(const std::optional<tovik_sf_core::gamestate::PlannedBattle>& battle,
                              tovik_sf_core::LocalDateTime now);

// --- the group data of a ready-up answer -------------------------------------------------------------

inline constexpr std::size_t kGroupAnswerMaxBytes = std::size_t{1} << 20;
// The character's own row and the battle fields of the last "owngroupsave".
std::string group_answer_probe(std::string_view answer, std::string_view name);
// The first "owngroupsave" or "othergroup" value as trimmed fields.
std::optional<std::vector<std::string>> group_fields(std::string_view answer);
// Which fields the ready-up changed.
std::string group_answer_diff(std::string_view before, std::string_view after);

}  // namespace tovik_sf_lib::bot::guild_fights
