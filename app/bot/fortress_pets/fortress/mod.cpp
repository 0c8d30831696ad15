/*
 * Runs one cycle of fortress work for a character as a chain of steps, from collecting resources
 * through gems, buildings and units to the attack. A step that gets a request through usually ends
 * the cycle, so later steps wait for another cycle; one with nothing to do, or whose request is
 * held, passes control on. The steps judge time by one `now` taken at the start, but fetch the
 * session state again after sends that may have changed it. Refusals, waits and request counts
 * live in the registries of the day context and so outlast the cycle. Errors travel up to the
 * module's entry function, which logs them.
 */
#include "app/bot/fortress_pets/fortress/mod.hpp"

#include <date/date.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/fortress_pets/fortress/gems.hpp"
#include "app/bot/fortress_pets/fortress/order.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "core/log.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::fortress {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
using B = FortressBuildingType;
using tovik_sf_core::LocalDateTime;
using tovik_sf_core::gamestate::Fortress;
using tovik_sf_core::gamestate::GameState;

// The logger is looked up on the first call and kept in a static, so later calls only dereference
// it.
spdlog::logger& fortress_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::fortress");
  return *logger;
}

std::string_view fortress_resource_name(FortressResourceType r) {
  return tovik_sf_core::command::name_of(r);
}

// Formats the local time as it stands, with no time zone conversion; an absent time becomes the
// word None in the log line.
std::string fortress_time_text(const std::optional<tovik_sf_core::LocalTime>& when, const char* format) {
  if (!when) return "None";
  return date::format(format, date::local_seconds{when->time_since_epoch()});
}

std::string fortress_lower(std::string_view text) {
  return tovik_sf_core::wire::unicode_lower(text);
}

bool fortress_contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Rounds down, not towards zero: 90.4 s ahead gives 90, 0.4 s ahead gives 0 and 0.4 s past gives
// -1. A result above 0 therefore means at least one whole second is left.
std::int64_t fortress_secs_until(tovik_sf_core::LocalTime when, LocalDateTime now) {
  return std::chrono::floor<std::chrono::seconds>(when - now).count();
}

// An upgrade whose finish has passed counts as idle even while the state still shows it, which is
// why a held finish must keep the build step from running. A target without a finish counts as
// busy, and so does a finish exactly equal to `now`.
bool fortress_upgrade_idle(const tovik_sf_core::gamestate::FortressAction<B>& upgrade, LocalDateTime now) {
  return (!upgrade.finish && !upgrade.target) || (upgrade.finish && *upgrade.finish < now);
}

void fortress_event(module_run::DayContext& day, std::string_view text, std::string_view kind,
                    activity_events::Params params) {
  day.regs.activity_events.push_activity_event(day.key, text, kind, std::move(params));
}

// End stops the cycle after this step and Next hands over to the following one. Held comes from
// the running-upgrade step alone and makes the cycle skip building while the rest goes on. An
// error in the result ends the cycle like End does, but is passed up.
enum class Step : std::uint8_t { End, Next, Held };
using StepResult = std::expected<Step, tovik_sf_core::GameError>;

// Tries wood, stone and experience in that order and gathers at most one of them per call. The
// order does not starve the later ones: once wood has gone out its interval is spent, so a
// following cycle skips it and reaches stone.
StepResult fortress_collect(module_run::DayContext& day, const Fortress& f, LocalDateTime now) {
  const auto& c = day.config;
  const std::pair<FortressResourceType, bool> wanted[] = {
      {FortressResourceType::Wood, c.auto_fortress_gather_wood},
      {FortressResourceType::Stone, c.auto_fortress_gather_stone},
      {FortressResourceType::Experience, c.auto_fortress_gather_exp}};
  for (const auto& [r, on] : wanted) {
    if (!on) continue;
    // The enum value doubles as the index into the resource array; the steps that read
    // `resources[0]` as wood and `resources[1]` as stone rely on the same layout.
    const auto& res = f.resources[static_cast<std::size_t>(r)];
    const auto name = fortress_resource_name(r);
    const auto estimate = estimated_collectable(f, r, now);
    fortress_log().debug("Fortress: {} last_collectable={} per_hour={} estimated={} stored={}/{} updated={}",
                         name, res.production.last_collectable, res.production.per_hour, estimate,
                         res.current, res.limit,
                         fortress_time_text(f.last_collectable_updated, "%Y-%m-%d %H:%M:%S"));
    // Both figures are tested because the state's own one may be an old zero while production
    // since then has already filled the pit, and the estimate can be capped below the state's
    // figure.
    if (res.production.last_collectable == 0 && estimate == 0) continue;
    // A limit of 0 is an unknown warehouse, not a full one.
    if (r != FortressResourceType::Experience && res.limit != 0 && res.current >= res.limit) {
      // The line is gated by change and not by time, so a warehouse that stays full does not
      // repeat it every cycle.
      if (day.regs.log_gate.log_on_change(fmt::format("{}|fortress-full-{}", day.key, name), "full"))
        fortress_log().info(
            "Fortress: {} not collected: the warehouse is full ({}/{}) and {} is waiting in the pit. "
            "Everything "
            "produced past the limit is lost; spend the resources or upgrade storage to make room.",
            name, res.current, res.limit, estimate);
      // A full warehouse passes the turn to the next resource instead of ending the step, and
      // leaves this resource's interval untouched, so it can be gathered as soon as there is room.
      continue;
    }
    // The amount is for the activity event only: the gather command names the resource and carries
    // no number, so the text may differ from what the server really pays out.
    const auto amount = std::max(res.production.last_collectable, estimate);
    const std::uint32_t setting = r == FortressResourceType::Wood    ? c.fortress_collect_wood_interval_min
                                  : r == FortressResourceType::Stone ? c.fortress_collect_stone_interval_min
                                                                     : c.fortress_collect_xp_interval_min;
    const auto interval_key = fmt::format("{}|fortress_{}", day.key, name);
    // A setting below 5 is raised to 5, so an interval of 0 does not send the gather on every
    // cycle.
    const auto interval = std::max<std::uint32_t>(setting, 5);
    // A resource its interval would not send is the next one's turn. One the wait holds ends the
    // step with its interval unspent: the pit is collected as soon as it changes.
    if (!day.regs.log_gate.would_pass(interval_key, interval)) continue;
    if (module_run::port_holds(day.session, cmd::FortressGather{r})) return Step::Next;
    (void)day.regs.log_gate.log_throttled(interval_key, interval);
    // The interval was spent just before this send, so a gather that fails here is not repeated
    // until it has run out again; the error ends the cycle.
    if (auto sent = day.session.send(cmd::FortressGather{r}); !sent) {
      // Held, the next resource does not take its turn: the step has nothing to do this cycle.
      if (module_run::held(sent.error())) return Step::Next;
      return std::unexpected(sent.error());
    }
    const bool xp = r == FortressResourceType::Experience;
    fortress_event(
        day, "Collected {amount} {resource} from the Fortress", xp ? "success" : "info",
        {{"amount", std::to_string(amount)}, {"resource", xp ? std::string("XP") : std::string(name)}});
    return Step::End;
  }
  return Step::Next;
}

