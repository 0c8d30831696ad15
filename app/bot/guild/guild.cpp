/*
 * Runs one cycle of guild chores for a character as an ordered chain of steps. guild_module()
 * wraps guild_module_run(), which takes the session lock, fills a GuildRun and hands it to
 * guild_run(). The steps return an optional result: nullopt passes control on, while a value,
 * success or error, ends the run. What must outlast a run, such as ready-ups made, latches, daily
 * counts, pauses and log throttles, lives in the registries behind day.regs under keys built from
 * run.key. A send may change or drop the game state, so state() and guild() are asked again
 * afterwards.
 */
#include "app/bot/guild/guild.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <optional>

#include "app/bot/engine/locked_session.hpp"
#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/engine/server_start.hpp"
#include "app/bot/guild/guild_adviser.hpp"
#include "app/bot/guild/guild_fights.hpp"
#include "app/bot/guild/guild_portal.hpp"
#include "app/bot/guild/guild_rules.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/shared/dungeon_parking.hpp"
#include "core/log.hpp"
#include "core/rfc3339.hpp"
#include "core/session.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::guild {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
using tovik_sf_core::command::Command;
using tovik_sf_core::command::GuildSkill;
namespace gs = tovik_sf_core::gamestate;
using tovik_sf_core::GameError;
using tovik_sf_core::LocalDateTime;

auto guild_log() {
  return tovik_sf_core::log::get("tovik_sf_lib::bot::guild");
}

// One run: the locked session, the settings and the times read once at its start.
struct GuildRun {
  module_run::DayContext& day;
  // The session behind the port in day, kept for CaptureScope, which needs its answer fields.
  // Commands go through send() instead, so that the port can hold them.
  tovik_sf_core::session::Session& session;
  const config::BotConfig& c;
  std::string key;
  std::string name;
  std::string server;
  // Local wall time, compared with the dates in the game state. now_sys and now_stamp, its whole
  // seconds since the epoch, serve configured instants and waits. None of them moves on while
  // sends take time, so late steps judge by the same moment as early ones.
  LocalDateTime now;
  std::chrono::system_clock::time_point now_sys;
  std::int64_t now_stamp = 0;
  // The opening's founding or skill raise was held: the run's own founding and raises wait with it.
  bool opening_held = false;

  gs::GameState* state() { return day.state(); }
  // Null both without a game state and for a character with no guild. The pointer reaches into the
  // state, so don't keep it across a send.
  const gs::Guild* guild() {
    auto* s = state();
    return s && s->guild ? &*s->guild : nullptr;
  }
  ModuleResult send(const Command& command) { return day.session.send(command); }
  // The names in braces in text are filled from params, as in "Invited {who} to the guild" with a
  // "who" entry. The kind is fixed to "success", so refusals belong in the log instead.
  void event(std::string_view text, activity_events::Params params = {}) {
    day.regs.activity_events.push_activity_event(key, text, "success", std::move(params));
  }
  // An unknown next attack time counts as not ready, and so does one equal to now. The raid, the
  // favourite attack and the adviser all ask here first.
  bool attack_ready() {
    const auto* g = guild();
    return g && g->next_attack_possible && *g->next_attack_possible < now;
  }
  // Asks the guard about spending exactly one mushroom. It dereferences the state unchecked, so
  // callers must know that there is one.
  bool may_spend_one() {
    return day.regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(*state()), c, key, 1);
  }
};

// Rewraps the time as the date library's own local type with the same count, so no zone shift
// takes place. Seconds are dropped, not rounded: 19:59:59 prints as 19:59.
std::string guild_hhmm(LocalDateTime when) {
  return date::format("%H:%M",
                      date::local_seconds{std::chrono::floor<std::chrono::seconds>(when).time_since_epoch()});
}

// Restores the answer capture as it was before the ready-up on every way out, and drops what this
// run captured: a captured answer may be a login answer and is never kept or logged.
class CaptureScope {
 public:
  // Saves the old flag before setting it, and clears any earlier answer so that take() cannot hand
  // out one from before the scope.
  explicit CaptureScope(tovik_sf_core::session::Session& session)
      : session_(session), was_on_(session.keep_last_answer) {
    session_.keep_last_answer = true;
    session_.last_answer.reset();
  }
  ~CaptureScope() {
    session_.keep_last_answer = was_on_;
    session_.last_answer.reset();
  }
  CaptureScope(const CaptureScope&) = delete;
  CaptureScope& operator=(const CaptureScope&) = delete;
  // The text the last send captured, moved out.
  std::optional<std::string> take() { return std::exchange(session_.last_answer, std::nullopt); }

