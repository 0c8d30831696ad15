// The sign-on service's replies on outside text: the envelope and the character list never crash.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/sso.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovik_sf_core;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto envelope = sso::read_sso_envelope(text);
  if (!envelope) return 0;
  if (envelope->data) (void)sso::read_sso_characters(*envelope->data);
  if (envelope->message) (void)json::tree_text(*envelope->message);
  return 0;
}
