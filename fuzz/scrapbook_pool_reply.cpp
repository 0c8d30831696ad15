// The shared pool's answer reader on any text: never crashes, and a merge of what it read keeps
// only names that can be fought.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/bot/arena/scrapbook_index.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace si = tovik_sf_lib::bot::scrapbook_index;
  namespace sc = tovik_sf_lib::bot::scrapbook_cache;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto reply = si::parse_pool_reply(text);
  if (!reply) return 0;
  sc::HofCache cache;
  si::merge_pool_players(cache, reply->players, 1'700'000'000);
  for (const auto& [name, player] : cache.players)
    if (!sc::usable_player_name(name) || player.idents.empty()) std::abort();
  return 0;
}
