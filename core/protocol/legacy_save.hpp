#pragma once
// Old answer layouts of legacy servers: the whole character as one number list ("ownplayersave"),
// changes to single positions of it ("#ownplayersave") and a looked-up player ("otherplayer"). The
// conversion appends the current keys computed from them, so the answer parses like a current one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik_sf_core::protocol {

// The memory of a session's answer decoder: the last full old-layout save.
using OldSaveMemory = std::vector<std::int64_t>;

// Never fails: what cannot be converted is left out.
std::string convert_legacy_save(std::string text, OldSaveMemory& memory);

// The value of the first "&"-piece whose key, cut at "." and then at "(", is `name`.
std::optional<std::string_view> find_answer_value(std::string_view text, std::string_view name);

// Whether the current conversion reads a position of the old save.
bool is_read_position(std::size_t position);

// The summary line of each character is written at most every two minutes per process.
void forget_legacy_summaries_for_testing();

}  // namespace tovik_sf_core::protocol
