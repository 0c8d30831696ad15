#pragma once
// The server-start opening: the character's progress on a new server, the phase it puts the
// character in (one rule for the engine's hold, the album push and the overviews), and the texts
// that say what a phase still waits for and why a module is held back.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/config/bot_config.hpp"
#include "core/command/command.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot {

struct ServerStartProgress {
  bool in_guild = false;
  std::uint32_t members = 0;  // entries of the guild's member list
  std::uint16_t instructor = 0;
  std::uint16_t treasure = 0;
  bool has_album = false;
  std::uint32_t album_items = 0;
  std::uint32_t dungeons_open = 0;  // light and shadow
};

enum class ServerStartPhase : std::uint8_t { Preparation, Arena, Scrapbook, Dungeons, Expansion };

// The guild is missing or below ss_guild_min_members.
bool server_start_guild_short(const ServerStartProgress& progress, const config::BotConfig& config);
ServerStartProgress server_start_progress(const tovik_sf_core::gamestate::GameState& state);
ServerStartPhase server_start_phase(const ServerStartProgress& progress, const config::BotConfig& config);
// What the phase is still waiting for; nothing when there is nothing to say.
std::optional<std::string> server_start_phase_status(const ServerStartProgress& progress,
                                                     const config::BotConfig& config, ServerStartPhase phase);
std::string_view server_start_phase_name(ServerStartPhase phase);
// The opening's hold table: whether `phase` keeps `module` from running. Only thirteen modules are
// ever held; what a phase lets through depends on the phase and ss_album_allows_quests alone.
bool server_start_holds_back(config::ModuleId module, ServerStartPhase phase,
                             const config::BotConfig& config);
// Why `module` (its display name) does not run in this phase.
std::string server_start_hold_text(std::string_view module, ServerStartPhase phase,
                                   const std::optional<std::string>& status);

// Since when (monotonic) the guild step has seen each character without a guild; memory only, so
// a restart starts the wait again.
class NoGuildTimer {
 public:
  // Whole seconds since the first sight without a guild (starting the wait now when new).
  std::int64_t waited_secs(std::string_view key, std::chrono::steady_clock::time_point now);
  void forget(std::string_view key);

 private:
  std::mutex mutex_;
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> since_;
};

}  // namespace tovik_sf_lib::bot
