// Strict base64 decoding of outside text: never crashes, and whatever it accepts is exactly the
// canonical encoding of what it returns.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base64.hpp"

namespace {

namespace base64 = tovik_sf_core::base64;

void require(bool condition) {
  if (!condition) std::abort();
}

void check(std::string_view text, base64::Alphabet alphabet) {
  const auto decoded = base64::decode_or_error(text, alphabet);
  require(decoded.has_value() == base64::decode(text, alphabet).has_value());
  if (!decoded) {
    require(!decoded.error().empty());
    return;
  }
  const bool padded = !text.empty() && text.back() == '=';
  require(base64::encode(*decoded, alphabet, padded) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text, base64::Alphabet::Standard);
  check(text, base64::Alphabet::UrlSafe);
  if (const auto any = base64::decode_any(text)) {
    require(any == base64::decode(text, base64::Alphabet::UrlSafe) ||
            any == base64::decode(text, base64::Alphabet::Standard));
  }
  return 0;
}
