#pragma once
// The Legendary Dungeon module: while the event runs, one bounded loop of passes, each reading the
// dungeon's status under the session lock, letting the ladder choose one action, sending it and
// handing the answer to the bookkeeping, the learned statistics and the traces. The lock is let go
// for the pause between passes.

#include <memory>

#include "app/bot/shared/module_forward.hpp"
#include "app/config/bot_config.hpp"

namespace tovik_sf_lib::bot::legendary_dungeon {

std::unique_ptr<ModuleFuture> legendary_dungeon_module(const RunContext& context,
                                                       const config::BotConfig& config);

}  // namespace tovik_sf_lib::bot::legendary_dungeon
