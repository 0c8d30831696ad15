// The pool-file reader on any bytes: never crashes, and what it reads writes back to a file that
// reads as the same players.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/bot/registries/scrapbook_cache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace sc = tovik_sf_lib::bot::scrapbook_cache;
  constexpr std::int64_t kNow = 1'700'000'000;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto content = sc::decode_pool_file(bytes, kNow);
  if (!content) return 0;
  sc::HofCache cache;
  cache.players = content->players;
  cache.id_losses = content->id_losses;
  cache.cursor = content->cursor;
  cache.cursor_seeded = content->cursor_seeded;
  auto again = sc::decode_pool_file(sc::encode_pool_file(cache, kNow), kNow);
  if (!again || again->id_losses != content->id_losses) std::abort();
  // Players beyond the file's 40,000 or with more than 255 idents are cut when written.
  if (content->players.size() <= sc::kMaxPoolFilePlayers && again->players.size() != content->players.size())
    std::abort();
  return 0;
}
