#pragma once
// Equipment slots the achievements module keeps empty for a while (taking everything off, the
// footwear of early December). The item modules leave a held slot alone. Memory only: a program
// start forgets every hold.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::slot_holds {

// 0 holds every equipment slot; 1 to 10 one slot by its equipment number (4 is footwear).
inline constexpr std::uint8_t kEverySlot = 0;
inline constexpr std::uint8_t kFootWear = 4;

class SlotHolds {
 public:
  explicit SlotHolds(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  // Holds `slot` of the character until `until`. Holds of different slots stand side by side; a
  // hold of the same slot is replaced only by one that ends later. Deadlines are instants, so a
  // daylight-saving change moves none.
  void hold_slot(std::string_view character_key, std::uint8_t slot,
                 tovik_sf_core::clock::Clock::SystemTime until);
  // True while a hold of slot 0 or of `slot` itself has not yet ended.
  bool is_slot_held(std::string_view character_key, std::uint8_t slot) const;

 private:
  const tovik_sf_core::clock::Clock& clock_;
  mutable std::mutex mutex_;
  std::map<std::string, std::map<std::uint8_t, tovik_sf_core::clock::Clock::SystemTime>, std::less<>> holds_;
};

}  // namespace tovik_sf_lib::bot::slot_holds

namespace tovik_sf_lib::bot {

// Whether the game event with this number (its bit in the answer's event set) runs now.
inline bool event_set_contains(const tovik_sf_core::gamestate::Events& events, std::uint8_t number) {
  return events.active.contains(static_cast<tovik_sf_core::gamestate::Event>(number));
}

}  // namespace tovik_sf_lib::bot
