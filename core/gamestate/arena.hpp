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

// The number after a key's first digit, 1 to 100.
std::uint64_t fight_number_of_key(std::string_view key);

}  // namespace tovik_sf_core::gamestate
