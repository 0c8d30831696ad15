#pragma once
// GameState: one character's game state as the server's answers describe it. Built from the login
// answer by `GameState::create`, changed in place by every later answer through `apply_response`;
// every key of an answer runs down the chain of dispatchers (top level, world keys, fight keys,
// character keys) until one knows it.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/command/arguments.hpp"
#include "core/error.hpp"
#include "core/gamestate/arena.hpp"
#include "core/gamestate/black_market.hpp"
#include "core/gamestate/dungeons.hpp"
#include "core/gamestate/fortress.hpp"
#include "core/gamestate/guild.hpp"
#include "core/gamestate/items.hpp"
#include "core/gamestate/legendary_dungeon.hpp"
#include "core/gamestate/rewards.hpp"
#include "core/gamestate/social.hpp"
#include "core/gamestate/tavern.hpp"
#include "core/gamestate/unlockables.hpp"
#include "core/misc.hpp"
#include "core/response.hpp"

namespace tovik_sf_core::gamestate {

using command::Language;

// One key of an answer, in the order the answer text lists it (a key that occurs more than once is
// there once, with its last value and sub key, at the place of its last occurrence).
struct AnswerKey {
  std::string_view key;
  std::string_view value;
  std::string_view sub_key;
};

// What the dispatchers see of one answer.
class AnswerView {
 public:
  AnswerView(std::span<const AnswerKey> keys, std::string_view text, LocalDateTime received_at)
      : keys_(keys), text_(text), received_at_(received_at) {}
  std::span<const AnswerKey> keys() const { return keys_; }
  const AnswerKey* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  std::string_view text() const { return text_; }
  LocalDateTime received_at() const { return received_at_; }

 private:
  std::span<const AnswerKey> keys_;
  std::string_view text_;
  LocalDateTime received_at_;
};

struct Relation {
  std::uint32_t id = 0;
  std::string name;
  std::string guild;
  std::uint16_t level = 0;
  Relationship relation = Relationship::Friend;
  bool operator==(const Relation&) const = default;
};

struct Character {
  std::uint32_t player_id = 0;
  std::string name;
  std::uint16_t level = 0;
  std::uint64_t silver = 0;
  std::uint32_t mushrooms = 0;
  Class class_ = Class::Warrior;
  Race race = Race::Human;
  Portrait portrait;
  std::string description;
  std::uint64_t experience = 0;
  std::uint64_t next_level_xp = 0;
  std::uint32_t honor = 0;
  std::uint32_t rank = 0;
  std::vector<std::optional<Item>> backpack;  // the inventory's bag slots
  Equipment equipment{};
  std::optional<Equipment> mannequin;
  ActivePotions active_potions{};
  std::uint64_t armor = 0;
  std::uint32_t min_damage = 0;
  std::uint32_t max_damage = 0;
  Attributes attribute_basis{};
  Attributes attribute_additions{};
  Attributes attribute_times_bought{};
  std::optional<Mount> mount;
  std::optional<LocalTime> mount_end;
  std::uint64_t mount_dragon_refund = 0;
  std::uint16_t mirror = 0;
  std::optional<ScrapBook> scrapbook;
  std::vector<Relation> relations;
  bool operator==(const Character&) const = default;
};

// Bit positions of the "events" key.
// clang-format off
#define TSF_EVENTS(X) \
  X(ExceptionalXPEvent) \
  X(GloriousGoldGalore) \
  X(TidyToiletTime) \
  X(AssemblyOfAwesomeAnimals) \
  X(FantasticFortressFestivity) \
  X(DaysOfDoomedSouls) \
  X(WitchesDance) \
  X(SandsOfTimeSpecial) \
  X(ForgeFrenzyFestival) \
  X(EpicShoppingSpreeExtravaganza) \
  X(EpicQuestExtravaganza) \
  X(EpicGoodLuckExtravaganza) \
  X(OneBeerTwoBeerFreeBeer) \
  X(PieceworkParty) \
  X(LuckyDay) \
  X(CrazyMushroomHarvest) \
  X(HolidaySale) \
  X(ValentinesBlessing) \
  X(BlackGemRush) \
  X(RumbleForRiches)
// clang-format on
enum class Event : std::uint8_t { TSF_EVENTS(TSF_GS_VARIANT) };

std::string_view name_of(Event value);

struct Events {
  std::set<Event> active;
  std::optional<LocalTime> ends;
  bool operator==(const Events&) const = default;
};

struct Specials {
  Events events;
  Calendar calendar;
  WheelOfFortune wheel;
  // The advent calendar's door of today, when there is one.
  std::optional<Reward> advent_calendar;
  Tasks tasks;
  bool operator==(const Specials&) const = default;
};

struct Blacksmith {
  std::uint64_t metal = 0;
  std::uint64_t arcane = 0;
  std::uint8_t dismantle_left = 0;
  std::optional<LocalTime> last_dismantled;
  bool operator==(const Blacksmith&) const = default;
};

struct IdleMerchantOffer {
  std::int64_t item = 0;
  std::int64_t price = 0;
  bool operator==(const IdleMerchantOffer&) const = default;
};

struct IdleBuilding {
  std::uint32_t level = 0;
  BigInt earning;
  std::optional<LocalTime> cycle_start;
  std::optional<LocalTime> cycle_end;
  bool golden = false;
  BigInt upgrade_cost;
  BigInt upgrade_cost_10x;
  BigInt upgrade_cost_25x;
  BigInt upgrade_cost_100x;
  bool operator==(const IdleBuilding&) const = default;
};

struct IdleGame {
  BigInt current_money;
  BigInt current_runes;
  std::uint32_t resets = 0;
  BigInt sacrifice_runes;
  std::optional<LocalTime> merchant_new_goods;
  std::optional<LocalTime> merchant_offer_valid_until;
  std::array<std::optional<IdleMerchantOffer>, 3> merchant{};
  BigInt total_gained;
  BigInt gained_this_session;
  // In the order of `IdleBuildingType`, the Seat first.
  std::array<IdleBuilding, 10> buildings{};