// Moves one resource from the secret storage into the warehouse, as much as fits. It needs no
// interval: once the warehouse is full or the storage is empty, the resource no longer counts as
// waiting.
StepResult fortress_secret_storage(module_run::DayContext& day, const Fortress& f) {
  if (!day.config.auto_fortress_secret_storage) return Step::Next;
  auto waiting = [&](FortressResourceType r) {
    const auto& res = f.resources[static_cast<std::size_t>(r)];
    // Requiring `current < limit` also keeps the later `limit - current` from wrapping around. A
    // limit of 0 fails the test, so nothing is moved into a warehouse whose size is not known.
    return res.secret_storage.amount != 0 && res.current < res.limit;
  };
  // Wood, else Stone: the step takes one of them, the first that waits.
  if (!waiting(FortressResourceType::Wood) && !waiting(FortressResourceType::Stone)) return Step::Next;
  const auto r =
      waiting(FortressResourceType::Wood) ? FortressResourceType::Wood : FortressResourceType::Stone;
  const auto& res = f.resources[static_cast<std::size_t>(r)];
  // With a limit of 1000, 900 in the warehouse and 250 in secret storage, 100 is taken and 150
  // stays behind.
  const auto amount = std::min(res.limit - res.current, res.secret_storage.amount);
  const bool wood = r == FortressResourceType::Wood;
  const auto name = fortress_resource_name(r);
  // The command takes stone first and wood second, the reverse of the enum's order; swapping the
  // two would ask for the wrong resource.
  auto sent = day.session.send(cmd::FortressGatherSecretStorage{wood ? 0 : amount, wood ? amount : 0});
  // Held, the other resource does not go instead.
  if (module_run::held(sent)) return Step::Next;
  if (!sent) return std::unexpected(sent.error());
  fortress_event(day, "Collected {amount} {resource} from the secret storage", "info",
                 {{"amount", std::to_string(amount)}, {"resource", std::string(name)}});
  return Step::End;
}

// The running building upgrade as the answer gave it: the building, its finish and the building's
// level.
std::string fortress_upgrade_text(const GameState& s) {
  // The text is compared before and after a send to see whether the answer changed anything.
  // Target value 4 with stamp 900 at level 7 gives 4/900/7; with no target the first part is -1
  // and the level 0. A missing fortress gives an empty text, which differs from both.
  if (!s.fortress) return std::string();
  const auto& up = s.fortress->building_upgrade;
  return fmt::format("{}/{}/{}", up.target ? static_cast<int>(*up.target) : -1, up.finish_stamp,
                     up.target ? s.fortress->buildings[static_cast<std::size_t>(*up.target)].level : 0);
}

// Held: a finish that waits for a changed world, so the upgrade is still shown as due.
StepResult fortress_running_upgrade(module_run::DayContext& day, const GameState& state, LocalDateTime now) {
  // The caller must have checked that the state has a fortress, since it is dereferenced here
  // without a test; the build, unit and Hall of Knights steps expect the same.
  const auto& f = *state.fortress;
  const auto& upgrade = f.building_upgrade;
  if (!upgrade.finish || !upgrade.target) return Step::Next;
  const auto& c = day.config;
  const auto building = *upgrade.target;
  const auto remaining = fortress_secs_until(*upgrade.finish, now);
  // The setting is in minutes and is widened before the multiplication so that it cannot overflow.
  // A setting of 30 allows an early finish from 1800 s down to 1 s left; at 1801 s the upgrade is
  // left to run, and a setting of 0 turns early finishing off.
  if (c.fortress_build_skip && c.fortress_build_skip_time != 0 && remaining > 0 &&
      remaining <= static_cast<std::int64_t>(c.fortress_build_skip_time) * 60) {
    const auto level = f.buildings[static_cast<std::size_t>(building)].level;
    // Building and level are captured by value so that the state after the send can be held
    // against the one before it: the upgrade still runs while the target is the same and its level
    // has not risen.
    const RunningUpgrade running{fortress_upgrade_text, [building, level](const GameState& s) {
                                   return s.fortress && s.fortress->building_upgrade.target == building &&
                                          s.fortress->buildings[static_cast<std::size_t>(building)].level ==
                                              level;
                                 }};
    auto finished = finish_early_with_mushrooms(
        day, "fortress_build", "tovik_sf_lib::bot::fortress", "Fortress",
        tovik_sf_core::command::name_of(building), early_finish_estimate(remaining), remaining,
        cmd::FortressBuildFinish{building, early_finish_estimate(remaining)}, running);
    if (!finished) return std::unexpected(finished.error());
    // False means that no mushrooms were sent, because of the budget, the switch-off or a wait.
    // The upgrade then simply goes on, since with time remaining the test for a passed finish
    // below cannot hold.
    if (*finished) return Step::End;
  }
  // A finish less than a second away has 0 s remaining, so neither branch takes it: it is too late
  // for mushrooms and too early for the free finish. The step returns Next and a later cycle
  // completes it.
  if (*upgrade.finish < now) {
    // The mushroom count is 0 because the timer has run out by itself; the early path passes its
    // estimate in the same place.
    auto sent = day.session.send(cmd::FortressBuildFinish{building, 0});
    if (module_run::held(sent)) return Step::Held;
    if (!sent) return std::unexpected(sent.error());
    return Step::End;
  }
  return Step::Next;
}

