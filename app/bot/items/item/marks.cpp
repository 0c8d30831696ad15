/*
 * Keeps what the item modules must remember between passes and answers from the age of each stamp.
 * Refusals, extractions and verdicts are pruned only when a new one is stored; the readers never
 * erase. The sampling counters carry no stamp and are not pruned.
 */
#include "app/bot/items/item/marks.hpp"

#include <iterator>

namespace tovik_sf_lib::bot::item {

// The bound is exclusive: with a window of 3,600 seconds, an entry exactly 3,600 seconds old is no
// longer fresh.
bool ItemMemory::memory_fresh(Steady at, std::chrono::seconds window) const {
  const auto now = clock_.steady_now();
  return at > now || now - at < window;
}

namespace {

// The character key of "{character key}|{item ident}": the item ident holds no "|".
std::string_view refusal_character(std::string_view key) {
  // The character key holds a bar itself, so the cut is at the last one: "s1|Bob|x" gives
  // "s1|Bob".
  return key.substr(0, key.rfind('|'));
}

}  // namespace

// Reader and writer must pick the shard from the same character part, or a stored refusal would
// not be found.
bool ItemMemory::refused_recently(std::string_view key) {
  auto& shard = refused_.of(refusal_character(key));
  std::lock_guard lock(shard.mutex);
  const auto it = shard.map.find(key);
  return it != shard.map.end() && memory_fresh(it->second, kRefusedSaleFor);
}

void ItemMemory::record_refused_sale(std::string_view key) {
  auto& shard = refused_.of(refusal_character(key));
  std::lock_guard lock(shard.mutex);
  std::erase_if(shard.map, [&](const auto& entry) { return !memory_fresh(entry.second, kRefusedSaleFor); });
  shard.map.insert_or_assign(std::string(key), clock_.steady_now());
}

bool ItemMemory::extract_tried_recently(std::string_view key) {
  std::lock_guard lock(extract_mutex_);
  const auto it = extracts_.find(key);
  return it != extracts_.end() && memory_fresh(it->second.first, kExtractRetryAfter);
}

// Pruning comes before counting, so a try made a day after the last one starts again at 1.
void ItemMemory::record_extract_attempt(std::string_view key) {
  std::lock_guard lock(extract_mutex_);
  std::erase_if(extracts_,
                [&](const auto& entry) { return !memory_fresh(entry.second.first, kExtractForgetAfter); });
  auto& entry = extracts_[std::string(key)];
  entry.first = clock_.steady_now();
  ++entry.second;
}

// Tries at 0, 3,600 and 7,200 seconds give the item up from second 9,000 on.
bool ItemMemory::extract_given_up(std::string_view key) {
  std::lock_guard lock(extract_mutex_);
  const auto it = extracts_.find(key);
  if (it == extracts_.end() || it->second.second < kExtractGiveUpTries) return false;
  const auto now = clock_.steady_now();
  return it->second.first <= now && now - it->second.first >= kExtractGiveUpAfter;
}

std::optional<SimVerdict> ItemMemory::sim_verdict(std::uint64_t setup) {
  std::lock_guard lock(memo_mutex_);
  const auto it = memo_.find(setup);
  if (it == memo_.end() || !memory_fresh(it->second.first, kSimMemoFor)) return std::nullopt;
  return it->second.second;
}

void ItemMemory::store_sim_verdict(std::uint64_t setup, SimVerdict verdict) {
  std::lock_guard lock(memo_mutex_);
  std::erase_if(memo_, [&](const auto& entry) { return !memory_fresh(entry.second.first, kSimMemoFor); });
  // A full memo still renews a setup it already holds, as that adds no entry.
  if (memo_.size() >= kSimMemoMaxEntries && !memo_.contains(setup)) return;
  memo_.insert_or_assign(setup, std::pair{clock_.steady_now(), std::move(verdict)});
}

std::uint64_t ItemMemory::next_sample(std::string_view character_key) {
  std::lock_guard lock(rotation_mutex_);
  auto it = rotation_.find(character_key);
  if (it == rotation_.end()) it = rotation_.emplace(std::string(character_key), 0).first;
  return it->second++;
}

}  // namespace tovik_sf_lib::bot::item
