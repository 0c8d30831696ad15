#pragma once
// The legendary dungeon: the timed event, the current visit (floors, doors, rooms, blessings and
// curses, the merchant, the gems of fate) and the readers of its answer keys. The enumerations carry
// the game's numbers; Unknown is the game's -1.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/command/arguments.hpp"
#include "core/gamestate/items.hpp"
#include "core/misc.hpp"

namespace tovik_sf_core::gamestate {

using command::DoorType;
using command::DungeonEffectType;
using command::GemOfFateType;
// The themes of the legendary dungeon are the game's event types of the commands.
using LegendaryDungeonTheme = command::EventType;

enum class DungeonStage : std::int8_t {
  NotEntered = 0,
  DoorSelect = 1,
  RoomEntered = 10,
  RoomInteracted = 11,
  RoomSpecial = 12,
  RoomFinished = 100,
  Healing = 101,
  Finished = 102,
  Unknown = -1,
};

enum class RoomType : std::int16_t {
  Generic = 1,
  BossRoom = 4,
  FinalBossRoom = 5,
  Encounter = 100,
  Empty = 200,
  FountainOfLife = 301,
  HoleInTheFloor = 302,
  PileOfRocks = 303,
  TheFloorIsLava = 304,
  DungeonNarrator = 305,
  FloodedRoom = 306,
  WishingWell = 307,
  RockPaperScissors = 308,
  Sewers = 309,
  UndeadFiend = 310,
  LockerRoom = 311,
  UnlockedSarcophagus = 312,
  Valaraukar = 313,
  PileOfWood = 314,
  KeyMasterShop = 315,
  WheelOfFortune = 316,
  SpiderWeb = 317,
  BetaRoom = 319,
  FlyingTube = 320,
  SoulBath = 321,
  ArcaneSplintersCave = 322,
  KeyToFailureShop = 323,
  RainbowRoom = 324,
  PigRoom = 325,
  AuctionHouse = 326,
  MonsterCat1 = 327,
  MonsterCat2 = 328,
  Armory = 329,
  Unknown = -1,
};

enum class DoorTrap : std::int8_t {
  PoisonedDaggers = 1,
  SwingingAxe = 2,
  PaintBucket = 3,
  BearTrap = 4,
  Guillotine = 5,
  HammerAmbush = 6,
  TripWire = 7,
  TopSpikes = 8,
  Shark = 9,
  Unknown = -1,
};

enum class GemOfFateEffect : std::int16_t {
  ChanceOfKeys = 1,
  EscapeChance = 10,
  DamageFromEscape = 11,
  ChanceOfKeyAfterEscape = 12,
  ChanceOfCurseAfterEscape = 13,
  DurationOfBlessings = 30,
  DurationOfCurses = 31,
  ChanceOfStrongerCurses = 32,
  DamageFromMonsters = 40,
  ChanceOfBlessingAfterFight = 41,
  ChanceOfCurseAfterFight = 42,
  ChanceOfBlessingsInBarrels = 50,
  ChanceOfBetterBlessingsInBarrels = 51,
  DamageFromSacDoors = 70,
  DamageFromChests = 71,
  DamageFromTraps = 90,
  BlessingOrCurseAfterRevive = 100,
  BlessingsInBarrelsChestsCorpses = 110,
  HealingFromBlessings = 130,
  Unknown = -1,
};

enum class GemOfFateDisadvantageEffect : std::int8_t {
  WeakerMonstersSpawn = 1,
  StrongerMonstersSpawn = 2,
  MoreTrapsSpawn = 3,
  SacChestsSpawnBehindClosedDoors = 6,
  MoreSacDoors = 8,
  FewerSacDoors = 9,
  CursedChestsSpawnBehindClosedDoors = 10,
  MoreCursedDoors = 12,
  FewerCursedDoors = 13,
  ChanceOfEpicDoors = 17,
  ChanceOfUnlockedDoors = 18,
  ChanceOfDoubleLockedDoor = 19,
  MoreMysteriousRooms = 20,
  FewerMysteriousRooms = 21,
  AlwaysOneTrap = 22,
  AlwaysOneLock = 23,
  MonstersBehindDoors = 24,
  NoMoreEpicChests = 25,
  TrapsInflictCurse = 26,
  Unknown = -1,
};

// The phase of a room, for the status view; not stored in the visit.
enum class RoomStatus : std::uint8_t { Entered, Interacted, Special, Finished };

struct RoomEncounter {
  enum class Kind : std::uint8_t {
    BronzeChest,
    SilverChest,
    EpicChest,
    Crate1,
    Crate2,
    Crate3,
    WarriorSkeleton,
    MageSkeleton,
    Barrel,
    MimicChest,
    SacrificialChest,
    CurseChest,
    PrizeChest,
    SatedChest,
    Monster,
    Unknown,
  };
  Kind kind = Kind::Unknown;
  std::uint16_t monster = 0;  // Monster
  bool operator==(const RoomEncounter&) const = default;
};

struct DungeonEffect {
  DungeonEffectType typ = DungeonEffectType::Unknown;
  std::uint32_t remaining_uses = 0;
  std::uint32_t max_uses = 0;
  std::uint32_t strength = 0;
  bool operator==(const DungeonEffect&) const = default;
};

struct MerchantOffer {
  DungeonEffectType typ = DungeonEffectType::Unknown;
  std::uint32_t max_uses = 0;
  std::uint32_t strength = 0;
  std::uint32_t keys = 0;  // the price
  bool operator==(const MerchantOffer&) const = default;
};

struct GemOfFate {
  GemOfFateType typ = GemOfFateType::Unknown;
  std::optional<GemOfFateEffect> advantage;
  std::int64_t advantage_pwr = 0;
  std::optional<GemOfFateEffect> disadvantage;
  std::int64_t disadvantage_pwr = 0;
  std::optional<GemOfFateDisadvantageEffect> disadvantage_effect;

