// The link's hello body as a peer sends it: the strict reader never crashes, and what it accepts
// goes on to the base64 and point checks the handshake runs.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/link/crypto.hpp"
#include "app/link/messages.hpp"
#include "core/base64.hpp"

namespace b64 = tovik_sf_core::base64;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto hello = tovik_sf_lib::link::read_hello(body);
  if (!hello) {
    if (hello.error().text.empty()) std::abort();
    return 0;
  }
  if (const auto key = b64::decode(hello->cpub, b64::Alphabet::Standard, b64::Padding::Required)) {
    if (const auto point = tovik_sf_lib::link::crypto::decode_point(*key)) {
      if (point->size() != 65 || (*point)[0] != '\x04') std::abort();
    }
  }
  (void)b64::decode(hello->cnonce, b64::Alphabet::Standard, b64::Padding::Required);
  return 0;
}
