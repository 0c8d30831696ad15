/*
 * Holds the tavern's state as plain value types, with Tavern at the root and the others nested
 * inside it by value. An empty optional stands for something that is absent, such as no running
 * expedition or no toilet. The enums come from list macros, which also feed their names and, for
 * expedition things, the lookup by number, so one new row reaches those places together. The
 * static parse methods build or fill single parts; putting them into a Tavern is left to the
 * caller.
 */
#pragma once
// The tavern: quest offers, thirst, beer, the current action, the city guard, the toilet, the dice
// game and the expeditions, with the readers of the quest offers, the current action and the toilet.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/command/arguments.hpp"
#include "core/gamestate/enum_names.hpp"
#include "core/gamestate/items.hpp"
#include "core/gamestate/rewards.hpp"
#include "core/misc.hpp"

namespace tovik_sf_core::gamestate {

using command::DiceType;
using command::ExpeditionSetting;

// The 21 places of the game map, numbered from 1.
// clang-format off
#define TSF_LOCATIONS(X) \
  X(SprawlingJungle, 1) \
  X(SkullIsland, 2) \
  X(EvernightForest, 3) \
  X(StumbleSteppe, 4) \
  X(ShadowrockMountain, 5) \
  X(SplitCanyon, 6) \
  X(BlackWaterSwamp, 7) \
  X(FloodedCaldwell, 8) \
  X(TuskMountain, 9) \
  X(MoldyForest, 10) \
  X(Nevermoor, 11) \
  X(BustedLands, 12) \
  X(Erogenion, 13) \
  X(Magmaron, 14) \
  X(SunburnDesert, 15) \
  X(Gnarogrim, 16) \
  X(Northrunt, 17) \
  X(BlackForest, 18) \
  X(Maerwynn, 19) \
  X(PlainsOfOzKorr, 20) \
  X(RottenLands, 21)
// clang-format on
enum class Location : std::uint8_t { TSF_LOCATIONS(TSF_GS_VARIANT) };

// One quest offer; Tavern holds three, and CurrentAction::quest_idx says which one is running.
struct Quest {
  std::uint32_t base_length = 0;
  std::uint32_t base_silver = 0;
  std::uint32_t base_experience = 0;
  std::optional<Item> item;
  // The places start at 1, so a zeroed Location would name none of them; the default is therefore
  // spelled out.
  Location location_id = Location::SprawlingJungle;
  // Stored positive, although the server sends it negated. 0 is also what a number outside 16 bits
  // turns into.
  std::uint16_t monster_id = 0;

  // Fills the offer from a group of seven numbers (numbers 0 and 1 are not read).
  static void parse(std::span<const std::int64_t, 7> numbers, Quest& quest);
  bool operator==(const Quest&) const = default;
};

// What the player is doing now. It works as a tagged union laid out flat: kind decides which of
// the other fields mean anything, and the rest keep their defaults.
struct CurrentAction {
#define TSF_CURRENT_ACTION_KINDS(X) X(Idle) X(CityGuard) X(Quest) X(Expedition) X(Unknown)
  // Unknown has to stay last: the JSON writer walks from 0 up to it to describe the forms. The
  // order is not the server's numbering, which the parse method translates.
  enum class Kind : std::uint8_t { TSF_CURRENT_ACTION_KINDS(TSF_GS_VARIANT) };
  Kind kind = Kind::Idle;
  std::uint8_t hours = 0;      // CityGuard
  std::uint8_t quest_idx = 0;  // Quest
  // CityGuard, Quest and Unknown (the start of 1970 on the local clock when the server sent none).
  std::optional<LocalTime> busy_until;
  // Left at 0 by parse and not part of the JSON form.
  AnswerStamp busy_until_stamp = 0;

  static CurrentAction parse(std::int64_t action, std::int64_t value, std::optional<LocalTime> busy_until);
  bool operator==(const CurrentAction&) const = default;
};

struct Toilet {
  std::uint32_t aura = 0;
  std::uint32_t mana_currently = 0;
  std::uint32_t mana_total = 0;
  // Not among the numbers parse reads, so it survives a call to it and has to be set separately.
  std::uint32_t sacrifices_left = 0;