  // One group of six numbers; none for an empty group (all zero).
  static std::optional<GemOfFate> parse(std::span<const std::int64_t, 6> group);
  bool operator==(const GemOfFate&) const = default;
};

struct Door {
  DoorType typ = DoorType::Unknown;
  std::optional<DoorTrap> trap;
  bool operator==(const Door&) const = default;
};

struct Stats {
  std::uint32_t items_found = 0;
  std::uint32_t epics_found = 0;
  std::uint32_t keys_found = 0;
  std::uint64_t silver_found = 0;
  std::uint32_t attempts = 0;

  static Read<Stats> parse(std::span<const std::int64_t> numbers);
  bool operator==(const Stats&) const = default;
};

struct TotalStats {
  std::uint32_t legendaries_found = 0;
  std::uint32_t attempts_best_run = 0;
  std::uint32_t enemies_defeated = 0;
  std::uint32_t epics_found = 0;
  std::uint64_t gold_found = 0;

  static Read<TotalStats> parse(std::span<const std::int64_t> numbers);
  bool operator==(const TotalStats&) const = default;
};

// The current visit.
struct LegendaryDungeon {
  Stats stats;
  TotalStats total_stats;
  std::int64_t current_hp = 0;
  std::int64_t pre_battle_hp = 0;
  std::int64_t max_hp = 0;
  std::array<std::optional<DungeonEffect>, 3> blessings{};
  std::array<std::optional<DungeonEffect>, 3> curses{};
  DungeonStage stage = DungeonStage::Unknown;
  std::uint32_t current_floor = 0;
  std::uint32_t max_floor = 0;
  std::uint32_t keys = 0;
  std::uint32_t heal_quarter_cost = 0;
  std::vector<MerchantOffer> merchant_offers;
  std::vector<GemOfFate> active_gems;
  std::array<Door, 2> doors{};
  RoomType room_type = RoomType::Unknown;
  RoomEncounter encounter;
  std::vector<Item> pending_items;
  std::vector<GemOfFate> available_gems;
  std::int64_t health_status = 0;
  std::optional<LocalTime> healing_start;

  // Answer key "iadungeon" (48 numbers); fields are written in reading order, so a list that ends
  // early leaves the earlier ones written.
  Read<void> update(std::span<const std::int64_t> numbers);
  bool operator==(const LegendaryDungeon&) const = default;
};

struct LegendaryDungeonEvent {
  std::optional<LegendaryDungeonTheme> theme;
  std::optional<LocalTime> start;
  std::optional<LocalTime> end;
  std::optional<LocalTime> close;
  std::optional<LegendaryDungeon> active;

