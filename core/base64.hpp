#pragma once
// Base64 of RFC 4648 in both alphabets. Decoding is strict: one alphabet, no white space, padding
// either absent or exactly what the length needs, and unused trailing bits zero, so every byte
// string has exactly one accepted text per alphabet and padding choice.
// libsodium codes the digits; the padding and the reasons for a refusal are ours.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tovik_sf_core::base64 {

enum class Alphabet {
  Standard,  // "+" and "/" for the last two digits
  UrlSafe,   // "-" and "_" for the last two digits
};

std::string encode(std::string_view bytes, Alphabet alphabet = Alphabet::Standard, bool pad = true);

enum class Padding {
  Optional,  // the "=" padding may be there or left out
  Required,  // a text whose length is no multiple of four is refused
};

// The decoded bytes, or nothing when the text is not canonical base64 of that alphabet. The text may
// come with its "=" padding or without any, unless `padding` requires it.
std::optional<std::string> decode(std::string_view text, Alphabet alphabet,
                                  Padding padding = Padding::Optional);

// The same with the reason for a refusal, a short English sentence naming the offending offset.
std::expected<std::string, std::string> decode_or_error(std::string_view text, Alphabet alphabet,
                                                        Padding padding = Padding::Optional);

// Either alphabet: the URL-safe one first, then the standard one. A text that mixes the two
// alphabets' own digits is refused.
std::optional<std::string> decode_any(std::string_view text);

// decode_any with the reason: when both refuse, the padded standard alphabet's refusal.
std::expected<std::string, std::string> decode_any_or_error(std::string_view text);

}  // namespace tovik_sf_core::base64
