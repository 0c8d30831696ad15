#pragma once
// UTF-8 checks shared by every writer that must only emit valid text (journal, files, replies).

#include <cstddef>
#include <string>
#include <string_view>

namespace tovik_sf_core::utf8 {

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_valid(std::string_view text);

// Appends the code point's UTF-8 form.
void append(std::string& out, char32_t cp);

// The text's UTF-16 code units: a code point beyond U+FFFF gives its surrogate pair; each byte of
// an ill-formed sequence gives one U+FFFD.
std::u16string to_utf16(std::string_view text);

// The bytes as text, every invalid UTF-8 sequence replaced by U+FFFD (one per maximal
// subpart of a sequence, as the Unicode recommendation has it).
std::string lossy_utf8(std::string_view bytes);

// Outside text for one log line: `lossy_utf8`, with every control character (C0, DEL, C1 and the
// Unicode line and paragraph separators) written as \n, \r, \t or \u{..}, so no text can end
// the line or forge the next.
std::string for_log_line(std::string_view text);

// An error names at most this much of a value it refuses.
inline constexpr std::size_t kMaxQuotedBytes = 64;

// `text` as an error quotes it: whole when short, else its first kMaxQuotedBytes at most (cut at a
// character's start) followed by "...". A value of many MiB never makes a message of many MiB.
std::string quoted(std::string_view text);

}  // namespace tovik_sf_core::utf8
