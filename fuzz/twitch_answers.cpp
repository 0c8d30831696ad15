// What Twitch and the pages inside the viewers answer: the stream query's answer, the drops probe's
// and the viewer scripts' completion values. Nothing crashes, and what is kept stays within its caps.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/twitch/twitch.hpp"
#include "app/twitch/twitch_embed.hpp"
#include "app/twitch/twitch_multi.hpp"
#include "app/twitch/twitch_page_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace tsf = tovik_sf_lib;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto answer = tsf::twitch::read_stream_answer(text); answer && !answer->live) {
    if (answer->title || answer->viewers || answer->game || answer->started_at) std::abort();
  }
  tsf::twitch_embed::on_probe_result(text);
  (void)tsf::twitch_embed::last_probe().to_value().dump(-1, ' ', false,
                                                        nlohmann::ordered_json::error_handler_t::replace);
  tsf::twitch_multi::on_viewer_state(3, text);
  tsf::twitch_multi::on_viewer_login(3, text);
  (void)tsf::twitch_page_text::has_repeated_key(text);
  if (tsf::twitch_page_text::for_log(text, 64).find('\n') != std::string::npos) std::abort();
  return 0;
}
