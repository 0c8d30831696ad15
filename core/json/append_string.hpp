#pragma once
// The one escaper of JSON strings written by hand.

#include <string>
#include <string_view>

namespace tovik_sf_core::json {

// Appends the text as a JSON string: quotes: `"` and `\` escaped, \b \t \n \f \r by letter, other
// bytes below 0x20 as \u00xx (lower-case hex), everything else as UTF-8 unchanged; bytes that are
// not valid UTF-8 become U+FFFD. Never throws beyond allocation.
void append_string(std::string& out, std::string_view text);

}  // namespace tovik_sf_core::json
