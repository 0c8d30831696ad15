/*
 * Holds the plain data that fight and world boss answers are read into. A Fight owns a list of
 * SingleFight entries, which hold up to two fighters and the actions between them; entry_for_key
 * finds or creates the entry a key belongs to. WorldBoss gathers the boss battle, the catapult,
 * its ammunition and the store offers, and its update methods replace these parts one at a time.
 * Optional members stand for things an answer did not give or that are not there now, and the
 * defaulted comparisons let whole states be compared by value.
 */
#pragma once
// The arena and the fights of an answer: fighters, actions, results and the fight-number rule.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/gamestate/items.hpp"
#include "core/misc.hpp"

namespace tovik_sf_core::gamestate {

// A missing next_free_fight means no time is known, which differs from a time already past.
struct Arena {
  std::array<std::uint32_t, 3> enemy_ids{};
  std::optional<LocalTime> next_free_fight;
  std::uint8_t fights_for_xp = 0;
  bool operator==(const Arena&) const = default;
};

// One flat record for all kinds: monster_id and companion mean something only for the kind noted
// beside them. Since equality compares both anyway, code that changes the kind should build a new
// FighterType, as Fighter::parse does, so that no old id stays behind.
struct FighterType {
  // clang-format off
#define TSF_FIGHTER_KINDS(X) \
  X(Player) \
  X(Monster) \
  X(Companion) \
  X(FortressPillager) \
  X(FortressWall) \
  X(UnderworldMinion) \
  X(Pet)
  // clang-format on
  enum class Kind : std::uint8_t { TSF_FIGHTER_KINDS(TSF_GS_VARIANT) };
  Kind kind = Kind::Player;
  std::uint16_t monster_id = 0;                                // Monster
  command::Companion companion = command::Companion::Warrior;  // Companion
  bool operator==(const FighterType&) const = default;
};

// Fighter::parse fills this from header pieces. The id comes from the same piece as the first
// guess of the type, so it is negative for companions and for most monsters.
struct Fighter {
  FighterType typ;
  std::int64_t id = 0;
  // Empty for pets, walls, pillagers and other fighters whose name piece is only a numeric marker.
  std::optional<std::string> name;
  std::uint32_t level = 0;
  std::uint32_t life = 0;
  std::array<std::uint32_t, 5> attributes{};
  // Fighter::parse casts the answer's class number minus one straight to Class, so the order of
  // that enum must follow the game's numbering.
  Class class_ = Class::Warrior;

  // One fighter from the pieces of a fight header (47 for the left side).
  static std::optional<Fighter> parse(std::span<const std::string_view> pieces);
  bool operator==(const Fighter&) const = default;
};

// clang-format off
#define TSF_FIGHT_ACTION_KINDS(X) \
  X(Attack) \
  X(MushroomCatapult) \
  X(Blocked) \
  X(Evaded) \
  X(MinionAttack) \
  X(MinionAttackBlocked) \
  X(MinionAttackEvaded) \
  X(MinionCrit) \
  X(SummonSpecial) \
  X(Unknown)
// clang-format on
enum class FightActionKind : std::uint8_t { TSF_FIGHT_ACTION_KINDS(TSF_GS_VARIANT) };

// Accepts any number; a code without a kind of its own gives Unknown.
FightActionKind fight_action_kind(std::uint32_t code);
std::string_view name_of(FighterType::Kind value);
std::string_view name_of(FightActionKind value);

struct FightAction {
  std::int64_t acting_id = 0;
  std::int64_t other_new_life = 0;
  FightActionKind action = FightActionKind::Unknown;
  bool operator==(const FightAction&) const = default;
};

// A default entry is also what entry_for_key leaves for a fight number it skipped, so both
// fighters can be missing and the actions empty.
struct SingleFight {
  std::uint32_t winner_id = 0;
  std::optional<Fighter> fighter_a;
  std::optional<Fighter> fighter_b;
  std::vector<FightAction> actions;
  bool operator==(const SingleFight&) const = default;
};

struct FortressLoot {
  std::uint64_t wood = 0;
  std::uint64_t stone = 0;
  bool operator==(const FortressLoot&) const = default;
};

// The upper limit fight_number_of_key puts on a number from a key. It bounds the length
// entry_for_key can give the list, so a key naming fight 5000 grows it to 100 entries at most.
inline constexpr std::uint64_t kMaxFightsPerAnswer = 100;

// The fights are kept in order of their number: fight 1 is at index 0.
struct Fight {
  std::optional<std::string> group_attacker_name;
  std::optional<std::uint32_t> group_attacker_id;
  std::optional<std::string> group_defender_name;
  std::optional<std::uint32_t> group_defender_id;
  std::vector<SingleFight> fights;
  bool has_player_won = false;
  bool has_result = false;
  std::int64_t silver_change = 0;
  std::uint64_t xp_change = 0;
  std::uint8_t mushroom_change = 0;
  std::int64_t honor_change = 0;
  std::uint32_t rank_pre_fight = 0;
  std::uint32_t rank_post_fight = 0;
  std::optional<Item> item_won;
  std::optional<FortressLoot> fortress_loot;

