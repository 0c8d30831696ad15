// The pets' two marker-file readers on any text: never crash, and what they read writes back to
// text that reads as the same marks.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/bot/fortress_pets/pet_marks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace marks = tovik_sf_lib::bot::pet_marks;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto merker = marks::parse_merker(text)) {
    const auto again = marks::parse_merker(marks::serialise_merker(*merker));
    if (!again || !(*again == *merker)) std::abort();
  }
  if (auto duels = marks::parse_duels_over(text)) {
    const auto again = marks::parse_duels_over(marks::serialise_duels_over(*duels));
    if (!again || *again != *duels) std::abort();
  }
  return 0;
}