 private:
  tovik_sf_core::session::Session& session_;
  bool was_on_;
};

// Steps 9 and 10: nothing when the run goes on.
std::optional<ModuleResult> guild_ready_up(GuildRun& run, bool attack) {
  const auto& c = run.c;
  // Each side needs both of its settings on: the automatic one and the matching guild fights one.
  const bool on =
      attack ? c.auto_guild_attack && c.guild_fights_attack : c.auto_guild_defense && c.guild_fights_def;
  const auto* guild = run.guild();
  if (!on || !guild) return std::nullopt;
  const auto& battle = attack ? guild->attacking : guild->defending;
  // A fight whose time has come, even to the very instant, is no longer readied for.
  if (!battle || !(battle->date > run.now)) return std::nullopt;
  const std::string side = attack ? "attack" : "defence";
  const auto battle_stamp = guild_fights::local_stamp(battle->date);
  const auto battle_time = LocalDateTime{battle->date};
  // The key holds the side and the fight's time, so a new fight, or one on the other side, starts
  // with a fresh memory.
  const auto memory_key = guild_fights::guild_fight_key(run.key, attack, battle_stamp);
  auto& memory = run.day.regs.guild_fights;
  // The first sighting must be remembered across runs because the wait is counted from it.
  // Counting from now_stamp would push the ready time ahead on every cycle.
  const auto [first_seen, newly] = memory.guild_fight_first_seen(memory_key, run.now_stamp);
  // The jitter comes from the character's name and the fight's time, not from a fresh random draw,
  // so later cycles feed in the same values and don't shift the moment.
  const auto ready_at =
      guild_fights::ready_up_time(first_seen, battle_stamp, c.guild_min_wait_mins, c.guild_max_wait_mins,
                                  guild_fights::ready_jitter_hash(run.state()->character.name, battle_stamp));
  if (!guild_fights::ready_up_needed(memory, run.day.regs.log_gate, *run.state(), attack, memory_key,
                                     run.now_stamp)) {
    guild_log()->debug("Guild: already readied up for the {}", side);
    return std::nullopt;
  }
  const std::chrono::system_clock::time_point ready_instant{std::chrono::seconds(ready_at)};
  if (run.now_sys < ready_instant) {
    // duration_cast drops the rest: a wait of 90 seconds is logged as 1 min, one of 40 seconds as
    // 0 min.
    const auto minutes =
        std::chrono::duration_cast<std::chrono::minutes>(ready_instant - run.now_sys).count();
    const auto line =
        fmt::format("Guild: readying up for the {} in {} min (fight at {}, first seen {})", side, minutes,
                    guild_hhmm(battle_time), guild_hhmm(guild_fights::local_of_stamp(first_seen)));
    // Only the first sighting is logged at info level; the cycles that follow while waiting would
    // otherwise repeat the line.
    if (newly)
      guild_log()->info("{}", line);
    else
      guild_log()->debug("{}", line);
    return std::nullopt;
  }
  guild_log()->info("Guild: readying up for the {}", side);
  // Copied, because the sends below may change the state that guild points into.
  const auto guild_name = guild->name;
  std::optional<std::string> before;
  std::optional<std::string> after;
  ModuleResult joined;
  {
    CaptureScope capture(run.session);
    // The guild view before the join is the baseline for the diff. A failed view leaves before
    // empty, which only skips the diff and doesn't stop the join.
    if (!guild_name.empty() && run.send(cmd::ViewGuild{guild_name})) before = capture.take();
    // Drops whatever a failed view may have left, so that it is not taken for the answer to the
    // join.
    capture.take();
    if (attack)
      joined = run.send(cmd::GuildJoinAttack{});
    else
      joined = run.send(cmd::GuildJoinDefense{});
    // Taken before the scope closes, since the destructor clears the captured answer.
    after = capture.take();
  }
  if (!joined) {
    // A ready-up made by hand, or a memory lost: the game says so, and the memory catches up.
    const auto text = tovik_sf_core::wire::unicode_lower(log_gate::error_text(joined.error()));
    // The text was lowered first, so the match ignores case. Any other refusal goes back as the
    // run's result without being remembered, so a later cycle tries again.
    if (text.find("already") == std::string::npos) return joined;
    guild_log()->info("Guild: the game says the {} ready-up was already made; remembered", side);
    memory.remember_guild_fight(memory_key, run.now_stamp);
    return ModuleResult{};
  }
  // The send may have left no state, so the name from the run's context stands in.
  const auto& own_name = run.state() ? run.state()->character.name : run.name;
  if (after) {
    guild_log()->info("Guild: the {} answer says: {}", side,
                      guild_fights::group_answer_probe(*after, own_name));
    if (before)
      guild_log()->info("Guild: the {} command changed: {}", side,
                        guild_fights::group_answer_diff(*before, *after));
  }
  memory.remember_guild_fight(memory_key, run.now_stamp);
  return joined;
}

