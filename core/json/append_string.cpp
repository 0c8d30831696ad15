#include "core/json/append_string.hpp"

#include <cstdint>

namespace tovik_sf_core::json {
namespace {

// Length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t append_string_sequence(std::string_view text, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  std::size_t len = 0;
  std::uint32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (at + len > text.size()) return 0;
  std::uint32_t cp = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[at + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// The string's body; the forms are template arguments so the writer's hot loop tests none of them.
template <bool kLetterBF, bool kReplaceInvalid>
void append_string_body(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case 0x08:
          out += kLetterBF ? "\\b" : "\\u0008";
          break;
        case 0x09:
          out += "\\t";
          break;
        case 0x0A:
          out += "\\n";
          break;
        case 0x0C:
          out += kLetterBF ? "\\f" : "\\u000c";
          break;
        case 0x0D:
          out += "\\r";
          break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    if constexpr (!kReplaceInvalid) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const auto len = append_string_sequence(text, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  out += '"';
  append_string_body<true, true>(out, text);
  out += '"';
}

void append_string(std::string& out, std::string_view text, StringForm form) {
  if (form.quotes) out += '"';
  if (form.letter_b_f) {
    form.replace_invalid ? append_string_body<true, true>(out, text)
                         : append_string_body<true, false>(out, text);
  } else {
    form.replace_invalid ? append_string_body<false, true>(out, text)
                         : append_string_body<false, false>(out, text);
  }
  if (form.quotes) out += '"';
}

}  // namespace tovik_sf_core::json
