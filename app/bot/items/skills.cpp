/*
 * Buys attribute points one command at a time until the money, the server or the run limit stops
 * it. Each round of run_skills reads the state again, takes the attribute from the task plan or
 * from skills_basket, checks the spendable silver against a remembered price and sends one
 * upgrade. The remembered prices, kept per character and attribute in SkillPriceFloors, come from
 * what an upgrade cost or from a refusal for lack of gold, and they carry over to later runs.
 */
#include "app/bot/items/skills.hpp"

#include <fmt/format.h>

#include <limits>

#include "app/bot/engine/module_run.hpp"
#include "app/bot/items/skills_basket.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/bot/registries/savings.hpp"
#include "app/bot/registries/text_forms.hpp"
#include "app/bot/shared/task_points.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::skills {

namespace {

using tovik_sf_core::gamestate::CurrentAction;
using tovik_sf_core::gamestate::GameState;

spdlog::logger& skills_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::skills");
  return *logger;
}

// Attribute codes start at 1 and the array at 0.
std::uint32_t skills_base(const GameState& state, AttributeType a) {
  return state.character.attribute_basis[static_cast<std::size_t>(a) - 1];
}

// Takes off the Save Money reserve first and then the sum held for savings goals, stopping at 0
// each time because the values are unsigned. With 10,000 silver, a reserve of 30 gold (3,000) and
// 2,000 held for goals, 5,000 is spendable.
std::uint64_t skills_spendable(const GameState& state, const config::BotConfig& c, Registries& regs,
                               std::string_view key) {
  std::uint64_t spendable = state.character.silver;
  if (c.save_money) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t reserve = c.min_gold > kMax / 100 ? kMax : c.min_gold * 100;
    spendable = spendable > reserve ? spendable - reserve : 0;
  }
  const std::uint64_t held = regs.savings_goals.savings_goals_prune_and_sum(key);
  return spendable > held ? spendable - held : 0;
}

}  // namespace

void SkillPriceFloors::set_skill_price_floor(std::string_view character_key, std::uint8_t attribute,
                                             std::uint64_t amount) {
  // The newest amount replaces the older one even when it is lower.
  floors_.with(character_key, [&](auto& floors) { floors[std::string(character_key)][attribute] = amount; });
}

std::optional<std::uint64_t> SkillPriceFloors::skill_price_floor(std::string_view character_key,
                                                                 std::uint8_t attribute) {
  return floors_.with(character_key, [&](auto& floors) -> std::optional<std::uint64_t> {
    // Looks up with find, so that asking for an unknown character or attribute leaves no empty
    // entry behind.
    const auto character = floors.find(character_key);
    if (character == floors.end()) return std::nullopt;
    const auto found = character->second.find(attribute);
    if (found == character->second.end()) return std::nullopt;
    return found->second;
  });
}

