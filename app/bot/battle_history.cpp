#include "app/bot/battle_history.hpp"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "app/bot/file_names.hpp"
#include "app/file_lock.hpp"

namespace tovik_sf_lib::bot::battle_history {

namespace {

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
  auto taken = std::move(it->second);
  p.lists.erase(it);
  return taken;
}

std::filesystem::path path(const std::filesystem::path& folder, std::string_view character_key) {
  return folder / (file_names::encode(character_key) + ".json");
}

std::vector<BattleRecord> records_for(const std::filesystem::path& folder, std::string_view character_key) {
  {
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
  if (list.size() > kKeptRecords) list.erase(list.begin(), list.end() - kKeptRecords);
  const bool written = file_lock::replace_file(file, serialize(list));
  cache_put(character_key, std::move(list));
  return written;
}

void reset_for_testing() {
  for (auto* lists : {&pending(), &cache()}) {
    std::lock_guard lock(lists->lock);
    lists->lists.clear();
  }
}

}  // namespace tovik_sf_lib::bot::battle_history
