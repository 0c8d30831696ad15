/*
 * Joins the fixed achievement catalogue with the progress in one session's game state and returns
 * the result as JSON. The session's lock is held in shared mode while the rows are built, because
 * they read the game state in place.
 */
#include "app/commands/achievements.hpp"

#include <shared_mutex>

#include "app/bot/daily/achievement_catalogue.hpp"
#include "app/commands/character.hpp"
#include "app/config/methods.hpp"
#include "app/dispatch/args.hpp"
#include "app/state.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::commands::achievements {

dispatch::CommandResult get_achievements(dispatch::CommandContext& call,
                                         const dispatch::args::get_achievements& args) {
  using dispatch::ReplyJson;
  const auto slot = session_at(*call.state->sessions, args.index);
  if (!slot) return std::unexpected(std::string(kInvalidSessionIndex));
  // Read before the session is locked, so the file access does not hold up others waiting for that
  // lock.
  const bool engine_enabled = config::methods::load_bot_config(config_storage()).achievement_engine_enabled;

  std::shared_lock lock(slot->lock);
  if (!slot->session || !slot->session->game_state)
    return std::unexpected(std::string("Game state not loaded yet: open the account first"));
  const auto& reported = slot->session->game_state->achievements;
  std::uint64_t earned = 0;
  ReplyJson rows = ReplyJson::array();
  for (const auto& row : tovik_sf_lib::bot::ACHIEVEMENT_CATALOGUE) {
    // Catalogue rows beyond the reported list are left out, which also guards the index access
    // below.
    if (row.index >= reported.size()) continue;
    const auto& entry = reported[row.index];
    earned += entry.achieved;
    ReplyJson out = ReplyJson::object();
    out["idx"] = row.index;
    out["name"] = row.name;
    out["requirement"] = row.requirement;
    out["driver"] = tovik_sf_lib::bot::achievement_driver_name(row.driver);
    out["pursuit"] = tovik_sf_lib::bot::achievement_pursuit_name(row.pursuit);
    out["achieved"] = entry.achieved;
    out["progress"] = entry.progress;
    rows.push_back(std::move(out));
  }
  // The catalogue holds every index below its length, so the unnamed ones are those past it.
  ReplyJson unnamed = ReplyJson::array();
  // If the catalogue held 100 entries and the game reported 103, this would list 100, 101 and 102.
  for (std::uint64_t i = tovik_sf_lib::bot::kAchievementCount; i < reported.size(); ++i)
    unnamed.push_back(i);

  ReplyJson reply = ReplyJson::object();
  reply["earned"] = earned;
  // Counts the rows built above, so it can be smaller than the catalogue and differ from the
  // reported count.
  reply["total"] = rows.size();
  reply["reported"] = reported.size();
  reply["unnamed"] = std::move(unnamed);
  reply["engine_enabled"] = engine_enabled;
  reply["rows"] = std::move(rows);
  return reply;
}

}  // namespace tovik_sf_lib::commands::achievements
