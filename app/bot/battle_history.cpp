/*
 * Builds fight records, holds them in memory per character and appends them to one JSON file per
 * character. record_fight and add_pending fill the pending lists, take_pending empties one of
 * them, and append_records merges records into the file and refreshes the cache that records_for
 * reads first. Pending lists and cached lists have separate mutexes, and the file has its own
 * lock, so adding a fight never waits for disk access.
 */
#include "app/bot/battle_history.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "app/bot/file_names.hpp"
#include "app/file_lock.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::battle_history {

namespace {

// Lists by character key with the mutex that guards them; hold the lock for every access to the
// map, including through iterators.
struct Lists {
  std::mutex lock;
  std::map<std::string, std::vector<BattleRecord>, std::less<>> lists;
};

Lists& pending() {
  static Lists p;
  return p;
}

Lists& cache() {
  static Lists c;
  return c;
}

// A missing file, broken JSON and JSON that is not an array all give an empty list; parsing is
// told not to throw, so bad content shows up as a discarded value.
std::vector<BattleRecord> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  auto list = nlohmann::json::parse(text.str(), nullptr, false);
  if (list.is_discarded() || !list.is_array()) return {};
  return std::vector<BattleRecord>(list.begin(), list.end());
}

}  // namespace

BattleRecord new_record(std::string_view kind, std::string_view source, std::string_view enemy_name,
                        bool won) {
  static std::atomic<std::uint64_t> next_id{0};
  // Zero means the counter has not started. If two threads both see zero, only one exchange
  // succeeds and the other keeps that start value, so with a start of 5000 they get ids 5000 and
  // 5001. A clock at or before the epoch starts it at 1, since a start of 0 would look unstarted.
  if (next_id.load() == 0) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    std::uint64_t expected = 0;
    next_id.compare_exchange_strong(expected, ms > 0 ? static_cast<std::uint64_t>(ms) : 1);
  }
  const auto id = next_id.fetch_add(1);
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  BattleRecord record = BattleRecord::object();
  record["id"] = id;
  record["timestamp"] = now;
  record["kind"] = std::string(kind);
  record["source"] = std::string(source);
  record["enemy_name"] = std::string(enemy_name);
  record["won"] = won;
  return record;
}

void record_fight(const tovik_sf_core::gamestate::GameState& state, std::string_view character_key,
                  std::string_view kind, std::string_view source, std::string_view fallback_enemy) {
  if (!state.last_fight || !state.last_fight->has_result) return;
  const auto& fight = *state.last_fight;
  std::string enemy(fallback_enemy);
  // Only the last fight of the answer names the enemy, and each optional level is checked before
  // it is read; an empty name also leaves the fallback in place.
  if (!fight.fights.empty() && fight.fights.back().fighter_b && fight.fights.back().fighter_b->name &&
      !fight.fights.back().fighter_b->name->empty())
    enemy = *fight.fights.back().fighter_b->name;
  auto record = new_record(kind, source, enemy, fight.has_player_won);
  record["silver_change"] = fight.silver_change;
  record["xp_change"] = fight.xp_change;
  record["honor_change"] = fight.honor_change;
  record["mushroom_change"] = fight.mushroom_change;
  add_pending(character_key, std::move(record));
}

void add_pending(std::string_view character_key, BattleRecord record) {
  auto& p = pending();
  std::lock_guard lock(p.lock);
  p.lists[std::string(character_key)].push_back(std::move(record));
}

std::vector<BattleRecord> take_pending(std::string_view character_key) {
  auto& p = pending();
  std::lock_guard lock(p.lock);
  auto it = p.lists.find(character_key);
  if (it == p.lists.end()) return {};
  // The list is moved out and its entry erased under one lock, so a record added at the same time
  // is either in this batch or starts the next one. The caller now holds the only copy.
  auto taken = std::move(it->second);
  p.lists.erase(it);
  return taken;
}

std::filesystem::path path(const std::filesystem::path& folder, std::string_view character_key) {
  return folder / (file_names::encode(character_key) + ".json");
}

std::vector<BattleRecord> records_for(const std::filesystem::path& folder, std::string_view character_key) {
  {
    // The block releases the cache lock before the file is read. What the file gives is returned
    // without being cached; only cache_put fills the cache.
    auto& c = cache();
    std::lock_guard lock(c.lock);
    if (auto it = c.lists.find(character_key); it != c.lists.end()) return it->second;
  }
  return read_file(path(folder, character_key));
}

void cache_put(std::string_view character_key, std::vector<BattleRecord> records) {
  auto& c = cache();
  std::lock_guard lock(c.lock);
  c.lists[std::string(character_key)] = std::move(records);
}

std::string serialize(const std::vector<BattleRecord>& records) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& record : records)
    list.push_back(record);
  return list.dump();
}

bool append_records(const std::filesystem::path& folder, std::string_view character_key,
                    std::vector<BattleRecord> records) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const auto file = path(folder, character_key);
  file_lock::FileLock lock(file);
  // Read under the lock: a retention pass may have rewritten the file since the cache was filled.
  auto list = read_file(file);
  for (auto& record : records)
    list.push_back(std::move(record));
  // Records are stored oldest first, so the surplus is cut from the front: 395 stored plus 10 new
  // make 405, and the first 5 go.
  if (list.size() > kKeptRecords) list.erase(list.begin(), list.end() - kKeptRecords);
  const bool written = file_lock::replace_file(file, serialize(list));
  // The list is moved away here, so it has to be serialized before this step. The file lock is
  // still held, which keeps cache updates in the same order as the file writes.
  cache_put(character_key, std::move(list));
  return written;
}

void reset_for_testing() {
  // The two locks are taken one after the other, never together. The id counter keeps running.
  for (auto* lists : {&pending(), &cache()}) {
    std::lock_guard lock(lists->lock);
    lists->lists.clear();
  }
}

}  // namespace tovik_sf_lib::bot::battle_history
