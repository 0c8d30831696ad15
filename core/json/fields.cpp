/*
 * Reads one scalar at a time through the Reader: the first byte after whitespace is peeked, a
 * number of the wrong kind is refused there, and only then is the value taken and its class or
 * range checked.
 */
#include "core/json/fields.hpp"

namespace tovik_sf_core::json {
namespace {

bool fields_starts_number(std::optional<char> next) {
  return next && (*next == '-' || (*next >= '0' && *next <= '9'));
}

}  // namespace

Result<double> read_f64(Reader& in) {
  if (!fields_starts_number(in.peek_ws()))
    return std::unexpected(in.peek_error(invalid_type("a value", "f64")));
  auto number = in.read_number();
  if (!number) return std::unexpected(number.error());
  return number->as_f64();
}

Result<std::uint64_t> read_unsigned(Reader& in, std::uint64_t max) {
  if (!fields_starts_number(in.peek_ws()))
    return std::unexpected(in.peek_error(invalid_type("a value", "an unsigned integer")));
  auto number = in.read_number();
  if (!number) return std::unexpected(number.error());
  // The number is already taken, so the error stands on its last byte; `1.0` and `-0` are floats
  // and are refused.
  if (number->cls != NumberClass::Unsigned || number->u > max)
    return std::unexpected(in.error(invalid_value(describe_number(*number), "an unsigned integer in range")));
  return number->u;
}

Result<std::int64_t> read_signed(Reader& in) {
  if (!fields_starts_number(in.peek_ws()))
    return std::unexpected(in.peek_error(invalid_type("a value", "i64")));
  auto number = in.read_number();
  if (!number) return std::unexpected(number.error());
  const auto value = number->as_i64();
  if (!number->is_integer() || !value)
    return std::unexpected(in.error(invalid_value(describe_number(*number), "i64")));
  return *value;
}

Result<std::string> read_text(Reader& in) {
  auto text = in.read_string();
  if (!text) return std::unexpected(text.error());
  // Copied, since an escaped string is a view of the reader's scratch buffer, which the next
  // string read clears.
  return std::string(*text);
}

Result<bool> take_null(Reader& in) {
  // The first letter alone decides: from here a word such as `nil` is an error, not false.
  if (in.peek_ws() != 'n') return false;
  in.bump();
  auto ident = in.read_ident("ull");
  if (!ident) return std::unexpected(ident.error());
  return true;
}

}  // namespace tovik_sf_core::json
