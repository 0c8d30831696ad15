#pragma once
// The tavern: quest offers, thirst, beer, the current action, the city guard, the toilet, the dice
// game and the expeditions, with the readers of the quest offers, the current action and the toilet.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/command/arguments.hpp"
#include "core/gamestate/items.hpp"
#include "core/gamestate/rewards.hpp"
#include "core/misc.hpp"

namespace tovik_sf_core::gamestate {

using command::DiceType;
using command::ExpeditionSetting;

// The 21 places of the game map, numbered from 1.
enum class Location : std::uint8_t {
  SprawlingJungle = 1,
  SkullIsland,
  EvernightForest,
  StumbleSteppe,
  ShadowrockMountain,
  SplitCanyon,
  BlackWaterSwamp,
  FloodedCaldwell,
  TuskMountain,
  MoldyForest,
  Nevermoor,
  BustedLands,
  Erogenion,
  Magmaron,
  SunburnDesert,
  Gnarogrim,
  Northrunt,
  BlackForest,
  Maerwynn,
  PlainsOfOzKorr,
  RottenLands,
};

struct Quest {
  std::uint32_t base_length = 0;
  std::uint32_t base_silver = 0;
  std::uint32_t base_experience = 0;
  std::optional<Item> item;
  Location location_id = Location::SprawlingJungle;
  std::uint16_t monster_id = 0;

  // Fills the offer from a group of seven numbers (numbers 0 and 1 are not read).
  static void parse(std::span<const std::int64_t, 7> numbers, Quest& quest);
  bool operator==(const Quest&) const = default;
};

struct CurrentAction {
  enum class Kind : std::uint8_t { Idle, CityGuard, Quest, Expedition, Unknown };
  Kind kind = Kind::Idle;
  std::uint8_t hours = 0;      // CityGuard
  std::uint8_t quest_idx = 0;  // Quest
  // CityGuard and Quest; Unknown carries it too (absent when the server sent none).
  std::optional<LocalTime> busy_until;

  static CurrentAction parse(std::int64_t action, std::int64_t value, std::optional<LocalTime> busy_until);
  bool operator==(const CurrentAction&) const = default;
};

struct Toilet {
  std::uint32_t aura = 0;
  std::uint32_t mana_currently = 0;
  std::uint32_t mana_total = 0;
  std::uint32_t sacrifices_left = 0;

  static Read<void> parse(std::span<const std::int64_t> numbers, Toilet& toilet,
                          std::int64_t server_time_diff);
  bool operator==(const Toilet&) const = default;
};

struct DiceReward {
  DiceType win_typ = DiceType::ReRoll;
  std::uint32_t amount = 0;
  bool operator==(const DiceReward&) const = default;
};

struct DiceGame {
  std::uint8_t remaining = 0;
  std::optional<LocalTime> next_free;
  std::vector<DiceType> current_dice;
  std::optional<DiceReward> reward;

