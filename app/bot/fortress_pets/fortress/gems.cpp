/*
 * Runs the gem mine's part of a fortress cycle. gem_step reads the search state: a finished search
 * goes to gems_collect, a running one may be ended early for mushrooms, and without one the step
 * either gives way to a mine upgrade, reports a missing resource or starts a search. The returned
 * GemStep says whether the building steps still get this cycle. A collected gem is named by
 * comparing the bag before and after the request, so the earlier contents have to be copied before
 * sending.
 */
#include "app/bot/fortress_pets/fortress/gems.hpp"

#include <algorithm>

#include "app/bot/fortress_pets/fortress/mod.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::fortress::gems {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
using tovik_sf_core::command::FortressBuildingType;
using tovik_sf_core::gamestate::GameState;
using tovik_sf_core::gamestate::ItemType;

spdlog::logger& gems_cycle_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::fortress");
  return *logger;
}

spdlog::logger& gems_name_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::fortress::gems");
  return *logger;
}

std::string gems_target_text(std::optional<GemType> target) {
  return target ? fmt::format("Some({})", tovik_sf_core::gamestate::name_of(*target)) : std::string("None");
}

// A backpack without any slots counts as having no room.
bool gems_bag_has_room(const Backpack& backpack) {
  return std::any_of(backpack.begin(), backpack.end(), [](const auto& slot) { return !slot.has_value(); });
}

void gems_line(std::int64_t raw, std::optional<GemType> target, std::string_view name) {
  gems_name_log().info(
      "Fortress: gem collected. Named as: {}. raw={}, read as {} from the tens digit. (The ones digit would "
      "say {}; the tens digit is the one that matches what arrives in the bag.)",
      name, raw, gem_digit_name(raw), gems_target_text(target));
}

}  // namespace

std::optional<std::uint32_t> fortress_early_hold_cap(std::uint16_t character_level) {
  if (character_level < 100) return 1;
  if (character_level < 150) return 10;
  return std::nullopt;
}

void apply_early_hold(config::BotConfig& config, std::uint32_t cap) {
  auto& levels = config.fortress_max_levels;
  auto it = levels.find("GemMine");
  // A stored 0 counts as no level set. With a cap of 10, a stored 5 stays 5, while 12, 0 or a
  // missing entry becomes 10.
  const std::uint32_t value = it != levels.end() && it->second != 0 ? std::min(it->second, cap) : cap;
  levels["GemMine"] = value;
}

std::string_view gem_digit_name(std::int64_t raw) {
  static constexpr std::string_view kNames[] = {"Strength", "Dexterity", "Intelligence", "Constitution",
                                                "Luck",     "Black",     "Legendary"};
  // Raw 34 has the tens digit 3 and gives the third name, Intelligence. Values below 10, negative
  // ones included, and values from 80 up give "?", so the index stays within the seven names.
  const auto tens = raw / 10;
  if (raw < 10 || tens < 1 || tens > 7) return "?";
  return kNames[tens - 1];
}

GemList backpack_gems(const Backpack& backpack) {
  GemList gems;
  for (const auto& slot : backpack)
    if (slot && slot->typ.kind == ItemType::Kind::Gem)
      gems.emplace_back(std::string(tovik_sf_core::gamestate::name_of(slot->typ.gem.typ)),
                        slot->typ.gem.value);
  // Sorting makes the list independent of the slot order. Equal gems remain separate entries,
  // which lets arrived_gems notice a second gem of the same type and value.
  std::sort(gems.begin(), gems.end());
  return gems;
}

std::vector<std::string> backpack_kinds(const Backpack& backpack) {
  std::vector<std::string> kinds;
  // Covers the whole bag, not just gems: a gem appears under its type without its value, any other
  // item under its kind. name_arrived_gem needs this wider view when the gem lists alone settle
  // nothing.
  for (const auto& slot : backpack) {
    if (!slot) continue;
    if (slot->typ.kind == ItemType::Kind::Gem)
      kinds.emplace_back(tovik_sf_core::gamestate::name_of(slot->typ.gem.typ));
    else
      kinds.emplace_back(tovik_sf_core::gamestate::kind_name(slot->typ.kind));
  }
  std::sort(kinds.begin(), kinds.end());
  return kinds;
}

