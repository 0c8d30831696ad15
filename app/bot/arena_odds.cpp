/*
 * Remembers per character which names were noted as vanished, and estimates the odds against a
 * looked-up player by simulating fights. note_vanished_name lower-cases the name itself, while
 * is_vanished compares its argument as given, so callers pass that through ascii_lower first. One
 * mutex covers the sets of all characters; the simulation uses none of them.
 */
#include "app/bot/arena_odds.hpp"

#include "core/simulate/builders.hpp"
#include "core/simulate/engine.hpp"
#include "core/simulate/fighter.hpp"

namespace tovik_sf_lib::bot::arena_odds {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void VanishedNames::note_vanished_name(std::string_view character_key, std::string_view name) {
  std::lock_guard lock(mutex_);
  auto it = names_.find(character_key);
  if (it == names_.end())
    it = names_.emplace(std::string(character_key), std::set<std::string, std::less<>>{}).first;
  // The size is checked before the insert, so a set never exceeds the limit: at 10,000 names it is
  // emptied and then holds only the new one, even if that name was already in it.
  if (it->second.size() >= kMaxVanishedNames) it->second.clear();
  it->second.insert(ascii_lower(name));
}

bool VanishedNames::is_vanished(std::string_view character_key, std::string_view lower_name) {
  std::lock_guard lock(mutex_);
  auto it = names_.find(character_key);
  return it != names_.end() && it->second.contains(lower_name);
}

std::size_t VanishedNames::count(std::string_view character_key) {
  std::lock_guard lock(mutex_);
  auto it = names_.find(character_key);
  return it == names_.end() ? 0 : it->second.size();
}

std::optional<FightOdds> arena_fight_odds(const tovik_sf_core::gamestate::GameState* state,
                                          const std::string& name) {
  namespace sim = tovik_sf_core::simulate;
  if (state == nullptr) return std::nullopt;
  const auto* player = state->lookup.player_by_name(name);
  if (player == nullptr) return std::nullopt;
  const auto ours = sim::BattleFighter::from_build(sim::FighterBuild::for_character(*state).character);
  const auto theirs = sim::equipment_bonuses(*player);
  const auto features = simulation::fight_features(ours, theirs);
  const auto outcome = sim::simulate_fight({&ours, 1}, {&theirs, 1}, kOddsFights, true);
  // Without a single fight there is no ratio to report, so the caller gets none instead of a
  // misleading 0.
  if (outcome.fights == 0) return std::nullopt;
  return FightOdds{outcome.win_ratio, features};
}

}  // namespace tovik_sf_lib::bot::arena_odds
