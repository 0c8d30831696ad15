#pragma once
// The Mount module: a character without a mount, or whose mount ran out, gets the configured one or,
// when allowed, the best cheaper one it can pay for within its reserves and the mushroom budget. At
// most one purchase attempt per character in six hours.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"

namespace tovik_sf_lib::bot::mount {

inline constexpr std::chrono::seconds kMountAttemptPause{21'600};

// The mount numbers to try, best first, none below the current mount.
std::vector<std::uint8_t> mount_candidates(const BotConfig& config, std::uint8_t current);

ModuleResult run_mount(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> mount_module(const RunContext& context, const BotConfig& config);

}  // namespace tovik_sf_lib::bot::mount
