#pragma once
// The web-shop module holds the place of a free-mushroom collection the bot does not carry out:
// it does no game or web work and, when its setting is on, says so at debug level. The free gifts
// of servers with a web shop are the tavern module's.

#include <memory>

#include "app/bot/engine/mod.hpp"

namespace tovik_sf_lib::bot::webshop {

std::unique_ptr<ModuleFuture> webshop_module(const RunContext& context, const BotConfig& config);

}  // namespace tovik_sf_lib::bot::webshop
