#pragma once
// The legendary-dungeon page's view of one character: the event, where the run stands, what the bot
// would do next and why, the calculator's numbers and the haul. It reads the game state, the
// settings and the module's registries and changes nothing.

#include <string>

#include <nlohmann/json.hpp>

#include "app/config/bot_config.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot {
struct Registries;
}

namespace tovik_sf_lib::views::legendary_dungeon {

// `key`: the character key ("{server}|{name}").
nlohmann::ordered_json ld_view(const tovik_sf_core::gamestate::GameState& state, const std::string& key,
                               const config::BotConfig& config, bot::Registries& regs,
                               tovik_sf_core::LocalDateTime now);

}  // namespace tovik_sf_lib::views::legendary_dungeon
