#include "app/files/strict_read.hpp"

namespace tovik_sf_lib::simulation::strict_read {
namespace {

std::optional<tovik_sf_core::json::Number> read_num(Reader& reader) {
  const auto c = reader.peek_ws();
  if (!c || (*c != '-' && (*c < '0' || *c > '9'))) return std::nullopt;
  auto n = reader.read_number();
  if (!n) return std::nullopt;
  return *n;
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

bool take_null(Reader& reader) {
  if (reader.peek_ws() != 'n') return false;
  reader.bump();
  return reader.read_ident("ull").has_value();
}

}  // namespace tovik_sf_lib::simulation::strict_read
