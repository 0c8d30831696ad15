#include "app/bot/daily/webshop.hpp"

#include "app/bot/engine/module_run.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::webshop {

std::unique_ptr<ModuleFuture> webshop_module(const RunContext& context, const BotConfig& config) {
  return module_run::unlocked_run(
      context, config, [](const BotConfig& c) { return c.collect_free_mushroom; },
      [](const RunContext&, const BotConfig&) -> ModuleResult {
        tovik_sf_core::log::get("tovik_sf_lib::bot::webshop")
            ->debug(
                "WebShop: free mushroom collection is configured but requires HTTP client implementation");
        return {};
      });
}

}  // namespace tovik_sf_lib::bot::webshop
