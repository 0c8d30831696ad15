#pragma once
// The coupon crawl: gathers codes that may still work from the maker's shared list and from public
// pages that list the game's codes (at most once per 360 minutes for the whole process), lets each
// character try one new code per 10 minutes, and tells the shared list whether it worked.

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/bot/daily/coupon.hpp"
#include "app/bot/daily/coupon_crawl_marks.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"

namespace tovik_sf_lib::bot {
struct RunContext;
struct Registries;
}  // namespace tovik_sf_lib::bot
namespace tovik_sf_lib::config {
struct BotConfig;
}
namespace tovik_sf_lib::dispatch {
struct Outbound;
}

namespace tovik_sf_lib::bot::coupon_crawl {

inline constexpr std::uint32_t kGatherMinutes = 360;
inline constexpr std::uint32_t kAttemptMinutes = 10;
inline constexpr std::chrono::seconds kRefusalWait{86'400};
inline constexpr std::chrono::seconds kCrawlTimeout{10};
inline constexpr std::size_t kCrawlBodyLimit = std::size_t{4} << 20;
inline constexpr std::size_t kMaxSharedCodes = 1'000;
inline constexpr std::size_t kMaxSharedCodeBytes = 64;
inline constexpr std::size_t kMaxPageCodes = 25;
inline constexpr std::size_t kMaxElementBytes = 800;
inline constexpr std::string_view kCrawlUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
    "Safari/537.36";

struct SharedCode {
  std::string code;
  bool proven = false;
  bool operator==(const SharedCode&) const = default;
};

// The shared list's answer: {"codes":[{"code":..,"proven":..}]} or its array forms; a repeated
// key, a wrong type or trailing text gives none. Codes are trimmed; an empty one, one over 64 bytes
// or one holding white space or a control character is dropped; at most 1,000 are kept.
std::optional<std::vector<SharedCode>> read_shared_list(std::string_view text);

// The codes of one public page: list items, then table cells, each judged alone; at most 25.
std::vector<std::string> scan_coupon_page(std::string_view html);
// The text of one element: tags (with scripts and styles) as blanks, three entities decoded, white
// space collapsed.
std::string coupon_element_text(std::string_view element);

// What one crawl works with once the session's values are copied.
struct CrawlRun {
  Registries& regs;
  std::string key;  // the character key
  coupon::AccountIds ids;
  const dispatch::Outbound* outbound = nullptr;  // the built-in addresses when null
  std::stop_token stop;
};
// Gathering when due, then one attempt.
void crawl_and_attempt(const CrawlRun& run);

// One crawl run for the character: off unless `auto_coupon_crawl`; fails only without a game state.
// The session is locked just to copy the key and the account ids, never during a request.
std::expected<void, tovik_sf_core::GameError> coupon_crawl(const RunContext& context,
                                                           const config::BotConfig& config);

}  // namespace tovik_sf_lib::bot::coupon_crawl
