// The readers of the small marks files (wb_upgrade_blocked.txt, guild_fights.txt, portal_latch.txt)
// and of a ready-up answer's group data on outside text: never crash, every latch line is one
// non-blank line, and guild-fight and portal-latch lines written back read the same.

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/bot/dungeons/event_marks.hpp"
#include "app/bot/guild/guild_fights.hpp"
#include "app/bot/guild/guild_portal.hpp"

namespace {
void state_marks_require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovik_sf_lib::bot;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& line : event_marks::latch_file_lines(text))
    state_marks_require(!line.empty() && line.find('\n') == std::string::npos);
  const auto latch = guild_portal::parse_portal_latch(text);
  std::string latch_written;
  bool latch_plain = true;
  for (const auto& [key, until] : latch) {
    if (key.find_first_of("\r\n\t") != std::string::npos) latch_plain = false;
    latch_written += fmt::format("{}\t{}\n", key, until);
  }
  if (latch_plain) state_marks_require(guild_portal::parse_portal_latch(latch_written) == latch);
  (void)guild_fights::group_answer_probe(text, "Tovik");
  (void)guild_fights::group_answer_diff(text, text.substr(text.size() / 2));
  const auto lines = guild_fights::parse_guild_fights(text);
  std::string written;
  for (const auto& line : lines) {
    // A key with a line break cannot be one line of the file.
    if (line.key.find_first_of("\r\n") != std::string::npos) return 0;
    written += fmt::format("{}|{}|{}\n", line.key, line.first_seen,
                           line.joined ? std::to_string(*line.joined) : "-");
  }
  state_marks_require(guild_fights::parse_guild_fights(written) == lines);
  return 0;
}
