#pragma once
// The Dungeon module: the free daily portals (the personal Demon Portal and the Class World
// portal), then at most one fight in the Tower or in a light, shadow or class dungeon chosen by
// simulated win chance, expected XP or the user's priority list. Also the marks that keep it from
// asking the server in vain; what the quest and guild modules read of them is in
// shared/dungeon_parking.hpp.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/bot/shared/dungeon_parking.hpp"
#include "app/bot/shared/module_forward.hpp"
#include "app/config/bot_config.hpp"
#include "app/simulation/fight_calibration.hpp"
#include "core/clock.hpp"
#include "core/command/arguments.hpp"
#include "core/error.hpp"
#include "core/gamestate/mod.hpp"
#include "core/simulate/fighter.hpp"
#include "core/simulate/monsters.hpp"

namespace tovik_sf_lib::bot::dungeon {

using config::BotConfig;
inline constexpr std::string_view kClassWorldPortal = "Class World portal";

// --- marks -----------------------------------------------------------------------------------------

// --- names -----------------------------------------------------------------------------------------

bool is_tower(const DungeonRef& dungeon);

// --- pre-check -------------------------------------------------------------------------------------

bool free_fight_ready(const std::optional<tovik_sf_core::LocalTime>& next_free_fight,
                      tovik_sf_core::LocalDateTime now);
bool class_world_portal_due(const tovik_sf_core::gamestate::GameState& state, bool auto_dungeon,
                            bool auto_class_dungeon, const DungeonMarks& marks,
                            std::string_view character_key, LocalDate today, bool fight_ready);
bool should_ask_server(const BotConfig& config, bool ready, bool all_refused, bool parked, bool portal_due);

// --- refusals and the park -------------------------------------------------------------------------

// Removes the park and the quest module's wait for a free fight.
void clear_dungeon_park(module_run::DayContext& day);
std::string idle_explanation(bool auto_dungeon, bool auto_tower, bool tower_open);

// --- candidates ------------------------------------------------------------------------------------

struct DungeonCandidate {
  double chance = 0;
  DungeonRef dungeon;
  simulation::Features features;
};

std::optional<tovik_sf_core::simulate::MonsterRow> next_dungeon_monster(
    const tovik_sf_core::gamestate::GameState& state, const DungeonRef& dungeon);
// Fought with the companions: the Tower and the shadow dungeons other than Twister.
bool fights_with_companions(const DungeonRef& dungeon);
std::optional<DungeonCandidate> best_by_win(const std::vector<DungeonCandidate>& candidates);
double xp_per_win(bool has_monster, std::uint16_t monster_level, const DungeonRef& dungeon);
std::optional<DungeonCandidate> choose_by_xp(const std::vector<DungeonCandidate>& candidates,
                                             const tovik_sf_core::gamestate::GameState& state,
                                             bool needs_mushroom);
std::optional<DungeonCandidate> choose_by_priority(const std::vector<DungeonCandidate>& candidates,
                                                   const std::vector<std::string>& priority,
                                                   bool needs_mushroom);

// The race of the precise choice: a first batch of 100 fights each from one seed, then doubling
// the fights of those still within three standard deviations of the leader (at most 4,000 each and
// 20,000 in all). The per-thread generator is left as it would have been after one draw.
inline constexpr std::uint32_t kRaceFirstBatch = 100;
inline constexpr std::uint32_t kRaceCandidateCap = 4'000;
inline constexpr std::uint32_t kRaceBudget = 20'000;
struct RaceEntry {
  std::vector<tovik_sf_core::simulate::BattleFighter> side;
  tovik_sf_core::simulate::BattleFighter monster;
  double weight = 1;
  std::uint32_t wins = 0;
  std::uint32_t fights = 0;
};
// Runs the race on prepared entries; gives each entry's wins / fights.
std::vector<double> run_dungeon_race(std::vector<RaceEntry>& entries, std::uint64_t base_seed);
std::optional<std::vector<double>> simulate_dungeon_choice(const tovik_sf_core::gamestate::GameState& state,
                                                           const std::vector<DungeonCandidate>& candidates,
                                                           bool by_xp);

// --- the run ---------------------------------------------------------------------------------------

// The run's body; errors end it early (the module logs them and still succeeds).
std::expected<void, tovik_sf_core::GameError> dungeon_cycle(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> dungeon_module(const RunContext& context, const BotConfig& config);

}  // namespace tovik_sf_lib::bot::dungeon
