#pragma once
// The one strict JSON reader of the program: a forward pull reader over UTF-8 text that places every
// error by line and column. Readers of the game's and our own formats (answer prefixes, sign-on
// answers, configuration, command JSON) walk the text with it instead of building a generic tree,
// so they can give exact messages and skip what they do not know without spending nesting levels.
//
// Places follow one convention: `error` places a message at the read position (the column of the
// last consumed byte), `peek_error` on the next byte (its own column; at the end of the text the
// column after the last byte). Lines and columns count from 1, columns in bytes; line 0 means the
// error has no place.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tovik_sf_core::json {

struct Error {
  std::string message;
  std::size_t line = 0;  // 0: the error has no place
  std::size_t column = 0;

  // The message, followed by " at line {} column {}" when the error has a place.
  std::string to_string() const;
  bool operator==(const Error&) const = default;
};

template <typename T>
using Result = std::expected<T, Error>;

struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
};

// Number classes: an integer has neither fraction nor exponent and lies in -2^63..2^64-1; every
// other number, "-0" included, is a float. Non-negative integers are Unsigned, negative ones Signed.
enum class NumberClass : std::uint8_t { Unsigned, Signed, Float };

struct Number {
  NumberClass cls = NumberClass::Unsigned;
  std::uint64_t u = 0;    // Unsigned
  std::int64_t i = 0;     // Signed (always < 0)
  double f = 0;           // Float
  std::string_view text;  // as written in the text

  static Number from_unsigned(std::uint64_t v) { return {NumberClass::Unsigned, v, 0, 0, {}}; }
  static Number from_signed(std::int64_t v);
  static Number from_float(double v) { return {NumberClass::Float, 0, 0, v, {}}; }

  bool is_integer() const { return cls != NumberClass::Float; }
  // The value in the wanted width, when it is an integer that fits.
  std::optional<std::uint64_t> as_u64() const;
  std::optional<std::int64_t> as_i64() const;
  // Every number as a double (integers rounded to the nearest double).
  double as_f64() const;
};

// Integers of equal value are equal whatever their class; an integer never equals a float.
bool operator==(const Number& a, const Number& b);

// The description of a found value in "invalid type"/"invalid value" messages.
std::string describe_unsigned(std::uint64_t v);  // integer `5`
std::string describe_signed(std::int64_t v);     // integer `-5`
std::string describe_float(double v);            // floating point `1.0`
std::string describe_number(const Number& n);
std::string describe_string(std::string_view s);  // string "abc" (a long one cut, `utf8::quoted`)
std::string describe_bool(bool b);                // boolean `true`

// Messages of the readers built on this one.
std::string invalid_type(std::string_view found, std::string_view expected);  // invalid type: {}, expected {}
std::string invalid_value(std::string_view found,
                          std::string_view expected);                       // invalid value: {}, expected {}
std::string invalid_length(std::size_t length, std::string_view expected);  // invalid length {}, expected {}
std::string missing_field(std::string_view name);                           // missing field `{}`
std::string duplicate_field(std::string_view name);                         // duplicate field `{}`
// "unknown variant `{}`, expected one of `A`, `B`" (and the one- and two-name forms).
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);
std::string unknown_field(std::string_view name, std::span<const std::string_view> names);

inline constexpr std::uint32_t kDefaultDepthBudget = 128;

// Checks a whole JSON text without building it and without recursion: well-formed, nested within
// `depth_budget` as the reader counts it, nothing after the value. Run it before handing outside
// text to a reader that recurses (nlohmann's tree, its copies and dumps).
Result<void> validate(std::string_view text, std::uint32_t depth_budget = kDefaultDepthBudget);

// The length of the one complete JSON value that starts the text (after leading whitespace), or
// nothing when none can be read there or it nests deeper than `validate` allows. Nothing is built.
std::optional<std::size_t> value_prefix_length(std::string_view text);

class Reader {
 public:
  // `depth_budget` levels: taking the last one fails, so at most budget - 1 arrays or objects are open.
  explicit Reader(std::string_view text, std::uint32_t depth_budget = kDefaultDepthBudget);

  std::string_view text() const { return text_; }
  std::size_t offset() const { return index_; }

  // Skips blanks, tabs, line feeds and carriage returns; gives the next byte without taking it.
  std::optional<char> peek_ws();
  std::optional<char> peek() const;
  // Takes one byte; the caller has peeked it.
  void bump() { ++index_; }

  Position position() const;
  Position peek_position() const;
  Error error(std::string_view message) const;
  Error peek_error(std::string_view message) const;
  // An error that has no place (line 0).
  static Error unplaced(std::string_view message) { return Error{std::string(message), 0, 0}; }

  // Reads a string's content; the reader stands just after the opening quote and ends just after
  // the closing one. The view points into the text when there are no escapes, else into the
  // reader's scratch buffer: it is valid until the next string is read.
  Result<std::string_view> read_string_body();
  // Skips whitespace, expects a string and reads it; anything else fails with the invalid-type
  // message against `expected` (see `peek_invalid_type`).
  Result<std::string_view> read_string(std::string_view expected = "a string");

  // Reads a number whose first byte ('-' or a digit) is next.
  Result<Number> read_number();
  // Takes the rest of a literal whose first letter was consumed ("ull", "rue", "alse").
  Result<void> read_ident(std::string_view rest);

  // Nesting budget: `enter` takes one level (placing "recursion limit exceeded" on the next byte when
  // none is left) and `leave` gives it back.
  Result<void> enter();
  void leave() { ++depth_left_; }
  std::uint32_t depth_left() const { return depth_left_; }

  // Skips one whole value after whitespace without building it and without spending levels; more
  // than `max_open` arrays or objects open at once fail with "recursion limit exceeded".
  Result<void> skip_value(std::size_t max_open = SIZE_MAX);
  // From now on a skip passes over a number too large or too small for a double as written instead
  // of refusing it: for a reader that drops the one value holding it and keeps the others.
  void skip_out_of_range_numbers() { skip_out_of_range_ = true; }
  // After the top-level value: only whitespace may follow, else "trailing characters".
  Result<void> finish();

  // Arrays, after the '[' was taken: true while another element follows (the reader then stands
  // before it). `first` starts true and is kept by the caller.
  Result<bool> seq_has_next(bool& first);
  // End of an array of a fixed number of elements: takes ']'; further elements are errors.
  Result<void> end_seq();

  // Objects, after the '{' was taken: gives the next key (reading it and the colon after it) or
  // nothing at the closing brace, which it takes. `first` starts true and is kept by the caller.
  Result<std::optional<std::string_view>> map_next_key(bool& first);
  // Object keys in two steps, for readers that place errors between key and colon.
  Result<bool> map_has_next_key(bool& first);
  Result<void> map_colon();
  Result<void> end_map();

  // The invalid-type error for the value ahead: scalars are consumed and described, so the error is
  // placed after them; '[' and '{' are not consumed ("sequence", "map"). A malformed literal or
  // number gives its own error; anything else "expected value" on that byte, the end of the text
  // "EOF while parsing a value".
  Error peek_invalid_type(std::string_view expected);

 private:
  Position position_of(std::size_t index) const;
  Result<void> parse_escape();
  Result<void> skip_scalar(char first);

  std::string_view text_;
  std::size_t index_ = 0;
  std::uint32_t depth_left_;
  bool skip_out_of_range_ = false;
  std::string scratch_;
};

}  // namespace tovik_sf_core::json
