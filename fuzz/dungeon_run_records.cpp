// The legendary dungeon's door-choice records reader on any text: never crash, and what it reads
// writes a text that reads back as the same records.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/bot/legendary_dungeon/bookkeeping.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ld = tovik_sf_lib::bot::legendary_dungeon;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto read = ld::parse_runs(text)) {
    // Offered texts are written with invalid UTF-8 replaced: compare after one write.
    const auto written = ld::serialise_runs(*read);
    const auto again = ld::parse_runs(written);
    if (!again || ld::serialise_runs(*again) != written) std::abort();
  }
  return 0;
}
