// The web shop's JSON answers on any text and status: never crash whatever the size or depth; an
// answer is never both a success and a call to log in again, a 401 always asks for the login, and
// its message is valid UTF-8.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/server/shop.hpp"
#include "core/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace shop = tovik_sf_core::server::shop;
  // The first byte picks the status, the rest is the body.
  static constexpr std::array<int, 6> kStatuses = {200, 401, 403, 404, 500, 302};
  const int status = size == 0 ? 200 : kStatuses[data[0] % kStatuses.size()];
  const std::string_view body =
      size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto answer = shop::judge_shop_answer(status, body);
  if (answer.success && answer.needs_login) std::abort();
  if (status == 401 && (!answer.needs_login || answer.success)) std::abort();
  if (!tovik_sf_core::utf8::is_valid(answer.message)) std::abort();
  (void)shop::shorten_text(answer.message);
  return 0;
}