  // The single fight a key names, created with the ones before it.
  static SingleFight& entry_for_key(std::optional<Fight>& last_fight, std::string_view key);
  bool operator==(const Fight&) const = default;
};

// --- world boss ------------------------------------------------------------------------------------

// The boss's three segments are the commands' Top, Middle and Bottom.
using WorldBossSegment = command::TopMiddleBottom;
// The second value is the number used in the answer. projectile_type casts 1 to 3 directly to the
// enum, so these numbers must stay as the server sends them; Unknown takes the rest.
#define TSF_PROJECTILE_TYPES(X) X(Impacting, 1) X(Biting, 2) X(Mangling, 3) X(Unknown, 4)
enum class ProjectileType : std::uint8_t { TSF_PROJECTILE_TYPES(TSF_GS_VARIANT) };
// The parts of the catapult.
#define TSF_UPGRADE_TYPES(X) X(Motor, 1) X(Thread, 2) X(AimingDevice, 3) X(Bowl, 4) X(Unknown, 5)
// upgrade_type casts 1 to 4 directly, so these values follow the answer too. An empty catapult
// slot is no optional value at all, not Unknown.
enum class UpgradeType : std::uint8_t { TSF_UPGRADE_TYPES(TSF_GS_VARIANT) };
#define TSF_WORLD_BOSS_CHEST_TYPES(X) \
  X(BattleLoot) X(WeakPointChest) X(KillStealChest) X(DamageMasterChest) X(SingleHitChest)
// The position of a type here is its index in available_daily_chests. Reordering the list means
// changing the slot table in WorldBoss::update_daily_chests as well.
enum class WorldBossChestType : std::uint8_t { TSF_WORLD_BOSS_CHEST_TYPES(TSF_GS_VARIANT) };
std::string_view name_of(ProjectileType value);
std::string_view name_of(UpgradeType value);
std::string_view name_of(WorldBossChestType value);

struct WorldBossHero {
  std::string name;
  std::uint16_t level = 0;
  bool operator==(const WorldBossHero&) const = default;
};

struct WorldBossSpecialAttacker {
  std::string name;
  std::uint16_t level = 0;
  std::int64_t count = 0;
  bool operator==(const WorldBossSpecialAttacker&) const = default;
};

// The battle on one segment of the boss. No answer key describes it yet, so it keeps its defaults.
struct WorldBossSegmentState {
  std::uint32_t signed_up_heroes = 0;
  std::uint64_t joint_damage = 0;
  std::uint64_t max_health = 0;
  std::uint64_t remaining_health = 0;
  std::uint32_t active_special_attacks = 0;
  std::vector<WorldBossHero> most_damage_heroes;
  std::vector<WorldBossSpecialAttacker> most_special_atk_heroes;
  bool operator==(const WorldBossSegmentState&) const = default;
};

// update_tower writes the first four members and leaves segments alone.
struct WorldBossBattle {
  std::uint32_t boss_nr = 0;
  std::int64_t unknown = 0;
  // None when the answer's number is not 1, 2 or 3.
  std::optional<WorldBossSegment> weak_point;
  bool weak_point_hit = false;
  // Top, Middle, Bottom.
  std::array<WorldBossSegmentState, 3> segments{};
  bool operator==(const WorldBossBattle&) const = default;
};

struct ProjectileBuyOption {
  std::uint32_t amount = 0;
  std::uint32_t price = 0;
  bool operator==(const ProjectileBuyOption&) const = default;
};

struct ProjectileOffer {
  ProjectileType typ = ProjectileType::Unknown;
  std::array<ProjectileBuyOption, 2> buy_options{};  // Small, Large
  std::int64_t effect_val = 0;
  bool operator==(const ProjectileOffer&) const = default;
};

// The members are not in the answer's order: the effect is sent third, and the maximum level comes
// before the target level. Keep update_upgrade_store in step when members are moved, because it
// fills this by position.
struct UpgradeOffer {
  UpgradeType typ = UpgradeType::Unknown;
  std::optional<WorldBossSegment> restriction;
  std::uint32_t price_gold = 0;
  std::uint32_t price_mushrooms = 0;
  std::uint32_t target_level = 0;
  std::uint32_t max_level = 0;
  std::int64_t effect_val = 0;
  bool operator==(const UpgradeOffer&) const = default;
};

// Filled by position in update_catapult, so the member order matters. An amount that does not fit
// into 8 bits, such as 300, is stored as 0.
struct CatapultUpgrade {
  UpgradeType typ = UpgradeType::Unknown;
  std::uint8_t amount = 0;
  std::optional<WorldBossSegment> restriction;
  std::int64_t effect_val = 0;
  bool operator==(const CatapultUpgrade&) const = default;
};

// Replaced as a whole on each update, so no upgrade from an earlier answer remains. The position
// in upgrades is the slot, and a gap between filled slots is kept.
struct Catapult {
  LocalTime breaks{};
  std::array<std::optional<CatapultUpgrade>, 4> upgrades{};
  bool operator==(const Catapult&) const = default;
};

struct Projectile {
  ProjectileType typ = ProjectileType::Unknown;
  std::uint32_t amount = 0;
  std::uint32_t extra_dmg = 0;
  bool operator==(const Projectile&) const = default;
};

// The update methods may be called on a state that already holds data. The stores are cleared and
// refilled, the battle is changed in place, and the catapult and projectile are replaced or
// removed.
struct WorldBoss {
  std::uint32_t catalysts = 0;
  std::uint32_t medals = 0;
  std::uint32_t rank = 0;
  WorldBossSegment current_segment = WorldBossSegment::Top;
  std::uint32_t battle_reward_chests = 0;
  std::optional<LocalTime> attack_timer;
  std::optional<LocalTime> next_battle_loot_issued;
  std::uint32_t damage_per_hour = 0;
  std::uint32_t damage_per_attack = 0;
  std::uint32_t damage_comparative = 0;
  std::uint32_t loot_per_hour = 0;
  std::optional<WorldBossBattle> battle;
  std::vector<ProjectileOffer> projectile_offers;
  std::vector<UpgradeOffer> upgrade_offers;
  // None when update_catapult gets no break time from the answer.
  std::optional<Catapult> catapult;
  std::optional<Projectile> projectile;  // none while nothing is loaded (type 0)
  std::optional<std::uint32_t> max_international_ranks;
  std::optional<std::uint32_t> max_world_ranks;
  std::optional<std::uint32_t> max_fighter_ranks;
  // In the order of `WorldBossChestType`.
  std::array<std::uint32_t, 5> available_daily_chests{};

  // server_time_diff is used to turn the server's times into local ones; update_catapult needs it
  // for the same reason. The other updates carry no times.
  Read<void> update_character(std::span<const std::int64_t> numbers, std::int64_t server_time_diff);
  void update_tower(std::string_view value);
  void update_catapult(std::span<const std::int64_t> numbers, std::int64_t server_time_diff);
  void update_upgrade_store(std::span<const std::int64_t> numbers);
  Read<void> update_ammo(std::span<const std::int64_t> numbers);
  void update_ammo_store(std::span<const std::int64_t> numbers);
  Read<void> update_daily_chests(std::span<const std::int64_t> numbers);
  bool operator==(const WorldBoss&) const = default;
};

// The number after a key's first digit, 1 to 100.
std::uint64_t fight_number_of_key(std::string_view key);

}  // namespace tovik_sf_core::gamestate
