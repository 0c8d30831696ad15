#pragma once
// Level gates: an action the server refused for the character's level is not tried again until the
// character has passed the level it was refused at.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/keyed_shards.hpp"

namespace tovik_sf_lib::bot::level_gates {

inline constexpr std::size_t kMaxGates = 5000;

class LevelGates {
 public:
  // True while the action stays blocked; a level above the gate's opens (removes) it.
  bool level_gate_blocked(std::string_view key, std::uint16_t level);
  // Keeps the highest level the action was refused at. A full map is cleared first.
  void level_gate_record(std::string_view key, std::uint16_t level);
  // Opens every gate of one character (keys that begin with the character key and "|"), after a
  // level-up.
  void level_gate_clear_character(std::string_view character_key);

 private:
  std::shared_mutex mutex_;
  std::unordered_map<std::string, std::uint16_t, tovik_sf_core::TextHash, std::equal_to<>> gates_;
};

// Whether a refusal's text is about the character's level, so a level gate may be set: "level too
// low", "not unlocked" or "locked" anywhere, or "too low" / "need higher" together with "level"
// ("silver too low" is not). ASCII letters compared without case.
bool level_refusal(std::string_view error_text);

}  // namespace tovik_sf_lib::bot::level_gates
