/*
 * Walks a JSON text with a single byte index, giving out scalars, strings and the steps between
 * the members of arrays and objects. A caller peeks the first byte of a value, takes it or passes
 * it on, and lets the matching method read the rest. The first failure comes back as a message
 * with its line and column, worked out only then by scanning the text again from its start.
 * Strings with escapes are built in one scratch buffer shared by all string reads, so such a view
 * lasts only until the next string or key is read. Whole values can also be skipped, with the open
 * brackets held on a stack rather than in the nesting budget.
 */
#include "core/json/reader.hpp"

#include "core/utf8.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace tovik_sf_core::json {
namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidNumber = "invalid number";
// skip_scalar recognises a range failure by comparing this message, so it must differ from the
// other number errors.
constexpr std::string_view kOutOfRange = "number out of range";

bool is_ws(char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Gives -1 for a byte that is no hex digit, which the escape reader tests for by sign.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  utf8::append(out, static_cast<char32_t>(cp));
}

// Length of the well-formed UTF-8 sequence at `s[0]` (a byte >= 0x80), or 0.
std::size_t utf8_sequence(std::string_view s) {
  // The lead byte gives the length and the first bits. 0xC0 and 0xC1 could only start overlong
  // forms, and anything above 0xF4 would pass 0x10FFFF. For E2 82 AC, cp goes 0x2, 0x82, 0x20AC,
  // and the length is 3.
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t len = 0;
  std::uint32_t min = 0;
  std::uint32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, min = 0x80, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, min = 0x800, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed, and the loop below must not read past
  // it.
  if (s.size() < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Shape alone is not enough: E0 80 80 decodes to 0 (overlong), ED A0 80 to 0xD800 (a surrogate)
  // and F4 90 80 80 to 0x110000 (past the last code point).
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// The wording depends on the count: `a` alone, `a` or `b` for two, and "one of" with commas from
// three up.
std::string backquoted_list(std::span<const std::string_view> names) {
  std::string out;
  if (names.empty()) return "there are no variants";
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  out = "one of ";
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k) out += ", ";
    out += fmt::format("`{}`", names[k]);
  }
  return out;
}

}  // namespace

std::string Error::to_string() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

// Keeps the rule that the Signed class holds only negative values. Equality compares classes first
// and as_u64 refuses every Signed number, so a Signed 5 would differ from an Unsigned 5 and have
// no unsigned value.
Number Number::from_signed(std::int64_t v) {
  if (v >= 0) return from_unsigned(static_cast<std::uint64_t>(v));
  return {NumberClass::Signed, 0, v, 0, {}};
}

std::optional<std::uint64_t> Number::as_u64() const {
  if (cls == NumberClass::Unsigned) return u;
  return std::nullopt;
}

std::optional<std::int64_t> Number::as_i64() const {
  if (cls == NumberClass::Signed) return i;
  // 9223372036854775807 still converts; 9223372036854775808 is a valid Unsigned with no signed
  // counterpart and gives nothing.
  if (cls == NumberClass::Unsigned &&
      u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

// Integers above 2^53 may lose their last digits here: 9007199254740993 becomes 9007199254740992.
double Number::as_f64() const {
  switch (cls) {
    case NumberClass::Unsigned:
      return static_cast<double>(u);
    case NumberClass::Signed:
      return static_cast<double>(i);
    case NumberClass::Float:
      return f;
  }
  return f;
}

// The text as written plays no part: `1.0` equals `1e0`, while the integer `1` equals neither.
bool operator==(const Number& a, const Number& b) {
  if (a.cls != b.cls) return false;  // Signed is always negative, so classes decide integer equality
  switch (a.cls) {
    case NumberClass::Unsigned:
      return a.u == b.u;
    case NumberClass::Signed:
      return a.i == b.i;
    case NumberClass::Float:
      return a.f == b.f;
  }
  return false;
}

std::string describe_unsigned(std::uint64_t v) {
  return fmt::format("integer `{}`", v);
}
std::string describe_signed(std::int64_t v) {
  return fmt::format("integer `{}`", v);
}

std::string describe_float(double v) {
  // Whole numbers keep a ".0" so that a float never reads like an integer in a message.
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e16) {
    return fmt::format("floating point `{:.1f}`", v);
  }
  return fmt::format("floating point `{}`", v);
}

std::string describe_number(const Number& n) {
  switch (n.cls) {
    case NumberClass::Unsigned:
      return describe_unsigned(n.u);
    case NumberClass::Signed:
      return describe_signed(n.i);
    case NumberClass::Float:
      return describe_float(n.f);
  }
  return {};
}

std::string describe_string(std::string_view s) {
  return fmt::format("string \"{}\"", utf8::quoted(s));
}
std::string describe_bool(bool b) {
  return fmt::format("boolean `{}`", b ? "true" : "false");
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}
std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}
std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}
std::string missing_field(std::string_view name) {
  return fmt::format("missing field `{}`", name);
}
std::string duplicate_field(std::string_view name) {
  return fmt::format("duplicate field `{}`", name);
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  return fmt::format("unknown variant `{}`, expected {}", utf8::quoted(name), backquoted_list(names));
}

