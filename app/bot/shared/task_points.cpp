/*
 * Works out how many points are missing up to the highest unopened chest and which open event
 * tasks can supply them. Each open task is checked against the settings, the time left and what
 * the character has, and becomes either a candidate or a log line with the reason against it.
 * Candidates are sorted by cost and taken until their rewards cover the gap; the taken ones fill
 * the plan's fields. Between calls, the registries' baselines remember progress the server has not
 * reported yet.
 */
#include "app/bot/shared/task_points.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/bot/registries/slot_holds.hpp"
#include "app/bot/shared/task_lists.hpp"
#include "core/gamestate/view_json.hpp"

namespace tovik_sf_lib::bot::task_points {

namespace {

using tovik_sf_core::command::AttributeType;
using tovik_sf_core::gamestate::GameState;
using tovik_sf_core::gamestate::Task;
using tovik_sf_core::gamestate::TaskType;

constexpr std::uint64_t kDiceGamesPerDay = 10;
constexpr std::uint64_t kWheelSpinsPerDay = 20;
constexpr std::uint64_t kWheelSpinsInLuckEvents = 40;
constexpr std::uint64_t kLuckyCoinsPerSpin = 10;
constexpr std::uint8_t kEpicGoodLuckExtravaganza = 11;
constexpr std::uint8_t kLuckyDay = 14;
constexpr std::int64_t kDayNanos = 86'400'000'000'000;
constexpr std::uint64_t kPlanU32Max = std::numeric_limits<std::uint32_t>::max();

// The numeric order is the sort order of the plan: what costs nothing comes first and lucky coins
// come last.
enum class PlanPayment : std::uint8_t { Free = 0, Gold = 1, LuckyCoins = 2 };

std::string_view plan_payment_name(PlanPayment payment) {
  switch (payment) {
    case PlanPayment::Free:
      return "Free";
    case PlanPayment::Gold:
      return "Gold";
    case PlanPayment::LuckyCoins:
      break;
  }
  return "LuckyCoins";
}

// What the amount counts depends on the kind; for AnyAttribute it stays 0, and only Attribute uses
// the attribute code.
struct PlanSource {
  enum class Kind : std::uint8_t { Wheel, Attribute, AnyAttribute, Dice } kind = Kind::AnyAttribute;
  std::uint64_t amount = 0;  // spins today, points or games
  std::uint8_t attribute = 0;
};

std::string plan_source_debug(const PlanSource& source) {
  switch (source.kind) {
    case PlanSource::Kind::Wheel:
      return fmt::format("Wheel {{ today: {} }}", source.amount);
    case PlanSource::Kind::Attribute:
      return fmt::format("Attribute {{ attr: {}, points: {} }}",
                         text_forms::attribute_text(static_cast<AttributeType>(source.attribute)),
                         source.amount);
    case PlanSource::Kind::AnyAttribute:
      return "AnyAttribute";
    case PlanSource::Kind::Dice:
      break;
  }
  return fmt::format("Dice {{ games: {} }}", source.amount);
}

struct PlanCandidate {
  PlanPayment payment = PlanPayment::Free;
  std::uint64_t coins = 0;
  PlanSource source;
  std::uint32_t reward = 0;
};

// Stops at 0 where a plain unsigned subtraction would wrap: 3 less 5 gives 0.
std::uint64_t plan_less(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

}  // namespace

// With progress 5 and value 100 the first call stores both and returns 0. At value 103 and still
// progress 5 it returns 3. Once the progress reads 8, the server has caught up, so 103 becomes the
// new baseline and the result is 0 again.
std::uint64_t TaskProgressBaselines::progress_since_task_update(std::string_view key, std::uint64_t progress,
                                                                std::uint64_t value) {
  // Held over lookup and update, so two threads cannot mix their changes to the map.
  std::lock_guard lock(mutex_);
  auto [it, inserted] = baselines_.try_emplace(std::string(key), progress, value);
  if (inserted) return 0;
  auto& [seen, then] = it->second;
  // A fallen value has to start a new baseline, because the subtraction below would wrap.
  if (seen != progress || value < then) {
    it->second = {progress, value};
    return 0;
  }
  return value - then;
}

std::string task_kind_debug(const Task& task) {
  const std::string_view name = tovik_sf_core::gamestate::task_type_name(task.typ);
  if (!tovik_sf_core::gamestate::task_type_carries_value(task.typ)) return std::string(name);
  // An attribute code without a text falls through to the payload's name and, failing that, to its
  // bare number.
  if (task.typ == TaskType::Upgrade)
    if (const auto text = text_forms::attribute_text(static_cast<AttributeType>(task.payload)); !text.empty())
      return fmt::format("{}({})", name, text);
  if (const auto value = tovik_sf_core::gamestate::task_payload_name(task.typ, task.payload))
    return fmt::format("{}({})", name, *value);
  return fmt::format("{}({})", name, task.payload);
}

// The early returns leave the lines empty and the steering fields at their defaults. Earned and
// target are filled in only once an event is known to be running.
TaskPointsPlan plan_task_points(Registries& regs, const GameState& state, const config::BotConfig& c,
                                std::string_view key, tovik_sf_core::LocalDateTime now) {
  TaskPointsPlan plan;
  if (!c.event_tasks_push) return plan;
  const auto& event = state.specials.tasks.event;
  if (event.tasks.empty() || (event.start && now < *event.start) || (event.end && now >= *event.end)) {
    plan.state = TaskPlanState::NoEvent;
    return plan;
  }

  std::uint64_t earned = 0;
  for (const auto& task : event.tasks)
    if (task.current >= task.target) earned += task.point_reward;
  plan.earned = static_cast<std::uint32_t>(std::min(earned, kPlanU32Max));
  bool all_claimed = true;
  std::uint32_t target = 0;
  for (const auto& chest : event.rewards) {
    if (chest.opened) continue;
    all_claimed = false;
    // The goal is the highest unopened chest, not the next one: with chests at 10, 20 and 30 and
    // the first one opened, it is 30.
    target = std::max(target, chest.required_points);
  }
  plan.target = all_claimed ? plan.earned : target;
  // Points that already reach the goal end the planning even while a chest still waits to be
  // opened.
  if (all_claimed || plan.target <= plan.earned) {
    plan.state = TaskPlanState::Done;
    return plan;
  }
  // Cannot wrap, because the return above has taken every case where the target is not above the
  // earned points.
  const std::uint64_t needed = plan.target - plan.earned;

  std::uint64_t days_left = 0;
  if (event.end) {
    const std::int64_t ahead = (*event.end - now).count();
    // Counts the days after today, in blocks of 24 hours from now, rounded up. An end 30 hours
    // ahead gives 2 - 1 = 1, one exactly 24 hours ahead gives 0. Without an end the count stays 0,
    // so only today's room is used.
    if (ahead > 0) days_left = static_cast<std::uint64_t>((ahead + kDayNanos - 1) / kDayNanos) - 1;
  }

  const auto open = tasks::unfinished_entries(event.tasks);
  // Set from the open tasks alone, so it can be true even when no dice task becomes a candidate,
  // as with DefeatGambler.
  plan.dice_wanted = c.auto_dice_game && std::any_of(open.begin(), open.end(), [](const Task& t) {
                       return t.typ == TaskType::DefeatGambler || t.typ == TaskType::PlayGameOfDice;
                     });

  const auto& wheel = state.specials.wheel;
  std::vector<PlanCandidate> candidates;
  for (const auto& task : open) {
    const std::uint64_t remaining = plan_less(task.target, task.current);
    std::optional<std::string> verdict;
    switch (task.typ) {
      case TaskType::DefeatGambler:
        verdict = "winning at dice is luck, not counted on";
        break;
      case TaskType::GetLuckyCoinsFromFlyingTube:
        verdict = "needs watching ads, which the bot does not";
        break;
      case TaskType::PlayGameOfDice: {
        if (!c.auto_dice_game) {
          verdict = "the dice game is switched off (Auto Dice Game)";
          break;
        }
        // With 4 games remaining today and one later day, the room is 10 + 4 = 14 games.
        const std::uint64_t room = days_left * kDiceGamesPerDay + state.tavern.dice_game.remaining;
        if (remaining > room)
          verdict = fmt::format("needs {} games, the window has about {}", remaining, room);
        else
          candidates.push_back(
              {PlanPayment::Free, 0, {PlanSource::Kind::Dice, remaining, 0}, task.point_reward});
        break;
      }
      case TaskType::SpinWheelOfFortune: {
        if (!c.auto_lucky_turn) {
          verdict = "the wheel is switched off (Auto Lucky Turn)";
          break;
        }
        // The reported progress lags behind, so spins made since the last report are taken off: 15
        // remaining and 4 spins since leave 11. The key's suffix keeps this baseline apart from
        // the character's attribute baselines.
        const std::uint64_t still =
            plan_less(remaining, regs.task_baselines.progress_since_task_update(
                                     fmt::format("{}|wheel", key), task.current, wheel.spins_today));
        const bool luck_event = event_set_contains(state.specials.events, kEpicGoodLuckExtravaganza) ||
                                event_set_contains(state.specials.events, kLuckyDay);
        const std::uint64_t cap = luck_event ? kWheelSpinsInLuckEvents : kWheelSpinsPerDay;
        const std::uint64_t room_today =
            regs.day_marks.done_today(key) ? 0 : plan_less(cap, wheel.spins_today);
        // Later days count with the ordinary 20 spins even when a luck event raises today's cap to
        // 40, as the event may not last.
        const std::uint64_t room = room_today + days_left * kWheelSpinsPerDay;
        if (still > room) {
          verdict = fmt::format("needs {} spins, the window has room for {}", still, room);
          break;
        }
        std::uint64_t free = 0;
        // A missing time for the next free spin counts as a free spin being available now.
        if (!regs.day_marks.spun_out_today(key))
          free = !wheel.next_free_spin || *wheel.next_free_spin <= now ? 1 : 0;
        // Leaves one spin for each later day and asks today for the rest: 12 spins still needed
        // with 3 days left make 9 today.
        const std::uint64_t today = plan_less(still, days_left);
        const std::uint64_t paid = plan_less(today, free);
        // The reserve is kept and partial spins are dropped: 75 coins with a reserve of 20 leave
        // 55, which pays for 5 spins.
        const std::uint64_t affordable = plan_less(wheel.lucky_coins, c.min_lucky_coins) / kLuckyCoinsPerSpin;
        bool plannable = paid <= affordable;
        // Mushrooms come in only for the spins the coins cannot cover, and only when the guard
        // agrees. The difference cannot wrap, since paid exceeds affordable here, and the upper
        // bound keeps the cast below from cutting it.
        if (!plannable && c.auto_lucky_turn_for_mush && wheel.active.empty() &&
            paid - affordable <= kPlanU32Max)
          plannable = regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(state), c, key,
                                                         static_cast<std::uint32_t>(paid - affordable));
        if (plannable)
          candidates.push_back({today > free ? PlanPayment::LuckyCoins : PlanPayment::Free,
                                paid * kLuckyCoinsPerSpin,
                                {PlanSource::Kind::Wheel, today, 0},
                                task.point_reward});
        else
          verdict = fmt::format("needs {} lucky coins above the reserve, has {}", paid * kLuckyCoinsPerSpin,
                                affordable * kLuckyCoinsPerSpin);
        break;
      }
      case TaskType::Upgrade: {
        if (!c.auto_skills) {
          verdict = "attributes are switched off (Auto Skills)";
          break;
        }
        const auto attribute = static_cast<AttributeType>(task.payload);
        const auto name = text_forms::attribute_text(attribute);
        if (name.empty()) {
          verdict = "not steered by this planner";
          break;
        }
        // Attribute codes count from 1, the array from 0.
        const std::uint64_t base = state.character.attribute_basis[task.payload - 1];
        const std::uint64_t still =
            plan_less(remaining, regs.task_baselines.progress_since_task_update(
                                     fmt::format("{}|{}", key, name), task.current, base));
        // The limit applies after points bought since the last report are taken off, so 27
        // remaining with 2 just bought still passes.
        if (still > kMostPlannedPoints)
          verdict = fmt::format("{} points is more than {} the bot moves", still, kMostPlannedPoints);
        else
          candidates.push_back(
              {PlanPayment::Gold, 0, {PlanSource::Kind::Attribute, still, task.payload}, task.point_reward});
        break;
      }
      // Counted as free because it asks for no particular purchase; the plan only relies on the
      // points the skills module buys in any case.
      case TaskType::UpgradeAnyAttribute:
        if (!c.auto_skills)
          verdict = "attributes are switched off (Auto Skills)";
        else if (remaining > kMostPlannedPoints)
          verdict = fmt::format("{} points is more than {} the bot counts on", remaining, kMostPlannedPoints);
        else
          candidates.push_back(
              {PlanPayment::Free, 0, {PlanSource::Kind::AnyAttribute, 0, 0}, task.point_reward});
        break;
      default:
        verdict = "not steered by this planner";
        break;
    }
    // A task with a verdict adds no points to the plan, only its line.
    if (verdict)
      plan.lines.push_back(
          fmt::format("{} {}/{}: {}", task_kind_debug(task), task.current, task.target, *verdict));
  }

