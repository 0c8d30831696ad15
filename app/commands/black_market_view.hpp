#pragma once
// The black market as the settings page shows it: every offer on sale now with the bot's verdict,
// judged by the module's own judge on the same inputs, and the week's mushroom budget. It buys
// nothing and changes no book or catalogue.

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_core::gamestate {
struct GameState;
}
namespace tovik_sf_lib::config {
struct BotConfig;
}
namespace tovik_sf_lib::bot {
struct Registries;
}

namespace tovik_sf_lib::commands::black_market_view {

// `key`: server address, "|", character name; `now`: seconds since 1970 (UTC), against the Book's
// week end.
dispatch::ReplyJson black_market_view(const tovik_sf_core::gamestate::GameState& state, std::string_view key,
                                      const config::BotConfig& config, tovik_sf_lib::bot::Registries& regs,
                                      std::int64_t now);

dispatch::CommandResult get_black_market_view(dispatch::CommandContext& call,
                                              const dispatch::args::get_black_market_view& args);
dispatch::CommandResult get_black_market_view(dispatch::CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands::black_market_view
