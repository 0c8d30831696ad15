#pragma once
// The guide's scores for the encounters of an expedition: heroism first, then items a held bounty
// asks for, bounties whose item is still reachable, and items that bring a chain to its payoff.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/gamestate/tavern.hpp"

namespace tovik_sf_lib::bot::expedition_plan {

using tovik_sf_core::gamestate::ExpeditionThing;

struct ItemChain {
  std::vector<std::pair<ExpeditionThing, std::int32_t>> steps;  // the last is the payoff
  std::size_t free_steps = 0;                                   // leading steps in any order
  std::int32_t target_bonus = 0;
};

struct PlanContext {
  std::array<std::optional<ExpeditionThing>, 4> items{};  // none = empty slot
  ExpeditionThing target = ExpeditionThing::Unknown;
  bool target_open = false;
  std::uint8_t remaining = 1;
};

// The chain that holds the thing, with the thing's position.
std::optional<std::pair<const ItemChain*, std::size_t>> expedition_chain(ExpeditionThing thing);
bool is_bounty(ExpeditionThing thing);
double plan_expedition(std::int32_t heroism, ExpeditionThing thing, const PlanContext& context);
// The best encounter: a later one wins by more than 1e-9, or on a tie with more heroism.
std::size_t choose_encounter_by_plan(
    std::span<const tovik_sf_core::gamestate::ExpeditionEncounter> encounters, const PlanContext& context);

}  // namespace tovik_sf_lib::bot::expedition_plan
