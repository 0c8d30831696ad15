// The reader of the settings autopilot's state file on outside text: never crashes, and a state it
// reads writes a text that reads again and writes the same text.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/bot/settings_autopilot/zustand.hpp"

namespace {
void settings_autopilot_state_require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovik_sf_lib::bot::settings_autopilot;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto state = zustand_from_json(text);
  if (!state) return 0;
  // Floats beyond the double range are written as null, so the first write is the fixed point.
  const auto written = zustand_to_pretty_json(*state);
  const auto again = zustand_from_json(written);
  settings_autopilot_state_require(again.has_value());
  settings_autopilot_state_require(zustand_to_pretty_json(*again) == written);
  settings_autopilot_state_require(zustand_to_json(*again) == zustand_to_json(*state));
  return 0;
}
