#pragma once
// The daily mini-games of the specials: the wheel of fortune (single and several-wheel forms) and
// the calendar's rewards.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/command/arguments.hpp"
#include "core/gamestate/items.hpp"
#include "core/misc.hpp"

namespace tovik_sf_core::gamestate {

struct ActiveWheel {
  std::uint8_t kind = 0;
  std::uint8_t turns_today = 0;
  std::uint32_t turns_total = 0;
  std::optional<LocalTime> next_free_turn;
  bool operator==(const ActiveWheel&) const = default;
};

struct WheelField {
  std::int64_t resource = 0;
  std::uint8_t size = 0;
  bool operator==(const WheelField&) const = default;
};

struct WheelLayout {
  std::uint8_t kind = 0;
  std::uint8_t max_turns = 0;
  std::uint32_t lucky_coin_price = 0;
  std::uint32_t mushroom_price = 0;
  std::vector<WheelField> fields;
  bool operator==(const WheelLayout&) const = default;
};

enum class WheelRewardType : std::uint8_t {
  Mushrooms,
  Stone,
  StoneXL,
  Wood,
  WoodXL,
  Experience,
  ExperienceXL,
  Silver,
  SilverXL,
  Arcane,
  Souls,
  Item,
  PetItem,
  Unknown,
};

struct WheelReward {
  WheelRewardType typ = WheelRewardType::Unknown;
  PetItemType pet_item;  // PetItem only
  std::uint64_t amount = 0;
  bool operator==(const WheelReward&) const = default;
};

struct WheelOfFortune {
  std::uint32_t lucky_coins = 0;
  std::uint8_t spins_today = 0;
  std::optional<LocalTime> next_free_spin;
  std::optional<WheelReward> result;
  std::optional<bool> upgraded;
  std::vector<ActiveWheel> active;
  std::vector<WheelLayout> layouts;

  Read<void> update_active(std::span<const std::int64_t> numbers, std::int64_t server_time_diff,
                           LocalDateTime now);
  Read<void> update_layouts(std::span<const std::int64_t> numbers);
  void update_resource(std::span<const std::int64_t> numbers);
  // `active_value`: the "wheelsactive" value of the same answer, when it has one. `guess`: level
  // 125 or more with an underworld.
  Read<void> update_result(std::span<const std::int64_t> numbers, const std::string_view* active_value,
                           std::int64_t server_time_diff, LocalDateTime now, bool guess);
  bool operator==(const WheelOfFortune&) const = default;
};

enum class CalendarRewardType : std::uint8_t {
  Silver,
  Mushrooms,
  Experience,
  Wood,
  Stone,
  Souls,
  Arcane,
  Runes,
  Item,
  Attribute,
  Fruit,
  Level,
  Potion,
  TenQuicksandGlasses,
  LevelUp,
  Unknown,
};

struct CalendarReward {
  CalendarRewardType typ = CalendarRewardType::Unknown;
  AttributeType attribute = AttributeType::Strength;  // Attribute only
  HabitatType habitat = HabitatType::Shadow;          // Fruit only
  PotionType potion = PotionType::Strength;           // Potion only
  std::int64_t amount = 0;
  bool operator==(const CalendarReward&) const = default;
};

struct Calendar {
  std::uint64_t collected = 0;
  std::vector<CalendarReward> rewards;
  std::optional<LocalTime> next_possible;

  void update_rewards(std::span<const std::int64_t> numbers);
  bool operator==(const Calendar&) const = default;
};

}  // namespace tovik_sf_core::gamestate