// What a start changes: the running upgrade, the buildings' levels and what the fortress pays with.
StepResult fortress_build(module_run::DayContext& day, const GameState& state, LocalDateTime now) {
  // Starts at most one building. Success is read from the state after the answer and not from the
  // send alone, and both a refused send and an accepted one that started nothing leave a refusal
  // mark, so that the next choice falls on another building.
  const auto& f = *state.fortress;
  const auto& c = day.config;
  if (!c.auto_fortress_upgrade_buildings || !fortress_upgrade_idle(f.building_upgrade, now))
    return Step::Next;
  auto& marks = day.regs.fortress;
  const auto context = order::make_build_context(day.key, f, state.character.silver, c,
                                                 marks.upgrade_refusals, day.regs.log_gate, now);
  const auto mine_level = f.buildings[static_cast<std::size_t>(B::GemMine)].level;
  // The throttle is asked last in the condition, so its slot is not used up in cycles without a
  // gem search.
  if (f.gem_search.finish && !c.fortress_mine_upgrade_during_search &&
      day.regs.log_gate.log_throttled(day.key + "|gem_mine_blocked", 30))
    fortress_log().info(
        "Fortress: not upgrading the Gem Mine (level {}) while a gem search is running in it. The upgrade "
        "would "
        "cancel the search. It resumes once the search finishes, or turn off 'Search Gems' to build it now.",
        mine_level);
  // No choice is a normal outcome: the reason is explained from the same context and the cycle
  // goes on to the units.
  const auto chosen = order::choose_next_building(context);
  if (!chosen) {
    order::explain_idle(context);
    return Step::Next;
  }
  const auto b = *chosen;
  const auto& building = f.buildings[static_cast<std::size_t>(b)];
  // Widened before adding 1, so the sum is not limited by the level field's own type.
  const auto target = static_cast<std::uint32_t>(building.level) + 1;
  const auto cost = building.upgrade_cost;
  const auto name = tovik_sf_core::command::name_of(b);
  // Set on their own lines, not through a conditional with std::nullopt, so g++ sees them set.
  decltype(f.gem_search.finish) search_before;
  if (b == B::GemMine) search_before = f.gem_search.finish;
  // Target and stamp are kept from before the send, because a finished upgrade may still be shown
  // then and must be told apart from a new one.
  const auto before_target = f.building_upgrade.target;
  const auto before_stamp = f.building_upgrade.finish_stamp;
  const auto refusal = order::refusal_key(day.key, b);
  // Each building waits on its own: a refused one is passed over by its mark and another is built,
  // but the chosen one is not asked for again until the fortress changes. While the chosen one waits
  // the step does nothing; no other building goes instead.
  const auto sent = module_run::send_with_line(day.session, cmd::FortressBuild{b}, [&] {
    fortress_log().debug("Fortress ({}): upgrading {} -> lvl {} (cost: {} wood, {} stone, {} silver)",
                         config::enum_name(c.fortress_building_order), name, target, cost.wood, cost.stone,
                         cost.silver);
  });
  if (module_run::held(sent)) return Step::Next;
  if (!sent) {
    // The mark is set before the cycle ends, so that the next one chooses with this building
    // passed over instead of running into the same refusal.
    marks.upgrade_refusals.mark(refusal);
    fortress_log().info(
        "Fortress: the server refused {} -> level {} ({}). Passing over it for half an hour and building "
        "something else.",
        name, target, log_gate::error_text(sent.error()));
    return Step::End;
  }
  // Only that building's new upgrade counts: an old upgrade still in the answer is no start.
  const auto* now_state = day.state();
  // If the same building was already the target with stamp 100, an answer that still shows stamp
  // 100 is no start, while stamp 900 is. If another building or none was the target before, the
  // new target is proof enough.
  const bool started =
      now_state && now_state->fortress && now_state->fortress->building_upgrade.target == b &&
      (before_target != b || now_state->fortress->building_upgrade.finish_stamp != before_stamp);
  // Set only when the Gem Mine was chosen while a search had a finish time, so the line compares
  // the search before and after that one kind of upgrade. An empty time afterwards is reported as
  // no search any more.
  if (search_before) {
    decltype(f.gem_search.finish) after;
    if (now_state && now_state->fortress) after = now_state->fortress->gem_search.finish;
    fortress_log().info(
        "Festung: Mine-Ausbau waehrend der Edelsteinsuche {}. Suche fertig um: vorher {}, nachher {}.",
        started ? "gestartet" : "abgelehnt", fortress_time_text(search_before, "%d.%m. %H:%M"),
        after ? fortress_time_text(after, "%d.%m. %H:%M") : std::string("keine Suche mehr"));
  }
  // A start drops any older refusal mark, so the building can be chosen again for its next level
  // without waiting for the mark to age.
  if (started) {
    marks.upgrade_refusals.clear(refusal);
    fortress_event(day, "Upgrading {building} to level {level}", "info",
                   {{"building", std::string(name)}, {"level", std::to_string(target)}});
    return Step::End;
  }
  // The send went through but the answer shows no new upgrade of this building, which is treated
  // like a refusal. The amounts in the line come from the context made before the send, so they
  // show what was held when the choice was made.
  marks.upgrade_refusals.mark(refusal);
  fortress_log().info(
      "Fortress: the server refused to start {} -> level {}. It costs {} wood / {} stone / {} silver and we "
      "hold {} "
      "/ {} / {}, so the block is a game rule, not the price. Most often that the building is already at the "
      "Fortress's own level ({}), which nothing may exceed. Passing over it for now and building something "
      "else.",
      name, target, cost.wood, cost.stone, cost.silver, context.wood, context.stone, context.spendable,
      context.fortress_level);
  return Step::End;
}

// End means units were ordered and the cycle is over. Attack means the order failed, so unit
// upgrades and the Hall of Knights are skipped and the attack comes next. Next means there was
// nothing to train or the order is waiting, and the remaining steps follow as usual.
enum class Units : std::uint8_t { End, Attack, Next };

// Orders one kind of unit, for the whole gap up to its limit. A failed order is turned into
// `Units::Attack` and not into an error, so trouble with training does not keep the cycle from
// attacking.
std::expected<Units, tovik_sf_core::GameError> fortress_train(module_run::DayContext& day, const Fortress& f,
                                                              LocalDateTime now) {
  const auto& c = day.config;
  std::vector<FortressUnitType> enabled;
  if (c.auto_fortress_build_soldier) enabled.push_back(FortressUnitType::Soldier);
  if (c.auto_fortress_build_mage) enabled.push_back(FortressUnitType::Magician);
  if (c.auto_fortress_build_archer) enabled.push_back(FortressUnitType::Archer);
  // Besides answering, this call forgets the closed mark once no upgrade is running, so it has to
  // run before a unit is chosen.
  const bool closed = barracks_closed_check(day.regs.fortress, day.key, f.building_upgrade, now);
  const auto chosen = choose_unit_to_train(enabled, closed, f, now);
  if (!chosen) return Units::Next;
  auto [kind, count] = *chosen;
  // The refusal is recognised by its wording, in lower case so that capitals do not matter. The
  // retry inside the send and the handling after it both use this test, so they agree on what a
  // closed barracks is.
  auto closed_text = [](const tovik_sf_core::GameError& error) {
    const auto text = fortress_lower(log_gate::error_text(error));
    return fortress_contains(text, "while building") || fortress_contains(text, "cannot train");
  };
  const auto kind_name = tovik_sf_core::command::name_of(kind);
  const auto& unit = f.units[static_cast<std::size_t>(kind)];
  // Units at home plus units in training before the order; the answer must show more than this for
  // the order to count as having worked.
  const auto queued = static_cast<std::uint32_t>(unit.count) + unit.in_training;
  // The unit, what training pays with and the building that closes the barracks: a refusal waits for
  // one of them to change.
  const module_run::StateText text = [kind](const GameState& s) {
    if (!s.fortress) return std::string();
    const auto& fs = *s.fortress;
    const auto& u = fs.units[static_cast<std::size_t>(kind)];
    return fmt::format("{}/{}/{}|{}/{}/{}|{}/{}", u.count, u.in_training, u.limit, fs.resources[0].current,
                       fs.resources[1].current, s.character.silver,
                       fs.building_upgrade.target ? static_cast<int>(*fs.building_upgrade.target) : -1,
                       fs.building_upgrade.finish_stamp);
  };
  // The kind is part of the action name, so a wait on soldiers does not hold archers. The note
  // made after an accepted order uses the same name, which makes both paths feed one wait.
  const auto action = fmt::format("fortress_train|{}", kind_name);
  const auto why = fmt::format(
      "Fortress: the game's answer to ordering {} showed none in training, so none are ordered again "
      "until the {}, the resources or the building going up change, or the day turns",
      kind_name, kind_name);
  auto watched = module_run::send_watched_refusal_holds(
      day, action, text,
      [&]() -> std::expected<void, tovik_sf_core::GameError> {
        auto sent = day.session.send(cmd::FortressBuildUnit{kind, count});
        // When the whole gap is refused, one unit is tried, since that may still be affordable: a
        // refused order for 40 is followed by one for 1. A closed barracks or a held send is not
        // retried, as a smaller number would not help. `count` itself is changed so that the log
        // lines name the number last asked for.
        if (!sent && count >= 2 && !module_run::held(sent.error()) && !closed_text(sent.error())) {
          count = 1;
          sent = day.session.send(cmd::FortressBuildUnit{kind, count});
        }
        return sent;
      },
      "tovik_sf_lib::bot::fortress", why);
  // Held, the next kind does not train instead: the step has nothing to do this cycle.
  if (watched.waited) return Units::Next;
  if (watched.sent) {
    fortress_log().info("Fortress: ordered {} more {}.", count, kind_name);
    // An accepted order whose answer shows no unit in training (whatever else it changed) waits too.
    const auto* after = day.state();
    if (!watched.unchanged && after && after->fortress) {
      const auto& now_unit = after->fortress->units[static_cast<std::size_t>(kind)];
      // With 10 at home and 5 in training before the order, a total of 15 or less in the answer is
      // no progress, while 16 is. This catches an answer that changed something else, such as the
      // silver, and so did not count as unchanged.
      if (static_cast<std::uint32_t>(now_unit.count) + now_unit.in_training <= queued) {
        const auto now_text = text(*after);
        // The answer's own text is given for both states, so the wait is tied to the fortress as
        // it looks now and not to how it looked before the order.
        module_run::note_answered_state(day, action, now_text, now_text, "tovik_sf_lib::bot::fortress", why);
      }
    }
    return Units::End;
  }
  const auto& error = watched.sent.error();
  if (closed_text(error)) {
    // From here on `barracks_closed_check` reports the barracks as closed while the upgrade runs,
    // so following cycles do not ask for units just to be refused again.
    day.regs.fortress.close_barracks(day.key);
    if (day.regs.log_gate.log_throttled(day.key + "|fortress_unit_building", 60))
      fortress_log().info(
          "Fortress: the barracks are closed while a building is going up. Training resumes when it is "
          "finished.");
    return Units::Attack;
  }
  if (day.regs.log_gate.log_throttled(fmt::format("{}|fortress_unit_{}", day.key, kind_name), 60))
    fortress_log().info(
        "Fortress: could not order {} more {} ({}). Trying again once there are resources for them.", count,
        kind_name, log_gate::error_text(error));
  return Units::Attack;
}

