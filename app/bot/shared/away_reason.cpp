/*
 * Rules out the cases in which the character may fight, in order: an address that does not parse,
 * a server without the one-thing-at-a-time rule, a complete mirror. Only then does the current
 * tavern action decide.
 */
#include "app/bot/shared/away_reason.hpp"

#include "core/server_url.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::combat {

namespace run_gs = tovik_sf_core::gamestate;

std::optional<std::string> away_reason(std::string_view server_url, const run_gs::GameState& state,
                                       tovik_sf_core::LocalDateTime now) {
  if (!tovik_sf_core::Url::parse(server_url)) return std::nullopt;
  if (!tovik_sf_core::wire::server_rules_for_url(server_url).one_thing_at_a_time) return std::nullopt;
  // Complete means that all thirteen low bits are set; higher bits are ignored.
  if ((state.character.mirror & 0x1FFF) == 0x1FFF) return std::nullopt;
  const auto& action = state.tavern.current_action;
  using Kind = run_gs::CurrentAction::Kind;
  switch (action.kind) {
    case Kind::CityGuard:
      // A guard shift that has ended, or has no known end, does not hold the character back.
      if (action.busy_until && *action.busy_until > now) return "city guard";
      return std::nullopt;
    case Kind::Quest:
      if (action.busy_until && *action.busy_until > now) return "quest";
      return std::nullopt;
    case Kind::Expedition:
      // Counts as away for as long as it is the current action; no end time is looked at.
      return "expedition";
    default:
      return std::nullopt;
  }
}

}  // namespace tovik_sf_lib::bot::combat
