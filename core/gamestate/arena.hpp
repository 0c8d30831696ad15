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

struct Arena {
  std::array<std::uint32_t, 3> enemy_ids{};
  std::optional<LocalTime> next_free_fight;
  std::uint8_t fights_for_xp = 0;
  bool operator==(const Arena&) const = default;
};

struct FighterType {
  enum class Kind : std::uint8_t {
    Player,
    Monster,
    Companion,
    FortressPillager,
    FortressWall,
    UnderworldMinion,
    Pet
  };
  Kind kind = Kind::Player;
  std::uint16_t monster_id = 0;                                // Monster
  command::Companion companion = command::Companion::Warrior;  // Companion
  bool operator==(const FighterType&) const = default;
};

struct Fighter {
  FighterType typ;
  std::int64_t id = 0;
  std::optional<std::string> name;
  std::uint32_t level = 0;
  std::uint32_t life = 0;
  std::array<std::uint32_t, 5> attributes{};
  Class class_ = Class::Warrior;

  // One fighter from the pieces of a fight header (47 for the left side).
  static std::optional<Fighter> parse(std::span<const std::string_view> pieces);
  bool operator==(const Fighter&) const = default;
};

enum class FightActionKind : std::uint8_t {
  Attack,
  MushroomCatapult,
  Blocked,
  Evaded,
  MinionAttack,
  MinionAttackBlocked,
  MinionAttackEvaded,
  MinionCrit,
  SummonSpecial,
  Unknown,
};

FightActionKind fight_action_kind(std::uint32_t code);

struct FightAction {
  std::int64_t acting_id = 0;
  std::int64_t other_new_life = 0;
  FightActionKind action = FightActionKind::Unknown;
  bool operator==(const FightAction&) const = default;
};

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

inline constexpr std::uint64_t kMaxFightsPerAnswer = 100;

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

enum class WorldBossSegment : std::uint8_t { Top = 1, Middle = 2, Bottom = 3 };
enum class ProjectileType : std::uint8_t { Impacting = 1, Biting = 2, Mangling = 3, Unknown = 4 };
enum class UpgradeType : std::uint8_t { Motor = 1, Thread = 2, AimingDevice = 3, Bowl = 4, Unknown = 5 };

struct WorldBossBattle {
  std::uint32_t boss_nr = 0;
  std::int64_t unknown = 0;
  std::optional<WorldBossSegment> weak_point;
  bool weak_point_hit = false;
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

struct CatapultUpgrade {
  UpgradeType typ = UpgradeType::Unknown;
  std::uint8_t amount = 0;
  std::optional<WorldBossSegment> restriction;
  std::int64_t effect_val = 0;
  bool operator==(const CatapultUpgrade&) const = default;
};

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
  std::optional<Catapult> catapult;
  std::optional<Projectile> projectile;
  std::optional<std::uint32_t> max_international_ranks;
  std::optional<std::uint32_t> max_world_ranks;
  std::optional<std::uint32_t> max_fighter_ranks;
  // BattleLoot, WeakPointChest, KillStealChest, DamageMasterChest, SingleHitChest.
  std::array<std::uint32_t, 5> available_daily_chests{};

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