  static Read<void> parse(std::span<const std::int64_t> numbers, Toilet& toilet,
                          std::int64_t server_time_diff);
  bool operator==(const Toilet&) const = default;
};

// The last reward won with the dice. DiceGame::update_reward builds it whole, after checking the
// type, so a refused code leaves the earlier reward in place.
struct DiceReward {
  DiceType win_typ = DiceType::ReRoll;
  std::uint32_t amount = 0;
  bool operator==(const DiceReward&) const = default;
};

struct DiceGame {
  std::uint8_t remaining = 0;
  std::optional<LocalTime> next_free;
  AnswerStamp next_free_stamp = 0;
  // Either the full throw or empty, because update_dice drops a list with a bad value in it.
  std::vector<DiceType> current_dice;
  std::optional<DiceReward> reward;

  Read<void> update_reward(std::span<const std::int32_t> numbers);
  void update_dice(std::span<const std::uint8_t> numbers);
  bool operator==(const DiceGame&) const = default;
};

// The things an expedition asks for and collects, with the game's numbers; 0 is Unknown. "WinnersPodium"
// beside "WinnerPodiumBounty" and "Balloons" beside "BaloonBounty" are the game's spellings.
// clang-format off
#define TSF_EXPEDITION_THINGS(X) \
  X(Unknown, 0) \
  X(Dummy1, 1) \
  X(Dummy2, 2) \
  X(Dummy3, 3) \
  X(ToiletPaper, 11) \
  X(Bait, 21) \
  X(Dragon, 22) \
  X(CampFire, 31) \
  X(Phoenix, 32) \
  X(BurntCampfire, 33) \
  X(UnicornHorn, 41) \
  X(Donkey, 42) \
  X(Rainbow, 43) \
  X(Unicorn, 44) \
  X(CupCake, 51) \
  X(Cake, 61) \
  X(SmallHurdle, 71) \
  X(BigHurdle, 72) \
  X(WinnersPodium, 73) \
  X(Socks, 81) \
  X(ClothPile, 82) \
  X(RevealingCouple, 83) \
  X(SwordInStone, 91) \
  X(BentSword, 92) \
  X(BrokenSword, 93) \
  X(Well, 101) \
  X(Girl, 102) \
  X(Balloons, 103) \
  X(Prince, 111) \
  X(RoyalFrog, 112) \
  X(Hand, 121) \
  X(Feet, 122) \
  X(Body, 123) \
  X(Klaus, 124) \
  X(Key, 131) \
  X(Suitcase, 132) \
  X(FishingRod, 141) \
  X(FishingBait, 142) \
  X(Merman, 143) \
  X(Mugs, 151) \
  X(DraftBeer, 152) \
  X(Barkeeper, 153) \
  X(Chicken, 161) \
  X(Tiger, 162) \
  X(RidingStan, 163) \
  X(Cupid, 171) \
  X(LovestruckShakes, 172) \
  X(LoveBirds, 173) \
  X(ReservedSunLounger, 181) \
  X(BoozeUp, 182) \
  X(BeachTourist, 183) \
  X(LeafBlower, 191) \
  X(LeafSwirl, 192) \
  X(Leafbold, 193) \
  X(Snowballs, 201) \
  X(Decorations, 202) \
  X(SnowShakes, 203) \
  X(DummyBounty, 1000) \
  X(ToiletPaperBounty, 1001) \
  X(DragonBounty, 1002) \
  X(BurntCampfireBounty, 1003) \
  X(UnicornBounty, 1004) \
  X(WinnerPodiumBounty, 1007) \
  X(RevealingCoupleBounty, 1008) \
  X(BrokenSwordBounty, 1009) \
  X(BaloonBounty, 1010) \
  X(FrogBounty, 1011) \
  X(KlausBounty, 1012) \
  X(MermanBounty, 1014) \
  X(BarkeeperBounty, 1015) \
  X(StanBounty, 1016) \
  X(LoveBirdBounty, 1017)
// clang-format on
enum class ExpeditionThing : std::uint16_t { TSF_EXPEDITION_THINGS(TSF_GS_VARIANT) };

// Gives nothing for a number that is not in the list, which differs from the listed 0 for Unknown.
// Callers choose their own fallback.
std::optional<ExpeditionThing> expedition_thing_from(std::int64_t number);
// An unknown expedition target is reported once per process.
void forget_reported_expedition_targets_for_testing();

#define TSF_EXPEDITION_SPECIALS(X) X(Egg) X(DailyTask)
// The server counts these from 1, so they are matched by a switch and not by a cast.
enum class ExpeditionSpecial : std::uint8_t { TSF_EXPEDITION_SPECIALS(TSF_GS_VARIANT) };

// One expedition on offer, read from a group of eight numbers. Places it cannot recognise become
// the first one, and an unrecognised target stays Unknown.
struct AvailableExpedition {
  ExpeditionThing target = ExpeditionThing::Unknown;
  std::uint32_t thirst_for_adventure_sec = 0;
  Location location_1 = Location::SprawlingJungle;
  Location location_2 = Location::SprawlingJungle;
  std::optional<ExpeditionSpecial> special;

