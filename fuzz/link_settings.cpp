// The reader of link.json on outside text: never crashes, keeps only codes that normalise to 16
// characters, and what it reads writes back to a text that reads as the same settings.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/link/crypto.hpp"
#include "app/link/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace link = tovik_sf_lib::link;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto saved = link::Saved::parse(text);
  if (!saved) return 0;
  if (link::crypto::normalize_code(saved->code).size() != 16) std::abort();
  const auto again = link::Saved::parse(saved->to_text());
  if (!again || again->code != saved->code || again->port != saved->port) std::abort();
  return 0;
}