std::string unknown_field(std::string_view name, std::span<const std::string_view> names) {
  // Handled here because backquoted_list words an empty list as having no variants.
  if (names.empty()) return fmt::format("unknown field `{}`, there are no fields", utf8::quoted(name));
  return fmt::format("unknown field `{}`, expected {}", utf8::quoted(name), backquoted_list(names));
}

Reader::Reader(std::string_view text, std::uint32_t depth_budget) : text_(text), depth_left_(depth_budget) {}

// Leaves the index on the byte it returns, so a following peek_error points at that byte and a
// following bump takes it. At the end of the text the result is empty and equals no character,
// which lets callers compare it directly.
std::optional<char> Reader::peek_ws() {
  while (index_ < text_.size() && is_ws(text_[index_]))
    ++index_;
  return peek();
}

std::optional<char> Reader::peek() const {
  if (index_ < text_.size()) return text_[index_];
  return std::nullopt;
}

// Costs a scan of everything before `index`, which is fine for an error but not for each token.
// The column is the number of bytes, not characters, between the line's start and `index`: in a
// text of `{`, a newline, a space and `x`, index 3 gives column 1.
Position Reader::position_of(std::size_t index) const {
  Position pos;
  std::size_t line_start = 0;
  for (std::size_t k = 0; k < index; ++k) {
    if (text_[k] == '\n') {
      ++pos.line;
      line_start = k + 1;
    }
  }
  pos.column = index - line_start;
  return pos;
}

Position Reader::position() const {
  return position_of(index_);
}
Position Reader::peek_position() const {
  // One byte further than position(), so that the column names the next byte counting from 1; the
  // clamp keeps the scan inside the text when nothing is left.
  return position_of(std::min(index_ + 1, text_.size()));
}

// Places the error on the last byte taken, where peek_error places it on the next one. Code that
// takes a byte before judging it must use this one, or the column is off by one.
Error Reader::error(std::string_view message) const {
  const auto pos = position();
  return Error{std::string(message), pos.line, pos.column};
}

Error Reader::peek_error(std::string_view message) const {
  const auto pos = peek_position();
  return Error{std::string(message), pos.line, pos.column};
}

Result<void> Reader::parse_escape() {
  // The backslash is taken; the escape's bytes are appended to the scratch buffer.
  if (index_ >= text_.size()) return std::unexpected(error(kEofString));
  const char c = text_[index_++];
  switch (c) {
    case '"':
      scratch_.push_back('"');
      return {};
    case '\\':
      scratch_.push_back('\\');
      return {};
    case '/':
      scratch_.push_back('/');
      return {};
    case 'b':
      scratch_.push_back('\b');
      return {};
    case 'f':
      scratch_.push_back('\f');
      return {};
    case 'n':
      scratch_.push_back('\n');
      return {};
    case 'r':
      scratch_.push_back('\r');
      return {};
    case 't':
      scratch_.push_back('\t');
      return {};
    case 'u':
      break;
    default:
      return std::unexpected(error("invalid escape"));
  }
  // Each digit is taken before it is judged, so the error lands on the bad digit itself. The first
  // digit is the highest: `00e9` gives 0xE9.
  auto hex4 = [this]() -> Result<std::uint32_t> {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      if (index_ >= text_.size()) return std::unexpected(error(kEofString));
      const int h = hex_value(text_[index_++]);
      if (h < 0) return std::unexpected(error("invalid escape"));
      v = (v << 4) | static_cast<std::uint32_t>(h);
    }
    return v;
  };
  auto first = hex4();
  if (!first) return std::unexpected(first.error());
  std::uint32_t cp = *first;
  // The second half of a pair cannot come first, and a surrogate on its own has no UTF-8 form.
  if (cp >= 0xDC00 && cp <= 0xDFFF) return std::unexpected(error("lone leading surrogate in hex escape"));
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (index_ >= text_.size()) return std::unexpected(error(kEofString));
    if (text_[index_] != '\\') {
      // The unexpected byte is taken only so that error() points at it.
      ++index_;
      return std::unexpected(error("unexpected end of hex escape"));
    }
    ++index_;
    if (index_ >= text_.size()) return std::unexpected(error(kEofString));
    if (text_[index_] != 'u') {
      ++index_;
      return std::unexpected(error("unexpected end of hex escape"));
    }
    ++index_;
    auto second = hex4();
    if (!second) return std::unexpected(second.error());
    if (*second < 0xDC00 || *second > 0xDFFF) {
      return std::unexpected(error("lone leading surrogate in hex escape"));
    }
    cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
  }
  append_utf8(scratch_, cp);
  return {};
}

