#pragma once
// The Class World module keeps its place in the module table and the user's module settings; the
// Class World portal itself is fought by the Dungeon module, so a run ends at once.

#include <memory>

#include "app/bot/shared/module_forward.hpp"
#include "app/config/bot_config.hpp"

namespace tovik_sf_lib::bot::class_world {

// Takes neither the session nor the configuration into account and sends nothing.
std::unique_ptr<ModuleFuture> class_world_module(const RunContext& context, const config::BotConfig& config);

}  // namespace tovik_sf_lib::bot::class_world
