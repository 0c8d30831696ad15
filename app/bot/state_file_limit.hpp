#pragma once
// The one reader of whole files with a size budget, for the files whose readers refuse anything
// longer than they would ever write.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "app/bot/state_file.hpp"

namespace tovik_sf_lib::bot::state_file {

// No budget: what `read(path)` uses.
inline constexpr std::size_t kNoReadLimit = std::numeric_limits<std::size_t>::max();

// As `read(path)`, but a file longer than `max_bytes` is refused before it is read: a warning names
// it and the limit, and it is kept aside (see keep_aside), so the next write does not destroy it.
std::optional<std::string> read(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace tovik_sf_lib::bot::state_file
