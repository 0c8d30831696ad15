// The legendary dungeon's door-choice records reader on any text.

#include <cstdint>
#include <string_view>

#include "app/bot/dungeons/legendary_dungeon/bookkeeping.hpp"
#include "fuzz/stable_writes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ld = tovik_sf_lib::bot::legendary_dungeon;
  // The length comes from size, so zero bytes inside the input reach the check too; parser and
  // writer are handed over as a pair.
  tsf_fuzz::require_stable_writes(std::string_view(reinterpret_cast<const char*>(data), size), ld::parse_runs,
                                  ld::serialise_runs);
  return 0;
}
