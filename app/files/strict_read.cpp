#include "app/files/strict_read.hpp"

namespace tovik_sf_lib::files {
namespace {

std::optional<tovik_sf_core::json::Number> read_num(Reader& reader) {
  const auto c = reader.peek_ws();
  if (!c || (*c != '-' && (*c < '0' || *c > '9'))) return std::nullopt;
  auto n = reader.read_number();
  if (!n) return std::nullopt;
  return *n;
}

bool walk_record(Reader& reader, std::span<const std::string_view> names,
                 const tovik_sf_core::json::ObjectRules& rules,
                 const std::function<bool(std::size_t)>& read_field) {
  return tovik_sf_core::json::read_members(reader, names, rules,
                                           [&](std::size_t index) -> tovik_sf_core::json::Result<void> {
                                             if (!read_field(index))
                                               return std::unexpected(Reader::unplaced({}));
                                             return {};
                                           })
      .has_value();
}

}  // namespace

std::optional<std::int64_t> integer(Reader& reader, std::int64_t min, std::int64_t max) {
  const auto n = read_num(reader);
  if (!n || !n->is_integer()) return std::nullopt;
  const auto v = n->as_i64();
  if (!v || *v < min || *v > max) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> unsigned_at_most(Reader& reader, std::uint64_t max) {
  const auto n = read_num(reader);
  if (!n || !n->is_integer()) return std::nullopt;
  const auto v = n->as_u64();
  if (!v || *v > max) return std::nullopt;
  return v;
}

std::optional<double> number(Reader& reader) {
  const auto n = read_num(reader);
  if (!n) return std::nullopt;
  return n->as_f64();
}

std::optional<bool> boolean(Reader& reader) {
  const auto c = reader.peek_ws();
  if (c == 't') {
    reader.bump();
    if (!reader.read_ident("rue")) return std::nullopt;
    return true;
  }
  if (c == 'f') {
    reader.bump();
    if (!reader.read_ident("alse")) return std::nullopt;
    return false;
  }
  return std::nullopt;
}

std::optional<std::string> string(Reader& reader) {
  auto next = reader.peek_ws();
  if (!next || *next != '"') return std::nullopt;
  auto text = reader.read_string();
  if (!text) return std::nullopt;
  return std::string(*text);
}

bool take_null(Reader& reader) {
  if (reader.peek_ws() != 'n') return false;
  reader.bump();
  return reader.read_ident("ull").has_value();
}

std::optional<std::vector<std::uint32_t>> u32_array(Reader& reader) {
  std::vector<std::uint32_t> values;
  const bool read = each_element(reader, [&](Reader& element) {
    auto value = unsigned_at_most(element, 0xFFFFFFFFu);
    if (value) values.push_back(static_cast<std::uint32_t>(*value));
    return value.has_value();
  });
  if (!read) return std::nullopt;
  return values;
}

bool object_fields(Reader& reader, std::span<const std::string_view> names, std::uint64_t required,
                   const std::function<bool(std::size_t)>& read_field) {
  return walk_record(reader, names, {.required = required}, read_field);
}

bool fields(Reader& reader, std::span<const std::string_view> names, std::uint64_t required,
            const std::function<bool(std::size_t)>& read_field) {
  if (reader.peek_ws() != '{') return false;
  reader.bump();
  return walk_record(reader, names, {.required = required, .spend_level = true}, read_field);
}

}  // namespace tovik_sf_lib::files
