#pragma once
// Buying attribute points at once, the way the bot's skills activity would.

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::commands::skills_now {

inline constexpr std::uint32_t kMaxPurchasesPerCall = 500;

dispatch::CommandResult skill_optimal_now(dispatch::CommandContext& call,
                                          const dispatch::args::skill_optimal_now& args);
dispatch::CommandResult skill_optimal_now(dispatch::CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands::skills_now
