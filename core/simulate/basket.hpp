#pragma once
// Baskets of the next dungeon opponents, and the estimators that compare candidate fighters over
// them from one seed so that candidates meet the same random numbers.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/gamestate/dungeons.hpp"
#include "core/simulate/fighter.hpp"
#include "core/simulate/monsters.hpp"

namespace tovik_sf_core::simulate {

enum class ProgressState : std::uint8_t { Locked, Open, Finished };

// One dungeon's progress; `finished` is the zero-based index of the next stage when open.
struct DungeonProgress {
  ProgressState state = ProgressState::Locked;
  std::uint16_t finished = 0;
};

// The progress of both worlds by progress index (36 light, 35 shadow).
struct DungeonsProgress {
  std::span<const DungeonProgress> light;
  std::span<const DungeonProgress> shadow;
};

// The game state's progress (kept by dungeon number) by progress index, owned.
struct ProgressLists {
  std::array<DungeonProgress, kLightDungeonCount> light{};
  std::array<DungeonProgress, kShadowDungeonCount> shadow{};
  DungeonsProgress view() const { return {light, shadow}; }
};
ProgressLists progress_of(const gamestate::Dungeons& dungeons);

struct BasketEntry {
  std::vector<BattleFighter> enemies;
  std::string name;
  double weight = 0;
  bool with_companions = false;
};

struct BasketScore {
  double win_ratio = 0;
  double variance = 0;
  std::uint32_t wins = 0;
  std::uint32_t fights = 0;

  friend bool operator==(const BasketScore&, const BasketScore&) = default;
};

// Appends up to `count` entries: the stage after the `stage` cleared ones (weight 1), then the
// following ones with weights 1/2, 1/3 ... `own` is the player's fighter, the model of a mirror stage.
void floor_enemies(std::uint64_t count, std::vector<BasketEntry>& basket, std::uint8_t kind,
                   std::uint8_t identifier, std::uint16_t stage, const std::string& name,
                   const BattleFighter& own);

// The next opponents of every open dungeon (and of the Tower) in progress order.
std::vector<BasketEntry> dungeon_basket(const DungeonsProgress& progress, bool with_dungeons, bool with_tower,
                                        std::uint64_t per_dungeon, const BattleFighter& own);

// The companions (when asked), then the fighter.
std::vector<BattleFighter> build_side(bool with_companions, const BattleFighter& fighter,
                                      std::span<const BattleFighter> companions);
void extend_side(std::vector<BattleFighter>& side, std::span<const BattleFighter> fighters);

// The fighter, then its companions when the entry is fought with them.
SimOutcome basket_entry_ratio(std::span<const BattleFighter> companions, const BattleFighter& fighter,
                              const BasketEntry& entry, std::uint32_t iterations);

// One weighted score per candidate over the whole basket, every candidate on the same seed.
std::vector<BasketScore> basket_win_ratios(std::span<const BattleFighter> candidates,
                                           std::span<const BattleFighter> companions,
                                           std::span<const BasketEntry> basket, std::uint64_t seed);

// (wins, fights) per candidate against one entry, each candidate alone and on the same seed.
std::vector<std::pair<std::uint32_t, std::uint32_t>> simulate_candidates(
    std::span<const BattleFighter> candidates, const BasketEntry& entry, std::uint64_t seed);

}  // namespace tovik_sf_core::simulate
