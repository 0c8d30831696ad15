// The link's rpc body as a peer sends it: the strict reader never crashes and gives a reason for
// every refusal.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/link/messages.hpp"
#include "core/base64.hpp"

namespace b64 = tovik_sf_core::base64;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto rpc = tovik_sf_lib::link::read_rpc(body);
  if (!rpc) {
    if (rpc.error().text.empty()) std::abort();
    return 0;
  }
  (void)b64::decode(rpc->data, b64::Alphabet::Standard, b64::Padding::Required);
  return 0;
}
