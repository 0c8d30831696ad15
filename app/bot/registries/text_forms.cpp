#include "app/bot/registries/text_forms.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tovik_sf_lib::bot::text_forms {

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
  return "";
}

std::string task_label(const TaskPlanSummary& plan) {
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
