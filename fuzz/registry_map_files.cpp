// The readers of the registries' keyed files (module habits, day counters, decision tally) on any
// text: never crash, and what they read writes back to text that reads as the same map.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "app/bot/registries/module_habits.hpp"

namespace {

template <typename Parse, typename Serialise>
void registry_map_round_trip(std::string_view text, Parse parse, Serialise serialise) {
  if (auto read = parse(text)) {
    const auto again = parse(serialise(*read));
    if (!again || *again != *read) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace bot = tovik_sf_lib::bot;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  registry_map_round_trip(text, bot::module_habits::parse, bot::module_habits::serialise);
  registry_map_round_trip(text, bot::day_marks::parse, bot::day_marks::serialise);
  registry_map_round_trip(text, bot::decision_tally::parse, bot::decision_tally::serialise);
  return 0;
}
