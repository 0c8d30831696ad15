#pragma once
// The guild commands of the interface: one guild action by hand (guild_action), the character's
// standing in its guild, the guild adviser's advice and recruit candidates from the Hall-of-Fame
// cache. Only guild_action sends a game command.

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::commands::guild {

inline constexpr std::uint64_t kRecruitLimitMax = 200;

// index, was ("hydra", "portal", "join_attack", "join_defence").
dispatch::CommandResult guild_action(dispatch::CommandContext& call,
                                     const dispatch::args::guild_action& args);
dispatch::CommandResult guild_action(dispatch::CommandContext& call, const nlohmann::json& args);
// index: {rank, may_command, guild, members}.
dispatch::CommandResult guild_standing(dispatch::CommandContext& call,
                                       const dispatch::args::guild_standing& args);
dispatch::CommandResult guild_standing(dispatch::CommandContext& call, const nlohmann::json& args);
// index: the adviser's advice, or null without a game state or a guild.
dispatch::CommandResult guild_advice(dispatch::CommandContext& call,
                                     const dispatch::args::guild_advice& args);
dispatch::CommandResult guild_advice(dispatch::CommandContext& call, const nlohmann::json& args);
// index, minLevel, maxLevel, limit: [{name, level, stats, last_seen}].
dispatch::CommandResult guild_recruits(dispatch::CommandContext& call,
                                       const dispatch::args::guild_recruits& args);
dispatch::CommandResult guild_recruits(dispatch::CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands::guild
