/*
 * Remembers for each key the highest level at which an action was refused and tells whether a
 * given level is still blocked. A query above that level removes the gate, and a separate text
 * check decides whether a refusal is about the level at all.
 */
#include "app/bot/registries/level_gates.hpp"

#include <algorithm>

#include "core/misc.hpp"

namespace tovik_sf_lib::bot::level_gates {

bool LevelGates::level_gate_blocked(std::string_view key, std::uint16_t level) {
  // Every module run asks: the common answers come under the shared lock.
  {
    std::shared_lock shared(mutex_);
    auto it = gates_.find(key);
    if (it == gates_.end()) return false;
    if (level <= it->second) return true;
  }
  std::lock_guard lock(mutex_);
  // Looked up again because the gate may have changed between the two locks: asked at 41 with a
  // gate at 40, another thread may have raised it to 41, which still blocks.
  auto it = gates_.find(key);
  if (it == gates_.end()) return false;
  if (level <= it->second) return true;
  gates_.erase(it);
  return false;
}

void LevelGates::level_gate_record(std::string_view key, std::uint16_t level) {
  std::lock_guard lock(mutex_);
  if (gates_.size() >= kMaxGates) gates_.clear();
  auto [it, inserted] = gates_.try_emplace(std::string(key), level);
  if (!inserted) it->second = std::max(it->second, level);
}

void LevelGates::level_gate_clear_character(std::string_view character_key) {
  // The "|" ends the character key, so clearing "a1" leaves the gates of "a12" alone.
  std::string prefix = std::string(character_key) + "|";
  std::lock_guard lock(mutex_);
  std::erase_if(gates_, [&](const auto& entry) { return entry.first.starts_with(prefix); });
}

bool level_refusal(std::string_view error_text) {
  const std::string lower = tovik_sf_core::ascii_lower(error_text);
  auto has = [&](std::string_view phrase) { return lower.find(phrase) != std::string::npos; };
  if (has("level too low") || has("not unlocked") || has("locked")) return true;
  return (has("too low") || has("need higher")) && has("level");
}

}  // namespace tovik_sf_lib::bot::level_gates