// Upgrades the first kind, in the order soldier, mage, archer, that is switched on, below the
// level of building 0 and affordable. A kind that fails one of these tests does not block the ones
// after it.
StepResult fortress_upgrade_unit(module_run::DayContext& day, const GameState& state) {
  const auto& f = *state.fortress;
  const auto& c = day.config;
  const auto fortress_level = f.buildings[0].level;
  // The silver tested here is what the configuration leaves for spending and not the full balance,
  // so a reserve also holds for unit upgrades.
  const auto spendable = order::spendable_silver(state.character.silver, c);
  const std::pair<FortressUnitType, bool> kinds[] = {
      {FortressUnitType::Soldier, c.auto_fortress_upgrade_soldier},
      {FortressUnitType::Magician, c.auto_fortress_upgrade_mage},
      {FortressUnitType::Archer, c.auto_fortress_upgrade_archer}};
  for (const auto& [kind, on] : kinds) {
    const auto& unit = f.units[static_cast<std::size_t>(kind)];
    if (!on || unit.level >= fortress_level) continue;
    if (f.resources[0].current < unit.upgrade_cost.wood || f.resources[1].current < unit.upgrade_cost.stone ||
        spendable < unit.upgrade_cost.silver)
      continue;
    if (auto sent = day.session.send(cmd::FortressUpgradeUnit{kind}); !sent) {
      // Held, the next kind is not upgraded instead; the Hall of Knights may still go up.
      if (module_run::held(sent.error())) return Step::Next;
      return std::unexpected(sent.error());
    }
    return Step::End;
  }
  return Step::Next;
}

StepResult fortress_hall_of_knights(module_run::DayContext& day, const GameState& state) {
  const auto& f = *state.fortress;
  // Stricter than the idle test of the build step: any finish time blocks, even one already
  // passed, so a shown upgrade must be gone from the state first.
  if (!day.config.auto_fortress_upgrade_hok || f.building_upgrade.finish) return Step::Next;
  const auto& price = f.hall_of_knights_upgrade_price;
  // A price of zero in all three parts is taken as no price at hand, not as a free upgrade;
  // without this test the affordability check below would pass.
  if (price.wood == 0 && price.stone == 0 && price.silver == 0) return Step::Next;
  if (f.resources[0].current < price.wood || f.resources[1].current < price.stone ||
      state.character.silver < price.silver)
    return Step::Next;
  const auto level = f.hall_of_knights_level;
  if (!day.regs.fortress.hok_request_allowed(day.key, level)) return Step::Next;
  // Held, nothing is asked: no request is counted, nothing is said and the attack still runs.
  if (module_run::port_holds(day.session, cmd::FortressUpgradeHallOfKnights{})) return Step::Next;
  // Recorded before the send, so a request that fails counts as well and lengthens the row at this
  // level.
  const auto [count, wait] = day.regs.fortress.hok_request_record(day.key, level);
  // The count belongs to one level, so a second request at the same level means the one before it
  // did not raise the hall. The wait is kept in seconds and shown in whole minutes: 3600 becomes
  // 60.
  if (count >= 2) {
    fortress_log().info(
        "Fortress: the Hall of Knights stayed at level {} after the last upgrade,                      "
        "although "
        "the server took it. Asking again now, and then only after {}                      minute(s) while "
        "it "
        "keeps not going up.",
        level, wait / 60);
    day.regs.decision_tally.decision_tally("fortress", "hall_of_knights_no_effect");
  }
  if (auto sent = day.session.send(cmd::FortressUpgradeHallOfKnights{}); !sent)
    return std::unexpected(sent.error());
  fortress_event(day, "Upgrading the Hall of Knights to level {level}", "info",
                 {{"level", std::to_string(static_cast<std::uint32_t>(level) + 1)}});
  return Step::End;
}

}  // namespace

// Returns true once the finish was sent, even if the upgrade turns out to be still running or the
// cost was far off, so the caller ends its cycle. False means nothing was sent, and an error is a
// failed send. The feature name keys both the switch-off and the wait, so callers with different
// names do not affect each other.
std::expected<bool, tovik_sf_core::GameError> finish_early_with_mushrooms(
    module_run::DayContext& day, std::string_view feature, std::string_view log_target,
    std::string_view label, std::string_view building, std::uint32_t estimate, std::int64_t remaining_secs,
    const tovik_sf_core::command::Command& finish, const RunningUpgrade& upgrade) {
  const auto* state = day.state();
  if (!state ||
      !day.regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(*state), day.config, day.key,
                                              estimate) ||
      day.regs.fortress.early_finish_is_off(day.key, feature))
    return false;
  // Copied before the send, because the real cost is the difference between this balance and the
  // one in the state afterwards.
  const auto before = state->character.mushrooms;
  // Mushrooms go out once per state of the upgrade: an answer that leaves it as it was, or a refusal,
  // holds the finish until the upgrade changes or the day turns.
  auto watched = module_run::send_watched_refusal_holds(
      day, fmt::format("{}|early", feature), upgrade.text,
      [&]() -> std::expected<void, tovik_sf_core::GameError> {
        if (auto sent = day.session.send(finish); !sent) return sent;
        // The update follows at once so that the balance and the upgrade read below are fresh
        // ones; it is not sent when the finish itself failed.
        return day.session.send(cmd::Update{});
      },
      log_target,
      fmt::format("{}: the game's answer to finishing {} early left the upgrade as it was, so no mushrooms "
                  "go into it again until it changes or the day turns",
                  label, building));
  if (watched.waited) return false;
  if (!watched.sent) return std::unexpected(watched.sent.error());
  const auto* now_state = day.state();
  const auto after = now_state ? now_state->character.mushrooms : before;
  // The balance is unsigned, so one that stayed equal or rose must give 0 here and not wrap around
  // to a huge cost.
  const auto spent = before > after ? before - after : 0u;
  const auto log = tovik_sf_core::log::get(std::string(log_target));
  // With an estimate of 3, a cost of 9 is still accepted and 10 switches the feature off. The
  // product is formed in 64 bits so that a large estimate cannot overflow.
  if (static_cast<std::uint64_t>(spent) > 3ull * estimate) {
    day.regs.fortress.early_finish_switch_off(day.key, feature);
    log->error(
        "{}: finishing {} early was estimated at {} mushrooms and actually cost {} (balance {} -> {}). That "
        "is far "
        "enough out that the estimate does not describe this at all, and the reserve and the spending limit "
        "are "
        "both checked against the estimate, so they would not have caught it. Finishing {} early is now off "
        "for "
        "this character.",
        label, building, estimate, spent, before, after, label == "Fortress" ? "builds" : "upgrades");
  } else if (now_state && !upgrade.running(*now_state)) {
    // Only an answer that shows the upgrade done is a finish; one still going up has the wait's line.
    log->info("{}: finished {} early for {} mushroom(s) (estimated {}), {} minutes ahead of the timer.",
              label, building, spent, estimate, remaining_secs / 60);
  }
  return true;
}

