#pragma once
// One simulated duel turn by turn for display, and the dungeon opponents the page can ask about.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/gamestate/mod.hpp"
#include "core/simulate/fighter.hpp"
#include "core/simulate/monsters.hpp"

namespace tovik_sf_lib::simulation {

enum class BattleSide : std::uint8_t { Left, Right };

struct RoundEntry {
  std::uint32_t round = 0;
  BattleSide attacker = BattleSide::Left;
  double damage = 0;
  bool critical = false;
  bool dodged = false;
  double attacker_hp = 0;
  double defender_hp = 0;
  std::string note;  // empty: none
};

struct BattleLog {
  BattleSide winner = BattleSide::Right;
  std::vector<tovik_sf_core::simulate::BattleFighter> left;
  std::vector<tovik_sf_core::simulate::BattleFighter> right;
  std::vector<RoundEntry> rounds;
  std::uint32_t total_rounds = 0;
  bool simulation_broken = false;
};

inline constexpr char kPreemptiveNote[] = "Pre-emptive strike (Reaction enchantment)";
inline constexpr char kEvadedNote[] = "Attack evaded";

// The duel of the first fighter of each side; draws one output of the thread's generator.
BattleLog log_battle(std::vector<tovik_sf_core::simulate::BattleFighter> left,
                     std::vector<tovik_sf_core::simulate::BattleFighter> right, bool pvp);

nlohmann::ordered_json fighter_summaries(std::span<const tovik_sf_core::simulate::BattleFighter> side);
nlohmann::ordered_json battle_log_json(const BattleLog& log);

// The open dungeons of both worlds with the monsters still ahead; the mirror stage of the
// Pyramids, which no table row describes, shows the character itself.
nlohmann::ordered_json dungeon_rows(const tovik_sf_core::gamestate::Dungeons& dungeons,
                                    const tovik_sf_core::gamestate::Character& character);
nlohmann::ordered_json stage_rows(std::span<const tovik_sf_core::simulate::MonsterRow> rows,
                                  std::size_t cleared);
std::string display_name_of(std::string_view key);

}  // namespace tovik_sf_lib::simulation
