#include "core/json/append_string.hpp"

#include <array>
#include <cstdint>
#include <cstring>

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

// Bytes copied as they are: not `"`, `\` or a control byte, and ASCII unless invalid UTF-8 is kept.
template <bool kReplaceInvalid>
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (std::size_t c = 0x20; c < 256; ++c)
    plain[c] = c != '"' && c != '\\' && (!kReplaceInvalid || c < 0x80);
  return plain;
}();

// Whether none of the eight bytes at `at` needs a look of its own (the usual bit tricks: each test
// tells exactly whether some byte matches, though not which).
template <bool kReplaceInvalid>
bool plain_word(const char* at) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  std::uint64_t x;
  std::memcpy(&x, at, sizeof x);
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  std::uint64_t special =
      ((x - kOnes * 0x20) & ~x & kHigh) | has_zero(x ^ (kOnes * '"')) | has_zero(x ^ (kOnes * '\\'));
  if constexpr (kReplaceInvalid) special |= x & kHigh;
  return special == 0;
}

template <bool kLetterBF>
void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      out.append("\\\"", 2);
      return;
    case '\\':
      out.append("\\\\", 2);
      return;
    case 0x08:
      kLetterBF ? out.append("\\b", 2) : out.append("\\u0008", 6);
      return;
    case 0x09:
      out.append("\\t", 2);
      return;
    case 0x0A:
      out.append("\\n", 2);
      return;
    case 0x0C:
      kLetterBF ? out.append("\\f", 2) : out.append("\\u000c", 6);
      return;
    case 0x0D:
      out.append("\\r", 2);
      return;
    default: {
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, sizeof escape);
    }
  }
}

// How many bytes at the start of `text` are plain.
template <bool kReplaceInvalid>
std::size_t plain_prefix(std::string_view text) {
  std::size_t i = 0;
  while (i + 8 <= text.size() && plain_word<kReplaceInvalid>(text.data() + i))
    i += 8;
  while (i < text.size() && kPlain<kReplaceInvalid>[static_cast<unsigned char>(text[i])])
    ++i;
  return i;
}

// The string's body; the forms are template arguments so the writer's hot loop tests none of them.
// Runs of plain bytes (and of valid UTF-8 sequences) are appended at once, not byte by byte.
template <bool kLetterBF, bool kReplaceInvalid>
void append_string_body(std::string& out, std::string_view text, std::size_t i = 0) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t run = 0;  // the first byte not yet appended
  for (;;) {
    while (i + 8 <= size && plain_word<kReplaceInvalid>(data + i))
      i += 8;
    while (i < size && kPlain<kReplaceInvalid>[static_cast<unsigned char>(data[i])])
      ++i;
    if (i == size) break;
    const auto c = static_cast<unsigned char>(data[i]);
    if (kReplaceInvalid && c >= 0x80) {
      if (const auto len = append_string_sequence(text, i); len != 0) {
        i += len;
        continue;
      }
      out.append(data + run, i - run);
      out.append("\xEF\xBF\xBD", 3);
    } else {
      out.append(data + run, i - run);
      append_escape<kLetterBF>(out, c);
    }
    run = ++i;
  }
  out.append(data + run, size - run);
}

}  // namespace

bool is_plain_text(std::string_view text) {
  return plain_prefix<true>(text) == text.size();
}

void append_plain_string(std::string& out, std::string_view before, std::string_view text, char after) {
  const std::size_t at = out.size();
  const std::size_t end = at + before.size() + text.size() + 2 + (after != '\0' ? 1 : 0);
  // The size handed to the callback may be the grown capacity (libstdc++ 12): `end` is used.
  out.resize_and_overwrite(end, [&](char* p, std::size_t) {
    char* q = p + at;
    for (const char c : before)
      *q++ = c;
    *q++ = '"';
    if (!text.empty()) std::memcpy(q, text.data(), text.size());
    q += text.size();
    *q++ = '"';
    if (after != '\0') *q = after;
    return end;
  });
}

void append_string(std::string& out, std::string_view text) {
  // Most texts are plain: quotes and bytes go out in one step.
  const std::size_t plain = plain_prefix<true>(text);
  if (plain == text.size()) {
    append_plain_string(out, {}, text, '\0');
    return;
  }
  out += '"';
  append_string_body<true, true>(out, text, plain);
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