// Adds what was produced since the last update to the amount known then. With 500 known, 1200 per
// hour and 5400 s gone by, 1800 are added for 2300; a pit limit of 2000 cuts that to 2000. With no
// hourly rate or no update time the known amount is returned unchanged.
std::uint64_t estimated_collectable(const Fortress& f, FortressResourceType resource, LocalDateTime now) {
  const auto& res = f.resources[static_cast<std::size_t>(resource)];
  const auto& production = res.production;
  if (production.per_hour == 0 || !f.last_collectable_updated) return production.last_collectable;
  // An update time ahead of `now` would give negative growth, so the elapsed time is held at 0 or
  // above.
  const auto elapsed = std::max<std::int64_t>(
      0, std::chrono::floor<std::chrono::seconds>(now - *f.last_collectable_updated).count());
  const double grown =
      std::floor(static_cast<double>(production.per_hour) * static_cast<double>(elapsed) / 3600.0);
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // As a double the constant is 2 to the power of 64, and converting a value that large to a
  // 64-bit integer is undefined, so it is replaced by the maximum first. The addition below is
  // capped in the same way.
  const std::uint64_t more = grown >= 18446744073709551615.0 ? kMax : static_cast<std::uint64_t>(grown);
  std::uint64_t estimate =
      production.last_collectable > kMax - more ? kMax : production.last_collectable + more;
  // Experience has no pit limit applied, and a limit of 0 means unknown, so it must not cut the
  // estimate to nothing.
  if (resource != FortressResourceType::Experience && production.limit != 0)
    estimate = std::min(estimate, production.limit);
  return estimate;
}

// One mushroom for each started ten minutes: 1 s and 600 s give 1, 601 s gives 2 and 3600 s gives
// 6. Zero or negative time also gives 1, so the budget is asked about at least one mushroom.
std::uint32_t early_finish_estimate(std::int64_t remaining_secs) {
  const auto started = (remaining_secs + 599) / 600;
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(started, 1, std::numeric_limits<std::uint32_t>::max()));
}

// A running upgrade alone does not close the barracks; it only keeps an earlier refusal valid.
// Without a running upgrade the mark is removed, so training is tried again by itself.
bool barracks_closed_check(FortressMarks& marks, std::string_view character_key,
                           const tovik_sf_core::gamestate::FortressAction<B>& upgrade, LocalDateTime now) {
  // With a finish time the clock decides, and a finish equal to `now` is over. Without one, a
  // target is enough to count as running.
  const bool running = upgrade.finish ? *upgrade.finish > now : upgrade.target.has_value();
  if (running) return marks.barracks_closed(character_key);
  marks.open_barracks(character_key);
  return false;
}

// The order of `enabled` is the order of preference. With a limit of 100, 60 at home and 15 in
// training, 25 are asked for; the count is at least 1, because a kind at its limit is skipped
// before the subtraction.
std::optional<std::pair<FortressUnitType, std::uint32_t>> choose_unit_to_train(
    const std::vector<FortressUnitType>& enabled, bool closed, const Fortress& f, LocalDateTime now) {
  if (closed) return std::nullopt;
  for (const auto kind : enabled) {
    const auto& unit = f.units[static_cast<std::size_t>(kind)];
    const std::uint32_t have = static_cast<std::uint32_t>(unit.count) + unit.in_training;
    if (have >= unit.limit) continue;
    // A kind whose batch is still in training is passed over even if there is room, and a finish
    // equal to `now` still counts as in training.
    if (unit.training.finish && !(*unit.training.finish < now)) continue;
    return std::pair{kind, unit.limit - have};
  }
  return std::nullopt;
}

// Picks the oldest unanswered attack on the fortress from the last 24 hours, so attacks are
// answered in turn before they drop out of the window. An entry exactly 86400 s old still counts,
// and of two with the same time the first in the log wins. The entry is returned as a copy, so the
// caller can use it after a send.
std::optional<tovik_sf_core::gamestate::CombatLogEntry> find_recent_attacker(
    const std::vector<tovik_sf_core::gamestate::CombatLogEntry>& log, LocalDateTime now,
    const std::set<std::int64_t>& answered) {
  using tovik_sf_core::gamestate::CombatLogType;
  const auto since = now - std::chrono::seconds(86400);
  const tovik_sf_core::gamestate::CombatLogEntry* oldest = nullptr;
  for (const auto& entry : log) {
    if (entry.battle_type != CombatLogType::FortressDefense || entry.time < since ||
        answered.contains(entry.msg_id))
      continue;
    if (!oldest || entry.time < oldest->time) oldest = &entry;
  }
  if (!oldest) return std::nullopt;
  return *oldest;
}

// No time at all means the reroll is available; a time equal to `now` does not count yet.
bool free_reroll_available(const std::optional<tovik_sf_core::LocalTime>& free_reroll, LocalDateTime now) {
  return !free_reroll || *free_reroll < now;
}

namespace {

// The throttle comes first, so a call it turns away does not use up one of the counted requests.
bool fortress_may_request_enemy(module_run::DayContext& day) {
  if (!day.regs.log_gate.log_throttled(day.key + "|fortress_reroll", 1)) return false;
  return day.regs.fortress.take_enemy_request(day.key);
}

// Name and player stay empty when no setting needs them or the look-up brought nothing. The player
// pointer refers into the session state's look-up table, so it is good for one pass of the
// opponent loop and must not be kept beyond a send.
struct Opponent {
  std::optional<std::string> name;
  const tovik_sf_core::gamestate::OtherPlayer* player = nullptr;
  bool is_protected = false;
};

// What the opponent loop settles for the attack that follows.
struct AttackPick {
  // The flags are worked out once from the configuration and decide whether an opponent has to be
  // looked up at all.
  explicit AttackPick(const BotConfig& c)
      : partner_set(!c.fortress_attack_partner.empty()),
        protect_set(!c.fortress_protect_chars.empty()),
        need_details(c.fortress_attack_only_if_worth || c.fortress_attack_not_under_own_level ||
                     c.fortress_attack_min_res_enabled),
        need_advice(c.fortress_attack_use_advice || c.fortress_attack_token_when_hopeless) {}

