#pragma once
// The statistics commands: what the bots recorded for one character (fights, arena streak, running
// statistics, prediction calibration, the last arena decision, scrapbook targets, guild measures
// from the Hall-of-Fame cache, the shared index's size) and the commands that wipe it. Every one
// takes "index", finds the character with the session list's locks, lets them go, and only then
// touches a store; file and network failures read as empty or zero results.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/accounts/character_key.hpp"
#include "app/bot/models/remote.hpp"
#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_core::session {
struct Session;
}
namespace tovik_sf_lib {
struct AppState;
}

namespace tovik_sf_lib::commands::analytics {

using dispatch::CommandContext;
using dispatch::CommandResult;

// The character a statistics command works for.
struct StatsCharacter {
  std::string server;
  std::string name;
  // The key of the per-character stores: server, "|", name.
  std::string key() const { return account::character_key(server, name); }
};

// From the identity list only: the session's own lock is never taken, so a busy bot does not
// delay the command.
std::expected<StatsCharacter, std::string> identity_lookup(AppState& state, std::uint64_t index);
// From the live session, read under its own lock (the list's lock let go first); `read` sees the
// session while that lock is held.
std::expected<StatsCharacter, std::string> session_lookup(
    AppState& state, std::uint64_t index,
    const std::function<void(const tovik_sf_core::session::Session&)>& read = {});

// --- pure parts, tested on their own ----------------------------------------------------------------

// Current run of arena wins at the end of the history, then the longest run anywhere.
struct WinStreak {
  std::uint32_t current = 0;
  std::uint32_t best = 0;
};

// The prediction check over (predicted, won) pairs: Brier scores, bias and a logistic correction
// fitted by 4,000 full-batch passes once 40 samples are there, then clamped.
inline constexpr std::size_t kMinFitSamples = 40;
inline constexpr int kFitPasses = 4000;
inline constexpr double kFitRate = 0.05;
bot::models::remote::Fit fit_calibration(const std::vector<std::pair<double, bool>>& samples);
std::string fit_json(const bot::models::remote::Fit& fit);

// The scrapbook level band of a character of level `level`.
struct TargetBand {
  std::uint32_t upper = 0;
  std::uint32_t lower = 0;
  bool has_lower = true;
  bool contains(std::uint32_t level) const { return level <= upper && (!has_lower || level >= lower); }
};
TargetBand target_band(std::uint16_t level, std::uint16_t max_level_diff, std::uint16_t min_level_diff,
                       bool scrapbook_mode);
inline constexpr std::size_t kMaxShownTargets = 250;

// The shared index's statistics answer: none when it does not read as one.
struct SharedIndexRow {
  std::string server;
  std::uint64_t players = 0;
};
struct SharedIndexStats {
  std::vector<SharedIndexRow> servers;
  std::uint64_t players = 0;
};
// Far beyond a list of every game server; a longer answer fails while it arrives.
inline constexpr std::size_t kMaxSharedStatsBytes = std::size_t{1} << 20;
inline constexpr std::uint32_t kSharedStatsDepthBudget = 16;
std::optional<SharedIndexStats> parse_shared_index_stats(std::string_view body);

// The tail of the names file that `get_hof_names` returns.
inline constexpr std::uintmax_t kMaxHofNamesBytes = 1'048'576;

// --- the commands -----------------------------------------------------------------------------------

CommandResult get_battle_history(CommandContext& call, const dispatch::args::get_battle_history& args);
CommandResult get_battle_history(CommandContext& call, const nlohmann::json& args);
CommandResult clear_battle_history(CommandContext& call, const dispatch::args::clear_battle_history& args);
CommandResult clear_battle_history(CommandContext& call, const nlohmann::json& args);
CommandResult get_arena_win_streak(CommandContext& call, const dispatch::args::get_arena_win_streak& args);
CommandResult get_arena_win_streak(CommandContext& call, const nlohmann::json& args);
CommandResult get_analytics(CommandContext& call, const dispatch::args::get_analytics& args);
CommandResult get_analytics(CommandContext& call, const nlohmann::json& args);
CommandResult clear_analytics(CommandContext& call, const dispatch::args::clear_analytics& args);
CommandResult clear_analytics(CommandContext& call, const nlohmann::json& args);
CommandResult get_fight_calibration(CommandContext& call, const dispatch::args::get_fight_calibration& args);
CommandResult get_fight_calibration(CommandContext& call, const nlohmann::json& args);
CommandResult reset_fight_calibration(CommandContext& call,
                                      const dispatch::args::reset_fight_calibration& args);
CommandResult reset_fight_calibration(CommandContext& call, const nlohmann::json& args);
CommandResult get_combat_decision(CommandContext& call, const dispatch::args::get_combat_decision& args);
CommandResult get_combat_decision(CommandContext& call, const nlohmann::json& args);
CommandResult get_scrapbook_targets(CommandContext& call, const dispatch::args::get_scrapbook_targets& args);
CommandResult get_scrapbook_targets(CommandContext& call, const nlohmann::json& args);
CommandResult get_scrapbook_cache_count(CommandContext& call,
                                        const dispatch::args::get_scrapbook_cache_count& args);
CommandResult get_scrapbook_cache_count(CommandContext& call, const nlohmann::json& args);
CommandResult reset_scrapbook_cache(CommandContext& call, const dispatch::args::reset_scrapbook_cache& args);
CommandResult reset_scrapbook_cache(CommandContext& call, const nlohmann::json& args);
CommandResult get_hof_names(CommandContext& call, const dispatch::args::get_hof_names& args);
CommandResult get_hof_names(CommandContext& call, const nlohmann::json& args);
CommandResult clear_hof_names(CommandContext& call, const dispatch::args::clear_hof_names& args);
CommandResult clear_hof_names(CommandContext& call, const nlohmann::json& args);
CommandResult guild_overview(CommandContext& call, const dispatch::args::guild_overview& args);
CommandResult guild_overview(CommandContext& call, const nlohmann::json& args);
CommandResult guild_members(CommandContext& call, const dispatch::args::guild_members& args);
CommandResult guild_members(CommandContext& call, const nlohmann::json& args);
CommandResult guild_matchup(CommandContext& call, const dispatch::args::guild_matchup& args);
CommandResult guild_matchup(CommandContext& call, const nlohmann::json& args);
CommandResult shared_index_size(CommandContext& call, const dispatch::args::shared_index_size& args);
CommandResult shared_index_size(CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands::analytics