  // The stable sort keeps the task list's order among equals. Coin prices are compared only
  // between candidates paid in lucky coins, the cheaper one first.
  std::stable_sort(candidates.begin(), candidates.end(), [](const PlanCandidate& a, const PlanCandidate& b) {
    if (a.payment != b.payment) return a.payment < b.payment;
    return a.payment == PlanPayment::LuckyCoins && a.coins < b.coins;
  });
  std::uint64_t taken_points = 0;
  // These pointers lead into the candidates vector, which must not grow or be reordered from here
  // on.
  std::vector<const PlanCandidate*> taken;
  for (const auto& candidate : candidates) {
    // With 30 points needed and rewards of 10, 15, 20 and 5 in sorted order, the first three are
    // taken for 45 and the fourth is reported as not needed.
    if (taken_points < needed) {
      taken_points += candidate.reward;
      taken.push_back(&candidate);
    } else {
      plan.lines.push_back(fmt::format("{}: not needed", plan_source_debug(candidate.source)));
    }
  }
  plan.state = taken_points < needed ? TaskPlanState::Unreachable : TaskPlanState::Working;

  for (const PlanCandidate* candidate : taken) {
    // When the goal is out of reach, paid steps are dropped before they can set a field that
    // another module would act on. Free ones go on, since they cost nothing.
    if (candidate->payment != PlanPayment::Free && plan.state == TaskPlanState::Unreachable) {
      plan.lines.push_back(fmt::format("{}: possible, but the rest cannot be reached, so nothing is spent",
                                       plan_source_debug(candidate->source)));
      continue;
    }
    const auto& source = candidate->source;
    switch (source.kind) {
      case PlanSource::Kind::Attribute:
        plan.lines.push_back(fmt::format(
            "{}, {} points", text_forms::attribute_text(static_cast<AttributeType>(source.attribute)),
            source.amount));
        plan.attribute = source.attribute;
        plan.attribute_points = static_cast<std::uint32_t>(std::min(source.amount, kPlanU32Max));
        break;
      case PlanSource::Kind::AnyAttribute:
        plan.lines.push_back("any attribute: the skills module buys anyway");
        break;
      case PlanSource::Kind::Dice:
        plan.lines.push_back(fmt::format("dice, {} games", source.amount));
        break;
      case PlanSource::Kind::Wheel:
        plan.lines.push_back(
            fmt::format("wheel, {} spins today ({})", source.amount, plan_payment_name(candidate->payment)));
        plan.wheel_spins = static_cast<std::uint32_t>(std::min(source.amount, kPlanU32Max));
        break;
    }
  }
  return plan;
}

}  // namespace tovik_sf_lib::bot::task_points