  bool partner_set;
  bool protect_set;
  bool need_details;
  bool need_advice;
  // Counts the rerolls that went through in this attack step; free and paid ones share the same
  // maximum.
  std::uint32_t rerolls = 0;
  std::optional<std::uint16_t> advice;
  // Set anew for each opponent weighed, so the value that reaches the choice of the force belongs
  // to the opponent being attacked.
  bool throw_fight = false;
};

// One look at the booked opponent: end the attack step, attack it, or draw another.
enum class Turn { Stop, Attack, Again };

// True when the counter-attack was held: the attacker is still to be answered, and the opponent it
// would have replaced is not attacked this cycle.
bool attack_counter(module_run::DayContext& day, LocalDateTime now) {
  // Only swaps the booked opponent for the attacker. The attack itself then goes through the same
  // weighing as for any other opponent, so a protected attacker can still be rerolled or left
  // alone.
  const auto& c = day.config;
  auto& marks = day.regs.fortress;
  // With no soldiers at home the attacker is not marked as answered, so the counter can still come
  // once there are some, as long as the attack is recent enough.
  if (const auto* state = day.state();
      c.fortress_counter_attack && state && state->fortress && state->fortress->units[0].count != 0) {
    if (auto entry =
            find_recent_attacker(state->mail.combat_log, now, marks.countered_attacks_snapshot(day.key))) {
      auto sent = day.session.send(cmd::FortressChangeEnemy{entry->msg_id});
      if (module_run::held(sent)) return true;
      // Answered once, whatever the answer: a failed counter is not tried again.
      marks.mark_attack_countered(day.key, entry->msg_id);
      if (sent) {
        fortress_log().info("Fortress: {} attacked this fortress; making them the opponent",
                            entry->player_name);
        day.regs.decision_tally.decision_tally("fortress", "counter_attack_target");
      } else {
        fortress_log().info("Fortress: could not turn on {} ({}); the suggested opponent stays",
                            entry->player_name, log_gate::error_text(sent.error()));
      }
    }
  }
  return false;
}

// Sent covers a request whatever its answer, Held one that waits for the fortress to change, and
// NotAsked one stopped by the throttle or the request limit. The callers say that they are waiting
// only for NotAsked.
enum class EnemyRequest : std::uint8_t { Sent, Held, NotAsked };

// The free reroll that asks for an opponent, `line` said with it. Its answer either books one or uses
// the reroll up; one that does neither waits for a changed fortress, as one that could not be read.
EnemyRequest attack_request_enemy(module_run::DayContext& day, LocalDateTime now, std::string_view line) {
  // `now` is captured so that the states before and after are judged at the same moment; with a
  // moving clock the reroll could become free in between and look like a change. A booked opponent
  // turns -1/true into, say, 812/false.
  const module_run::StateText text = [now](const GameState& s) {
    if (!s.fortress) return std::string();
    const auto target = s.fortress->attack_target;
    return fmt::format("{}/{}", target ? static_cast<std::int64_t>(*target) : -1,
                       free_reroll_available(s.fortress->attack_free_reroll, now));
  };
  constexpr std::string_view kAction = "fortress_enemy";
  // Checked before the counter is touched, so a waiting request does not use up one of the allowed
  // ones.
  if (module_run::send_watched_holds(day, kAction, text)) return EnemyRequest::Held;
  if (!fortress_may_request_enemy(day)) return EnemyRequest::NotAsked;
  (void)module_run::send_watched(
      day, kAction, text,
      [&] {
        return module_run::send_with_line(day.session, cmd::FortressNewEnemy{false},
                                          [&] { fortress_log().info("{}", line); });
      },
      "tovik_sf_lib::bot::fortress",
      "Fortress: the game's answer to the free reroll booked no opponent and left the reroll as it was, "
      "so it is not asked for again until the fortress changes or the day turns");
  return EnemyRequest::Sent;
}

void attack_ask_for_opponent(module_run::DayContext& day, const GameState& state, LocalDateTime now) {
  // Nothing is paid on this path: once the free reroll is spent, it only says that it is waiting.
  const auto asked =
      free_reroll_available(state.fortress->attack_free_reroll, now)
          ? attack_request_enemy(
                day, now,
                "Fortress: no opponent is booked, so there is nothing to attack. Asking for one "
                "with the free reroll; the attack follows next cycle.")
          : EnemyRequest::NotAsked;
  if (asked == EnemyRequest::NotAsked &&
      day.regs.log_gate.log_throttled(day.key + "|fortress_no_enemy", 60)) {
    fortress_log().info(
        "Fortress: no opponent is booked and the free reroll is spent. Waiting for it to come back "
        "rather than "
        "paying for one.");
  }
}

// Nothing when the state went away while looking the opponent up; `state` follows the look-up.
std::optional<Opponent> attack_look_up(module_run::DayContext& day, const AttackPick& pick,
                                       const GameState*& state, std::uint32_t id) {
  Opponent opponent;
  // When no setting depends on who the opponent is, the look-up is skipped and the attack costs no
  // extra request.
  if (pick.partner_set || pick.protect_set || pick.need_advice || pick.need_details) {
    opponent.player = state->lookup.player_by_id(id);
    if (!opponent.player) {
      (void)day.session.send(cmd::ViewPlayer{std::to_string(id)});
      // The view may have replaced the state, so the caller's pointer is refreshed through the
      // reference before anything is read from it. The result of the view is ignored: a player
      // still unknown leaves the opponent nameless, and the weighing copes with that.
      state = day.state();
      if (!state || !state->fortress) return std::nullopt;
      opponent.player = state->lookup.player_by_id(id);
    }
    if (opponent.player) opponent.name = opponent.player->name;
  }
  return opponent;
}

// Needs a looked-up player, which the caller checks. The tests do not stop at the first hit, so
// the debug log shows every reason against the opponent. Missing fortress details count as no
// loot.
bool attack_not_worth(const BotConfig& c, const GameState& state, const Opponent& opponent,
                      std::uint32_t id) {
  bool not_worth = false;
  const auto& part = opponent.player->fortress;
  const std::uint64_t wood = part ? part->lootable_wood : 0, stone = part ? part->lootable_stone : 0;
  const std::uint64_t soldiers = state.fortress->units[0].count;
  const std::uint64_t loot = wood > std::numeric_limits<std::uint64_t>::max() - stone
                                 ? std::numeric_limits<std::uint64_t>::max()
                                 : wood + stone;
  if (c.fortress_attack_min_loot_per_soldier != 0 && soldiers != 0) {
    // 900 wood and 600 stone across 50 soldiers are 30 each: a minimum of 30 passes and one of 31
    // does not. The division drops the remainder, and the check for soldiers above keeps it from
    // dividing by zero.
    const auto each = loot / soldiers;
    if (each < c.fortress_attack_min_loot_per_soldier) {
      fortress_log().debug(
          "Fortress: skipping {}: {} wood + {} stone across {} soldiers is {} each, under the {} it has "
          "to be worth",
          id, wood, stone, soldiers, each, c.fortress_attack_min_loot_per_soldier);
      not_worth = true;
    }
  }
  if (loot == 0 && c.fortress_attack_only_if_worth) {
    fortress_log().debug("Fortress: skipping {}: nothing to loot", id);
    not_worth = true;
  }
  if (c.fortress_attack_not_under_own_level && opponent.player->level < state.character.level) {
    fortress_log().debug("Fortress: skipping {}: level {} is below our {}", id, opponent.player->level,
                         state.character.level);
    not_worth = true;
  }
  if (c.fortress_attack_min_res_enabled &&
      (wood < c.fortress_attack_min_res_wood || stone < c.fortress_attack_min_res_stone)) {
    fortress_log().debug("Fortress: skipping {}: {} wood / {} stone is below the {} / {} minimum", id, wood,
                         stone, c.fortress_attack_min_res_wood, c.fortress_attack_min_res_stone);
    not_worth = true;
  }
  return not_worth;
}

// A protected or unworthy opponent is rerolled while rerolls are left. After that a protected one
// stops the step, while an unworthy one is attacked with the throw flag set. An acceptable
// opponent who is not the wanted partner is rerolled too, and attacked once the maximum is
// reached.
Turn attack_weigh(const BotConfig& c, const GameState& state, Opponent& opponent, std::uint32_t id,
                  AttackPick& pick) {
  // Cleared first, so that advice for the opponent before does not size the army against this one;
  // an advice of 0 is treated as none.
  pick.advice.reset();
  if (pick.need_advice && opponent.player && opponent.player->fortress &&
      opponent.player->fortress->soldier_advice != 0)
    pick.advice = opponent.player->fortress->soldier_advice;
  opponent.is_protected =
      opponent.name && std::find(c.fortress_protect_chars.begin(), c.fortress_protect_chars.end(),
                                 *opponent.name) != c.fortress_protect_chars.end();
  // An opponent without a known name counts as not the partner. With no partner configured this is
  // true for nearly everyone, hence `partner_set` beside it wherever it is used.
  const bool not_partner = !opponent.name || *opponent.name != c.fortress_attack_partner;
  const bool not_worth = pick.need_details && opponent.player && attack_not_worth(c, state, opponent, id);
  pick.throw_fight = not_worth || (pick.partner_set && not_partner);
  bool reroll = false;
  if (!opponent.is_protected && !not_worth) {
    reroll = pick.partner_set && not_partner && pick.rerolls < c.fortress_partner_max_rerolls;
  } else if (pick.rerolls >= c.fortress_partner_max_rerolls) {
    if (opponent.is_protected) {
      fortress_log().debug("Fortress: protected enemy remains after rerolls: skipping attack");
      return Turn::Stop;
    }
  } else {
    reroll = true;
  }
  return reroll ? Turn::Again : Turn::Attack;
}

// Uses the free reroll when there is one, and otherwise a paid one if the setting and the mushroom
// budget allow it. Again tells the loop to read the new opponent from the state.
std::expected<Turn, tovik_sf_core::GameError> attack_reroll(module_run::DayContext& day,
                                                            const GameState& state, const Opponent& opponent,
                                                            LocalDateTime now, AttackPick& pick) {
  const auto& c = day.config;
  bool use_mushroom = false;
  if (!free_reroll_available(state.fortress->attack_free_reroll, now)) {
    // A refused paid reroll acts as no paid reroll at all: otherwise the opponent stays and the
    // fortress never attacks.
    const bool paid =
        c.fortress_partner_use_mushroom_reroll &&
        day.regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(state), c, day.key, 1);
    // Without a reroll a protected opponent ends the step, while any other is attacked as it
    // stands, still with the throw flag from the weighing.
    if (!paid) {
      if (opponent.is_protected) {
        fortress_log().debug("Fortress: enemy is protected but no free reroll available. Not attacking");
        return Turn::Stop;
      }
      return Turn::Attack;
    }
    use_mushroom = true;
  }
  auto sent = module_run::send_with_line(day.session, cmd::FortressNewEnemy{use_mushroom}, [&] {
    fortress_log().info("Fortress: rerolling enemy {} (protected={}, partner=\"{}\", reroll {}/{})",
                        opponent.name ? fmt::format("Some(\"{}\")", *opponent.name) : std::string("None"),
                        opponent.is_protected, c.fortress_attack_partner, pick.rerolls + 1,
                        c.fortress_partner_max_rerolls);
  });
  // Held, the opponent it would have replaced is not attacked either: the step ends this cycle.
  if (module_run::held(sent)) return Turn::Stop;
  if (!sent) return std::unexpected(sent.error());
  ++pick.rerolls;
  return Turn::Again;
}