namespace {

template <typename T>
std::vector<T> gems_without(std::vector<T> after, const std::vector<T>& before) {
  // Each entry of before removes at most one equal entry, so duplicates count: {A, A, B} without
  // {A, B} leaves {A}. Entries that have since left the bag are ignored.
  for (const auto& entry : before)
    if (auto it = std::find(after.begin(), after.end(), entry); it != after.end()) after.erase(it);
  return after;
}

}  // namespace

std::optional<std::string> arrived_gems(const std::optional<GemList>& after, const GemList& before) {
  if (!after) return std::nullopt;
  const auto left = gems_without(*after, before);
  // Only a single new entry gives a clear name; with none or several the gem stays unnamed. Type
  // and value are compared together, so a Luck gem of 40 beside an old one of 35 is found as new.
  if (left.size() != 1) return std::nullopt;
  return left.front().first;
}

std::optional<std::string> name_arrived_gem(const std::optional<std::string>& arrived, const GameState* state,
                                            const std::vector<std::string>& before_kinds) {
  if (arrived) return arrived;
  if (!state) return std::nullopt;
  // The fallback compares the whole bag by kind. The one new entry may therefore be the kind of an
  // item that is not a gem, and the name is then that kind.
  const auto left = gems_without(backpack_kinds(state->character.backpack), before_kinds);
  if (left.size() != 1) return std::nullopt;
  return left.front();
}

void name_gem(FortressMarks& marks, std::string_view character_key, std::int64_t raw,
              std::optional<GemType> target) {
  // Returning before gem_name_new keeps a 0 from replacing the remembered value, which would make
  // the same search log again afterwards.
  if (raw == 0) return;
  if (!marks.gem_name_new(character_key, raw)) return;
  gems_line(raw, target, "a gem");
}

void log_gem_named(std::int64_t raw, std::optional<GemType> target, const std::optional<std::string>& name) {
  gems_line(raw, target, name ? std::string_view(*name) : std::string_view("a gem"));
}

bool gem_search_should_yield(const order::BuildContext& c) {
  using B = FortressBuildingType;
  const auto& f = c.fortress;
  // Holding the search back pays only when upgrades are on and the mine cannot be upgraded while a
  // search runs.
  if (c.config.fortress_mine_upgrade_during_search || !c.config.auto_fortress_upgrade_buildings) return false;
  const auto& upgrade = f.building_upgrade;
  // The builder is idle without any upgrade, or with one whose finish time has been reached. A
  // target without a finish time counts as busy.
  const bool idle = (!upgrade.finish && !upgrade.target) || (upgrade.finish && !(*upgrade.finish > c.now));
  if (!idle) return false;
  const auto& mine = f.buildings[static_cast<std::size_t>(B::GemMine)];
  if (mine.level >= 100) return false;
  // Below fortress level 20 the mine must be lower than the fortress: at fortress level 12 a mine
  // at 11 can pass and one at 12 cannot. From level 20 on this comparison no longer applies.
  if (c.fortress_level < 3 || !(c.fortress_level >= 20 || c.fortress_level > mine.level)) return false;
  if (f.gem_search.finish) return false;
  // This check and the next two cover a mine that would not be upgraded now anyway: excluded, held
  // at its maximum level, or refused recently. Waiting for it would stop the searches for nothing.
  if (std::find(c.excluded.begin(), c.excluded.end(), B::GemMine) != c.excluded.end()) return false;
  if (order::held_at_max_level(f, c.config, B::GemMine)) return false;
  if (order::upgrade_refused_recently(c.refusals, c.key, B::GemMine)) return false;
  // All three costs must be covered now. Yielding while still saving for the upgrade would leave
  // the mine without a search for as long as the saving takes.
  return c.wood >= mine.upgrade_cost.wood && c.stone >= mine.upgrade_cost.stone &&
         c.spendable >= mine.upgrade_cost.silver;
}