// Expects the opening quote to be taken and takes the closing one. Without escapes the result is a
// view of the text and nothing is copied; the first escape switches to the scratch buffer.
Result<std::string_view> Reader::read_string_body() {
  const std::size_t start = index_;
  bool escaped = false;
  // Cleared even when the new string turns out to have no escapes, so any earlier view of the
  // buffer is dead from here on.
  scratch_.clear();
  std::size_t run = start;  // start of the unescaped run not yet copied to the scratch buffer
  while (true) {
    if (index_ >= text_.size()) return std::unexpected(error(kEofString));
    const char c = text_[index_];
    const auto uc = static_cast<unsigned char>(c);
    if (c == '"') {
      if (!escaped) {
        ++index_;
        // The index is already past the closing quote, hence the 1 taken off the length.
        return text_.substr(start, index_ - 1 - start);
      }
      scratch_.append(text_.substr(run, index_ - run));
      ++index_;
      return std::string_view(scratch_);
    }
    if (c == '\\') {
      // The plain run goes in before the escape to keep the order. In `ab\ncd`, "ab" is copied
      // here, parse_escape adds the newline, the run restarts at `c`, and "cd" is copied at the
      // closing quote.
      scratch_.append(text_.substr(run, index_ - run));
      escaped = true;
      ++index_;
      if (auto e = parse_escape(); !e) return std::unexpected(e.error());
      run = index_;
      continue;
    }
    if (uc < 0x20) {
      ++index_;
      return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (uc >= 0x80) {
      // Checked and stepped over as a whole sequence, so a string returned from here is
      // well-formed UTF-8. Its bytes stay in the current run and are copied with it.
      const std::size_t len = utf8_sequence(text_.substr(index_));
      if (len == 0) {
        ++index_;
        return std::unexpected(error("invalid unicode code point"));
      }
      index_ += len;
      continue;
    }
    ++index_;
  }
}

// A value of another kind is read, where it is a scalar, to describe it in the error, so the
// reader has moved on when this fails.
Result<std::string_view> Reader::read_string(std::string_view expected) {
  const auto c = peek_ws();
  if (c == '"') {
    bump();
    return read_string_body();
  }
  return std::unexpected(peek_invalid_type(expected));
}

// Skips no whitespace: the index must already be on the first byte of the number. The grammar is
// checked first, then the class is chosen, and only a float is converted from its text.
Result<Number> Reader::read_number() {
  const std::size_t start = index_;
  bool negative = false;
  if (peek() == '-') {
    negative = true;
    ++index_;
  }
  if (index_ >= text_.size()) return std::unexpected(error(kEofValue));
  const char first = text_[index_++];
  if (!is_digit(first)) return std::unexpected(error(kInvalidNumber));
  bool overflow = false;
  // Magnitude of the integer part; an integer beyond 2^64-1 (or below -2^63) reads as a float.
  std::uint64_t magnitude = static_cast<std::uint64_t>(first - '0');
  if (first == '0') {
    // A leading zero must stand alone: `01` is refused with the error on the `1`.
    if (index_ < text_.size() && is_digit(text_[index_])) return std::unexpected(peek_error(kInvalidNumber));
  } else {
    while (index_ < text_.size() && is_digit(text_[index_])) {
      const auto d = static_cast<std::uint64_t>(text_[index_] - '0');
      if (!overflow) {
        // Asks whether magnitude * 10 + d would pass 2^64-1 without computing it. With
        // 1844674407370955161 so far, a 5 still fits and gives the maximum, while a 6 overflows.
        // After that the digits are only stepped over.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
          overflow = true;
        } else {
          magnitude = magnitude * 10 + d;
        }
      }
      ++index_;
    }
  }
  bool is_float = false;
  if (index_ < text_.size() && text_[index_] == '.') {
    is_float = true;
    ++index_;
    // The point needs a digit after it, so `1.` and `1.e5` fail here, on the byte after the point.
    if (index_ >= text_.size() || !is_digit(text_[index_]))
      return std::unexpected(peek_error(kInvalidNumber));
    while (index_ < text_.size() && is_digit(text_[index_]))
      ++index_;
  }
  if (index_ < text_.size() && (text_[index_] == 'e' || text_[index_] == 'E')) {
    is_float = true;
    ++index_;
    if (index_ < text_.size() && (text_[index_] == '+' || text_[index_] == '-')) ++index_;
    if (index_ >= text_.size() || !is_digit(text_[index_]))
      return std::unexpected(peek_error(kInvalidNumber));
    while (index_ < text_.size() && is_digit(text_[index_]))
      ++index_;
  }
  Number n;
  // Covers the number exactly as written, sign included. It is a view, so it lives no longer than
  // the text.
  n.text = text_.substr(start, index_ - start);
  if (!is_float && !overflow) {
    if (!negative) {
      n.cls = NumberClass::Unsigned;
      n.u = magnitude;
      return n;
    }
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    // Zero is left out so that `-0` falls through to the float branch and keeps its sign.
    if (magnitude != 0 && magnitude <= kMinMagnitude) {
      n.cls = NumberClass::Signed;
      // 2^63 itself does not fit a signed integer, so the smallest value is named directly instead
      // of being negated.
      n.i = magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                       : -static_cast<std::int64_t>(magnitude);
      return n;
    }
  }
  // A float: "-0", a fraction or an exponent, or an integer out of the integer range. A value too
  // small for a double is refused like one too large, whether written with an exponent or as a long
  // fraction: both would read as a zero that was never written.
  double value = 0;
  // from_chars ignores the locale and accepts a leading minus but no leading plus, which matches
  // the grammar already checked above.
  const auto res = std::from_chars(n.text.data(), n.text.data() + n.text.size(), value);
  if (res.ec != std::errc() || !std::isfinite(value)) return std::unexpected(error(kOutOfRange));
  n.cls = NumberClass::Float;
  n.f = value;
  return n;
}

