/*
 * Builds the JSON view of a character's server-start plan: the current phase, what blocks it, a
 * row for each phase, the guild and scrapbook figures beside their targets, and the modules held
 * back. The command handler collects config, counters and progress from one session and passes
 * them to the view builder, which works from its arguments alone. The phase is worked out once,
 * and the rows, the blocking text and the held-back list all use that value, so they agree with
 * each other.
 */
#include "app/commands/server_start_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <shared_mutex>

#include "app/bot/arena/scrapbook_marks.hpp"
#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/server_start.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/commands/character.hpp"
#include "app/commands/session_view.hpp"
#include "app/config/settings_enums.hpp"
#include "app/dispatch/args.hpp"
#include "app/state.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::commands::server_start_view {

namespace {

using dispatch::ReplyJson;
using tovik_sf_lib::bot::ServerStartPhase;

// The key is the fixed word for programs, the label the text to show.
struct OpeningPhaseName {
  ServerStartPhase phase;
  const char* key;
  const char* label;
};
// The view builder indexes this table with the phase's numeric value, so the rows must stand in
// the order of the enum, with no gaps. A new phase needs its row at the matching place and a case
// in the switch below.
constexpr std::array<OpeningPhaseName, 5> kOpeningPhases = {
    {{ServerStartPhase::Preparation, "preparation", "Preparation"},
     {ServerStartPhase::Arena, "arena", "Arena"},
     {ServerStartPhase::Scrapbook, "scrapbook", "Scrapbook"},
     {ServerStartPhase::Dungeons, "dungeons", "Dungeons"},
     {ServerStartPhase::Expansion, "expansion", "Expansion"}}};

// min(100, part × 10000 ÷ max(whole, 1) ÷ 100), in 64 bits so no member count can wrap.
std::uint8_t opening_percent(std::uint64_t part, std::uint64_t whole) {
  // Division rounds down, so 100 appears only once the target is reached: 199 of 200 gives 9950,
  // then 99. A target of 0 counts as 1, so 0 of 0 is 0 and 3 of 0 is 300, capped to 100. The cap
  // also keeps the result within 8 bits.
  return static_cast<std::uint8_t>(
      std::min<std::uint64_t>(100, part * 10'000 / std::max<std::uint64_t>(whole, 1) / 100));
}

// Detail and percent are filled in for a row whatever its state, so phases ahead already show
// their figures. Percent stays null for phases that have no number to measure against.
ReplyJson opening_phase_row(const OpeningPhaseName& name, ServerStartPhase current,
                            const tovik_sf_lib::bot::ServerStartProgress& progress,
                            const config::BotConfig& config) {
  ReplyJson row = ReplyJson::object();
  row["key"] = name.key;
  row["label"] = name.label;
  // Relies on the enum's order being the order of the plan. With Scrapbook current, Preparation
  // and Arena are "done" and Dungeons and Expansion "ahead". Only the position counts, not the
  // row's own figures.
  row["state"] = name.phase < current ? "done" : name.phase == current ? "current" : "ahead";
  ReplyJson percent = nullptr;
  ReplyJson detail = nullptr;
  switch (name.phase) {
    case ServerStartPhase::Preparation:
      detail =
          fmt::format("{} members, Instructor {}/{}, Treasure {}/{}", progress.members, progress.instructor,
                      config.ss_instructor_target, progress.treasure, config.ss_treasure_target);
      // Measures the members alone; the row can show 100 while Instructor or Treasure in the
      // detail is still below its target.
      percent = opening_percent(progress.members, config.ss_guild_min_members);
      break;
    case ServerStartPhase::Arena:
      detail = progress.has_album ? "The album is bought" : "Fighting until the album can be bought";
      break;
    case ServerStartPhase::Scrapbook:
      // The detail shows the raw number, which may pass the target while the percent stops at 100.
      detail = fmt::format("{} of {} collected", progress.album_items, config.ss_scrapbook_target_items);
      percent = opening_percent(progress.album_items, config.ss_scrapbook_target_items);
      break;
    case ServerStartPhase::Dungeons:
      detail = fmt::format("{} still open", progress.dungeons_open);
      break;
    case ServerStartPhase::Expansion:
      detail = "Everything the character has grown into";
      break;
  }
  row["percent"] = std::move(percent);
  row["detail"] = std::move(detail);
  return row;
}

}  // namespace

// The whole view is filled in even when the plan is switched off; "enabled" is what tells the
// reader so.
ReplyJson server_start_view(const tovik_sf_lib::bot::ServerStartProgress& progress,
                            const config::BotConfig& config, std::uint32_t mushroom_fights_today,
                            std::uint32_t push_spent) {
  const auto phase = tovik_sf_lib::bot::server_start_phase(progress, config);
  const auto& name = kOpeningPhases[static_cast<std::size_t>(phase)];
  ReplyJson out = ReplyJson::object();
  out["enabled"] = config.server_start_enabled;
  out["phase"] = name.key;
  out["phase_label"] = name.label;
  const auto blocking = tovik_sf_lib::bot::server_start_phase_status(progress, config, phase);
  // Null when the phase has no status text to report.
  out["blocking"] = blocking ? ReplyJson(*blocking) : ReplyJson(nullptr);
  ReplyJson phases = ReplyJson::array();
  for (const auto& each : kOpeningPhases)
    phases.push_back(opening_phase_row(each, phase, progress, config));
  out["phases"] = std::move(phases);
  out["in_guild"] = progress.in_guild;
  out["guild_members"] = progress.members;
  out["guild_min_members"] = config.ss_guild_min_members;
  out["instructor"] = progress.instructor;
  out["instructor_target"] = config.ss_instructor_target;
  out["treasure"] = progress.treasure;
  out["treasure_target"] = config.ss_treasure_target;
  out["has_scrapbook"] = progress.has_album;
  out["scrapbook_items"] = progress.album_items;
  out["scrapbook_target"] = config.ss_scrapbook_target_items;
  // Hundredths of a percent of the whole scrapbook, not of the target: 500 of 2000 items gives
  // 2500, meaning 25.00 percent. It therefore differs from the Scrapbook row's percent. The
  // product is formed in 64 bits, and a total of 0 gives 0 instead of a division by zero.
  out["scrapbook_percent_x100"] = config.ss_scrapbook_total == 0
                                      ? 0u
                                      : static_cast<std::uint32_t>(std::uint64_t{progress.album_items} *
                                                                   10'000 / config.ss_scrapbook_total);
  out["scrapbook_total"] = config.ss_scrapbook_total;
  out["dungeons_open"] = progress.dungeons_open;
  out["mushroom_fights_today"] = mushroom_fights_today;
  out["mushroom_fights_max"] = config.ss_mushrooms_per_day;
  out["mushroom_fights_on"] = config.ss_use_mushrooms;
  out["push_target_pct"] = config.ss_album_target_pct;
  out["push_spent"] = push_spent;
  out["push_budget"] = config.ss_album_push_mushrooms;
  ReplyJson held = ReplyJson::array();
  // Walks the default module order, so the list comes out in that order whatever order the
  // character itself uses. Whether a module is held back depends on the phase and the config, not
  // on the progress figures directly.
  for (const auto module : tovik_sf_lib::bot::default_module_order())
    if (tovik_sf_lib::bot::server_start_holds_back(module, phase, config))
      held.push_back(std::string(config::module_setting_word(module)));
  out["held_back"] = std::move(held);
  return out;
}

dispatch::CommandResult get_server_start_view(dispatch::CommandContext& call,
                                              const dispatch::args::get_server_start_view& args) {
  // The lambda gets the session found for the index, and everything read from it is used before
  // the lambda returns; only the finished reply leaves.
  return view_of_session(
      *call.state, args.index, [](tovik_sf_core::session::Session& session) -> dispatch::CommandResult {
        const auto config = config_for_character(session.server_url.text, session.label());
        // Both scrapbook lookups use this one key, so the fights of today and the mushrooms spent
        // belong to the same character. The config is found differently, by server address and
        // label.
        const auto key = session_key(session);
        auto& album = tovik_sf_lib::bot::process_registries().album;
        const auto fights = album.daily_counter_today(key);
        const auto spent = album.album_push_state(key).spent;
        return server_start_view(tovik_sf_lib::bot::server_start_progress(*session.game_state), config,
                                 fights, spent);
      });
}

}  // namespace tovik_sf_lib::commands::server_start_view
