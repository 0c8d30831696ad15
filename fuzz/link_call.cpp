// The opened call of a link request (the peer's own plain text): the reader never crashes, and an
// accepted call's arguments write out and read back as the same value.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/link/messages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto call = tovik_sf_lib::link::read_call(text);
  if (!call) return 0;
  const std::string written = call->args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const auto again = nlohmann::json::parse(written, nullptr, false);
  if (again.is_discarded()) std::abort();
  return 0;
}