  // The record of an "idle" list, or none when the list is malformed.
  static std::optional<IdleGame> parse(std::span<const BigInt> numbers, std::int64_t server_time_diff);
  bool operator==(const IdleGame&) const = default;
};

// clang-format off
#define TSF_EVENT_DUNGEON_THEMES(X) \
  X(DiabolicalCompanyParty) \
  X(LordOfTheThings) \
  X(FantasticLegendaries) \
  X(ShadyBirthdayBash) \
  X(WinterSpectacle) \
  X(AbyssesOfMadness) \
  X(HuntForTheEasterEgg) \
  X(VileVacation) \
  X(Unknown)
// clang-format on
enum class EventDungeonTheme : std::uint8_t { TSF_EVENT_DUNGEON_THEMES(TSF_GS_VARIANT) };

#define TSF_WORLD_BOSS_KINDS(X) X(Normal) X(Winter) X(Unknown)
enum class WorldBossKind : std::uint8_t { TSF_WORLD_BOSS_KINDS(TSF_GS_VARIANT) };

struct EventKind {
  // clang-format off
#define TSF_EVENT_KINDS(X) \
  X(LegendaryDungeon) \
  X(Hellevator) \
  X(DrivingDungeon) \
  X(TravelingCircus) \
  X(WorldBoss) \
  X(Unknown)
  // clang-format on
  enum class Kind : std::uint8_t { TSF_EVENT_KINDS(TSF_GS_VARIANT) };
  Kind kind = Kind::Unknown;
  EventDungeonTheme theme = EventDungeonTheme::Unknown;  // LegendaryDungeon
  WorldBossKind boss = WorldBossKind::Unknown;           // WorldBoss
  bool operator==(const EventKind&) const = default;
};

std::string_view name_of(EventDungeonTheme value);
std::string_view name_of(WorldBossKind value);
std::string_view name_of(EventKind::Kind value);

struct EventStatus {
  EventKind typ;
  std::optional<LocalTime> start;
  std::optional<LocalTime> end;
  std::optional<LocalTime> extra_end;
  bool operator==(const EventStatus&) const = default;
};

// The records that exist only while one answer is applied.
struct Pending {
  std::optional<OtherPlayer> player;
  std::optional<OtherGuild> guild;
  // "Arenarank": the lure suggestion, for an underworld that any key of the answer makes.
  std::optional<std::optional<std::uint32_t>> lure_suggestion;
  OtherPlayer& player_or_new() { return player ? *player : player.emplace(); }
  OtherGuild& guild_or_new() { return guild ? *guild : guild.emplace(); }
};

struct GameState {
  Character character;
  Tavern tavern;
  Arena arena;
  std::optional<Fight> last_fight;
  std::array<Shop, 2> shops{Shop{command::ShopType::Weapon, {}}, Shop{command::ShopType::Magic, {}}};
  std::uint32_t shop_item_lvl = 0;
  std::optional<Guild> guild;
  Specials specials;
  Dungeons dungeons;
  std::optional<Underworld> underworld;
  std::optional<Fortress> fortress;
  std::optional<Pets> pets;
  Hellevator hellevator;
  LegendaryDungeonEvent legendary_dungeon;
  std::optional<Blacksmith> blacksmith;
  std::optional<Witch> witch;
  std::vector<Achievement> achievements;
  std::optional<IdleGame> idle_game;
  std::vector<Unlockable> pending_unlocks;
  HallOfFames hall_of_fames;
  Lookup lookup;
  Mail mail;
  std::optional<Language> language;
  std::optional<EventStatus> event_status;
  std::optional<WorldBoss> world_boss;
  std::uint64_t payment_id = 0;
  std::uint64_t webshop_id = 0;
  std::optional<BlackMarket> black_market;
  std::optional<ShopAnswer> last_shop_answer;
  std::int64_t last_request_timestamp = 0;
  std::int64_t server_time_diff = 0;

