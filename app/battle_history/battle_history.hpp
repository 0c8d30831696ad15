#pragma once
// The record of a character's fights: typed records, the history file (a compact JSON array, the
// newest 400 kept), the waiting records modules add until the cycle writes them, and a cache of the
// stored histories. Writes take the file's shared lock and replace the file atomically, so a
// retention sweep and a flush never lose each other's work.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik_sf_core::gamestate {
struct GameState;
struct OtherPlayer;
struct Item;
}  // namespace tovik_sf_core::gamestate

namespace tovik_sf_lib::battle_history {

using TimePoint = std::chrono::sys_time<std::chrono::nanoseconds>;

inline constexpr std::size_t kKeptRecords = 400;
inline constexpr std::chrono::seconds kScrapbookAmendWindow{900};
// 400 records are far below this; a longer file is kept aside unread.
inline constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

enum class BattleKind : std::uint8_t {
  Arena,
  Scrapbook,
  Dungeon,
  Tower,
  PetArena,
  PetDungeon,
  GuildRaid,
  GuildBattle,
  GuildPortal,
  Hydra,
  Underworld,
  Fortress,
  Hellevator,
  LegendaryDungeon,
  Expedition,
  Quest,
  WorldBoss,
  Other,
};
// "arena", "pet_arena", ...
std::string_view kind_text(BattleKind kind);
// "Arena", "PetArena", ... (log texts)
std::string_view kind_display_name(BattleKind kind);

struct PortraitDto {
#define TSF_PORTRAIT_FIELD(name, type) type name = 0;
#include "core/gamestate/portrait_fields.def"
  bool operator==(const PortraitDto&) const = default;
};
// {"gender":…,…,"special_portrait":…}, also for the arena opponent list.
void append_portrait(std::string& out, const PortraitDto& portrait);

struct BattleRecord {
  std::uint64_t id = 0;
  TimePoint timestamp{};
  BattleKind kind = BattleKind::Other;
  std::string source;
  bool is_player = false;
  std::string enemy_name;
  bool won = false;
  std::optional<std::uint16_t> enemy_level;
  std::optional<std::string> enemy_class;
  std::optional<std::string> enemy_race;
  std::optional<PortraitDto> enemy_portrait;
  std::optional<std::int64_t> xp;
  std::optional<std::int64_t> gold;
  std::optional<std::int64_t> silver;
  std::optional<std::int32_t> honor;
  std::optional<std::int32_t> mushrooms;
  std::vector<std::string> items;
  std::uint32_t scrapbook_items = 0;
  std::optional<std::string> note;
  bool operator==(const BattleRecord&) const = default;

  static std::string serialize(const std::vector<BattleRecord>& records);
  static std::expected<std::vector<BattleRecord>, std::string> deserialize(std::string_view text);
};

// A record with the next number (one counter for the process, seeded with the time in ms) and now.
BattleRecord new_record(BattleKind kind, std::string source, std::string enemy_name, bool won);
// A fight against a player: its name, level, class, race and portrait.
BattleRecord record_for_player(BattleKind kind, std::string source,
                               const tovik_sf_core::gamestate::OtherPlayer& opponent, bool won);
// The outcome of the state's last fight (nothing without one or without a result) added to the
// character's waiting records.
void record_fight(const tovik_sf_core::gamestate::GameState* state, std::string_view character_key,
                  BattleKind kind, std::string_view source,
                  const tovik_sf_core::gamestate::OtherPlayer* opponent = nullptr,
                  std::optional<std::string> enemy_name = std::nullopt);
// An item's kind as `items` lists it ("Weapon", "Ring").
std::string battle_record_shared_text(const tovik_sf_core::gamestate::Item& item);

// Modules add; the loop takes a character's whole list once per cycle.
void add_pending(std::string_view character_key, BattleRecord record);
std::vector<BattleRecord> take_pending(std::string_view character_key);

// <folder>/<encoded character key>.json; the folder is the data folder's "battle_history".
std::filesystem::path path(const std::filesystem::path& folder, std::string_view character_key);
// The stored list from the file (an old-named file when it is missing); empty when none reads.
std::vector<BattleRecord> read_file(const std::filesystem::path& folder, std::string_view character_key);
// The stored list through the cache. A list not cached yet is read under the file's lock and then
// the cache's, the order a flush takes them, so no flush lands between the read and the caching.
std::vector<BattleRecord> records_for(const std::filesystem::path& folder, std::string_view character_key);
void cache_put(std::string_view character_key, std::vector<BattleRecord> records);
// Drops every cached list and what a failed write left out: the history is gone.
void clear_cache();
// Drops the cached lists that are on disk, after a retention prune; a list a failed write left out
// stays (without its records older than `cutoff`), since no file holds it.
void clear_written_cache(TimePoint cutoff);

// Adds the records to the character's file under its lock (read from the file, so a retention
// prune in between stays; from the cache while it holds records a failed write left out), keeps
// the newest 400, replaces the file and caches the list. False when it cannot write.
bool append_records(const std::filesystem::path& folder, std::string_view character_key,
                    std::vector<BattleRecord> records);

// n new album items: noted on the newest scrapbook fight of the last 15 minutes (waiting, else
// stored). False when no record qualified.
bool amend_scrapbook(const std::filesystem::path& folder, std::string_view character_key, std::uint32_t n,
                     TimePoint now);

void reset_for_testing();

// Tests only: called after records_for read a list from the file, before it caches it.
namespace history_hooks {
extern void (*after_read)();
}

}  // namespace tovik_sf_lib::battle_history