// Step 7: nothing when the run goes on.
std::optional<ModuleResult> guild_portal_step(GuildRun& run) {
  const auto& c = run.c;
  // Not checked for null, and neither is state->guild below: guild_run() returns before this step
  // when either is missing.
  auto* state = run.state();
  if (!c.auto_guild_portal || state->character.level < kPortalLevel ||
      !run.day.regs.portal_latch.portal_latch_allows(run.key, run.now_stamp))
    return std::nullopt;
  const auto& portal = state->guild->portal;
  if (portal.defeated_count >= kPortalBosses) {
    // The throttle key carries run.key, so one character's message doesn't silence another's.
    if (run.day.regs.log_gate.log_throttled(fmt::format("{}|portal_finished", run.key), 1'440))
      guild_log()->info("Guild: the guild portal is finished ({} of {} beaten), nothing left to fight",
                        portal.defeated_count, kPortalBosses);
    return std::nullopt;
  }
  if (portal.life_percentage == 0) return std::nullopt;
  if (c.guild_portal_after_quests && !dungeon::quests_done_for_today(run.day, *state)) {
    guild_log()->debug(
        "Guild: holding the guild portal until questing is done for the day (\"after quests\" is on)");
    return std::nullopt;
  }
  if (guild_fights::member_day_matches(*state, run.server, run.now)) return std::nullopt;
  guild_log()->info("Guild: fighting the guild portal (free, once per day)");
  const auto fought = run.send(cmd::GuildPortalBattle{});
  // Works out how long to latch the portal after the battle was sent. The server's time difference
  // is added first, because the wait runs to the server's midnight and not the local one. Without
  // a state that difference is unknown, and the shorter-lived retry constant is used.
  const auto span = [&] {
    const auto* now_state = run.state();
    if (!now_state) return kPortalRetrySecs;
    return portal_latch_span(run.now + std::chrono::seconds(now_state->server_time_diff));
  };
  if (fought) {
    run.event("Fought the daily Guild Portal");
    // Latched on success as well as on refusal, so that the next cycles don't send the battle
    // again.
    run.day.regs.portal_latch.portal_latch_set(run.key, run.now_stamp, span());
    return ModuleResult{};
  }
  const auto text = log_gate::error_text(fought.error());
  // A refusal that means "once a day" latches past midnight like a win. Any other refusal only
  // waits kPortalRetrySecs, and the run goes on to the later steps.
  const bool daily = dungeon::is_once_a_day_refusal(tovik_sf_core::wire::unicode_lower(text));
  run.day.regs.portal_latch.portal_latch_set(run.key, run.now_stamp, daily ? span() : kPortalRetrySecs);
  guild_log()->debug("Guild: the portal was refused ({}), carrying on", text);
  return std::nullopt;
}

// Tries the raid set for one date, then the weekly raid, then a favourite guild, and sends at most
// one. Nothing here records that a window was used: attack_ready() alone keeps a later cycle in
// the same window from sending again.
std::optional<ModuleResult> guild_raid_steps(GuildRun& run) {
  const auto& c = run.c;
  if (c.start_guild_raid) {
    // A date that doesn't parse skips the one-off raid without an error, and the weekly one is
    // still looked at.
    if (const auto at = tovik_sf_core::parse_rfc3339(c.start_guild_raid_datetime)) {
      const auto from = std::chrono::time_point_cast<std::chrono::system_clock::duration>(*at);
      // The window includes its start and excludes its end, so a run that begins exactly
      // kRaidWindowSecs late sends nothing.
      if (run.now_sys >= from && run.now_sys < from + std::chrono::seconds(kRaidWindowSecs) &&
          run.attack_ready())
        return run.send(cmd::GuildRaid{});
    }
  }
  // Zero in either setting means that no weekly raid is set.
  if (c.start_reoccurring_guild_raid_day != 0 && c.start_reoccurring_guild_raid_time != 0) {
    const auto occurrence = weekly_raid_occurrence(run.now_stamp, c.start_reoccurring_guild_raid_day,
                                                   c.start_reoccurring_guild_raid_time);
    const std::chrono::system_clock::time_point from{std::chrono::seconds(occurrence)};
    // Only the end is checked, because weekly_raid_occurrence() never returns a time after
    // now_stamp.
    if (run.now_sys < from + std::chrono::seconds(kRaidWindowSecs) && run.attack_ready())
      return run.send(cmd::GuildRaid{});
  }
  // The two start times share one target, the first guild in the list. Checking for an empty list
  // first is what makes front() valid.
  if (!c.guild_fights_favorite_guilds.empty() && run.attack_ready() &&
      ((c.start_guild_fight_1 && favourite_attack_due(run.now, c.start_guild_fights_time_1)) ||
       (c.start_guild_fight_2 && favourite_attack_due(run.now, c.start_guild_fights_time_2))))
    return run.send(cmd::GuildAttack{c.guild_fights_favorite_guilds.front()});
  return std::nullopt;
}

// Sets the guild's description from the template when rank, interval and content allow it. It
// relies on guild_run() having found a guild and a state.
std::optional<ModuleResult> guild_description_step(GuildRun& run) {
  const auto& c = run.c;
  const auto* guild = run.guild();
  if (!c.guild_auto_info || tovik_sf_core::trim_white_space(c.guild_info_text).empty()) return std::nullopt;
  if (!guild_rules::may_command(guild_rules::member_rank_name(guild->members, run.name))) return std::nullopt;
  // The gate is asked before the emblem and the text are compared, so those exits use up the
  // interval too. Only a held send gives it back.
  if (!run.day.regs.guild_marks.once_per_interval(guild_rules::GuildMarks::Gate::Description, run.key,
                                                  guild_rules::kDescriptionIntervalSecs))
    return std::nullopt;
  std::string text = c.guild_info_text;
  const auto level = std::to_string(run.state()->character.level);
  // Filled in before the cut, so the limit applies to the final text and the cut can't split the
  // placeholder.
  guild_rules::replace_all(text, "{level}", level);
  text = first_chars(text, kDescriptionChars);
  // The command carries the emblem together with the text, so without a known emblem there is
  // nothing proper to send along.
  if (tovik_sf_core::trim_white_space(guild->emblem.raw).empty()) {
    guild_log()->debug("Guild: no emblem yet, so the description is left alone");
    return std::nullopt;
  }
  // Both sides are trimmed, so a difference in outer white space alone doesn't cause another send.
  if (tovik_sf_core::trim_white_space(guild->description) == tovik_sf_core::trim_white_space(text))
    return std::nullopt;
  auto sent = module_run::send_with_line(
      run.day.session, cmd::GuildSetInfo{std::move(text), tovik_sf_core::command::Emblem{guild->emblem.raw}},
      [] { guild_log()->info("Guild: setting the description"); });
  if (module_run::held(sent)) {
    // Nothing was tried: the day's attempt is still to come, and the invitations get their turn.
    run.day.regs.guild_marks.release(guild_rules::GuildMarks::Gate::Description, run.key);
    return std::nullopt;
  }
  return sent;
}

// Invites at most one player per run. Whatever the game answers, a sent invitation ends the run as
// a success, so a refusal never shows up as the module's error.
std::optional<ModuleResult> guild_invite_step(GuildRun& run) {
  const auto& c = run.c;
  const auto* guild = run.guild();
  auto& marks = run.day.regs.guild_marks;
  const auto today = guild_fights::local_date_of(run.now);
  const auto pause_key = fmt::format("guild_invite|{}", run.key);
  if (!c.guild_auto_invite || c.guild_invite_max_per_day == 0 || guild->members.size() >= kGuildFull ||
      !guild_rules::may_command(guild_rules::member_rank_name(guild->members, run.name)) ||
      marks.invites_left_today(run.key, c.guild_invite_max_per_day, today) == 0 ||
      run.day.regs.cooldowns.cooldown_active(pause_key, std::chrono::seconds(kInvitePauseSecs)))
    return std::nullopt;
  const auto who =
      guild_rules::next_invite_candidate(marks, run.day.regs.hof_caches, run.key, guild->members,
                                         run.state()->character.level, c.guild_invite_level_spread);
  if (!who) return std::nullopt;
  // Held, nobody is invited: nothing is counted, the player is not passed over, and nobody else is
  // asked in this run.
  if (module_run::port_holds(run.day.session, cmd::GuildInvitePlayer{*who})) return std::nullopt;
  guild_log()->info("Guild: inviting {}, who the crawler saw with no guild", *who);
  // Counted before the send and given back below if the game refuses, so the day's number covers
  // invitations that were accepted.
  marks.count_invite(run.key, *who, today);
  const auto sent = run.send(cmd::GuildInvitePlayer{*who});
  if (sent) {
    // Raised once the game took it, so a refused invitation never shows as sent.
    run.event("Invited {who} to the guild", {{"who", *who}});
    return ModuleResult{};
  }
  marks.uncount_invite(run.key);
  const auto text = log_gate::error_text(sent.error());
  // A busy refusal concerns this character and not the invited player, so all inviting pauses.
  // Other refusals set no pause, and the next cycle may ask somebody else.
  if (guild_rules::is_busy_refusal(text)) {
    run.day.regs.cooldowns.cooldown_mark(pause_key);
    guild_log()->info(
        "Guild: the game is not taking invites from this character right now, trying again in {}m",
        kInvitePauseSecs / 60);
  } else {
    guild_log()->debug("Guild: that invite did not go through ({}), trying somebody else", text);
  }
  return ModuleResult{};
}

// Fetches the list of targets first, then lets the adviser judge the state that this send left
// behind. A failed fetch ends the run with its error. Advice that is neither a raid nor an attack
// with a target passes control on.
std::optional<ModuleResult> guild_adviser_step(GuildRun& run) {
  const auto& c = run.c;
  if (!c.guild_adviser_auto || !run.attack_ready() ||
      !guild_rules::may_command(guild_rules::member_rank_name(run.guild()->members, run.name)))
    return std::nullopt;
  if (auto listed = run.send(cmd::GuildGetFightableTargets{}); !listed) return listed;
  // The fetch may have left no state, and the adviser needs one.
  if (!run.state()) return ModuleResult(std::unexpected(module_run::no_state()));
  const auto settings = guild_adviser::adviser_settings(c);
  const auto advice =
      guild_adviser::guild_adviser(*run.state(), run.day.regs.hof_caches, run.key, settings, run.now);
  if (advice && advice->next_move == "raid") {
    guild_log()->info("Guild: nothing on the board is worth attacking, taking the raid");
    return run.send(cmd::GuildRaid{});
  }
  if (advice && advice->next_move == "attack" && advice->target) {
    guild_log()->info("Guild: the adviser recommends attacking {}", *advice->target);
    run.event("Guild adviser: attacking {guild}", {{"guild", *advice->target}});
    return run.send(cmd::GuildAttack{*advice->target});
  }
  guild_log()->debug(
      "Guild: the adviser has nothing to act on this cycle, so the raid and the hydra get their turn");
  return std::nullopt;
}

// Fights the hydra for free when its cooldown is over and quests don't hold it back. Otherwise it
// may pay a mushroom late in the day for fights that would be left over.
std::optional<ModuleResult> guild_hydra_step(GuildRun& run) {
  const auto& c = run.c;
  const auto& guild = *run.guild();
  const auto& hydra = guild.hydra;
  const auto thirst = run.state()->tavern.thirst_for_adventure_sec;
  // The reason is tested before the throttle, so a run with nothing blocking the fight doesn't use
  // up the log slot.
  if (const auto reason = guild_rules::hydra_block_reason(guild, c.auto_guild_hydra,
                                                          c.guild_hydra_after_quests, thirst, run.now);
      reason && run.day.regs.log_gate.log_throttled(fmt::format("{}|hydra_warum", run.key), 60))
    guild_log()->info("Guild/hydra: nicht gekaempft, weil {}.", *reason);
  if (!c.auto_guild_hydra) {
    guild_log()->debug("Guild/hydra: skipped: \"Guild Hydra\" is off");
    return std::nullopt;
  }
  if (run.day.regs.log_gate.log_throttled(fmt::format("{}|hydra_diag", run.key), 10)) {
    guild_log()->debug(
        "Guild/hydra: remaining_fights={} pet_id={} next_battle={} life={}/{}", hydra.remaining_fights,
        guild.pet_id,
        hydra.next_battle
            ? date::format("%Y-%m-%d %H:%M:%S", date::local_seconds{hydra.next_battle->time_since_epoch()})
            : "none",
        hydra.current_life, hydra.max_life);
    if (hydra.remaining_fights == 0) guild_log()->debug("Guild/hydra: skipped: no fights left today");
    if (guild.pet_id == 0)
      guild_log()->debug(
          "Guild/hydra: skipped: no guild pet selected (pet_id is 0). If you do have a pet, the guild data "
          "has not "
          "been fetched yet this session.");
  }
  // Stands outside the throttled block above, so the step still ends here when the diagnosis isn't
  // printed.
  if (hydra.remaining_fights == 0 || guild.pet_id == 0) return std::nullopt;
  if (hydra.next_battle && *hydra.next_battle > run.now) {
    guild_log()->debug(
        "Guild/hydra: waiting for the cooldown, next fight at {}",
        date::format("%Y-%m-%d %H:%M:%S", date::local_seconds{hydra.next_battle->time_since_epoch()}));
  } else if (guild_rules::hydra_held_for_quests(c.guild_hydra_after_quests, thirst, run.now)) {
    guild_log()->debug(
        "Guild/hydra: holding until questing is done (\"after quests\" is on, thirst {}s left)", thirst);
  } else {
    guild_log()->info("Guild: fighting the guild hydra");
    return run.send(cmd::GuildPetBattle{false});
  }
  // 23:55 as seconds of the day, which leaves the last five minutes out of the count.
  constexpr std::int64_t kRushUntil = 86'100;
  const auto left = kRushUntil - guild_fights::seconds_of_day(run.now);
  // Whole hours left, one fight reckoned per hour. At 20:55, 86100 - 75300 = 10800 seconds gives
  // 3, so four remaining fights justify a rush and three don't. From 23:55 on it is 0, and any
  // remaining fight qualifies.
  const auto hours = left > 0 ? left / 3600 : 0;
  // Reached from both waiting cases, so a rush can also override the hold for quests. The mushroom
  // guard is asked last, once a fight is really wanted.
  if (c.guild_hydra_rush_before_midnight && hydra.remaining_fights > hours && run.may_spend_one())
    return run.send(cmd::GuildPetBattle{true});
  return std::nullopt;
}

std::optional<ModuleResult> guild_catapult_step(GuildRun& run) {
  const auto& c = run.c;
  if (!c.guild_donate_mushrooms || !run.may_spend_one()) return std::nullopt;
  const auto& action = run.state()->tavern.current_action;
  // A city guard shift counts only from six hours up and while it is still running; one whose end
  // has passed no longer does.
  const bool long_shift = action.kind == gs::CurrentAction::Kind::CityGuard && action.hours >= 6 &&
                          action.busy_until && *action.busy_until > run.now;
  if (c.guild_donate_long_cityguard_only && !long_shift) return std::nullopt;
  const auto today = guild_fights::local_date_of(run.now);
  if (run.day.regs.guild_marks.catapult_full_today(run.key, today)) return std::nullopt;
  const auto loaded = run.send(cmd::GuildLoadMushrooms{});
  if (loaded) return loaded;
  // Held, nothing was loaded and the catapult is not known to be full: on to the skills.
  if (module_run::held(loaded.error())) return std::nullopt;
  // This match is case-sensitive. Any other refusal ends the run with the error and leaves the
  // catapult unmarked, so a later cycle may try again.
  if (log_gate::error_text(loaded.error()).find("catapult max") == std::string::npos) return loaded;
  run.day.regs.guild_marks.mark_catapult_full(run.key, today);
  guild_log()->info("Guild: the catapult is full; no more mushrooms to load today");
  return ModuleResult{};
}

std::optional<ModuleResult> guild_skill_step(GuildRun& run) {
  const auto& c = run.c;
  if (run.opening_held) return std::nullopt;
  const bool always_mushrooms = tovik_sf_core::wire::server_rules_for_url(run.server).guild_upgrade_cost ==
                                tovik_sf_core::protocol::GuildUpgradeCost::AlwaysMushrooms;
  guild_rules::SkillRaiseContext context{run.day.regs.log_gate, run.day.regs.mushroom_guard};
  // The order is the priority: the first skill that is switched on and yields a raise is sent, and
  // the others wait for a later run.
  const std::pair<bool, GuildSkill> skills[] = {{c.guild_upgrade_treasure, GuildSkill::Treasure},
                                                {c.guild_upgrade_master, GuildSkill::Instructor},
                                                {c.guild_upgrade_pet, GuildSkill::Pet}};
  for (const auto& [on, skill] : skills) {
    if (!on) continue;
    // A held raise ends the run with it: the next skill is no stand-in for this one.
    if (auto raise = guild_rules::guild_skill_upgrade(context, run.key, *run.guild(), skill, c, *run.state(),
                                                      always_mushrooms))
      return run.send(*raise);
  }
  return std::nullopt;
}

// The order of the steps decides who gets the attack slot: dated and weekly raids first, then a
// favourite, the adviser, and last the plain raid. State and guild are checked again between steps
// because the steps dereference them.
ModuleResult guild_run(GuildRun& run) {
  const auto& c = run.c;
  // 3. The opening's guild command goes alone. Held, it does nothing this cycle and the run goes on
  // without it.
  if (auto* state = run.state()) {
    if (auto command = server_start_guild_step(run.day.regs.no_guild_timer, run.day.clock.steady_now(),
                                               *state, c, run.key, run.name, run.server)) {
      auto sent = module_run::send_with_line(run.day.session, *command, [&] {
        if (const auto* found = command->get_if<cmd::GuildFound>())
          tovik_sf_core::log::get("tovik_sf_lib::bot::server_start")
              ->info("Server start: founding a guild as \"{}\" after waiting for one", found->name);
      });
      // Anything but a hold, a refusal included, is the result of the whole run.
      if (!module_run::held(sent)) return sent;
      run.opening_held = true;
    }
  }
  // 4. The guild screen, once in 300 s; its failure is not the run's.
  if (const auto* guild = run.guild();
      guild && !guild->name.empty() && run.day.regs.guild_marks.screen_refresh_due(run.key)) {
    // The answer refreshes the guild data that the later steps read. After a failure they work
    // with what the state already holds.
    if (auto viewed = run.send(cmd::ViewGuild{guild->name}); !viewed)
      guild_log()->debug("Guild: could not open the guild screen: {}", log_gate::error_text(viewed.error()));
  }
  // 5-6.
  if (!run.state()) return std::unexpected(module_run::no_state());
  if (!run.guild()) {
    // A closed gate or a held founding is no founding: the run stands down as without the setting.
    if (c.guild_auto_found && !run.opening_held &&
        run.day.regs.guild_marks.once_per_interval(guild_rules::GuildMarks::Gate::Founding, run.key,
                                                   guild_rules::kFoundingIntervalSecs)) {
      // Built once, so that the command, the log line and the event show the same name.
      const auto guild_name = guild_rules::guild_name_from_template(c, run.name, run.server);
      auto founded = module_run::send_with_line(run.day.session, cmd::GuildFound{guild_name}, [&] {
        guild_log()->info("Guild: founding \"{}\"", guild_name);
      });
      if (!module_run::held(founded)) {
        if (founded)
          run.event("Founded the guild {guild}", {{"guild", guild_name}});
        else
          guild_log()->info("Guild: cannot found one yet ({})", log_gate::error_text(founded.error()));
        // A refused founding also ends as a success; the interval gate decides when the next
        // attempt comes.
        return {};
      }
      // No attempt was made, so none is counted against the next one.
      run.day.regs.guild_marks.release(guild_rules::GuildMarks::Gate::Founding, run.key);
    }
    if (run.day.regs.log_gate.log_throttled(fmt::format("{}|keine_gilde", run.key), 60))
      guild_log()->info(
          "Guild [{}]: standing down, the game state has no guild for this character. Everything below this "
          "point "
          "\u2014 the portal, the war, the raid and the hydra \u2014 needs one.",
          run.key);
    return {};
  }
  // 7.
  if (auto done = guild_portal_step(run)) return *done;
  // 8.
  if (!run.state()) return std::unexpected(module_run::no_state());
  // Fetched only now, since a refused portal battle passes control on after a send.
  const auto* guild = run.guild();
  if (!guild) return {};
  if (run.day.regs.log_gate.log_throttled(fmt::format("{}|kampflage", run.key), 60))
    guild_log()->info(
        "Guild battles [{}]: attack {} [auto_guild_attack={}, guild_fights_attack={}] | defence {} "
        "[auto_guild_defense={}, guild_fights_def={}]",
        run.key, guild_fights::guild_battle_text(guild->attacking, run.now), c.auto_guild_attack,
        c.guild_fights_attack, guild_fights::guild_battle_text(guild->defending, run.now),
        c.auto_guild_defense, c.guild_fights_def);
  // 9-10.
  if (auto done = guild_ready_up(run, true)) return *done;
  if (!run.guild()) return {};
  if (auto done = guild_ready_up(run, false)) return *done;
  if (!run.guild()) return {};
  // 11-13.
  if (auto done = guild_raid_steps(run)) return *done;
  // 14-15.
  if (auto done = guild_description_step(run)) return *done;
  if (auto done = guild_invite_step(run)) return *done;
  // 16.
  if (auto done = guild_adviser_step(run)) return *done;
  if (!run.state()) return std::unexpected(module_run::no_state());
  if (!run.guild()) return {};
  // 17.
  if (c.auto_guild_raid && c.guild_fights_raid && run.attack_ready()) return run.send(cmd::GuildRaid{});
  // 18-20.
  if (auto done = guild_hydra_step(run)) return *done;
  if (auto done = guild_catapult_step(run)) return *done;
  if (auto done = guild_skill_step(run)) return *done;
  return {};
}

// The guild's run also reads the session itself and the character's name and server.
ModuleResult guild_module_run(const RunContext& context, const config::BotConfig& config) {
  if (!context.session) return std::unexpected(module_run::no_state());
  auto lock = context.lock_session();
  if (!lock.owns_lock()) return std::unexpected(GameError::cancelled());
  if (!context.session->session) return std::unexpected(module_run::no_state());
  auto& session = *context.session->session;
  LockedSession port(session, context);
  module_run::DayContext day{port,
                             config,
                             context.env.regs(),
                             *context.env.clock,
                             context.character_key(),
                             context.cancel,
                             context.env.outbound};
  // Read once, so that now_sys and now_stamp describe the same instant.
  const auto now_sys = day.clock.system_now();
  GuildRun run{day,
               session,
               config,
               day.key,
               context.character_name,
               context.server,
               day.now(),
               now_sys,
               std::chrono::floor<std::chrono::seconds>(now_sys).time_since_epoch().count()};
  return guild_run(run);
}

}  // namespace

// Seconds until five minutes past the coming midnight, at most one day. An hour before midnight,
// 3600 gives 3900. Exactly at midnight, 0 stands for a full day, so the latch doesn't end five
// minutes later.
std::int64_t portal_latch_span(LocalDateTime server_now) {
  auto left = static_cast<std::int64_t>(tovik_sf_core::seconds_until_midnight_of(server_now));
  if (left == 0) left = 86'400;
  return left >= 86'100 ? 86'400 : left + 300;
}

// Cuts by UTF-8 characters, not bytes. Continuation bytes (10xxxxxx) aren't counted, and the cut
// falls on the first byte of the character after the last one kept. "äbc" with count 2 keeps three
// bytes, "äb". A shorter text comes back whole.
std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == count) return std::string(text.substr(0, i));
    ++seen;
  }
  return std::string(text);
}