  // The state a login answer describes; fails unless it names the character and its level.
  static std::expected<GameState, GameError> create(Response answer);
  static std::expected<GameState, GameError> create(const AnswerView& answer);

  // Applies one answer in place, its keys in text order; what the successful keys changed stays
  // changed on failure.
  std::expected<void, GameError> apply_response(const Response& answer);
  std::expected<void, GameError> apply_response(const AnswerView& answer);

  // The four levels of the key dispatch; each hands on the keys it does not know.
  std::expected<void, GameError> update(const AnswerKey& key, Pending& pending, std::int64_t time_diff,
                                        const AnswerView& answer);
  std::expected<void, GameError> update_world(const AnswerKey& key, Pending& pending, std::int64_t time_diff,
                                              const AnswerView& answer);
  std::expected<void, GameError> update_fights(const AnswerKey& key, Pending& pending, std::int64_t time_diff,
                                               const AnswerView& answer);
  std::expected<void, GameError> update_character(const AnswerKey& key, Pending& pending,
                                                  std::int64_t time_diff, const AnswerView& answer);

  Guild& guild_or_new() { return guild ? *guild : guild.emplace(); }
  Fortress& fortress_or_new() { return fortress ? *fortress : fortress.emplace(); }
  Pets& pets_or_new() { return pets ? *pets : pets.emplace(); }
  Underworld& underworld_or_new() { return underworld ? *underworld : underworld.emplace(); }
  Portal& portal_or_new() { return dungeons.portal ? *dungeons.portal : dungeons.portal.emplace(); }

  // The whole state as one compact JSON object (31 keys, every record's keys in declaration order),
  // appended to `out`; local times are written with `zone`'s offsets (the machine's zone by default).
  void write_json(std::string& out) const;
  void write_json(std::string& out, const date::time_zone* zone) const;

  bool operator==(const GameState&) const = default;
};

// The keys of a response in text order, each distinct key once at the place of its last occurrence.
std::vector<AnswerKey> answer_keys(const Response& response);

// --- queries --------------------------------------------------------------------------------------

enum class HellevatorStatus : std::uint8_t { NotEntered, NotAvailable, RewardClaimable, Climbing };
HellevatorStatus hellevator_status(const Hellevator& hellevator, LocalDateTime now);

struct ExpeditionStage {
  enum class Kind : std::uint8_t { Rewards, Boss, Encounters, Waiting, Finished, Unknown };
  Kind kind = Kind::Unknown;
  std::vector<Reward> rewards;                  // Rewards
  ExpeditionBoss boss;                          // Boss
  std::vector<ExpeditionEncounter> encounters;  // Encounters
  LocalTime waiting_from{};                     // Waiting
  LocalTime waiting_until{};                    // Waiting
};
ExpeditionStage expedition_stage(const Expedition& expedition, LocalDateTime now);
bool expedition_event_running(const Expeditions& expeditions, LocalDateTime now);

// The seconds by which `stamp` (seconds since 1970, read as a wall-clock time) is later than
// `received_at`, truncated toward zero.
std::int64_t server_time_diff_of(std::int64_t stamp, LocalDateTime received_at);

// A "legendaries" text is reported once per process.
void forget_reported_legendaries_for_testing();

}  // namespace tovik_sf_core::gamestate
