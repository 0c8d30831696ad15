// What a chat service answers to a refused notice (the Retry-After header before the first line
// feed, the body after it): the wait read from it is never a crash and always within 0 to 3600 s.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/notifications/delivery.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace notifications = tovik_sf_lib::notifications;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> header;
  std::string_view body = text;
  if (const auto line_end = text.find('\n'); line_end != std::string_view::npos) {
    header = std::string(text.substr(0, line_end));
    body = text.substr(line_end + 1);
  }
  for (const auto& retry_after : {header, std::optional<std::string>()}) {
    const double wait = notifications::retry_wait_seconds(retry_after, body);
    if (!(wait >= 0.0 && wait <= 3600.0)) std::abort();
  }
  return 0;
}