  LegendaryDungeon& active_or_new() { return active ? *active : active.emplace(); }
  bool operator==(const LegendaryDungeonEvent&) const = default;
};

// --- readers ---------------------------------------------------------------------------------------

Read<std::optional<LegendaryDungeonTheme>> theme_from(std::span<const std::int64_t> numbers);
std::vector<MerchantOffer> collect_merchant_offers(std::span<const std::int64_t> numbers);
// Both over the same groups of six: the first takes at most three, the second the rest.
std::vector<GemOfFate> collect_active_gems(std::span<const std::int64_t> numbers);
std::vector<GemOfFate> collect_available_gems(std::span<const std::int64_t> numbers);

std::optional<DungeonStage> dungeon_stage_from(std::int64_t number);
std::optional<RoomType> room_type_from(std::int64_t number);
std::optional<DoorType> door_type_from(std::int64_t number);
std::optional<DoorTrap> door_trap_from(std::int64_t number);
std::optional<DungeonEffectType> effect_type_from(std::int64_t number);
std::optional<GemOfFateEffect> gof_effect_from(std::int64_t number, std::string_view name);
RoomEncounter encounter_from(std::int64_t number);

// --- names of the values (log lines, the state dump) ----------------------------------------------

std::string_view name_of(DungeonStage value);
std::string_view name_of(RoomType value);
std::string_view name_of(DoorTrap value);
std::string_view name_of(GemOfFateEffect value);
std::string_view name_of(GemOfFateDisadvantageEffect value);
std::string_view name_of(RoomStatus value);
std::string_view name_of(RoomEncounter::Kind value);
// The variant's name; a monster with its number in parentheses.
std::string debug_text(const RoomEncounter& encounter);
// Records for log lines: the type name, then each field by name in declaration order; an optional
// prints as None or Some(value), a list in brackets.
std::string debug_text(const DungeonEffect& effect);
std::string debug_text(const MerchantOffer& offer);
std::string debug_text(const GemOfFate& gem);
std::string debug_text(const Door& door);
std::string debug_text(const Stats& stats);
std::string debug_text(const TotalStats& stats);
std::string debug_text(std::span<const MerchantOffer> offers);
std::string debug_text(std::span<const GemOfFate> gems);

// --- views -----------------------------------------------------------------------------------------

struct LegendaryDungeonStatus {
  enum class Kind : std::uint8_t {
    Unavailable,
    NotEntered,
    Ended,
    DoorSelect,
    PickGem,
    Healing,
    Room,
    TakeItem,
    Unknown,
  };
  Kind kind = Kind::Unavailable;
  LegendaryDungeonTheme theme = LegendaryDungeonTheme::Unknown;  // NotEntered
  const TotalStats* total_stats = nullptr;                       // Ended
  std::span<const Door> doors;                                   // DoorSelect
  std::span<const GemOfFate> gems;                               // PickGem
  bool healing_known = false;                                    // Healing
  std::uint8_t healed_percent = 0;                               // Healing
  LocalDateTime healing_start{};                                 // Healing (now when unknown)
  RoomStatus room_stage = RoomStatus::Entered;                   // Room
  RoomType room_type = RoomType::Unknown;                        // Room
  RoomEncounter encounter;                                       // Room
  std::span<const Item> pending_items;                           // TakeItem
};

// Where the character stands in the event at `now`; the spans borrow from `event`.
LegendaryDungeonStatus legendary_dungeon_status(const LegendaryDungeonEvent& event, LocalDateTime now);
// "LD iteration" form: the variant name and its fields, the dungeon's record when given.
std::string debug_text(const LegendaryDungeonStatus& status, const LegendaryDungeon* dungeon = nullptr);
std::string debug_text(const LegendaryDungeon& ld);

struct LegendaryDungeonHealing {
  bool known = false;
  std::uint8_t percent = 0;
  bool operator==(const LegendaryDungeonHealing&) const = default;
};
// Whether the healing start is known and how far the healing has come (a full heal takes a day).
LegendaryDungeonHealing legendary_dungeon_healing(const LegendaryDungeonEvent& event, LocalDateTime now);

}  // namespace tovik_sf_core::gamestate
