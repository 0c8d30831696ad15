// The proxy check's reading of the address-check endpoint's answer on any text: never crashes
// whatever the size or depth; it gives the address the answer names as a text, or one of its own
// texts.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/commands/auth.hpp"
#include "core/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto seen = tovik_sf_lib::commands::read_proxy_echo(text);
  if (seen) {
    if (!tovik_sf_core::utf8::is_valid(*seen)) std::abort();
  } else if (!seen.error().starts_with("Could not read the answer: ") &&
             seen.error() != "The answer did not contain an address") {
    std::abort();
  }
  return 0;
}
