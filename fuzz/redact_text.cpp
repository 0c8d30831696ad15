// The blanking of free text bound for a log line or an error report, on any text and any given
// secret (the text up to the first NUL byte, the secret after it): never crash and never read
// outside the text, in every spelling of an address the passes look for.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/redact.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace redact = tovik_sf_core::redact;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto nul = input.find('\0');
  const auto text = input.substr(0, nul);
  const auto secret = nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);
  (void)redact::log_line(text);
  (void)redact::text(text, {secret});
  return 0;
}
