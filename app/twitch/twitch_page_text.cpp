/*
 * Turns the raw answer of a page script into JSON values and into short texts for replies and log
 * lines. unwrap_json_text has unwrapped_text remove at most one layer of string literal and then
 * parses the result; for_log caps a text before escaping it.
 */
#include "app/twitch/twitch_page_text.hpp"

#include <set>

#include "core/json/append_string.hpp"
#include "core/json/dom.hpp"

namespace tovik_sf_lib::twitch_page_text {

namespace json = tovik_sf_core::json;

std::optional<std::string> unwrapped_text(std::string_view text, std::size_t max_bytes) {
  if (text.size() > max_bytes) return std::nullopt;
  auto outer = json::parse_tree(text);
  if (!outer) return std::nullopt;
  if (const std::string* inner = json::text_of(*outer)) return *inner;
  return std::string(text);
}

std::optional<nlohmann::json> unwrap_json_text(std::string_view text, std::size_t max_bytes) {
  const auto inner = unwrapped_text(text, max_bytes);
  if (!inner) return std::nullopt;
  auto value = json::parse_tree(*inner);
  if (!value) return std::nullopt;
  return std::move(*value);
}

bool has_repeated_key(std::string_view object_text) {
  json::Reader reader(object_text);
  if (reader.peek_ws() != '{') return false;
  reader.bump();
  std::set<std::string, std::less<>> keys;
  bool first = true;
  while (true) {
    // The end of the object and malformed text both answer false, so false does not prove that the
    // text is valid.
    auto key = reader.map_next_key(first);
    if (!key || !*key) return false;
    if (!keys.emplace(**key).second) return true;
    if (!reader.skip_value()) return false;
  }
}

std::string capped(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // inside a character
    // The cut falls on the first byte of the next character, never inside one: "äbc" capped at 2
    // gives "äb", three bytes.
    if (chars == max_chars) return std::string(text.substr(0, i));
    ++chars;
  }
  return std::string(text);
}

std::string for_log(std::string_view text, std::size_t max_chars) {
  std::string quoted;
  json::append_string(quoted, capped(text, max_chars));
  // Drops the quotes that append_string puts around the text.
  return quoted.substr(1, quoted.size() - 2);
}

}  // namespace tovik_sf_lib::twitch_page_text
