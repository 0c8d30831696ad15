/*
 * Holds plain value records for the wheel, the calendar, tasks and reward chests, filled from the
 * number lists of the server's answers. The update and parse functions turn such lists into
 * records, and the JSON code then walks the finished records without changing them. The
 * enumerations of wheel, calendar, reward and event kinds come from X-macro lists, so that the
 * list that yields the enumerators can also yield their names. Optional members stay empty until a
 * value has been set, which keeps a value not given apart from a zero.
 */
#pragma once
// The daily mini-games of the specials: the wheel of fortune (single and several-wheel forms) and
// the calendar's rewards.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/command/arguments.hpp"
#include "core/gamestate/enum_names.hpp"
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

// clang-format off
#define TSF_WHEEL_REWARD_TYPES(X) \
  X(Mushrooms) \
  X(Stone) \
  X(StoneXL) \
  X(Wood) \
  X(WoodXL) \
  X(Experience) \
  X(ExperienceXL) \
  X(Silver) \
  X(SilverXL) \
  X(Arcane) \
  X(Souls) \
  X(Item) \
  X(PetItem) \
  X(Unknown)
// clang-format on
enum class WheelRewardType : std::uint8_t { TSF_WHEEL_REWARD_TYPES(TSF_GS_VARIANT) };

// The JSON description counts from 0 up to Unknown, so Unknown has to remain the last entry of
// TSF_WHEEL_REWARD_TYPES, with new kinds put before it. Test typ before using pet_item. The
// defaulted comparison looks at pet_item for the other kinds too, so two Silver rewards of equal
// amount still differ when their pet_item differs.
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
  // An empty result means that no reward is held; a result whose typ is Unknown is a reward of a
  // kind that was not recognised.
  std::optional<WheelReward> result;
  // Three states: empty for not stated, otherwise false or true, so test for a value before
  // reading the flag.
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

// clang-format off
#define TSF_CALENDAR_REWARD_TYPES(X) \
  X(Silver) \
  X(Mushrooms) \
  X(Experience) \
  X(Wood) \
  X(Stone) \
  X(Souls) \
  X(Arcane) \
  X(Runes) \
  X(Item) \
  X(Attribute) \
  X(Fruit) \
  X(Level) \
  X(Potion) \
  X(TenQuicksandGlasses) \
  X(LevelUp) \
  X(Unknown)
// clang-format on
enum class CalendarRewardType : std::uint8_t { TSF_CALENDAR_REWARD_TYPES(TSF_GS_VARIANT) };

// The payload members default to real values such as Strength and Shadow, so a payload means
// something only for the typ its comment names. They all count in the comparison: leave the ones
// that do not apply at their defaults, or otherwise equal rewards compare unequal.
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
  // Takes part in the comparison but is not written to the JSON form, so two calendars can differ
  // here and still give the same JSON.
  AnswerStamp next_possible_stamp = 0;

  void update_rewards(std::span<const std::int64_t> numbers);
  bool operator==(const Calendar&) const = default;
};

// --- rewards, tasks and reward chests ----------------------------------------------------------

struct RewardType {
// clang-format off
#define TSF_REWARD_KINDS(X) \
  X(HellevatorPoints) \
  X(HellevatorCards) \
  X(Mushrooms) \
  X(Silver) \
  X(LuckyCoins) \
  X(Wood) \
  X(Stone) \
  X(Arcane) \
  X(Metal) \
  X(Souls) \
  X(Fruit) \
  X(LegendaryGem) \
  X(GoldFidget) \
  X(SilverFidget) \
  X(BronzeFidget) \
  X(Gem) \
  X(FruitBasket) \
  X(XP) \
  X(Egg) \
  X(QuicksandGlass) \
  X(Honor) \
  X(Beer) \
  X(Frame) \
  X(Mount) \
  X(Unknown)
  // clang-format on
  enum class Kind : std::uint8_t { TSF_REWARD_KINDS(TSF_GS_VARIANT) };
  Kind kind = Kind::Unknown;
  HabitatType habitat = HabitatType::Shadow;   // Fruit
  command::Mount mount = command::Mount::Cow;  // Mount
  bool operator==(const RewardType&) const = default;
};