  Read<void> update_reward(std::span<const std::int32_t> numbers);
  void update_dice(std::span<const std::uint8_t> numbers);
  bool operator==(const DiceGame&) const = default;
};

// The things an expedition asks for and collects, with the game's numbers; 0 is Unknown.
enum class ExpeditionThing : std::uint16_t {
  Unknown = 0,
  Dummy1 = 1,
  Dummy2 = 2,
  Dummy3 = 3,
  ToiletPaper = 11,
  Bait = 21,
  Dragon = 22,
  CampFire = 31,
  Phoenix = 32,
  BurntCampfire = 33,
  UnicornHorn = 41,
  Donkey = 42,
  Rainbow = 43,
  Unicorn = 44,
  CupCake = 51,
  Cake = 61,
  SmallHurdle = 71,
  BigHurdle = 72,
  WinnersPodium = 73,
  Socks = 81,
  ClothPile = 82,
  RevealingCouple = 83,
  SwordInStone = 91,
  BentSword = 92,
  BrokenSword = 93,
  Well = 101,
  Girl = 102,
  Balloons = 103,
  Prince = 111,
  RoyalFrog = 112,
  Hand = 121,
  Feet = 122,
  Body = 123,
  Klaus = 124,
  Key = 131,
  Suitcase = 132,
  FishingRod = 141,
  FishingBait = 142,
  Merman = 143,
  Mugs = 151,
  DraftBeer = 152,
  Barkeeper = 153,
  Chicken = 161,
  Tiger = 162,
  RidingStan = 163,
  Cupid = 171,
  LovestruckShakes = 172,
  LoveBirds = 173,
  ReservedSunLounger = 181,
  BoozeUp = 182,
  BeachTourist = 183,
  LeafBlower = 191,
  LeafSwirl = 192,
  Leafbold = 193,
  Snowballs = 201,
  Decorations = 202,
  SnowShakes = 203,
  DummyBounty = 1000,
  ToiletPaperBounty = 1001,
  DragonBounty = 1002,
  BurntCampfireBounty = 1003,
  UnicornBounty = 1004,
  WinnerPodiumBounty = 1007,
  RevealingCoupleBounty = 1008,
  BrokenSwordBounty = 1009,
  BaloonBounty = 1010,
  FrogBounty = 1011,
  KlausBounty = 1012,
  MermanBounty = 1014,
  BarkeeperBounty = 1015,
  StanBounty = 1016,
  LoveBirdBounty = 1017,
};

std::optional<ExpeditionThing> expedition_thing_from(std::int64_t number);
// An unknown expedition target is reported once per process.
void forget_reported_expedition_targets_for_testing();

enum class ExpeditionSpecial : std::uint8_t { Egg, DailyTask };

struct AvailableExpedition {
  ExpeditionThing target = ExpeditionThing::Unknown;
  std::uint32_t thirst_for_adventure_sec = 0;
  Location location_1 = Location::SprawlingJungle;
  Location location_2 = Location::SprawlingJungle;
  std::optional<ExpeditionSpecial> special;

  static AvailableExpedition parse(std::span<const std::int64_t, 8> numbers);
  static std::vector<AvailableExpedition> parse_list(std::span<const std::int64_t> numbers);
  bool operator==(const AvailableExpedition&) const = default;
};

struct ExpeditionEncounter {
  ExpeditionThing typ = ExpeditionThing::Unknown;
  std::int32_t heroism = 0;
  bool operator==(const ExpeditionEncounter&) const = default;
};

struct ExpeditionBoss {
  std::int64_t id = 0;
  std::uint8_t items = 0;
  bool operator==(const ExpeditionBoss&) const = default;
};

struct Expedition {
  std::array<std::optional<ExpeditionThing>, 4> items{};
  ExpeditionThing target_thing = ExpeditionThing::Unknown;
  std::uint8_t target_current = 0;
  std::uint8_t target_amount = 0;
  std::uint8_t current_floor = 0;
  std::int32_t heroism = 0;
  std::int64_t floor_stage = 0;
  std::vector<Reward> rewards;
  std::int64_t halftime_for_boss_id = 0;
  ExpeditionBoss boss;
  std::vector<ExpeditionEncounter> encounters;
  std::optional<LocalTime> busy_until;
  std::optional<LocalTime> busy_since;

  void update_encounters(std::span<const std::int64_t> numbers);
  bool operator==(const Expedition&) const = default;
};

struct Expeditions {
  std::optional<LocalTime> start;
  std::optional<LocalTime> end;
  std::vector<AvailableExpedition> available;
  std::optional<Expedition> active;
  bool operator==(const Expeditions&) const = default;
};

struct GambleResult {
  enum class Kind : std::uint8_t { SilverChange, MushroomChange };
  Kind kind = Kind::SilverChange;
  std::int64_t amount = 0;  // MushroomChange fits 32 bits
  bool operator==(const GambleResult&) const = default;
};

struct Tavern {
  std::array<Quest, 3> quests{};
  std::uint32_t thirst_for_adventure_sec = 0;
  bool mushroom_skip_allowed = false;
  std::uint8_t beer_drunk = 0;
  std::uint32_t quicksand_glasses = 0;
  CurrentAction current_action;
  std::uint64_t guard_wage = 0;
  std::optional<Toilet> toilet;
  DiceGame dice_game;
  Expeditions expeditions;
  ExpeditionSetting questing_preference = ExpeditionSetting::PreferQuests;
  std::optional<GambleResult> gamble_result;
  std::uint8_t beer_max = 0;

  bool is_idle(LocalDateTime now) const;
  bool operator==(const Tavern&) const = default;
};

}  // namespace tovik_sf_core::gamestate
