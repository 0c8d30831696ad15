/*
 * Plays an event dungeon for one character as a series of short passes, each sending at most one
 * command. A run first checks that the event is live and the character free, then takes up the
 * progress kept in the shared marks. Each pass locks the session, reads the status, compares its
 * fingerprint with the last one, asks the decision code for an action and sends it, then records
 * what came back. When the state stops moving, fallback rungs replace the chosen action, and in
 * the end the character is parked. Progress is stored before the send, so a refused command still
 * counts.
 */
#include "app/bot/dungeons/legendary_dungeon/mod.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <tuple>

#include "app/accounts/character_key.hpp"
#include "app/battle_history/battle_history.hpp"
#include "app/bot/dungeons/legendary_dungeon/bookkeeping.hpp"
#include "app/bot/dungeons/legendary_dungeon/decide.hpp"
#include "app/bot/engine/locked_session.hpp"
#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/bot/shared/away_reason.hpp"
#include "app/bot/shared/diag.hpp"
#include "core/command/json_form.hpp"
#include "core/json/dom.hpp"
#include "core/log.hpp"
#include "core/rfc3339.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::bot::legendary_dungeon {

namespace {

namespace gs = tovik_sf_core::gamestate;
using tovik_sf_core::GameError;
using Kind = LdAction::Kind;
using Status = gs::LegendaryDungeonStatus;

// Slept between passes with the session lock released, so others can use the session; a cancel
// during it ends the run.
constexpr std::chrono::milliseconds kLdPause{50};
// The first sighting of a state counts 0 and each repeat adds 1, so parking comes at count 9, the
// tenth identical sighting. With a known action the rungs start at count 2, so counts 2 to 8 leave
// room for all seven of them.
constexpr std::uint32_t kLdParkRepeats = 8;

spdlog::logger& ld_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::legendary_dungeon");
  return *logger;
}

// The stall and fallback lines belong to the decision ladder, the healing notice to the bookkeeping,
// so each can be filtered with the rest of its part.
spdlog::logger& ld_decide_line() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::legendary_dungeon::decide");
  return *logger;
}

spdlog::logger& ld_bookkeeping_line() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::legendary_dungeon::bookkeeping");
  return *logger;
}

// The wall clock as zone-less local time, which is the form the event and healing checks here
// take. Durations are measured with the steady clock instead.
tovik_sf_core::LocalDateTime ld_local_now(const tovik_sf_core::clock::Clock& clock) {
  const auto wall = std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.system_now());
  return tovik_sf_core::LocalDateTime{tovik_sf_core::local_time_zone()->to_local(wall).time_since_epoch()};
}

std::string ld_now_text(const tovik_sf_core::clock::Clock& clock) {
  return tovik_sf_core::datetime_to_rfc3339(ld_local_now(clock), tovik_sf_core::local_time_zone());
}

// Server address and session label together, so equal labels on two servers keep separate marks.
std::string ld_key_of(const tovik_sf_core::session::Session& session) {
  return account::character_key(session.server_url.text, session.label());
}

// Copies the numbers by value before the command goes out, so the trace can still show them once
// the answer has changed the game state.
LdTraceState ld_snapshot(const LegendaryDungeon& ld) {
  LdTraceState s;
  s.hp = ld.current_hp;
  s.max_hp = ld.max_hp;
  s.hp_share = ld_health_share(ld);
  s.keys = ld.keys;
  s.floor = ld.current_floor;
  s.blessings = ld_filled(ld.blessings);
  s.curses = ld_filled(ld.curses);
  s.items_found = ld.stats.items_found;
  return s;
}

// Matches at the start of the answer or right after an '&': "a=1&iadungeon" matches at position 4,
// "xiadungeon" does not. After a trailing '&' the start equals the size, where substr still gives
// an empty view instead of throwing.
bool ld_answer_has_dungeon(std::string_view answer) {
  std::size_t start = 0;
  while (start <= answer.size()) {
    if (answer.substr(start).starts_with("iadungeon")) return true;
    const auto next = answer.find('&', start);
    if (next == std::string_view::npos) return false;
    start = next + 1;
  }
  return false;
}

