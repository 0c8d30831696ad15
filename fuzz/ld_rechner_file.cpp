// The legendary-dungeon calculator's statistics file reader on any text: never crash, and what it
// reads writes a text that reads back and writes the same again.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/bot/legendary_dungeon/bookkeeping.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ld = tovik_sf_lib::bot::legendary_dungeon;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto read = ld::parse_gelernt(text)) {
    // A number past the double range reads as infinite and is written as 0: compare the texts.
    const auto written = ld::serialise_gelernt(*read);
    const auto again = ld::parse_gelernt(written);
    if (!again || ld::serialise_gelernt(*again) != written) std::abort();
  }
  return 0;
}
