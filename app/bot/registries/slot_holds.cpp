/*
 * Keeps for each character a map from slot number to the instant its hold ends, and compares those
 * instants with the system clock when asked; one mutex guards both methods.
 */
#include "app/bot/registries/slot_holds.hpp"

namespace tovik_sf_lib::bot::slot_holds {

void SlotHolds::hold_slot(std::string_view character_key, std::uint8_t slot,
                          tovik_sf_core::clock::Clock::SystemTime until) {
  const std::lock_guard lock(mutex_);
  auto character = holds_.find(character_key);
  if (character == holds_.end())
    character = holds_.emplace(std::string(character_key), decltype(holds_)::mapped_type{}).first;
  auto [hold, placed] = character->second.emplace(slot, until);
  // emplace leaves an existing hold as it was, so a later deadline has to be stored here.
  if (!placed && hold->second < until) hold->second = until;
}

bool SlotHolds::is_slot_held(std::string_view character_key, std::uint8_t slot) const {
  const std::lock_guard lock(mutex_);
  const auto character = holds_.find(character_key);
  if (character == holds_.end()) return false;
  const auto now = clock_.system_now();
  // With slot 0 held until 12:00, a question about slot 4 is true at 11:59 and false at 12:00.
  for (const std::uint8_t kind : {kEverySlot, slot}) {
    const auto hold = character->second.find(kind);
    if (hold != character->second.end() && now < hold->second) return true;
  }
  return false;
}

}  // namespace tovik_sf_lib::bot::slot_holds
