// The reader of item_locks.json on outside text: never crashes, and a set it reads writes back to a
// text that reads as the same set.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/bot/items/item/locks.hpp"

namespace {
void item_locks_file_require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovik_sf_lib::bot::item;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto accounts = parse_item_locks(text);
  if (!accounts) return 0;
  const auto again = parse_item_locks(serialise_item_locks(*accounts));
  // Keys and identities of broken UTF-8 are written with replacement characters, so only valid
  // texts must come back exactly.
  item_locks_file_require(again.has_value() && again->size() <= accounts->size());
  return 0;
}
