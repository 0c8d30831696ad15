#pragma once
// The settings autopilot: once per bot cycle, before the modules, it lays the values that its guard
// rules, the baseline overlay (official servers) and at most one switch trial hold over a copy of
// the user's configuration. The user's own configuration and its files are never changed. What it
// holds lives per character in a `Zustand`, cached for the process behind per-character locks and
// kept in settings-autopilot/<character key, encoded>.json.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/bot/settings_autopilot/wechsel.hpp"
#include "app/config/bot_config.hpp"
#include "core/clock.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::settings_autopilot {

// The baseline overlay: settings of a well-running configuration, offered where the user kept the
// default.
inline constexpr std::string_view GRUNDLINIE_ID = "vemrik-grundlinie";
extern const std::string_view GRUNDLINIE;
// The most proposals one pass turns into entries.
inline constexpr std::size_t MAX_BEFUNDE = 12;
// A change that is not significant waits this long for its write; so does the retry of a failed one.
inline constexpr std::chrono::seconds kWriteEvery{600};

// The fields the autopilot may manage at all: the rules', the overlay's and the candidates' fields,
// sorted, each once.
const std::vector<std::string>& managed_fields();

// One pass over one character: changes `state` in place and gives the configuration for the cycle.
config::BotConfig evaluate(const config::BotConfig& config,
                           const tovik_sf_core::gamestate::GameState& game_state, std::string_view server,
                           Instant now, std::span<const StatSnapshot> snapshots, Zustand& state);

// <data folder>/settings-autopilot/<files::encode("server|name")>.json; none without a data
// folder.
std::optional<std::filesystem::path> settings_autopilot_path(std::string_view server, std::string_view name);
// The name earlier versions used (server and name with "/", ":" and "." as "_"), read only when the
// file above is missing.
std::optional<std::filesystem::path> settings_autopilot_legacy_path(std::string_view server,
                                                                    std::string_view name);

// The cycle's entry: never fails; once a pass has thrown it hands `config` back unchanged.
config::BotConfig run(const config::BotConfig& config, const tovik_sf_core::gamestate::GameState& game_state,
                      std::string_view server, std::string_view name, std::span<const StatSnapshot> snapshots,
                      const tovik_sf_core::clock::Clock& clock);
config::BotConfig run(const config::BotConfig& config, const tovik_sf_core::gamestate::GameState& game_state,
                      std::string_view server, std::string_view name,
                      std::span<const StatSnapshot> snapshots);

// The compact state the page shows: the cached one, else the file's, else the empty state.
std::string settings_autopilot_state_json(std::string_view server, std::string_view name);

// Tests: empty the cache and clear the poisoned mark.
void forget_states_for_testing();
// Tests: runs in every pass while its lock is held; an exception from it poisons the cache.
extern std::function<void()> during_pass_for_testing;

}  // namespace tovik_sf_lib::bot::settings_autopilot