// Rerolls towards an opponent worth attacking. Nothing when the attack goes on; otherwise the
// attack step's result.
std::optional<ModuleResult> attack_pick_opponent(module_run::DayContext& day, LocalDateTime now,
                                                 AttackPick& pick) {
  // The loop ends because another turn is asked for only while the reroll count is below the
  // configured maximum, and each reroll that goes through raises it. The state is fetched on every
  // pass, since a reroll changes the opponent.
  for (;;) {
    const auto* state = day.state();
    if (!state || !state->fortress) return ModuleResult{};
    const auto target = state->fortress->attack_target;
    // A target of 0 is treated like none, so it is not looked up or attacked as a player.
    if (!target || *target == 0) {
      attack_ask_for_opponent(day, *state, now);
      return ModuleResult{};
    }
    const auto id = *target;
    auto opponent = attack_look_up(day, pick, state, id);
    if (!opponent) return ModuleResult{};
    auto turn = attack_weigh(day.config, *state, *opponent, id, pick);
    if (turn == Turn::Again) {
      const auto rerolled = attack_reroll(day, *state, *opponent, now, pick);
      if (!rerolled) return std::unexpected(rerolled.error());
      turn = *rerolled;
    }
    if (turn == Turn::Stop) return ModuleResult{};
    if (turn == Turn::Attack) return std::nullopt;
  }
}

struct AttackForce {
  std::uint32_t send = 0;
  bool thrown = false;
};

// The whole army, or as many as the advice asks for with its margin, within the configured caps.
std::uint32_t attack_army_size(const BotConfig& c, std::uint32_t soldiers,
                               std::optional<std::uint16_t> advice) {
  // With 50 soldiers, advice 37 and a margin of 10, 37 times 110 over 100 gives 40, so 40 go; a
  // configured maximum of 30 lowers that to 30. The advice can shrink the army but not raise it
  // above what is at home, and the products are capped to fit 32 bits.
  std::uint32_t n = soldiers;
  if (c.fortress_attack_use_advice && advice) {
    const std::uint64_t margin =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(c.fortress_attack_advice_margin_pct) + 100,
                                std::numeric_limits<std::uint32_t>::max());
    const std::uint64_t product = std::min<std::uint64_t>(static_cast<std::uint64_t>(*advice) * margin,
                                                          std::numeric_limits<std::uint32_t>::max());
    const auto x = static_cast<std::uint32_t>(std::max<std::uint64_t>(product / 100, 1));
    n = std::min(n, x);
  }
  if (c.fortress_attack_max_soldier != 0 && c.fortress_attack_max_soldier < n)
    n = c.fortress_attack_max_soldier;
  return n;
}

// Nothing when too few soldiers are home for an attack.
std::optional<AttackForce> attack_force(const BotConfig& c, const Fortress& fortress,
                                        const AttackPick& pick) {
  const std::uint32_t soldiers = fortress.units[0].count;
  const std::uint32_t limit = fortress.units[0].limit;
  if (soldiers == 0) return std::nullopt;
  // The share is in whole percent: 45 of 60 is 75, which passes a setting of 75. A limit of 0 is
  // replaced by 1 to avoid dividing by zero.
  if (c.fortress_attack_min_start_soldiers_pct != 0 &&
      static_cast<std::uint64_t>(soldiers) * 100 / std::max<std::uint32_t>(limit, 1) <
          c.fortress_attack_min_start_soldiers_pct)
    return std::nullopt;
  const auto& advice = pick.advice;
  AttackForce force;
  bool try_throw = false;
  if (c.fortress_attack_token_when_hopeless && advice && *advice > soldiers) {
    fortress_log().info(
        "Fortress: this enemy takes about {} soldiers and we have {}, so a token force goes instead of the "
        "army",
        *advice, soldiers);
    try_throw = true;
  } else if (pick.throw_fight) {
    try_throw = true;
  }
  // A configured token size of 0 turns throwing off, and the fight is then sized like a normal
  // one. The thrown force skips the minimum army size below, which would otherwise rule out a
  // token of one soldier.
  if (try_throw && c.fortress_attack_loose_1_soldier_min != 0) {
    force.thrown = true;
    force.send = std::min(soldiers, c.fortress_attack_loose_1_soldier_min);
    fortress_log().info("Fortress: throwing the fight with {} soldier(s) to draw a new enemy", force.send);
  } else {
    force.send = attack_army_size(c, soldiers, advice);
    if (force.send < c.fortress_attack_min_soldier) return std::nullopt;
  }
  return force;
}

