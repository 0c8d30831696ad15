/*
 * Takes single JSON values strictly off a shared reader, giving none or false when the text holds
 * something else. The value readers peek past whitespace at the next byte, turn down the wrong
 * kind, and only then let the reader take it. u32_array builds on unsigned_at_most, and
 * object_fields hands each named member to the caller's callback. After a failure the reader may
 * stand in the middle of a value.
 */
#include "app/files/json_read.hpp"

namespace tovik_sf_lib::bot::json_read {
namespace json = tovik_sf_core::json;

std::optional<std::uint64_t> unsigned_at_most(json::Reader& reader, std::uint64_t max) {
  auto next = reader.peek_ws();
  if (!next || !(*next == '-' || (*next >= '0' && *next <= '9'))) return std::nullopt;
  auto number = reader.read_number();
  // With a max of 4294967295, 4294967296 reads as a number but still gives none.
  if (!number || number->cls != json::NumberClass::Unsigned || number->u > max) return std::nullopt;
  return number->u;
}

std::optional<std::vector<std::uint32_t>> u32_array(json::Reader& reader) {
  auto next = reader.peek_ws();
  if (!next || *next != '[') return std::nullopt;
  if (!reader.enter()) return std::nullopt;
  reader.bump();
  std::vector<std::uint32_t> values;
  bool first = true;
  while (true) {
    auto more = reader.seq_has_next(first);
    if (!more) return std::nullopt;
    if (!*more) break;
    auto value = unsigned_at_most(reader, 0xFFFFFFFFu);
    if (!value) return std::nullopt;
    values.push_back(static_cast<std::uint32_t>(*value));
  }
  reader.leave();
  return values;
}

std::optional<std::string> string(json::Reader& reader) {
  auto next = reader.peek_ws();
  if (!next || *next != '"') return std::nullopt;
  auto text = reader.read_string();
  if (!text) return std::nullopt;
  return std::string(*text);
}

bool take_null(json::Reader& reader) {
  auto next = reader.peek_ws();
  if (!next || *next != 'n') return false;
  reader.bump();
  return static_cast<bool>(reader.read_ident("ull"));
}

bool object_fields(json::Reader& reader, std::span<const std::string_view> names, std::uint64_t required,
                   const std::function<bool(std::size_t)>& read_field) {
  return json::read_members(reader, names, json::ObjectRules{.required = required},
                            [&](std::size_t index) -> json::Result<void> {
                              // The error carries no text, since the caller gets only a bool.
                              if (!read_field(index)) return std::unexpected(json::Reader::unplaced({}));
                              return {};
                            })
      .has_value();
}

}  // namespace tovik_sf_lib::bot::json_read