// Matches what follows a keyword's first letter, which the caller has taken. It does not look
// beyond the word: after `nullx` the `x` is left for whoever reads next to refuse.
Result<void> Reader::read_ident(std::string_view rest) {
  for (char want : rest) {
    if (index_ >= text_.size()) return std::unexpected(error(kEofValue));
    const char got = text_[index_++];
    if (got != want) return std::unexpected(error("expected ident"));
  }
  return {};
}

Result<void> Reader::enter() {
  // The last level is never given out: a budget of 3 allows two nested containers and refuses the
  // third, and a budget of 0 or 1 allows none.
  if (depth_left_ <= 1) return std::unexpected(peek_error("recursion limit exceeded"));
  --depth_left_;
  return {};
}

// `first` is peeked and not yet taken. Keywords and strings take it here, but read_number must
// still find it at the index.
Result<void> Reader::skip_scalar(char first) {
  switch (first) {
    case 'n':
      bump();
      return read_ident("ull");
    case 't':
      bump();
      return read_ident("rue");
    case 'f':
      bump();
      return read_ident("alse");
    case '"': {
      bump();
      auto s = read_string_body();
      if (!s) return std::unexpected(s.error());
      return {};
    }
    default:
      if (first == '-' || is_digit(first)) {
        // The range is checked once the whole number is taken, so a skip can go on after it.
        auto n = read_number();
        if (!n && !(skip_out_of_range_ && n.error().message == kOutOfRange))
          return std::unexpected(n.error());
        return {};
      }
      return std::unexpected(peek_error(kExpectedValue));
  }
}

Result<void> validate(std::string_view text, std::uint32_t depth_budget) {
  Reader reader(text, depth_budget);
  // One less than the budget, because enter() refuses the last level too; the test for 0 keeps the
  // subtraction from wrapping to a huge limit.
  if (auto skipped = reader.skip_value(depth_budget > 0 ? depth_budget - 1 : 0); !skipped) return skipped;
  return reader.finish();
}

