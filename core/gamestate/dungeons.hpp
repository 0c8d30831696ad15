/*
 * Holds the state that server answers fill in and the JSON writers read out. Update methods change
 * a record in place and touch only their own fields, while the static parse functions build a
 * record from scratch. Parts that may be absent are optionals. The X-macro lists produce the
 * enumerators and also feed the name_of functions, and some number casts depend on the order or
 * the numbers in those lists.
 */
#pragma once
// Dungeon progress, the personal portal, the companions, and the Hellevator event.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/command/arguments.hpp"
#include "core/gamestate/items.hpp"
#include "core/misc.hpp"

namespace tovik_sf_core::gamestate {

using command::HellevatorTreat;

// The stage count has a meaning only while Open. The other two kinds carry 0, which matters
// because the defaulted comparison looks at both fields.
struct DungeonProgress {
  enum class Kind : std::uint8_t { Locked, Open, Finished };
  Kind kind = Kind::Locked;
  std::uint16_t finished_stages = 0;  // Open
  bool operator==(const DungeonProgress&) const = default;
};

// "Locked", "Open { finished: 3 }", "Finished".
std::string debug_text(const DungeonProgress& progress);

// Indexed by the game's dungeon number; numbers without a dungeon stay locked.
inline constexpr std::size_t kDungeonNumbers = 37;
using DungeonProgressList = std::array<DungeonProgress, kDungeonNumbers>;

struct Portal {
  std::uint16_t finished = 0;
  bool can_fight = false;
  std::uint32_t enemy_level = 0;
  std::uint8_t enemy_hp_percentage = 0;
  std::uint16_t player_hp_bonus = 0;

  // Reads the finished fights, the enemy's health and the day. The enemy level and the player's
  // bonus keep their values, so update an existing Portal rather than replace it if those are
  // already set.
  Read<void> update(std::span<const std::int64_t> numbers, std::int64_t server_time_diff);
  bool operator==(const Portal&) const = default;
};

struct CompanionRecord {
  std::int64_t level = 0;
  Equipment equipment{};
  std::array<std::uint32_t, 5> attributes{};
  bool operator==(const CompanionRecord&) const = default;
};

struct ClassDungeons {
  std::vector<DungeonProgress> progress;
  // Kept as plain 64-bit numbers without interpretation; the JSON key for them is "portal_raw".
  std::vector<std::int64_t> portal_progress;
  bool operator==(const ClassDungeons&) const = default;
};

// Both worlds exist from the start with each entry Locked, whereas portal, class dungeons and
// companions stay empty until something sets them, and are then written to JSON as objects instead
// of null.
struct Dungeons {
  std::optional<LocalTime> next_free_fight;
  DungeonProgressList light{};
  DungeonProgressList shadow{};
  std::optional<Portal> portal;
  std::optional<ClassDungeons> class_dungeons;
  // Warrior, Mage, Scout.
  std::optional<std::array<CompanionRecord, 3>> companions;

  // Writes one world per call, so light and shadow lists need separate calls with the matching
  // flag.
  void update_progress(std::span<const std::int64_t> numbers, bool shadow_dungeons);
  bool operator==(const Dungeons&) const = default;
};

// A treat code: 1 to 13 and 230 kept, every other code Unknown (logged unless 0 or -1).
Read<HellevatorTreat> read_treat_type(std::span<const std::int64_t> numbers);
// Does the mapping without logging; HellevatorActive::update uses it directly for the current
// treat.
HellevatorTreat treat_type_of(std::int64_t code);

// Serves both for shop offers and for the treat in use. For the latter, duration holds what
// remains and price stays 0.
struct HellevatorShopItem {
  HellevatorTreat typ = HellevatorTreat::Unknown;
  bool is_special = false;
  std::uint32_t price = 0;
  std::uint32_t duration = 0;
  std::uint32_t effect_strength = 0;
  bool operator==(const HellevatorShopItem&) const = default;
};

// Raid floor lists are sized from numbers in the answer: never past this many floors.
inline constexpr std::size_t kMaxRaidFloors = 1000;

// The start of the Unix epoch on the local clock, for raid times the server did not send.
LocalTime local_epoch();

// update_raid_floors sets the four numbers and leaves both name lists alone, so the two can be
// filled independently.
struct HellevatorRaidFloor {
  std::int64_t today = 0;
  std::int64_t yesterday = 0;
  std::uint32_t point_reward = 0;
  std::uint64_t silver_reward = 0;
  std::vector<std::string> today_assigned;
  std::vector<std::string> yesterday_assigned;
  bool operator==(const HellevatorRaidFloor&) const = default;
};

// The members are not in the order of the server's numbers: silver is fourth here but comes from
// index 5. Go by the indexes in parse when changing either.
struct HellevatorDailyReward {
  std::uint16_t start_level = 0;
  std::uint16_t end_level = 0;
  std::uint16_t gold_chests = 0;
  std::uint64_t silver = 0;
  std::uint16_t fortress_chests = 0;
  std::uint64_t wood = 0;
  std::uint64_t stone = 0;
  std::uint16_t blacksmith_chests = 0;
  std::uint64_t arcane = 0;
  std::uint64_t metal = 0;

