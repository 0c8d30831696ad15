#pragma once
// The one escaper of JSON strings written by hand.

#include <string>
#include <string_view>

namespace tovik_sf_core::json {

// Appends the text as a JSON string: quotes: `"` and `\` escaped, \b \t \n \f \r by letter, other
// bytes below 0x20 as \u00xx (lower-case hex), everything else as UTF-8 unchanged; bytes that are
// not valid UTF-8 become U+FFFD. Never throws beyond allocation.
void append_string(std::string& out, std::string_view text);

// What older stored forms fixed differently; the defaults give append_string's bytes.
struct StringForm {
  bool quotes = true;           // the surrounding quotes
  bool letter_b_f = true;       // backspace and form feed as \b and \f, else as \u0008 and \u000c
  bool replace_invalid = true;  // bytes that are not valid UTF-8 as U+FFFD, else copied as they are
};
void append_string(std::string& out, std::string_view text, StringForm form);

// Whether append_string would copy every byte as it is (ASCII, no quote, backslash or control byte).
bool is_plain_text(std::string_view text);

// Appends `before`, the text in quotes and `after` in one step; the text must be plain. The
// writer's keys go out this way: `,"key":`.
void append_plain_string(std::string& out, std::string_view before, std::string_view text, char after);

}  // namespace tovik_sf_core::json