std::optional<std::size_t> value_prefix_length(std::string_view text) {
  // Nested as deep as the reader allows (the readers of the value count alike).
  Reader reader(text);
  if (!reader.skip_value(kDefaultDepthBudget - 1)) return std::nullopt;
  // Counts whitespace before the value but not after it, and does not judge what follows: two
  // spaces and `[1] x` give 5.
  return reader.offset();
}

// The outer loop stands at the start of a value, the inner one just after a complete value. In
// `[1,{"a":2}]` the stack grows to two, the `}` and `]` shrink it to none, and the skip ends. With
// `max_open` 0 only scalars pass. Keys are checked as strings but not for repeats, and reading
// them reuses the scratch buffer.
Result<void> Reader::skip_value(std::size_t max_open) {
  // Iterative: the open brackets live in a small stack of their own, not in the nesting budget.
  std::vector<char> open;
  while (true) {
    auto c = peek_ws();
    if (!c) return std::unexpected(peek_error(kEofValue));
    if ((*c == '[' || *c == '{') && open.size() >= max_open) {
      // An empty one counts as a level too, as the reader counts it; placed on the bracket.
      return std::unexpected(peek_error("recursion limit exceeded"));
    }
    if (*c == '[') {
      bump();
      const auto next = peek_ws();
      // An empty array is finished on the spot; if it were pushed, the outer loop would look for a
      // value and fail on the `]`.
      if (next == ']') {
        bump();
      } else {
        open.push_back('[');
        continue;
      }
    } else if (*c == '{') {
      bump();
      const auto next = peek_ws();
      if (next == '}') {
        bump();
      } else {
        if (next != '"') {
          if (!next) return std::unexpected(peek_error(kEofObject));
          return std::unexpected(peek_error("key must be a string"));
        }
        bump();
        if (auto k = read_string_body(); !k) return std::unexpected(k.error());
        if (auto colon = map_colon(); !colon) return std::unexpected(colon.error());
        // Pushed only after the first key and its colon are taken, so the outer loop can read a
        // member's value just like an array element.
        open.push_back('{');
        continue;
      }
    } else {
      if (auto s = skip_scalar(*c); !s) return s;
    }
    // A value is complete: close what ends here, or move to the next element or member.
    while (true) {
      // Tested before any further peek, so whitespace after the outermost value stays untaken.
      if (open.empty()) return {};
      const auto next = peek_ws();
      if (open.back() == '[') {
        if (!next) return std::unexpected(peek_error(kEofList));
        if (*next == ']') {
          bump();
          open.pop_back();
          continue;
        }
        if (*next != ',') return std::unexpected(peek_error("expected `,` or `]`"));
        bump();
        const auto after = peek_ws();
        // Caught here to name the comma as the problem; the outer loop would only say that a value
        // was expected.
        if (after == ']') return std::unexpected(peek_error("trailing comma"));
        break;
      }
      if (!next) return std::unexpected(peek_error(kEofObject));
      if (*next == '}') {
        bump();
        open.pop_back();
        continue;
      }
      if (*next != ',') return std::unexpected(peek_error("expected `,` or `}`"));
      bump();
      const auto after = peek_ws();
      if (after == '}') return std::unexpected(peek_error("trailing comma"));
      if (after != '"') {
        if (!after) return std::unexpected(peek_error(kEofValue));
        return std::unexpected(peek_error("key must be a string"));
      }
      bump();
      // Later keys are taken here, again up to the colon, so breaking out lands on the member's
      // value.
      if (auto k = read_string_body(); !k) return std::unexpected(k.error());
      if (auto colon = map_colon(); !colon) return std::unexpected(colon.error());
      break;
    }
  }
}

Result<void> Reader::finish() {
  // Tests whether a byte is there, not what it is, so even a zero byte counts as trailing.
  if (peek_ws()) return std::unexpected(peek_error("trailing characters"));
  return {};
}

