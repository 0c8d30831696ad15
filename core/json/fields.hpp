#pragma once
// Readers of fixed records over the strict pull reader: an object walked field by field (known keys
// by index, unknown keys skipped, a key given twice refused, required keys checked), lists, and the
// number classes of record fields.

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/reader.hpp"
#include "core/json/strict.hpp"

namespace tovik_sf_core::json {

// Any JSON number as a double.
Result<double> read_f64(Reader& in);
// A JSON integer without sign, fraction or exponent that is at most `max`.
Result<std::uint64_t> read_unsigned(Reader& in, std::uint64_t max);
// A JSON integer (no fraction or exponent) within the signed 64-bit range.
Result<std::int64_t> read_signed(Reader& in);
Result<std::string> read_text(Reader& in);
// True, with the null taken, when the next value is null.
Result<bool> take_null(Reader& in);

// An unsigned field of its own width.
template <typename T>
Result<void> read_unsigned_into(Reader& in, T& field) {
  auto value = read_unsigned(in, std::numeric_limits<T>::max());
  if (!value) return std::unexpected(value.error());
  field = static_cast<T>(*value);
  return {};
}

// A nullable field: null leaves it absent, anything else is read by `read_value`.
template <typename T, typename ReadValue>
Result<void> read_nullable(Reader& in, std::optional<T>& field, ReadValue&& read_value) {
  auto null = take_null(in);
  if (!null) return std::unexpected(null.error());
  if (*null) {
    field.reset();
    return {};
  }
  auto value = read_value(in);
  if (!value) return std::unexpected(value.error());
  field = std::move(*value);
  return {};
}

// A record of our own files and answers: any key given twice is refused, even inside unknown
// values, and the object takes a nesting level. A missing key whose bit is set in `required` fails
// as "missing field `{}`"; a value that is no object fails against `record`.
template <typename Field>
Result<void> read_fields(Reader& in, std::string_view record, std::initializer_list<std::string_view> names,
                         std::uint64_t required, Field&& field) {
  return read_object(in, record, not_a_value, std::span<const std::string_view>(names.begin(), names.size()),
                     ObjectRules{.required = required, .strict_unknown = true, .spend_level = true}, field);
}

template <typename Item, typename ReadItem>
Result<std::vector<Item>> read_list(Reader& in, ReadItem&& read_item) {
  if (in.peek_ws() != '[') return std::unexpected(in.peek_error(invalid_type("a value", "a sequence")));
  in.bump();
  if (auto level = in.enter(); !level) return std::unexpected(level.error());
  std::vector<Item> items;
  bool first = true;
  while (true) {
    auto more = in.seq_has_next(first);
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    auto item = read_item(in);
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
  }
  in.leave();
  return items;
}

}  // namespace tovik_sf_core::json
