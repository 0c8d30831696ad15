#include "app/bot/dungeons/class_world.hpp"

#include "app/bot/engine/mod.hpp"

namespace tovik_sf_lib::bot::class_world {

std::unique_ptr<ModuleFuture> class_world_module(const RunContext& context, const config::BotConfig& config) {
  return noop_module(context, config);
}

}  // namespace tovik_sf_lib::bot::class_world
