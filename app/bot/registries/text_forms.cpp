/*
 * Turns enum values, small number codes and optional values into fixed English texts. No function
 * keeps state, and those that return a string_view return literals, so their results stay valid
 * for the whole run. The attribute and task plan forms that build strings are put together from
 * these literals. A code without a text gives an empty string, not an error.
 */
#include "app/bot/registries/text_forms.hpp"

#include <date/date.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/gamestate/tavern.hpp"

namespace tovik_sf_lib::bot::text_forms {

namespace {

// A local date-time as debug lines show it: 2024-05-06T07:08:09 (the wall-clock fields, no zone).
std::string local_time_debug(tovik_sf_core::LocalTime at) {
  // local_seconds counts whole seconds, so %T prints no fraction.
  return date::format("%FT%T", date::local_seconds{at.time_since_epoch()});
}

}  // namespace

std::string current_action_debug(const tovik_sf_core::gamestate::CurrentAction& action) {
  using Kind = tovik_sf_core::gamestate::CurrentAction::Kind;
  // Called only by the kinds that show a time; the value stands bare here, without "Some(...)".
  const auto busy_until = [&] { return action.busy_until ? local_time_debug(*action.busy_until) : "None"; };
  switch (action.kind) {
    case Kind::Idle:
      return "Idle";
    case Kind::Expedition:
      return "Expedition";
    case Kind::CityGuard:
      // Doubled braces print as single ones: "CityGuard { hours: 3, busy_until: None }".
      return fmt::format("CityGuard {{ hours: {}, busy_until: {} }}", action.hours, busy_until());
    case Kind::Quest:
      return fmt::format("Quest {{ quest_idx: {}, busy_until: {} }}", action.quest_idx, busy_until());
    case Kind::Unknown:
      break;
  }
  // Values outside the enum end here too. Unlike the forms above, a present time is wrapped in
  // "Some(...)".
  return fmt::format("Unknown({})", action.busy_until
                                        ? fmt::format("Some({})", local_time_debug(*action.busy_until))
                                        : "None");
}

std::string_view task_plan_state_text(TaskPlanState state) {
  switch (state) {
    case TaskPlanState::Off:
      return "Off";
    case TaskPlanState::NoEvent:
      return "NoEvent";
    case TaskPlanState::Done:
      return "Done";
    case TaskPlanState::Working:
      return "Working";
    case TaskPlanState::Unreachable:
      return "Unreachable";
  }
  // Reached only by a value outside the enum.
  return "";
}

std::string task_label(const TaskPlanSummary& plan) {
  // 20 of 50 points with notes "a" and "b" gives "Working, 20 of 50 points: a; b"; without notes
  // the text ends after the colon and space.
  return fmt::format("{}, {} of {} points: {}", task_plan_state_text(plan.state), plan.points, plan.goal,
                     fmt::join(plan.notes, "; "));
}

std::string_view attribute_text(AttributeType attribute) {
  switch (attribute) {
    case AttributeType::Strength:
      return "Strength";
    case AttributeType::Dexterity:
      return "Dexterity";
    case AttributeType::Intelligence:
      return "Intelligence";
    case AttributeType::Constitution:
      return "Constitution";
    case AttributeType::Luck:
      return "Luck";
  }
  return "";
}

std::string attribute_debug(std::optional<AttributeType> attribute) {
  if (!attribute) return "None";
  return fmt::format("Some({})", attribute_text(*attribute));
}

// A present value spans three lines with an indent and a trailing comma; "None" stays on one.
std::string attribute_debug_pretty(std::optional<AttributeType> attribute) {
  if (!attribute) return "None";
  return fmt::format("Some(\n    {},\n)", attribute_text(*attribute));
}

std::string_view mount_text(std::uint8_t mount) {
  switch (mount) {
    case 1:
      return "Cow";
    case 2:
      return "Horse";
    case 3:
      return "Tiger";
    case 4:
      return "Dragon";
    default:
      return "";
  }
}

std::string_view guild_rank_text(std::uint8_t rank) {
  switch (rank) {
    case 1:
      return "Leader";
    case 2:
      return "Officer";
    case 3:
      return "Member";
    case 4:
      return "Invited";
    default:
      return "";
  }
}

// The codes are not consecutive: 11 is the sum of 1 and 10, and 0 gives an empty text.
std::string_view battles_joined_text(std::uint8_t joined) {
  switch (joined) {
    case 1:
      return "Defense";
    case 10:
      return "Attack";
    case 11:
      return "Both";
    default:
      return "";
  }
}

}  // namespace tovik_sf_lib::bot::text_forms