  static AvailableExpedition parse(std::span<const std::int64_t, 8> numbers);
  // Reads as many whole groups of eight as there are; fewer than eight numbers give an empty list.
  static std::vector<AvailableExpedition> parse_list(std::span<const std::int64_t> numbers);
  bool operator==(const AvailableExpedition&) const = default;
};

struct ExpeditionEncounter {
  ExpeditionThing typ = ExpeditionThing::Unknown;
  // Signed, and negative values are read as they come.
  std::int32_t heroism = 0;
  bool operator==(const ExpeditionEncounter&) const = default;
};

struct ExpeditionBoss {
  std::int64_t id = 0;
  std::uint8_t items = 0;
  bool operator==(const ExpeditionBoss&) const = default;
};

// The state of a running expedition. Only the encounters have a reader here, which replaces the
// whole list and leaves the other fields as they are.
struct Expedition {
  // Four fixed places, where an empty optional is a free one; this keeps a free place apart from
  // one holding Unknown.
  std::array<std::optional<ExpeditionThing>, 4> items{};
  ExpeditionThing target_thing = ExpeditionThing::Unknown;
  std::uint8_t target_current = 0;
  std::uint8_t target_amount = 0;
  std::uint8_t current_floor = 0;
  std::int32_t heroism = 0;
  // is_idle depends on this being 4 before it looks at the floor or the time.
  std::int64_t floor_stage = 0;
  std::vector<Reward> rewards;
  std::int64_t halftime_for_boss_id = 0;
  ExpeditionBoss boss;
  std::vector<ExpeditionEncounter> encounters;
  // Empty means nothing to wait for, and is_idle then treats the wait as over.
  std::optional<LocalTime> busy_until;
  std::optional<LocalTime> busy_since;

  void update_encounters(std::span<const std::int64_t> numbers);
  bool operator==(const Expedition&) const = default;
};

// The offers and the running expedition side by side. An action of kind Expedition with active
// empty counts as idle.
struct Expeditions {
  std::optional<LocalTime> start;
  std::optional<LocalTime> end;
  std::vector<AvailableExpedition> available;
  std::optional<Expedition> active;
  bool operator==(const Expeditions&) const = default;
};

// The outcome of the last gamble: kind says which currency changed, and the signed amount says by
// how much, so a loss is negative.
struct GambleResult {
#define TSF_GAMBLE_RESULT_KINDS(X) X(SilverChange) X(MushroomChange)
  enum class Kind : std::uint8_t { TSF_GAMBLE_RESULT_KINDS(TSF_GS_VARIANT) };
  Kind kind = Kind::SilverChange;
  std::int64_t amount = 0;  // MushroomChange fits 32 bits
  bool operator==(const GambleResult&) const = default;
};

// The bodies are generated in tavern_json.cpp from the same lists as the enums, so a new row
// brings its name along.
std::string_view name_of(Location value);
std::string_view name_of(ExpeditionThing value);
std::string_view name_of(ExpeditionSpecial value);
std::string_view name_of(CurrentAction::Kind value);
std::string_view name_of(GambleResult::Kind value);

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
  // Empty until a result has been stored, which keeps no gamble apart from a change of 0.
  std::optional<GambleResult> gamble_result;
  std::uint8_t beer_max = 0;

  bool is_idle(LocalDateTime now) const;
  bool operator==(const Tavern&) const = default;
};

}  // namespace tovik_sf_core::gamestate
