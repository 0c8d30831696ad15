/*
 * Each command is declared twice, once for its typed arguments and once for raw JSON, and the type
 * of the second parameter picks the overload. Besides the simulations, the arena, scouting and
 * gear commands are declared here. An answer is either a reply value or an error text.
 */
#pragma once
// The simulation commands: the character's win ratio against a dungeon stage, the tower, its
// mirror or its companions, one such fight turn by turn, and the dungeons open to simulate.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::commands {

// Fights once and answers with the log of that battle, not a ratio.
dispatch::CommandResult simulate_battle(dispatch::CommandContext& call,
                                        const dispatch::args::simulate_battle& args);
dispatch::CommandResult simulate_battle(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult list_dungeons(dispatch::CommandContext& call,
                                      const dispatch::args::list_dungeons& args);
dispatch::CommandResult list_dungeons(dispatch::CommandContext& call, const nlohmann::json& args);
// May ask the server about opponents the state does not know, so it needs the session's write lock
// and can take as long as those requests.
dispatch::CommandResult get_arena_opponents(dispatch::CommandContext& call,
                                            const dispatch::args::get_arena_opponents& args);
dispatch::CommandResult get_arena_opponents(dispatch::CommandContext& call, const nlohmann::json& args);
// An opponent's ratio is null when no battle was completed, which a reader must keep apart from
// 0.0.
dispatch::CommandResult simulate_arena_winrates(dispatch::CommandContext& call,
                                                const dispatch::args::simulate_arena_winrates& args);
dispatch::CommandResult simulate_arena_winrates(dispatch::CommandContext& call, const nlohmann::json& args);
// The name is trimmed first, and a blank one is refused.
dispatch::CommandResult scout_player(dispatch::CommandContext& call,
                                     const dispatch::args::scout_player& args);
dispatch::CommandResult scout_player(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult scout_arena(dispatch::CommandContext& call, const dispatch::args::scout_arena& args);
dispatch::CommandResult scout_arena(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult analyze_gear(dispatch::CommandContext& call,
                                     const dispatch::args::analyze_gear& args);
dispatch::CommandResult analyze_gear(dispatch::CommandContext& call, const nlohmann::json& args);
// Iterations beyond 32 bits are refused, while those above kMaxSimulationIterations are lowered to
// it.
dispatch::CommandResult simulate_win_ratio(dispatch::CommandContext& call,
                                           const dispatch::args::simulate_win_ratio& args);
dispatch::CommandResult simulate_win_ratio(dispatch::CommandContext& call, const nlohmann::json& args);

// Longer runs would hold the session's lock and a worker for minutes.
inline constexpr std::uint32_t kMaxSimulationIterations = 1'000'000;

}  // namespace tovik_sf_lib::commands