std::expected<void, tovik_sf_core::GameError> run_skills(module_run::DayContext& day) {
  const auto& c = day.config;
  auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  const auto& action = state->tavern.current_action;
  // Either switch postpones buying during a quest or an expedition. Other actions do not, and with
  // both switches off points are bought in the middle of a quest too.
  if (action.kind == CurrentAction::Kind::Quest || action.kind == CurrentAction::Kind::Expedition) {
    if (c.skill_after_quests) {
      skills_log().debug("Skills: waiting for the current quest to finish ({})",
                         text_forms::current_action_debug(action));
      return {};
    }
    if (c.skill_before_work) {
      skills_log().debug("Skills: waiting until we're done adventuring ({})",
                         text_forms::current_action_debug(action));
      return {};
    }
  }

  // The plan is made once for the whole run; the loop counts its points down locally.
  const auto plan = task_points::plan_task_points(day.regs, *state, c, day.key, day.now());
  const std::uint8_t plan_attribute = plan.attribute;
  std::uint32_t plan_points = plan.attribute_points;
  auto& floors = day.regs.skill_floors;

  std::uint32_t purchases = 0;
  while (purchases < kPurchasesPerRun) {
    // An upgrade changes the silver, the attribute and its price, so nothing read in the round
    // before may be used again.
    state = day.state();
    if (!state) return std::unexpected(module_run::no_state());
    std::optional<AttributeType> chosen;
    // Attribute 0 stands for no plan. Once the planned points are bought, the configured choice
    // takes over within the same run.
    if (plan_attribute != 0 && plan_points > 0)
      chosen = static_cast<AttributeType>(plan_attribute);
    else
      chosen = skills_basket(*state, c, day.key, day.regs);
    if (!chosen) break;
    const AttributeType attribute = *chosen;
    const auto code = static_cast<std::uint8_t>(attribute);
    const auto name = text_forms::attribute_text(attribute);
    const std::uint32_t from = skills_base(*state, attribute);
    const std::string class_name(tovik_sf_core::command::name_of(state->character.class_));
    const std::uint64_t silver_before = state->character.silver;
    const std::uint64_t spendable = skills_spendable(*state, c, day.regs, day.key);

    const auto floor = floors.skill_price_floor(day.key, code);
    // With a known price the silver has to reach it. With none, any silver is enough for one
    // attempt, whose result then supplies the price. The reason is logged only if nothing was
    // bought before, so stopping after purchases stays quiet here.
    if (!(floor ? spendable >= *floor : spendable > 0)) {
      if (purchases == 0) {
        const std::string cost = floor ? fmt::format("{}", *floor) : std::string("unknown");
        if (auto goals = day.regs.savings_goals.savings_goals_text(day.key))
          skills_log().debug(
              "Skills: holding back so the balance can build up. Saving for {}. Spendable after that: {}, "
              "next "
              "{} costs about {}",
              *goals, spendable, name, cost);
        else
          skills_log().debug(
              "Skills: holding at the Save Money reserve. Spendable {}, next {} costs about {}", spendable,
              name, cost);
      }
      break;
    }

    const auto sent = day.session.send(tovik_sf_core::command::cmd::UpgradeSkill{attribute, from + 1});
    if (module_run::held(sent)) {
      if (purchases == 0) skills_log().trace("Skills: waiting, the last upgrade of {} changed nothing", name);
      break;
    }
    if (!sent) {
      const std::string text = sent.error().to_string();
      // The price is taken to be above what was spendable: with 700 the floor becomes 701, and the
      // attribute is not asked for again until that much is there. At the largest value the 1 is
      // left off, as it would wrap to 0.
      if (text.find("need more gold") != std::string::npos)
        floors.set_skill_price_floor(
            day.key, code,
            spendable == std::numeric_limits<std::uint64_t>::max() ? spendable : spendable + 1);
      if (purchases == 0)
        skills_log().info("Skills: cannot upgrade {} ({} -> {}) for {}, silver {}: {}", name, from, from + 1,
                          class_name, silver_before, text);
      // A refusal ends the buying but not the run's success: the error is logged at most and never
      // returned.
      break;
    }
    // Without a state to compare, the upgrade counts as having had no effect, and the loop ends
    // after this round.
    const auto* after = day.state();
    bool took_effect = false;
    std::uint64_t silver_after = silver_before;
    if (after) {
      silver_after = after->character.silver;
      took_effect = skills_base(*after, attribute) > from;
      // The price is the silver that went away, 5,000 before and 4,200 after giving 800. Without a
      // drop there is nothing to learn, and the subtraction would wrap.
      if (took_effect && silver_after < silver_before)
        floors.set_skill_price_floor(day.key, code, silver_before - silver_after);
    }
    skills_log().info("Skills: upgraded {} from {} to {} for {} (silver {} -> {})", name, from, from + 1,
                      class_name, silver_before, silver_after);
    ++purchases;
    // A server that takes the command without raising the point is not asked again in this run.
    if (!took_effect) break;
    // Only points in the planned attribute that really arrived count against the plan. The test
    // for more than 0 matters when the configured choice later picks the same attribute.
    if (plan_attribute == code && plan_points > 0) --plan_points;
  }
  if (purchases > 0) skills_log().info("Skills: bought {} attribute upgrade(s) this cycle", purchases);
  return {};
}

std::unique_ptr<ModuleFuture> skills_module(const RunContext& context, const config::BotConfig& config) {
  return module_run::locked_run(
      context, config, [](const config::BotConfig& c) { return c.auto_skills; }, run_skills);
}

}  // namespace tovik_sf_lib::bot::skills
