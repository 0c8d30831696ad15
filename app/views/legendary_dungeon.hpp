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
namespace tovik_sf_lib::bot::legendary_dungeon {
struct LdFightVerdict;
}

namespace tovik_sf_lib::views::legendary_dungeon {

// `key`: the character key ("{server}|{name}").
nlohmann::ordered_json ld_view(const tovik_sf_core::gamestate::GameState& state, const std::string& key,
                               const config::BotConfig& config, bot::Registries& regs,
                               tovik_sf_core::LocalDateTime now);

// The calculator's fight-or-flee verdict as the view writes it; the interface's reply types take
// its keys from here, since a golden reply shows it only as null.
nlohmann::ordered_json ld_verdict_json(const bot::legendary_dungeon::LdFightVerdict& verdict);

}  // namespace tovik_sf_lib::views::legendary_dungeon