namespace {

std::expected<GemStep, tovik_sf_core::GameError> gems_collect(module_run::DayContext& day,
                                                              const GameState& state) {
  // The fortress must be present, which gem_step has checked. The target and both bag lists are
  // copied here because the answer to the request changes the game state they come from.
  const auto& f = *state.fortress;
  const auto raw = f.gem_search_target_raw;
  const auto target = f.gem_search.target;
  const auto before_gems = backpack_gems(state.character.backpack);
  const auto before_kinds = backpack_kinds(state.character.backpack);
  auto sent = day.session.send(cmd::FortressGemStoneSearchFinish{0});
  // Held, nothing was collected: the half hour is not spent, and the building steps run as they do
  // while a collection waits.
  if (module_run::held(sent)) return GemStep::BuildingSteps;
  // Marked for an accepted request as well as a failed one, so gem_step makes no further
  // collection attempt for 1800 seconds even if the state still shows a finished search.
  day.regs.cooldowns.cooldown_mark(day.key + "|gem_finish");
  if (!sent) {
    const auto text = log_gate::error_text(sent.error());
    // An expected refusal just ends the cycle and is tried again later; every other error goes up
    // to the caller.
    if (!log_gate::is_expected_refusal(text)) return std::unexpected(sent.error());
    day.regs.cooldowns.cooldown_mark(day.key + "|gem_finish");
    gems_cycle_log().info(
        "Fortress: the gem cannot be collected yet ({}): retrying in {} minutes rather than every cycle",
        text, 30);
    return GemStep::EndCycle;
  }
  // The state is fetched again to see the bag after the answer. Without one, no name is found and
  // the event speaks of "a gem".
  const auto* now_state = day.state();
  std::optional<GemList> after;
  if (now_state) after = backpack_gems(now_state->character.backpack);
  const auto name = name_arrived_gem(arrived_gems(after, before_gems), now_state, before_kinds);
  if (name)
    day.regs.activity_events.push_activity_event(day.key, "Gem Mine found {gem}", "success",
                                                 {{"gem", *name}});
  else
    day.regs.activity_events.push_activity_event(day.key, "Gem Mine finished, digging for {gem}", "success",
                                                 {{"gem", "a gem"}});
  log_gem_named(raw, target, name);
  return GemStep::EndCycle;
}

}  // namespace

