/*
 * Two layers are declared here. The view functions take the game state, the registries and the
 * local time as explicit parameters and return a JSON reply; the command functions take a
 * CommandContext and return a CommandResult. Each command comes as a pair of overloads, one for
 * its typed argument record and one for raw JSON, and the type of the second argument alone picks
 * between them.
 */
#pragma once
// The events page's views and actions: which timed events run, the hellevator with its treat shop,
// and the world boss's upgrade shop with its safety latch. The views recompute what the bot's
// modules would decide from the same state, settings and registries, and change none of them.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"
#include "core/misc.hpp"

namespace tovik_sf_core::gamestate {
// Forward declarations are enough because GameState, BotConfig and Registries appear here only
// behind references. Code that reads their members has to include the full definitions itself.
struct GameState;
}
namespace tovik_sf_lib::config {
struct BotConfig;
}
namespace tovik_sf_lib::bot {
struct Registries;
}

namespace tovik_sf_lib::commands::worldboss {

// The key tells apart two characters of the same name on different servers: their names are equal,
// but their keys differ before the bar.
struct CharacterRef {
  std::string key;   // server address, "|", character name
  std::string name;  // the character name
};

// The state is const, but the registries come in by non-const reference, so the compiler does not
// enforce that a view leaves them unchanged; the implementation has to. The time is a parameter,
// so a caller can ask about a given moment.
dispatch::ReplyJson live_events_view(const tovik_sf_core::gamestate::GameState& state,
                                     const CharacterRef& who, tovik_sf_lib::bot::Registries& regs,
                                     tovik_sf_core::LocalDateTime now);
// This view and world_boss_shop_view also take the character's settings, which live_events_view
// does without.
dispatch::ReplyJson hellevator_view(const tovik_sf_core::gamestate::GameState& state, const CharacterRef& who,
                                    const config::BotConfig& config, tovik_sf_lib::bot::Registries& regs,
                                    tovik_sf_core::LocalDateTime now);
dispatch::ReplyJson world_boss_shop_view(const tovik_sf_core::gamestate::GameState& state,
                                         const CharacterRef& who, const config::BotConfig& config,
                                         tovik_sf_lib::bot::Registries& regs,
                                         tovik_sf_core::LocalDateTime now);

dispatch::CommandResult get_live_events(dispatch::CommandContext& call,
                                        const dispatch::args::get_live_events& args);
dispatch::CommandResult get_live_events(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult get_legendary_dungeon_view(dispatch::CommandContext& call,
                                                   const dispatch::args::get_legendary_dungeon_view& args);
dispatch::CommandResult get_legendary_dungeon_view(dispatch::CommandContext& call,
                                                   const nlohmann::json& args);
dispatch::CommandResult get_hellevator_view(dispatch::CommandContext& call,
                                            const dispatch::args::get_hellevator_view& args);
dispatch::CommandResult get_hellevator_view(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult buy_hellevator_treat(dispatch::CommandContext& call,
                                             const dispatch::args::buy_hellevator_treat& args);
dispatch::CommandResult buy_hellevator_treat(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult get_world_boss_shop(dispatch::CommandContext& call,
                                            const dispatch::args::get_world_boss_shop& args);
dispatch::CommandResult get_world_boss_shop(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult clear_world_boss_upgrade_latch(
    dispatch::CommandContext& call, const dispatch::args::clear_world_boss_upgrade_latch& args);
dispatch::CommandResult clear_world_boss_upgrade_latch(dispatch::CommandContext& call,
                                                       const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands::worldboss