// Finds the latest start of the weekly raid at or before now_stamp, as seconds since the epoch.
// day runs from 1 to 7, one more than weekday_of() gives, and minutes counts from local midnight.
std::int64_t weekly_raid_occurrence(std::int64_t now_stamp, std::uint8_t day, std::uint32_t minutes) {
  if (minutes >= 1'440) minutes = 0;
  const auto local_now = guild_fights::local_of_stamp(now_stamp);
  const auto today = guild_fights::local_date_of(local_now);
  // Eight dates, so today's weekday comes up twice. With the raid set for 20:00 today and now at
  // 19:00, today's start is still ahead, and the one seven days back is returned.
  for (int back = 0; back <= 7; ++back) {
    const auto date = today - std::chrono::days(back);
    if (guild_fights::weekday_of(LocalDateTime{date}) + 1 != day) continue;
    const auto naive = std::chrono::local_seconds{date.time_since_epoch() + std::chrono::minutes(minutes)};
    const auto instants = guild_fights::local_from_naive(naive);
    // A wall-clock time the zone skips or repeats that day reads as UTC.
    const auto at =
        instants.size() == 1 ? instants.front().time_since_epoch().count() : naive.time_since_epoch().count();
    if (at <= now_stamp) return at;
  }
  // Reached when day matches no weekday, for example 8. The answer still lies in the past, as
  // callers expect.
  return now_stamp - 8 * 86'400;
}

bool favourite_attack_due(LocalDateTime now, std::uint32_t start) {
  const auto minute = guild_fights::seconds_of_day(now) / 60;
  // Minutes since the start, wrapped around midnight. The added 1440 is needed because % keeps the
  // sign: start 1430 (23:50) and now 00:10 give 10 - 1430 = -1420, which becomes 20.
  const auto after = ((minute - static_cast<std::int64_t>(start % 1'440)) % 1'440 + 1'440) % 1'440;
  // The start minute itself doesn't count: a start at 23:50 is due from 23:51 until the end of
  // 01:20.
  return after >= 1 && after <= 90;
}

// The predicate switches the whole module on auto_guild. The session lock is taken inside
// guild_module_run().
std::unique_ptr<ModuleFuture> guild_module(const RunContext& context, const config::BotConfig& config) {
  return module_run::unlocked_run(
      context, config, [](const config::BotConfig& c) { return c.auto_guild; }, guild_module_run);
}

}  // namespace tovik_sf_lib::bot::guild