  static std::optional<HellevatorDailyReward> parse(std::span<const std::int64_t> numbers);
  bool operator==(const HellevatorDailyReward&) const = default;
};

struct HellevatorTreatBonus {
#define TSF_HELLEVATOR_TREAT_BONUS_TYPES(X) X(ExtraDamage) X(Unknown)
  enum class Type : std::uint8_t { TSF_HELLEVATOR_TREAT_BONUS_TYPES(TSF_GS_VARIANT) };
  Type typ = Type::Unknown;
  std::uint32_t amount = 0;

  static Read<HellevatorTreatBonus> parse(std::span<const std::int64_t> numbers);
  bool operator==(const HellevatorTreatBonus&) const = default;
};

// The second argument is the server's code, which HellevatorMonster::parse casts straight to the
// enum. New codes must fit in 8 bits and also be let through by the range check there.
#define TSF_HELLEVATOR_MONSTER_TYPES(X) X(Fire, 1) X(Cold, 2) X(Lightning, 3) X(Unknown, 240)
enum class HellevatorMonsterType : std::uint8_t { TSF_HELLEVATOR_MONSTER_TYPES(TSF_GS_VARIANT) };

struct HellevatorMonster {
  std::int64_t id = 0;
  std::uint32_t level = 0;
  HellevatorMonsterType typ = HellevatorMonsterType::Unknown;

  static Read<HellevatorMonster> parse(std::span<const std::int64_t> numbers);
  bool operator==(const HellevatorMonster&) const = default;
};

// The order of this list is part of the number mapping. The first ten kinds stand for server
// numbers 1 to 10, and Unknown has to stay last because the JSON type listing runs up to it.
struct MonsterRewardType {
// clang-format off
#define TSF_MONSTER_REWARD_KINDS(X) \
  X(Points) \
  X(Tickets) \
  X(Mushrooms) \
  X(Silver) \
  X(LuckyCoin) \
  X(Wood) \
  X(Stone) \
  X(Arcane) \
  X(Metal) \
  X(Souls) \
  X(Fruit) \
  X(Unknown)
  // clang-format on
  enum class Kind : std::uint8_t { TSF_MONSTER_REWARD_KINDS(TSF_GS_VARIANT) };
  Kind kind = Kind::Unknown;
  // Other kinds keep Shadow here, so that equal rewards also compare equal.
  HabitatType habitat = HabitatType::Shadow;  // Fruit
  bool operator==(const MonsterRewardType&) const = default;
};

MonsterRewardType monster_reward_type_from(std::int64_t number);

std::string_view name_of(HellevatorTreatBonus::Type value);
std::string_view name_of(HellevatorMonsterType value);
std::string_view name_of(MonsterRewardType::Kind value);

struct MonsterReward {
  MonsterRewardType typ;
  std::uint64_t amount = 0;
  bool operator==(const MonsterReward&) const = default;
};

// Gathers data from several answers. update, update_raid_floors and update_monster_rewards each
// fill a separate part, and none of them touches the guild rank and points, the daily rewards, the
// treat bonus, the current monster or the brackets.
struct HellevatorActive {
  std::uint32_t key_cards = 0;
  std::uint32_t current_floor = 0;
  std::uint32_t points = 0;
  bool has_final_reward = false;
  std::uint32_t guild_points_today = 0;
  std::uint32_t guild_rank = 0;
  std::uint32_t guild_rank_of = 0;
  std::vector<HellevatorRaidFloor> guild_raid_floors;
  // Until an answer gives them: the Unix epoch on the local clock, whichever key made the record.
  LocalTime guild_raid_signup_start = local_epoch();
  LocalTime guild_raid_start = local_epoch();
  std::vector<MonsterReward> monster_rewards;
  std::uint32_t own_best_floor = 0;
  std::array<HellevatorShopItem, 3> shop_items{};
  std::optional<HellevatorShopItem> current_treat;
  std::optional<LocalTime> next_card_generated;
  std::optional<LocalTime> next_reset;
  std::optional<LocalTime> start_contrib_date;
  std::uint32_t earned_today = 0;
  std::uint32_t earned_yesterday = 0;
  std::optional<HellevatorDailyReward> rewards_yesterday;
  std::optional<HellevatorDailyReward> rewards_today;
  std::optional<HellevatorDailyReward> rewards_next;
  std::optional<HellevatorTreatBonus> daily_treat_bonus;
  std::optional<HellevatorMonster> current_monster;
  std::vector<std::uint32_t> brackets;

  Read<void> update(std::span<const std::int64_t> numbers, std::int64_t server_time_diff);
  // "gtraidfights": the raid times and the floors' numbers.
  Read<void> update_raid_floors(std::span<const std::int64_t> numbers, std::int64_t server_time_diff);
  // Replaces the whole list, so an empty answer leaves no rewards.
  void update_monster_rewards(std::span<const std::int64_t> numbers);
  bool operator==(const HellevatorActive&) const = default;
};

// update_times sets the three times and does not create or clear active.
struct Hellevator {
  std::optional<LocalTime> start;
  std::optional<LocalTime> end;
  std::optional<LocalTime> collect_time_end;
  std::optional<HellevatorActive> active;

  Read<void> update_times(std::span<const std::int64_t> numbers, std::int64_t server_time_diff);
  bool operator==(const Hellevator&) const = default;
};

}  // namespace tovik_sf_core::gamestate