void attack_record(module_run::DayContext& day, const AttackForce& force) {
  const auto* after = day.state();
  const auto* fight = after && after->last_fight ? &*after->last_fight : nullptr;
  activity_events::Params params{{"soldiers", std::to_string(force.send)}};
  // Without a result in the answer the event only says that the attack went out, so that a missing
  // report is not booked as a loss.
  if (!fight || !fight->has_result) {
    fortress_event(day, "Attacking the fortress with {soldiers} soldiers", "info", std::move(params));
  } else if (fight->has_player_won) {
    const auto loot = fight->fortress_loot.value_or(tovik_sf_core::gamestate::FortressLoot{});
    params.emplace_back("wood", std::to_string(loot.wood));
    params.emplace_back("stone", std::to_string(loot.stone));
    fortress_event(day, "Fortress attack with {soldiers} soldiers won: {wood} wood and {stone} stone",
                   "success", std::move(params));
  } else {
    fortress_event(day,
                   force.thrown ? "Fortress attack with {soldiers} soldiers lost on purpose for a new enemy"
                                : "Fortress attack with {soldiers} soldiers lost",
                   "info", std::move(params));
  }
  battle_history::record_fight(after, day.key, battle_history::BattleKind::Fortress, "Fortress", nullptr,
                               std::string("Enemy Fortress"));
}

// A refusal is not an error for the cycle. When its text says no enemy is selected, an opponent is
// asked for and the attack is left to a later cycle; other refusals only leave a throttled line.
void attack_refused(module_run::DayContext& day, const tovik_sf_core::GameError& error, LocalDateTime now) {
  const auto text = log_gate::error_text(error);
  if (fortress_contains(fortress_lower(text), "select an enemy")) {
    const auto* now_state = day.state();
    // Read again, because the state may have changed since the attack was prepared. With no state
    // at hand the value is empty, which counts as an available reroll, so the request is still
    // tried.
    const auto reroll =
        now_state && now_state->fortress ? now_state->fortress->attack_free_reroll : std::nullopt;
    const auto asked = free_reroll_available(reroll, now)
                           ? attack_request_enemy(day, now,
                                                  "Fortress: no enemy was booked, so the attack was refused. "
                                                  "Asking for one with the free reroll; the attack follows "
                                                  "next cycle.")
                           : EnemyRequest::NotAsked;
    if (asked == EnemyRequest::NotAsked &&
        day.regs.log_gate.log_throttled(day.key + "|fortress_no_enemy", 60)) {
      fortress_log().info(
          "Fortress: no enemy is booked and the free reroll is spent, so there is nothing to attack. Waiting "
          "for it "
          "to come back rather than paying for one.");
    }
  } else if (day.regs.log_gate.log_throttled(day.key + "|fortress_attack_err", 60)) {
    fortress_log().info("Fortress: the attack was refused ({}).", text);
  }
}

}  // namespace

// The counter-attack comes first, so that an attacker it books is the opponent the loop then
// weighs. The force is sized last, from a freshly read state, because the soldiers at home and the
// advice must match the moment of sending.
ModuleResult attack(module_run::DayContext& day) {
  const auto& c = day.config;
  if (!c.fortress_attacks) return {};
  const auto now = day.now();
  if (attack_counter(day, now)) return {};
  AttackPick pick(c);
  if (auto stop = attack_pick_opponent(day, now, pick)) return *stop;

  // Reached only with an opponent settled for attack, so the count of free requests starts over
  // even if too few soldiers are home and no attack goes out.
  day.regs.fortress.reset_enemy_requests(day.key);
  const auto* state = day.state();
  if (!state || !state->fortress) return {};
  const auto force = attack_force(c, *state->fortress, pick);
  if (!force) return {};
  if (auto sent = day.session.send(cmd::FortressAttack{force->send}); !sent) {
    attack_refused(day, sent.error(), now);
    return {};
  }
  attack_record(day, *force);
  return {};
}

// The order sets the priority: resources come in before they are spent, and a finished upgrade is
// completed before a new one is started. The attack runs only when no step before it ended the
// cycle.
ModuleResult fortress_cycle(module_run::DayContext& day) {
  if (!day.config.auto_fortress) return {};
  const auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  if (!state->fortress) return {};
  const auto now = day.now();
  auto ended = [](const StepResult& r) { return !r || *r == Step::End; };
  auto result = [](const StepResult& r) -> ModuleResult {
    if (!r) return std::unexpected(r.error());
    return {};
  };
  if (auto r = fortress_collect(day, *state->fortress, now); ended(r)) return result(r);
  if (auto r = fortress_secret_storage(day, *state->fortress); ended(r)) return result(r);
  if (day.config.auto_fortress_search_gems) {
    auto gem = gems::gem_step(day);
    if (!gem) return std::unexpected(gem.error());
    if (*gem == gems::GemStep::EndCycle) return {};
  }
  // The gem step gets only the day context and may have sent requests, so the pointer from the
  // start is not used beyond it and the fortress is checked again.
  state = day.state();
  if (!state || !state->fortress) return {};
  const auto running = fortress_running_upgrade(day, *state, now);
  if (ended(running)) return result(running);
  // A held finish leaves its upgrade shown as due: no building is started over it this cycle.
  if (*running != Step::Held)
    if (auto r = fortress_build(day, *state, now); ended(r)) return result(r);
  auto units = fortress_train(day, *state->fortress, now);
  if (!units) return std::unexpected(units.error());
  if (*units == Units::End) return {};
  // After a failed order the unit upgrades and the Hall of Knights are left out, but the attack
  // below still runs.
  if (*units == Units::Next) {
    if (auto r = fortress_upgrade_unit(day, *state); ended(r)) return result(r);
    if (auto r = fortress_hall_of_knights(day, *state); ended(r)) return result(r);
  }
  return attack(day);
}

// Applies the early hold to a copy of the configuration, so the cap lasts for this run and the
// shared configuration stays as it is. It returns success even after a failed cycle, whose error
// is logged here.
ModuleResult run_fortress(module_run::DayContext& day) {
  ModuleResult result;
  const auto* state = day.state();
  const auto cap = day.config.fortress_gem_mine_early_hold && state
                       ? gems::fortress_early_hold_cap(state->character.level)
                       : std::nullopt;
  if (cap) {
    auto held = day.config;
    gems::apply_early_hold(held, *cap);
    // The copied context works with `held`, so both live in this block and the cycle has to finish
    // inside it.
    module_run::DayContext copy{day.session, held, day.regs, day.clock, day.key, day.stop, day.outbound};
    result = fortress_cycle(copy);
  } else {
    result = fortress_cycle(day);
  }
  // A held action is no failure: its step had nothing to do this cycle.
  if (!result && !module_run::held(result.error()))
    fortress_log().debug("Fortress: {}", log_gate::error_text(result.error()));
  return {};
}

std::unique_ptr<ModuleFuture> fortress_module(const RunContext& context, const BotConfig& config) {
  // The same switch is tested again at the start of the cycle, so a direct call of `run_fortress`
  // with the module off does nothing either.
  return module_run::locked_run(
      context, config, [](const BotConfig& c) { return c.auto_fortress; }, run_fortress,
      [](const tovik_sf_core::GameError& error) {
        fortress_log().debug("Fortress: {}", log_gate::error_text(error));
      });
}

}  // namespace tovik_sf_lib::bot::fortress