std::expected<GemStep, tovik_sf_core::GameError> gem_step(module_run::DayContext& day) {
  using B = FortressBuildingType;
  const auto* state = day.state();
  if (!state || !state->fortress) return GemStep::BuildingSteps;
  const auto& f = *state->fortress;
  const auto& c = day.config;
  const auto now = day.now();
  const auto& search = f.gem_search;
  // A search in the state shows that a start got through, so the growing waits of
  // gem_start_attempt begin anew for the next one.
  if (search.start || search.finish) day.regs.fortress.gem_start_attempts_clear(day.key);
  if (search.finish) {
    name_gem(day.regs.fortress, day.key, f.gem_search_target_raw, search.target);
    const bool room = gems_bag_has_room(state->character.backpack);
    // Stays true when the bag is full, so nothing is collected then. With room, only the cooldown
    // set by gems_collect can block.
    bool blocked = true;
    if (room) {
      blocked = day.regs.cooldowns.cooldown_active(day.key + "|gem_finish", std::chrono::seconds(1800));
    } else if (day.regs.log_gate.log_throttled(day.key + "|gem_bag_full", 60)) {
      gems_cycle_log().info(
          "Fortress: the gem mine is done, but the bag has no free slot for the gem. It is collected as soon "
          "as a "
          "slot frees up.");
    }
    if (*search.finish < now && !blocked) return gems_collect(day, *state);
    if (c.fortress_search_gems_skip && room && c.fortress_search_gems_skip_time != 0) {
      const auto remaining = std::chrono::floor<std::chrono::seconds>(*search.finish - now).count();
      // The setting is in minutes: 30 allows an early finish once 1800 seconds or less remain.
      // Widening before the multiplication keeps a large setting from overflowing 32 bits.
      if (remaining > 0 && remaining <= static_cast<std::int64_t>(c.fortress_search_gems_skip_time) * 60) {
        // One mushroom per started ten minutes: 600 seconds left cost 1 and 601 cost 2.
        const auto mushrooms = static_cast<std::uint32_t>((remaining + 599) / 600);
        if (day.regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(*state), c, day.key,
                                                   mushrooms)) {
          // Mushrooms go out once per state of the search: an answer (or a refusal) that leaves it
          // running as it was holds the finish until the search changes or the day turns.
          auto watched = module_run::send_watched_refusal_holds(
              day, "gem_finish|early",
              [](const GameState& s) {
                // The finish stamp and raw target together identify the search, so a change in
                // either one counts as a changed state.
                if (!s.fortress) return std::string();
                return fmt::format("{}/{}", s.fortress->gem_search.finish_stamp,
                                   s.fortress->gem_search_target_raw);
              },
              [&] { return day.session.send(cmd::FortressGemStoneSearchFinish{mushrooms}); },
              "tovik_sf_lib::bot::fortress",
              "Fortress: the game's answer to finishing the gem search early left the search as it was, so "
              "no mushrooms go into it again until it changes or the day turns");
          if (watched.waited) return GemStep::BuildingSteps;
          if (!watched.sent) return std::unexpected(watched.sent.error());
          // The find is announced only if the search changed. The bag is not compared on this
          // path, so the gem stays unnamed.
          if (!watched.unchanged)
            day.regs.activity_events.push_activity_event(day.key, "Gem Mine found {gem}", "success",
                                                         {{"gem", "a gem"}});
          return GemStep::EndCycle;
        }
      }
    }
    return GemStep::BuildingSteps;
  }
  // A start without a finish time still counts as a running search, so no second one is requested.
  if (search.start) return GemStep::BuildingSteps;

  const auto context = order::make_build_context(day.key, f, state->character.silver, c,
                                                 day.regs.fortress.upgrade_refusals, day.regs.log_gate, now);
  const auto& mine = f.buildings[static_cast<std::size_t>(B::GemMine)];
  std::optional<std::string_view> missing;
  // Only the first shortage is named, in the order silver, wood, stone. For an unbuilt mine it
  // stays empty, so no cost message appears.
  if (mine.level != 0) {
    if (context.spendable < search.cost.silver)
      missing = "silver";
    else if (context.wood < search.cost.wood)
      missing = "wood";
    else if (context.stone < search.cost.stone)
      missing = "stone";
  }
  // Asked before the shortage is reported, so a mine waiting for its upgrade logs that reason and
  // not the price of a search.
  if (gem_search_should_yield(context)) {
    if (day.regs.log_gate.log_throttled(day.key + "|gem_yield", 30))
      gems_cycle_log().info(
          "Fortress: holding the gem search back so the Gem Mine (level {}) can be upgraded first. A search "
          "would block the upgrade, and starting one straight after the last is why it never got built. The "
          "search starts again on its own once the upgrade is under way.",
          mine.level);
    return GemStep::BuildingSteps;
  }
  if (missing) {
    if (day.regs.log_gate.log_throttled(day.key + "|gem_cost", 60))
      gems_cycle_log().info(
          "Fortress: the gem mine is not started: it costs {} silver, {} wood and {} stone, and there is not "
          "enough {}. Silver counts what is spendable, which is what is left after the Save Money reserve.",
          search.cost.silver, search.cost.wood, search.cost.stone, *missing);
    return GemStep::BuildingSteps;
  }
  // Since the cost check skips level 0, this line is what keeps an unbuilt mine from being asked
  // to search.
  if (mine.level == 0) return GemStep::BuildingSteps;
  // The port's wait for the start, taken before the attempt: a start that waits for a changed
  // fortress is neither counted nor announced, and like a start waiting out its attempts it ends the
  // cycle.
  const tovik_sf_core::command::Command start = cmd::FortressGemStoneSearch{};
  if (module_run::port_holds(day.session, start)) return GemStep::EndCycle;
  const auto [allowed, attempt] = day.regs.fortress.gem_start_attempt(day.key);
  if (!allowed) return GemStep::EndCycle;
  const auto sent = module_run::send_with_line(day.session, start, [&] {
    // The warning comes at exactly the third attempt; later ones log the ordinary line until a
    // seen search clears the count.
    if (attempt == 3)
      gems_cycle_log().warn(
          "Fortress: the gem mine has been asked to start {} times and the fortress still reports no "
          "search running. Either the mine needs something chosen in the game, or this build is reading "
          "the wrong field. Asking far less often from here.",
          attempt);
    else
      gems_cycle_log().info("Fortress: starting gem search");
  });
  if (module_run::held(sent)) return GemStep::EndCycle;
  if (!sent) return std::unexpected(sent.error());
  return GemStep::EndCycle;
}

}  // namespace tovik_sf_lib::bot::fortress::gems
