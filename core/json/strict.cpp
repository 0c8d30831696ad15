/*
 * Matches names against fixed lists and turns the result into an index, for enumeration values and
 * for record fields. The two `read_unit_variant` forms share one template that reads the string or
 * object shape and gives a place to errors the matcher leaves without one. `skip_checked` and the
 * walker `read_members` call each other, so a skipped value is checked for repeated keys at every
 * depth. All of them advance the caller's `Reader`, and a level taken from its nesting budget is
 * given back once the array or object has been read.
 */
#include "core/json/strict.hpp"

namespace tovik_sf_core::json {

Result<std::size_t> variant_index(std::string_view name, std::span<const std::string_view> names) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k] == name) return k;
  }
  return std::unexpected(Reader::unplaced(unknown_variant(name, names)));
}

// Has the signature of `VariantMatcher`, so it can be passed to `read_unit_variant` as it is. The
// order of `kMountTypeNames` fixes the result: "Tiger" gives 2, while "tiger" is an error.
Result<std::size_t> mount_type_variant(std::string_view name) {
  return variant_index(name, kMountTypeNames);
}

namespace {

template <typename Match>
Result<std::size_t> read_unit_variant_with(Reader& reader, Match&& match) {
  auto placed = [&reader](Error e) {
    if (e.line == 0) e = reader.error(e.message);
    return e;
  };
  // At the end of the text `c` is empty and equals neither character below, so that case falls
  // through to the EOF error at the bottom.
  const auto c = reader.peek_ws();
  if (c == '"') {
    reader.bump();
    auto name = reader.read_string_body();
    if (!name) return std::unexpected(name.error());
    auto index = match(*name);
    if (!index) return std::unexpected(placed(index.error()));
    return index;
  }
  if (c == '{') {
    if (auto e = reader.enter(); !e) return std::unexpected(e.error());
    reader.bump();
    const auto k = reader.peek_ws();
    if (k != '"') {
      reader.leave();
      if (!k) return std::unexpected(reader.peek_error("EOF while parsing an object"));
      if (*k == '}') return std::unexpected(reader.peek_error("expected value"));
      return std::unexpected(reader.peek_error("key must be a string"));
    }
    reader.bump();
    auto name = reader.read_string_body();
    if (!name) return std::unexpected(name.error());
    // The name is matched before the colon is looked for, so an unknown name is reported ahead of
    // a missing colon. From here on an index is kept, not the view of the name.
    auto index = match(*name);
    if (!index) return std::unexpected(placed(index.error()));
    if (auto colon = reader.map_colon(); !colon) return std::unexpected(colon.error());
    const auto v = reader.peek_ws();
    if (v == 'n') {
      reader.bump();
      if (auto e = reader.read_ident("ull"); !e) return std::unexpected(e.error());
    } else {
      return std::unexpected(reader.peek_invalid_type("unit"));
    }
    reader.leave();
    const auto end = reader.peek_ws();
    if (!end) return std::unexpected(reader.error("EOF while parsing an object"));
    // A second member ends here too: in `{"Cow":null,"Horse":null}` the comma is refused. This
    // error sits on the last byte taken, not on the comma.
    if (*end != '}') return std::unexpected(reader.error("expected value"));
    reader.bump();
    return index;
  }
  if (!c) return std::unexpected(reader.peek_error("EOF while parsing a value"));
  return std::unexpected(reader.peek_error("expected value"));
}

}  // namespace

Result<std::size_t> read_unit_variant(Reader& reader, VariantMatcher matcher) {
  return read_unit_variant_with(reader, matcher);
}

// The lambda captures `names`, so it cannot become the plain function pointer `VariantMatcher`;
// this is why the shared reader is a template.
Result<std::size_t> read_unit_variant(Reader& reader, std::span<const std::string_view> names) {
  return read_unit_variant_with(reader,
                                [names](std::string_view name) { return variant_index(name, names); });
}

std::optional<std::size_t> FieldTracker::index_of(std::string_view key) const {
  for (std::size_t k = 0; k < names_.size(); ++k) {
    if (names_[k] == key) return k;
  }
  return std::nullopt;
}

// `index` must come from `index_of` or be below the number of names, as the access is not
// bounds-checked.
bool FieldTracker::mark(std::size_t index) {
  if (seen_[index]) return false;
  seen_[index] = true;
  return true;
}

std::optional<std::string_view> FieldTracker::first_missing() const {
  for (std::size_t k = 0; k < names_.size(); ++k) {
    if (!seen_[k]) return names_[k];
  }
  return std::nullopt;
}

// Takes nothing and does not say what was found, unlike `peek_invalid_type`, which consumes and
// describes a scalar.
Error not_a_value(Reader& in, std::string_view expected) {
  return in.peek_error(invalid_type("a value", expected));
}

// Recurses once per nested array or object, and each spends a level, so the reader's budget bounds
// the call stack. Each object has its own set of keys: `{"a":{"b":1},"b":2}` passes,
// `{"a":[{"b":1,"b":2}]}` fails on the inner `b`.
Result<void> skip_checked(Reader& in) {
  const auto next = in.peek_ws();
  if (next == '{') {
    // With no names given every key counts as unknown, which sends its value back to
    // `skip_checked`; the field callback is never called.
    return read_object(in, "an object", not_a_value, {},
                       ObjectRules{.strict_unknown = true, .spend_level = true},
                       [](std::size_t) -> Result<void> { return {}; });
  }
  if (next == '[') {
    in.bump();
    if (auto level = in.enter(); !level) return level;
    bool first = true;
    while (true) {
      auto more = in.seq_has_next(first);
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
      if (auto skipped = skip_checked(in); !skipped) return skipped;
    }
    in.leave();
    return {};
  }
  return in.skip_value();
}

}  // namespace tovik_sf_core::json
