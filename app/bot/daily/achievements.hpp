#pragma once
// The achievements module: the few achievements ordinary play does not reach (Naturism, St.
// Nicholas, Heavy Spinner), feature unlocks, help for a young character, reward mails and task
// chests, one game action per run; and the character status report at the start of a bot's loop.
// The catalogue of the game's achievements is `ACHIEVEMENT_CATALOGUE`.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/bot/daily/achievement_catalogue.hpp"
#include "app/bot/daily/character_status.hpp"
#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"
#include "core/command/command.hpp"

namespace tovik_sf_lib::bot::achievements {

inline constexpr std::size_t kGlobetrotter = 0;
inline constexpr std::size_t kInvincible = 13;
inline constexpr std::size_t kHeavySpinner = 20;
inline constexpr std::size_t kNaturism = 41;
inline constexpr std::size_t kStNicholas = 66;
inline constexpr std::chrono::seconds kNaturismHold{93'600};
inline constexpr std::chrono::seconds kStNicholasHold{259'200};

// Open: the game's list has no entry `index` or it is not achieved.
bool achievement_open(const tovik_sf_core::gamestate::GameState& state, std::size_t index);
// Takes off the first equipped item (Hat ... Shield) into the first free bag slot; none when nothing
// is equipped or the bag is full.
std::optional<tovik_sf_core::command::cmd::PlayerItemMove> naturism_move(
    const tovik_sf_core::gamestate::GameState& state);
// The same for the footwear alone.
std::optional<tovik_sf_core::command::cmd::PlayerItemMove> st_nicholas_move(
    const tovik_sf_core::gamestate::GameState& state);

// Sends the unlock between two balance samples; when it cost mushrooms, unlocking stops for the
// character until the program restarts (with the error line on `log_target`). The command's failure
// is returned. `line`, when not empty, goes to `log_target` once the unlock went out.
ModuleResult unlock_feature(module_run::DayContext& day,
                            const tovik_sf_core::gamestate::Unlockable& unlockable,
                            std::string_view log_target, const std::string& line = {});

ModuleResult run_achievements(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> achievements_module(const RunContext& context, const BotConfig& config);

}  // namespace tovik_sf_lib::bot::achievements
