#include "core/base64.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace tovik_sf_core::base64 {
namespace {

constexpr std::string_view kStandardDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafeDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> make_table(std::string_view digits) {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::size_t i = 0; i < digits.size(); ++i)
    table[static_cast<unsigned char>(digits[i])] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr auto kStandardTable = make_table(kStandardDigits);
constexpr auto kUrlSafeTable = make_table(kUrlSafeDigits);

std::string_view digits_of(Alphabet alphabet) {
  return alphabet == Alphabet::UrlSafe ? kUrlSafeDigits : kStandardDigits;
}

const std::array<std::uint8_t, 256>& table_of(Alphabet alphabet) {
  return alphabet == Alphabet::UrlSafe ? kUrlSafeTable : kStandardTable;
}

}  // namespace

std::string encode(std::string_view bytes, Alphabet alphabet, bool pad) {
  const std::string_view digits = digits_of(alphabet);
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
    out += digits[group >> 18 & 0x3f];
    out += digits[group >> 12 & 0x3f];
    out += digits[group >> 6 & 0x3f];
    out += digits[group & 0x3f];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
  if (rest == 2) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
  out += digits[group >> 18 & 0x3f];
  out += digits[group >> 12 & 0x3f];
  if (rest == 2) out += digits[group >> 6 & 0x3f];
  if (pad) out.append(3 - rest, '=');
  return out;
}

std::expected<std::string, std::string> decode_or_error(std::string_view text, Alphabet alphabet,
                                                        Padding padding_rule) {
  if (padding_rule == Padding::Required && text.size() % 4 != 0) {
    return std::unexpected(fmt::format("invalid length {}: padding is required", text.size()));
  }
  std::size_t padding = 0;
  while (padding < text.size() && text[text.size() - 1 - padding] == '=')
    ++padding;
  if (padding > 0 && (padding > 2 || text.size() % 4 != 0)) {
    return std::unexpected(fmt::format("invalid padding at offset {}", text.size() - padding));
  }
  const std::string_view data = text.substr(0, text.size() - padding);

  const auto& table = table_of(alphabet);
  std::string out;
  out.reserve(data.size() / 4 * 3 + 2);
  std::uint32_t group = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    const std::uint8_t value = table[c];
    if (value == kInvalid) {
      if (c == '=') return std::unexpected(fmt::format("invalid padding at offset {}", i));
      return std::unexpected(fmt::format("invalid character 0x{:02x} at offset {}", c, i));
    }
    group = group << 6 | value;
    if (i % 4 == 3) {
      out += static_cast<char>(group >> 16 & 0xff);
      out += static_cast<char>(group >> 8 & 0xff);
      out += static_cast<char>(group & 0xff);
      group = 0;
    }
  }
  if (data.size() % 4 == 1) return std::unexpected(fmt::format("invalid length {}", text.size()));
  // A last group of two or three digits carries 12 or 18 bits for 8 or 16: the spare low bits must
  // be zero, or two texts would decode to the same bytes.
  switch (data.size() % 4) {
    case 2:
      if ((group & 0x0f) != 0) {
        return std::unexpected(fmt::format("non-zero trailing bits at offset {}", data.size() - 1));
      }
      out += static_cast<char>(group >> 4 & 0xff);
      break;
    case 3:
      if ((group & 0x03) != 0) {
        return std::unexpected(fmt::format("non-zero trailing bits at offset {}", data.size() - 1));
      }
      out += static_cast<char>(group >> 10 & 0xff);
      out += static_cast<char>(group >> 2 & 0xff);
      break;
    default:
      break;
  }
  return out;
}

std::optional<std::string> decode(std::string_view text, Alphabet alphabet, Padding padding) {
  auto decoded = decode_or_error(text, alphabet, padding);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

std::expected<std::string, std::string> decode_any_or_error(std::string_view text) {
  if (auto url_safe = decode_or_error(text, Alphabet::UrlSafe)) return url_safe;
  return decode_or_error(text, Alphabet::Standard);
}

std::optional<std::string> decode_any(std::string_view text) {
  auto decoded = decode_any_or_error(text);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace tovik_sf_core::base64