RewardType reward_type_from(std::int64_t number);
std::string_view name_of(RewardType::Kind value);
std::string_view name_of(WheelRewardType value);
std::string_view name_of(CalendarRewardType value);

struct Reward {
  RewardType typ;
  std::uint64_t amount = 0;
  bool operator==(const Reward&) const = default;
};

// (number, amount) pairs; a negative amount counts 0.
std::vector<Reward> rewards_from_pairs(std::span<const std::int64_t> numbers);

// TSF_TASK_KIND has to be defined before tasks.def is included and undefined after it, so that the
// same list can be expanded again with another meaning. The JSON description loops from 0 to
// Unknown, which therefore has to be the last kind.
enum class TaskType : std::uint8_t {
#define TSF_TASK_KIND(kind) kind,
#include "core/gamestate/tasks.def"
#undef TSF_TASK_KIND
};

std::string_view task_type_name(TaskType typ);

struct Task {
  TaskType typ = TaskType::Unknown;
  // The kind's payload: location, attribute, class, potion type, shop, habitat, light dungeon or arena
  // manager building, as the game numbers them; 0 for kinds without one.
  std::uint8_t payload = 0;
  std::uint64_t current = 0;
  std::uint64_t target = 0;
  std::uint32_t point_reward = 0;

  // The fixed extent of 4 makes the caller cut out exactly one task's numbers, so the length is
  // part of the type.
  static Task parse(std::span<const std::int64_t, 4> numbers);
  bool operator==(const Task&) const = default;
};

struct RewardChest {
  bool opened = false;
  std::uint32_t required_points = 0;
  std::vector<Reward> rewards;

  // The three chests of a reward preview; a chest that does not read is logged and left default.
  static std::array<RewardChest, 3> parse_three(std::span<const std::int64_t> numbers);
  bool operator==(const RewardChest&) const = default;
};

// clang-format off
#define TSF_EVENT_THEMES(X) \
  X(Gambler, 2) \
  X(RankClimber, 3) \
  X(ShoppingSpree, 4) \
  X(TimeSkipper, 5) \
  X(RuffianReset, 6) \
  X(PartTimeNudist, 7) \
  X(Scrimper, 8) \
  X(Scholar, 9) \
  X(Maximizer, 10) \
  X(UnderworldFigure, 11) \
  X(EggHunt, 12) \
  X(SummerCollectifun, 13) \
  X(Walpurgis, 14) \
  X(PetTrainer, 15) \
  X(FortressMaster, 16) \
  X(LegendaryDungeon, 17) \
  X(Hellevator, 18) \
  X(Unknown, 245)
// clang-format on
enum class EventTheme : std::uint8_t { TSF_EVENT_THEMES(TSF_GS_VARIANT) };

Read<EventTheme> event_theme_from(std::span<const std::int64_t> numbers);
std::string_view name_of(EventTheme value);

struct DailyTasks {
  std::vector<Task> tasks;
  // There are always three chests; one that was not read is closed, needs 0 points and has no
  // rewards.
  std::array<RewardChest, 3> rewards{};
  bool operator==(const DailyTasks&) const = default;
};

struct EventTasks {
  EventTheme theme = EventTheme::Unknown;
  std::optional<LocalTime> start;
  std::optional<LocalTime> end;
  std::vector<Task> tasks;
  std::array<RewardChest, 3> rewards{};
  bool operator==(const EventTasks&) const = default;
};

struct Tasks {
  DailyTasks daily;
  EventTasks event;
  bool operator==(const Tasks&) const = default;
};

}  // namespace tovik_sf_core::gamestate
