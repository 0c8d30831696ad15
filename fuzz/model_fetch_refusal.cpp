// The decision models' fetch refused by the service, on any answer text and status: never crashes
// whatever the size or depth, and the failure names the status and a reason in valid UTF-8.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/bot/models/remote.hpp"
#include "core/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace remote = tovik_sf_lib::bot::models::remote;
  if (size < 1) return 0;
  const int status = 300 + data[0] * 2;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string failure = remote::refused_fetch_text(status, text);
  if (!failure.starts_with(std::to_string(status) + " ")) std::abort();
  if (!tovik_sf_core::utf8::is_valid(failure)) std::abort();
  return 0;
}
