#pragma once
// The Skills module's shared marks: the price floors of attribute points and the simulated
// attribute choices, per character.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/clock.hpp"
#include "core/keyed_shards.hpp"

namespace tovik_sf_lib::bot::skills {

// The least spendable silver at which an attribute is tried again, per (character key, attribute).
class SkillPriceFloors {
 public:
  void set_skill_price_floor(std::string_view character_key, std::uint8_t attribute, std::uint64_t amount);
  std::optional<std::uint64_t> skill_price_floor(std::string_view character_key, std::uint8_t attribute);

 private:
  // By character in shards (every bot asks each cycle), then by attribute.
  tovik_sf_core::KeyedShards<std::map<std::uint8_t, std::uint64_t>> floors_;
};

// The simulated decisions, per (character key, level): the basket's (0 for none) and the mirror's.
class SkillsChoices {
 public:
  explicit SkillsChoices(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  enum class Map : std::uint8_t { Basket, Mirror };
  // The decision when it is younger than 600 s; 0 stands for "none".
  std::optional<std::uint8_t> fresh(Map map, std::string_view character_key, std::uint16_t level);
  // Drops the map's stale entries, then stores this one.
  void store(Map map, std::string_view character_key, std::uint16_t level, std::uint8_t attribute);

 private:
  struct Entry {
    std::uint8_t attribute = 0;
    tovik_sf_core::clock::Clock::SteadyTime at;
  };
  bool is_fresh(const Entry& entry) const;

  const tovik_sf_core::clock::Clock& clock_;
  std::mutex basket_mutex_;
  std::unordered_map<std::string, Entry> basket_;
  std::mutex mirror_mutex_;
  std::unordered_map<std::string, Entry> mirror_;
};

}  // namespace tovik_sf_lib::bot::skills