// The caller owns `first`, starts it as true for each array and passes it to every call. True
// leaves the index on the next element; false means the `]` is taken. For `[1,2]` the calls answer
// true, true, false.
Result<bool> Reader::seq_has_next(bool& first) {
  auto c = peek_ws();
  if (!c) return std::unexpected(peek_error(kEofList));
  if (*c == ']') {
    bump();
    return false;
  }
  if (*c == ',' && !first) {
    bump();
    c = peek_ws();
  } else if (first) {
    // No comma is due before the first element. In `[,1]` the answer is true and the comma is left
    // for the element's reader to refuse.
    first = false;
  } else {
    return std::unexpected(peek_error("expected `,` or `]`"));
  }
  if (!c) return std::unexpected(peek_error(kEofValue));
  // Reached only after a comma, since a `]` without one has already ended the array above.
  if (*c == ']') return std::unexpected(peek_error("trailing comma"));
  return true;
}

// Closes an array whose expected elements have all been read. One element too many fails as
// trailing characters, placed on that element because its comma is taken first.
Result<void> Reader::end_seq() {
  const auto c = peek_ws();
  if (!c) return std::unexpected(peek_error(kEofList));
  if (*c == ']') {
    bump();
    return {};
  }
  if (*c == ',') {
    bump();
    if (peek_ws() == ']') return std::unexpected(peek_error("trailing comma"));
  }
  return std::unexpected(peek_error("trailing characters"));
}

// Follows the same protocol as seq_has_next, but true also promises that the next byte is the
// opening quote of a key. A comma before the first member therefore fails here.
Result<bool> Reader::map_has_next_key(bool& first) {
  auto c = peek_ws();
  if (!c) return std::unexpected(peek_error(kEofObject));
  if (*c == '}') {
    bump();
    return false;
  }
  if (*c == ',' && !first) {
    bump();
    c = peek_ws();
  } else if (first) {
    first = false;
  } else {
    return std::unexpected(peek_error("expected `,` or `}`"));
  }
  if (!c) return std::unexpected(peek_error(kEofValue));
  if (*c == '"') return true;
  if (*c == '}') return std::unexpected(peek_error("trailing comma"));
  return std::unexpected(peek_error("key must be a string"));
}

Result<void> Reader::map_colon() {
  const auto c = peek_ws();
  if (!c) return std::unexpected(peek_error(kEofObject));
  if (*c != ':') return std::unexpected(peek_error("expected `:`"));
  bump();
  return {};
}

// Takes the key and its colon and leaves the index before the value; an empty result means the `}`
// is taken. The key may lie in the scratch buffer, so match or copy it before reading the value.
Result<std::optional<std::string_view>> Reader::map_next_key(bool& first) {
  auto more = map_has_next_key(first);
  if (!more) return std::unexpected(more.error());
  if (!*more) return std::optional<std::string_view>{};
  bump();
  auto key = read_string_body();
  if (!key) return std::unexpected(key.error());
  if (auto colon = map_colon(); !colon) return std::unexpected(colon.error());
  return std::optional<std::string_view>{*key};
}

Result<void> Reader::end_map() {
  const auto c = peek_ws();
  if (!c) return std::unexpected(peek_error(kEofObject));
  if (*c == '}') {
    bump();
    return {};
  }
  // Unlike end_seq, the comma is not taken and nothing after it is looked at.
  if (*c == ',') return std::unexpected(peek_error("trailing comma"));
  return std::unexpected(peek_error("trailing characters"));
}

// Reads a scalar in order to quote it in the message, which also means that a malformed one
// reports its own syntax error instead of a type mismatch.
Error Reader::peek_invalid_type(std::string_view expected) {
  const auto c = peek_ws();
  if (!c) return peek_error(kEofValue);
  switch (*c) {
    case 'n':
      bump();
      if (auto e = read_ident("ull"); !e) return e.error();
      return error(invalid_type("null", expected));
    case 't':
      bump();
      if (auto e = read_ident("rue"); !e) return e.error();
      return error(invalid_type(describe_bool(true), expected));
    case 'f':
      bump();
      if (auto e = read_ident("alse"); !e) return e.error();
      return error(invalid_type(describe_bool(false), expected));
    case '"': {
      bump();
      auto s = read_string_body();
      if (!s) return s.error();
      return error(invalid_type(describe_string(*s), expected));
    }
    case '[':
      // Containers are named without being taken, so the error is placed just before the bracket
      // rather than after the value.
      return error(invalid_type("sequence", expected));
    case '{':
      return error(invalid_type("map", expected));
    default:
      if (*c == '-' || is_digit(*c)) {
        auto n = read_number();
        if (!n) return n.error();
        return error(invalid_type(describe_number(*n), expected));
      }
      return peek_error(kExpectedValue);
  }
}

}  // namespace tovik_sf_core::json
