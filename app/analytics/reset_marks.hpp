#pragma once
// Clears of a character's statistics for its running bot: the bot holds the record in memory and
// would write the cleared totals back with its next save, so it takes the mark first and starts the
// record afresh.

#include <string_view>

namespace tovik_sf_lib::analytics {

// `character_key`: server, "|", name.
void post_reset(std::string_view character_key);
// True once per posted clear.
bool take_reset(std::string_view character_key);

}  // namespace tovik_sf_lib::analytics
