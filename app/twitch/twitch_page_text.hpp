#pragma once
// Reading what a script in an outside page answered: the completion value may come as a JSON
// string literal holding JSON text or as the JSON text itself, and the page is not ours, so every
// text taken from it is capped and escaped before a log line shows it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tovik_sf_lib::twitch_page_text {

// The value the answer holds: a string literal's content read as JSON, else the text itself;
// nothing when it is longer than `max_bytes` or does not read.
std::optional<nlohmann::json> unwrap_json_text(std::string_view text, std::size_t max_bytes);

// The JSON text `unwrap_json_text` reads, or nothing.
std::optional<std::string> unwrapped_text(std::string_view text, std::size_t max_bytes);

// An object text in which a key occurs twice at its top level.
bool has_repeated_key(std::string_view object_text);

// At most `max_chars` characters of `text` (invalid UTF-8 replaced), for the replies.
std::string capped(std::string_view text, std::size_t max_chars);
// The capped text with control characters, quotes and backslashes escaped as JSON escapes them, for
// log lines.
std::string for_log(std::string_view text, std::size_t max_chars);

}  // namespace tovik_sf_lib::twitch_page_text
