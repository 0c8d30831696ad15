#include "core/base64.hpp"

#include <sodium.h>

#include <fmt/format.h>

namespace tovik_sf_core::base64 {
namespace {

int variant_of(Alphabet alphabet, bool pad) {
  if (alphabet == Alphabet::UrlSafe)
    return pad ? sodium_base64_VARIANT_URLSAFE : sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  return pad ? sodium_base64_VARIANT_ORIGINAL : sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
}

}  // namespace

std::string encode(std::string_view bytes, Alphabet alphabet, bool pad) {
  const int variant = variant_of(alphabet, pad);
  // The encoded length counts the terminating NUL that libsodium writes.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), variant);
  const std::size_t rest = bytes.size() % 3;
  out.resize(bytes.size() / 3 * 4 + (rest == 0 ? 0 : pad ? 4 : rest + 1));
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
  // With the length a multiple of four, one or two "=" are exactly what the digits before need.
  if (padding > 0 && (padding > 2 || text.size() % 4 != 0)) {
    return std::unexpected(fmt::format("invalid padding at offset {}", text.size() - padding));
  }
  const std::string_view data = text.substr(0, text.size() - padding);

  // libsodium (1.0.18) takes a byte above 0x7f, a negative char, for a digit: it sees only the ASCII
  // bytes before the first such byte.
  std::size_t ascii = 0;
  while (ascii < data.size() && static_cast<unsigned char>(data[ascii]) < 0x80)
    ++ascii;
  // The digits go through the no-padding variant, which refuses non-zero spare bits and a lone last
  // digit but stops without complaint at the first byte that is no digit: the end must be reached.
  std::string out(ascii / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  const int failed = sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), data.data(),
                                       ascii, nullptr, &length, &end, variant_of(alphabet, false));
  const auto read = static_cast<std::size_t>(end - data.data());
  if (read < data.size()) {
    const auto c = static_cast<unsigned char>(data[read]);
    if (c == '=') return std::unexpected(fmt::format("invalid padding at offset {}", read));
    return std::unexpected(fmt::format("invalid character 0x{:02x} at offset {}", c, read));
  }
  if (failed != 0) {
    if (data.size() % 4 == 1) return std::unexpected(fmt::format("invalid length {}", text.size()));
    return std::unexpected(fmt::format("non-zero trailing bits at offset {}", data.size() - 1));
  }
  out.resize(length);
  return out;
}

std::optional<std::string> decode(std::string_view text, Alphabet alphabet, Padding padding) {
  auto decoded = decode_or_error(text, alphabet, padding);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

std::expected<std::string, std::string> decode_any_or_error(std::string_view text) {
  // Optional padding takes what the padded and the unpadded form of an alphabet take together.
  if (auto url_safe = decode_or_error(text, Alphabet::UrlSafe)) return url_safe;
  if (auto standard = decode_or_error(text, Alphabet::Standard)) return standard;
  // Refused by all: the reason given is that of the standard alphabet with its padding required.
  return decode_or_error(text, Alphabet::Standard, Padding::Required);
}

std::optional<std::string> decode_any(std::string_view text) {
  auto decoded = decode_any_or_error(text);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace tovik_sf_core::base64
