// The scrapbook pool's answer to a submission on any text and any status: never crashes whatever
// the size or depth; a 2xx answer never accepts more than a number the text holds, and a refusal's
// reason is valid UTF-8.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/bot/arena/scrapbook_index.hpp"
#include "core/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace arena = tovik_sf_lib::bot::scrapbook_index;
  if (size < 1) return 0;
  // The first byte picks the status: a success, a refusal or one out of the range of statuses.
  const int status = data[0] < 96 ? 200 + data[0] % 100 : data[0] < 224 ? 400 + data[0] % 200 : -data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto outcome = arena::read_submit_answer(status, text, 7);
  using Kind = arena::SubmitOutcome::Kind;
  if (status >= 200 && status <= 299) {
    if (outcome.kind != Kind::Sent || outcome.sent != 7 || !outcome.text.empty()) std::abort();
    if (outcome.accepted != 0 && text.find_first_of("123456789") == std::string_view::npos) std::abort();
  } else {
    if (outcome.kind != Kind::Refused || outcome.accepted != 0) std::abort();
    if (!tovik_sf_core::utf8::is_valid(outcome.text)) std::abort();
    if (outcome.status != (status < 0 ? 0 : status)) std::abort();
  }
  return 0;
}
