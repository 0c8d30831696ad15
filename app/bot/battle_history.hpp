#pragma once
// The least of the battle history that the cycle loop writes: fights that modules recorded wait per
// character until the loop adds them to the character's file (the newest 400 kept), under the
// file's shared lock and by an atomic replace, so a retention pass never drops a record it adds.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovik_sf_core::gamestate {
struct GameState;
}

namespace tovik_sf_lib::bot::battle_history {

using BattleRecord = nlohmann::json;

inline constexpr std::size_t kKeptRecords = 400;

// A new record with the next id of the one process-wide counter (started from the Unix time in
// milliseconds). `kind` is the record kind's name ("quest", "expedition" ...).
BattleRecord new_record(std::string_view kind, std::string_view source, std::string_view enemy_name,
                        bool won);
// Records the fight of the last answer for the character; nothing when the answer held no result.
// The enemy is the right-hand fighter's name, else `fallback_enemy`.
void record_fight(const tovik_sf_core::gamestate::GameState& state, std::string_view character_key,
                  std::string_view kind, std::string_view source, std::string_view fallback_enemy);

// Modules add; the loop takes a character's whole list once per cycle.
void add_pending(std::string_view character_key, BattleRecord record);
std::vector<BattleRecord> take_pending(std::string_view character_key);

// <folder>/<encoded character key>.json
std::filesystem::path path(const std::filesystem::path& folder, std::string_view character_key);
// The stored list (cache, else file; empty when neither has one).
std::vector<BattleRecord> records_for(const std::filesystem::path& folder, std::string_view character_key);
void cache_put(std::string_view character_key, std::vector<BattleRecord> records);
// A JSON list.
std::string serialize(const std::vector<BattleRecord>& records);

// Appends the records to the character's file, keeping the newest 400. False when it cannot write.
bool append_records(const std::filesystem::path& folder, std::string_view character_key,
                    std::vector<BattleRecord> records);

void reset_for_testing();

}  // namespace tovik_sf_lib::bot::battle_history