// Rounds down, so 1.9 ms gives 1; a reversed pair gives 0 rather than wrapping to a huge unsigned
// number.
std::uint64_t ld_whole_ms(tovik_sf_core::clock::Clock::SteadyTime from,
                          tovik_sf_core::clock::Clock::SteadyTime to) {
  if (to < from) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// One run's passes and what they carry from one pass to the next.
class LegendaryDungeonRun {
 public:
  // Context and config are held by reference and must outlive the run; the clock pointer must not
  // be null.
  LegendaryDungeonRun(const RunContext& context, const BotConfig& config)
      : context_(context), config_(config), clock_(*context.env.clock), regs_(context.env.regs()) {}

  // The checks run once under their own lock, which is released before the loop, because every
  // pass locks again for itself. Reasons not to play return an empty success; a failed lock or a
  // missing game state returns an error.
  ModuleResult run() {
    const auto& c = config_;
    {
      auto lock = context_.lock_session();
      if (!lock.owns_lock()) return std::unexpected(GameError::cancelled());
      auto* session = context_.session ? context_.session->session.get() : nullptr;
      if (!session || !session->game_state) return std::unexpected(GameError::empty_response());
      const auto& state = *session->game_state;
      const auto now = ld_local_now(clock_);
      if (!legendary_dungeon_event_live(state, now)) {
        diag::diag_skip(c.diagnostic_logging, "legendary_dungeon", "event_not_live");
        return {};
      }
      if (const auto busy = combat::away_reason(session->server_url.text, state, now)) {
        diag::diag_skip(c.diagnostic_logging, "legendary_dungeon", "character_busy");
        ld_log().debug("LD: nicht jetzt, der Charakter ist {}", *busy);
        return {};
      }
      // Both byte values end the run before any pass, so no command goes out for such an event.
      const auto theme = ld_theme_byte(state.legendary_dungeon.theme);
      if (theme == 254 || theme == 255) {
        regs_.legendary_dungeon.unknown_theme_notice(ld_key_of(*session));
        return {};
      }
      key_ = ld_key_of(*session);
    }
    // A setting of 0 still gives one pass.
    const std::uint32_t limit = std::max<std::uint32_t>(c.legendary_dungeon_max_actions, 1);
    auto& marks = regs_.legendary_dungeon;
    if (marks.parked(key_)) return {};
    // Carries the stall count over from the previous run. Without it a limit of one pass per run
    // would never see a repeat, and neither rungs nor parking could start.
    if (const auto memo = marks.progress(key_)) {
      fingerprint_ = memo->fingerprint;
      repeat_count_ = memo->repeat_count;
      rung_ = memo->rung;
    }
    for (std::uint32_t pass = 0; pass < limit;) {
      const std::uint32_t this_pass = pass++;
      std::optional<ModuleResult> ended;
      {
        auto lock = context_.lock_session();
        if (!lock.owns_lock()) return std::unexpected(GameError::cancelled());
        // Looked up afresh in each pass, since the lock was free during the pause and the session
        // may have changed; the key follows it.
        auto* session = context_.session ? context_.session->session.get() : nullptr;
        if (!session || !session->game_state) return std::unexpected(GameError::empty_response());
        key_ = ld_key_of(*session);
        ended = one_pass(*session, this_pass);
      }
      if (ended) return *ended;
      if (!clock_.sleep_for(kLdPause, context_.cancel)) return std::unexpected(GameError::cancelled());
    }
    // A normal end: the stored progress lets the next run continue from here.
    ld_log().debug("Legendary dungeon: reached max iterations ({}), will continue next cycle", limit);
    return {};
  }

 private:
  // None: go on with the next pass; else the run's result.
  std::optional<ModuleResult> one_pass(tovik_sf_core::session::Session& session, std::uint32_t pass) {
    const auto& c = config_;
    auto& marks = regs_.legendary_dungeon;
    const auto& state = *session.game_state;
    const auto now = ld_local_now(clock_);
    const auto status = gs::legendary_dungeon_status(state.legendary_dungeon, now);
    // Points into the session's game state and is null when the status carries no run. Values
    // needed for comparison after the send have to be taken before it.
    const LegendaryDungeon* ld = ld_has_run(status.kind) && state.legendary_dungeon.active
                                     ? &*state.legendary_dungeon.active
                                     : nullptr;
    ld_log().debug("LD iteration {}: status={}", pass, debug_text(status, ld));

    std::optional<LdTraceState> snapshot;
    if (c.legendary_dungeon_trace && ld) snapshot = ld_snapshot(*ld);

    const bool healing = status.kind == Status::Kind::Healing;
    // Returns before the stall count is touched, so the stored progress stays as it was. Healing
    // is exempt, as low health is expected there.
    if (ld && !healing && ld->current_hp <= 0) {
      marks.out_of_health_notice(key_, ld->current_hp, ld->max_hp);
      return ModuleResult{};
    }

    // Progress and stalls, counted once the pass is known not to be held: a held pass is no sighting.
    const auto label = ld_state_label(status);
    // Kept so that a held pass can be undone completely.
    const auto seen_before = std::tuple{fingerprint_, repeat_count_, rung_};
    bool stalled = false;
    bool stuck = false;
    if (ld && !healing) {
      const auto print = ld_fingerprint(status, *ld);
      if (fingerprint_ == print) {
        // Tests the count before raising it, so the first repeat is tolerated and the second one,
        // at the third sighting, counts as stalled.
        if (repeat_count_ >= 1) stalled = true;
        ++repeat_count_;
        stuck = repeat_count_ > kLdParkRepeats;
      } else {
        fingerprint_ = print;
        repeat_count_ = 0;
        rung_ = 0;
      }
    } else {
      // Healing stands still by nature, so waiting there must not build up towards a park.
      fingerprint_.reset();
      repeat_count_ = 0;
      rung_ = 0;
    }

    // The choice. What it does once its command goes out waits in `run.on_send`.
    LdRunState run;
    run.key = key_;
    run.repeat_count = repeat_count_;
    run.unknown_count = unknown_count_;
    LdDecideEnv env{marks, regs_.mushroom_guard, state, now};
    // Decides with the count already raised for this pass.
    auto action = ld_decide(status, run, c, env);
    // An answer that could not be read holds the step back as the wait holds every other action (5
    // minutes, doubling to 2 hours): asked again at once it would go out every cycle. The step's own
    // choice is asked first, so that no fallback rung goes out in a held step's place.
    const auto held = [&](const LdAction& chosen) {
      const auto command = ld_command(chosen);
      if (!regs_.day_marks.unreadable_held(key_ + "|cmd:" + command.debug_text())) return false;
      ld_log().debug("Legendary dungeon: {} waits, its last answer could not be read", command.debug_text());
      std::tie(fingerprint_, repeat_count_, rung_) = seen_before;
      return true;
    };
    if (action && held(*action)) return ModuleResult{};

    // Comes after the hold check, so waiting on an unreadable answer does not park the character.
    // `ld` is not null here, because the count grows only inside a run.
    if (stuck) {
      ld_decide_line().warn(
          "LD: stuck in {}, so this cycle stops here rather than repeating itself at the server. floor "
          "{}, {} of "
          "{} HP, {} keys",
          label, ld->current_floor, ld->current_hp, ld->max_hp, ld->keys);
      marks.park_character(key_);
      return ModuleResult{};
    }
    // Written before the send, so the sighting is kept however the command ends.
    marks.store_progress(key_, fingerprint_, repeat_count_, rung_);

    // Once per run object, not once per pass.
    if (ld && !healing && !floor_line_logged_) {
      floor_line_logged_ = true;
      ld_log().info("LD: floor {}/{}, {} of {} HP, {} keys, {} blessings, {} curses, in {}",
                    ld->current_floor, ld->max_floor, ld->current_hp, ld->max_hp, ld->keys,
                    ld_filled(ld->blessings), ld_filled(ld->curses), label);
    }

    unknown_count_ = run.unknown_count;
    if (snapshot && run.doors) snapshot->doors = run.doors;
    if (healing) healing_announcement(session, label, run, snapshot);

    bool rung_in_use = false;
    const bool in_run = ld && !healing;
    // A stall replaces even a known action, while a state without an action takes a rung at once.
    // The bound keeps the index inside the seven-entry ladder; at 7 it is used up until the
    // fingerprint changes and sets the rung back to 0.
    if (rung_ <= 6 && (stalled || (!action && in_run))) {
      const auto r = rung_;
      const auto rung = LdAction::of(kLdFallbackLadder[r]);
      if (held(rung)) {
        // The raised count was already stored above, so the restored values have to be written
        // over it.
        marks.store_progress(key_, fingerprint_, repeat_count_, rung_);
        return ModuleResult{};
      }
      if (action)
        ld_decide_line().info("LD: nothing moved in {} actions, trying {} before leaving this cycle",
                              repeat_count_, debug_text(rung));
      else
        ld_decide_line().warn(
            "LD: in {} weiss dieses Modul keinen Befehl. Es versucht {}, damit der Lauf nicht bis zum "
            "Eventende "
            "steht. Welche Sprosse hilft, gehoert danach in die Zuordnung.",
            label, debug_text(rung));
      action = rung;
      rung_in_use = true;
      // Moved on and stored before the send, so a refused rung is not tried again in the same
      // standstill.
      rung_ = r + 1;
      marks.store_progress(key_, fingerprint_, repeat_count_, rung_);
    }
    // Inside a run this means the ladder is used up; outside it, that there is simply nothing to
    // do now.
    if (!action) {
      if (in_run)
        ld_log().warn(
            "LD: in {} hat auch die letzte Sprosse der Leiter nichts bewegt. Dieser Lauf steht, bis jemand "
            "die "
            "Zuordnung ergaenzt.",
            label);
      else
        ld_log().debug("Legendary dungeon: no action needed (iteration {})", pass);
      return ModuleResult{};
    }

    const auto command = ld_command(*action);
    // Must be built exactly as in `held`, or a hold set here would not be found by the next pass.
    const auto unread_key = key_ + "|cmd:" + command.debug_text();
    // No return lies between here and the send, so these effects stay undone for every pass that
    // ended earlier.
    for (const auto& effect : run.on_send)
      effect();
    ld_log().info("{}", ld_action_line(*action));
    // Set before the send so the session keeps this answer for the trace record.
    if (c.legendary_dungeon_trace) session.keep_last_answer = true;

    std::optional<LdPendingOutcome> pending;
    if ((action->kind == Kind::FightMonster || action->kind == Kind::EscapeMonster) && ld) {
      const bool boss =
          status.kind == Status::Kind::Room &&
          (status.room_type == gs::RoomType::BossRoom || status.room_type == gs::RoomType::FinalBossRoom);
      // Worked out from the state before the fight and stored as the character's last weighing.
      // Boss rooms are left out, and both switches must be on.
      if (!boss && c.legendary_dungeon_climb && c.legendary_dungeon_rechner) {
        const auto estimate = ld_calculator_estimate(*ld, c);
        const auto verdict = ld_fight_or_flee(estimate);
        ld_log().info("LD-Rechner: {}", ld_calculator_summary(verdict, estimate));
        marks.store_weighing(key_, {estimate, verdict});
      }
      // Holds the situation before the fight; once the answer is in, it is set against the new
      // state.
      pending =
          LdPendingOutcome{ld_effect_multipliers(*ld), ld->current_hp, ld->max_hp,
                           ld->current_floor,          boss,           action->kind == Kind::FightMonster};
    }

    const auto sent_at = clock_.steady_now();
    LockedSession port(session, context_);
    const auto sent = port.send(command);
    const auto rtt = ld_whole_ms(sent_at, clock_.steady_now());
    // Success lifts the hold and an unreadable answer sets or lengthens it. Other errors leave it
    // unchanged.
    if (sent) {
      regs_.day_marks.release_unreadable(unread_key);
    } else if (module_run::unreadable_answer(sent.error())) {
      const auto wait = regs_.day_marks.hold_unreadable(unread_key);
      ld_log().debug("Legendary dungeon: {}: {} (asking again in {} min)", command.debug_text(), sent.error(),
                     wait.count() / 60);
    }

    // Written for failures too, with the error in place of the raw answer. Without a snapshot the
    // floor is recorded as 0.
    if (c.legendary_dungeon_trace) {
      LdTraceRecord record;
      record.at = ld_now_text(clock_);
      record.floor = snapshot ? snapshot->floor : 0;
      record.cmd = std::string(ld_trace_command_name(command));
      record.args = tovik_sf_core::json::tree_text(tovik_sf_core::command::to_json_value(command));
      if (snapshot) record.before = *snapshot;
      record.decision = run.decision;
      if (sent)
        record.raw = session.last_answer ? redact_answer(*session.last_answer) : std::string();
      else
        record.error = sent.error().to_string();
      record.rtt_ms = rtt;
      ld_traces().ld_trace_write(key_, std::move(record));
      // Switched off and emptied again, so later answers are not kept on account of this command.
      session.keep_last_answer = false;
      session.last_answer.reset();
    }

    // A refused early re-entry is remembered and ends the run without an error; from then on the
    // target is 100 %. A refused rung goes on to the next pass, where the following rung is due.
    // Any other failure becomes the run's result.
    if (!sent) {
      if (run.early_entry) {
        ld_log().warn(
            "LD: vor voller Heilung wieder hinein wurde abgelehnt ({}). Bis zum Eventende wird wieder auf "
            "100 % "
            "gewartet.",
            sent.error().to_string());
        marks.mark_early_reentry_refused(key_);
        return ModuleResult{};
      }
      if (rung_in_use) {
        ld_log().warn(
            "LD: die Sprosse {} wurde in {} abgelehnt ({}). Der Zyklus geht zur naechsten Sprosse, statt "
            "hier "
            "aufzuhoeren.",
            command.debug_text(), label, sent.error().to_string());
        return std::nullopt;
      }
      return ModuleResult{std::unexpected(sent.error())};
    }

    // Reads the status again, as the answer may have changed it. Nothing is learned when no run is
    // active afterwards.
    if (pending && session.game_state) {
      const auto& after_state = *session.game_state;
      const auto after = gs::legendary_dungeon_status(after_state.legendary_dungeon, ld_local_now(clock_));
      if (after_state.legendary_dungeon.active)
        gelernt_record_outcome(*pending, *after_state.legendary_dungeon.active, after.kind);
    }
    // Reached only after a successful send, and also when the fight was a fallback rung.
    if (action->kind == Kind::FightMonster)
      battle_history::record_fight(session.game_state ? &*session.game_state : nullptr, key_,
                                   battle_history::BattleKind::LegendaryDungeon, "Legendary Dungeon", nullptr,
                                   std::string("Legendary Monster"));
    return std::nullopt;
  }

  // Expects a loaded game state, which `run` has checked. The sighting line comes once per key;
  // the trace part needs tracing on and a due re-entry check, which limits it to one record per
  // 900 s.
  void healing_announcement(tovik_sf_core::session::Session& session, const std::string& label,
                            const LdRunState& run, const std::optional<LdTraceState>& snapshot) {
    const auto& c = config_;
    if (regs_.legendary_dungeon.first_healing_sighting(key_)) {
      if (c.legendary_dungeon_trace)
        ld_bookkeeping_line().info("LD: Heilung erkannt ({}), Mitschnitt ist an und zeichnet sie auf.",
                                   label);
      else
        ld_bookkeeping_line().info(
            "LD: Heilung erkannt ({}), Mitschnitt ist AUS. Ohne `legendary_dungeon_trace` bleibt dieser "
            "Zustand "
            "unbeschrieben.",
            label);
    }
    if (!c.legendary_dungeon_trace || !run.reentry_due) return;
    const auto healing =
        gs::legendary_dungeon_healing(session.game_state->legendary_dungeon, ld_local_now(clock_));
    const auto& active = session.game_state->legendary_dungeon.active;
    LdTraceRecord record;
    record.at = ld_now_text(clock_);
    record.floor = snapshot ? snapshot->floor : 0;
    record.cmd = kLdNoCommand;
    if (snapshot) record.before = *snapshot;
    LdTraceHealing h;
    // Without a known start the field stays empty, and the percentage is likewise filled in only
    // when known.
    if (active && active->healing_start)
      h.started = tovik_sf_core::datetime_to_rfc3339(tovik_sf_core::LocalDateTime{*active->healing_start},
                                                     tovik_sf_core::local_time_zone());
    if (healing.known) h.percent = healing.percent;
    record.healing = std::move(h);
    // The kept answer may come from another module's request, so it is recorded only when it
    // carries dungeon data.
    if (session.last_answer && ld_answer_has_dungeon(*session.last_answer))
      record.raw = redact_answer(*session.last_answer);
    ld_traces().ld_trace_write(key_, std::move(record));
    // The next answer, whichever module asks for it, is kept for the next healing line.
    session.keep_last_answer = true;
  }

  const RunContext& context_;
  const BotConfig& config_;
  tovik_sf_core::clock::Clock& clock_;
  Registries& regs_;
  std::string key_;
  // Empty at the start of a character's progress and outside a run; an empty value equals no
  // fingerprint, so the next sighting counts as new.
  std::optional<std::string> fingerprint_;
  std::uint32_t repeat_count_ = 0;
  // Index of the next rung to try, 0 to 7, where 7 means none is left.
  std::uint64_t rung_ = 0;
  // Passed to the decision and read back in each pass, but not stored in the marks, so every run
  // starts at 0.
  std::uint32_t unknown_count_ = 0;
  bool floor_line_logged_ = false;
};

// A new object for each run; whatever must survive it lives in the registries.
ModuleResult legendary_dungeon_run(const RunContext& context, const BotConfig& config) {
  LegendaryDungeonRun run(context, config);
  return run.run();
}

}  // namespace

// Started without the session lock, since the run takes it pass by pass; holding it throughout
// would block others during the pauses. The predicate supplies the module's on/off switch.
std::unique_ptr<ModuleFuture> legendary_dungeon_module(const RunContext& context, const BotConfig& config) {
  return module_run::unlocked_run(
      context, config, [](const BotConfig& c) { return c.auto_legendary_dungeon; }, legendary_dungeon_run);
}

}  // namespace tovik_sf_lib::bot::legendary_dungeon
