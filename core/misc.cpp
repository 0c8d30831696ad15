/*
 * Turns the numbers, texts and time stamps of server responses into typed values, with the
 * quoting, wall-clock and big-integer helpers that go with them. Number texts are parsed strictly,
 * and a bad one gives an error or an empty result; a number already read that does not fit its
 * type is logged and replaced by a fallback. Local times go through one zone look-up, so an
 * override there moves the conversions together.
 */
#include "core/misc.hpp"

#include <fmt/format.h>
#include <gmp.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <type_traits>

#include "core/log.hpp"

namespace tovik_sf_core {
namespace {

spdlog::logger& response_log() {
  static const auto logger = log::get("tovik_sf_core::response");
  return *logger;
}

spdlog::logger& misc_log() {
  static const auto logger = log::get("tovik_sf_core::misc");
  return *logger;
}

spdlog::logger& gamestate_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate");
  return *logger;
}

// Length of a Unicode white-space character at the start of `text`, or 0.
std::size_t space_at_start(std::string_view text) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
  if (text.size() >= 2 && b0 == 0xC2) {
    const auto b1 = static_cast<unsigned char>(text[1]);
    if (b1 == 0x85 || b1 == 0xA0) return 2;
  }
  if (text.size() >= 3) {
    const auto b1 = static_cast<unsigned char>(text[1]);
    const auto b2 = static_cast<unsigned char>(text[2]);
    if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // U+1680
    if (b0 == 0xE2 && b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF))
      return 3;                                            // U+2000-200A, U+2028, U+2029, U+202F
    if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
    if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
  }
  return 0;
}

// Tries the last one, two and three bytes. The length must match exactly, so a blank that merely
// starts the tail does not count: for " x" the check gives 1, not 2.
std::size_t space_at_end(std::string_view text) {
  for (std::size_t len = 1; len <= 3 && len <= text.size(); ++len) {
    const auto tail = text.substr(text.size() - len);
    if (space_at_start(tail) == len) return len;
  }
  return 0;
}

// Parses the whole text after trimming: " 12 " gives 12, while "12a", an empty text, or "300" for
// an unsigned 8-bit type gives an error.
template <typename T>
Read<T> convert_whole(std::string_view value, std::string_view name) {
  if (auto number = parse_number<T>(trim_white_space(value))) return *number;
  response_log().error("Could not convert {} into target type: {}", name, value);
  return std::unexpected(GameError::parsing_error(name, std::string(value)));
}

// Reads numbers split by '/'. An empty text is an empty list, but one of separators alone strips
// to nothing and then fails as an empty piece. The first bad piece fails the whole list, so no
// caller gets a partial one.
template <typename T>
Read<std::vector<T>> convert_list(std::string_view value, std::string_view name) {
  std::vector<T> out;
  if (value.empty()) return out;
  auto rest = value;
  auto strip = [](char c) { return c == '\n' || c == ' ' || c == '/'; };
  // Outer separators go first, so "/1/2/" reads as 1 and 2; an empty piece in the middle, as in
  // "1//2", still fails.
  while (!rest.empty() && strip(rest.front()))
    rest.remove_prefix(1);
  while (!rest.empty() && strip(rest.back()))
    rest.remove_suffix(1);
  out.reserve(rest.size() / 2 + 1);
  while (true) {
    const auto slash = rest.find('/');
    const auto piece = rest.substr(0, slash);
    auto number = parse_number<T>(trim_white_space(piece));
    if (!number) {
      response_log().error("Could not convert {} into list because of {}: {}", name, piece, value);
      return std::unexpected(GameError::parsing_error(name, quoted(piece)));
    }
    out.push_back(*number);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return out;
}

// Keeps two failures apart: a missing index is an error, a number out of range becomes the
// fallback with a warning.
template <typename T>
Read<T> read_fit(std::span<const std::int64_t> list, std::size_t index, std::string_view name, T fallback) {
  if (index >= list.size()) return std::unexpected(too_short(name, index, list));
  return fit_or<T>(list[index], name, fallback);
}

// Null means no override. The zone is only pointed to, not owned.
std::atomic<const date::time_zone*> g_zone_override{nullptr};

}  // namespace

std::size_t white_space_at_start(std::string_view text) {
  return space_at_start(text);
}

// Each pass removes one whole character, never a part of a multi-byte one. A text of nothing but
// white space ends empty.
std::string_view trim_white_space(std::string_view text) {
  while (auto n = space_at_start(text))
    text.remove_prefix(n);
  while (auto n = space_at_end(text))
    text.remove_suffix(n);
  return text;
}

// Accepts one optional sign and then ASCII digits only; blanks, an empty text or a lone sign give
// nothing, so callers trim first where they allow blanks. A '-' counts as a sign just for signed
// types; unsigned ones refuse even "-0".
template <typename T>
std::optional<T> parse_number(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  } else if (!text.empty() && text.front() == '-' && std::is_signed_v<T>) {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate toward the sign so that the most negative value reads too.
  T value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const T digit = static_cast<T>(c - '0');
    // Overflow ends the parse instead of wrapping. For unsigned 8 bits, "256" reaches 25 * 10 =
    // 250 and fails on adding 6; for signed 32 bits, "-2147483648" goes from -2147483640 down by 8
    // and just fits.
    if (__builtin_mul_overflow(value, T{10}, &value)) return std::nullopt;
    if (negative ? __builtin_sub_overflow(value, digit, &value)
                 : __builtin_add_overflow(value, digit, &value))
      return std::nullopt;
  }
  return value;
}

// The template's body is in this source file, so another number type needs a line here or its
// callers fail to link.
template std::optional<std::uint8_t> parse_number<std::uint8_t>(std::string_view);
template std::optional<std::uint16_t> parse_number<std::uint16_t>(std::string_view);
template std::optional<std::uint32_t> parse_number<std::uint32_t>(std::string_view);
template std::optional<std::uint64_t> parse_number<std::uint64_t>(std::string_view);
template std::optional<std::int32_t> parse_number<std::int32_t>(std::string_view);
template std::optional<std::int64_t> parse_number<std::int64_t>(std::string_view);

std::string bracket_list(std::span<const std::int64_t> numbers) {
  return fmt::format("[{}]", fmt::join(numbers, ", "));
}

std::string bracket_list(std::span<const std::uint32_t> numbers) {
  return fmt::format("[{}]", fmt::join(numbers, ", "));
}

void append_quoted(std::string& out, std::string_view text, QuotedNul nul) {
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c == '\0' && nul == QuotedNul::Short) {
          out += "\\0";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_quoted(out, text);
  return out;
}

std::string bracket_texts(std::span<const std::string_view> texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted(texts[i]);
  }
  out += "]";
  return out;
}

// These named readers fix the type for the shared template, and with it the range: "300" is an
// error here and 300 in `into_u16`.
Read<std::uint8_t> into_u8(std::string_view value, std::string_view name) {
  return convert_whole<std::uint8_t>(value, name);
}
Read<std::uint16_t> into_u16(std::string_view value, std::string_view name) {
  return convert_whole<std::uint16_t>(value, name);
}
Read<std::uint32_t> into_u32(std::string_view value, std::string_view name) {
  return convert_whole<std::uint32_t>(value, name);
}
Read<std::uint64_t> into_u64(std::string_view value, std::string_view name) {
  return convert_whole<std::uint64_t>(value, name);
}
Read<std::int32_t> into_i32(std::string_view value, std::string_view name) {
  return convert_whole<std::int32_t>(value, name);
}
Read<std::int64_t> into_i64(std::string_view value, std::string_view name) {
  return convert_whole<std::int64_t>(value, name);
}

Read<std::vector<std::int64_t>> into_list(std::string_view value, std::string_view name) {
  return convert_list<std::int64_t>(value, name);
}
Read<std::vector<std::int32_t>> into_list_i32(std::string_view value, std::string_view name) {
  return convert_list<std::int32_t>(value, name);
}
Read<std::vector<std::uint32_t>> into_list_u32(std::string_view value, std::string_view name) {
  return convert_list<std::uint32_t>(value, name);
}
Read<std::vector<std::uint8_t>> into_list_u8(std::string_view value, std::string_view name) {
  return convert_list<std::uint8_t>(value, name);
}

GameError too_short(std::string_view name, std::size_t index, std::span<const std::int64_t> list) {
  return GameError::too_short_response(name, index, bracket_list(list));
}

Read<std::int64_t> read_number(std::span<const std::int64_t> list, std::size_t index, std::string_view name) {
  if (index >= list.size()) return std::unexpected(too_short(name, index, list));
  return list[index];
}

// An index equal to the size is allowed, unlike in `read_number`, and gives an empty span. The
// span looks into the caller's list and must not outlive it.
Read<std::span<const std::int64_t>> skip_numbers(std::span<const std::int64_t> list, std::size_t index,
                                                 std::string_view name) {
  if (index > list.size()) return std::unexpected(too_short(name, index, list));
  return list.subspan(index);
}

// `std::in_range` compares by value across signedness, so -1 cannot pass as a large unsigned
// number. For unsigned 8 bits, 255 is kept, while 256 or -1 gives the fallback.
template <typename T>
T fit_or(std::int64_t number, std::string_view name, T fallback) {
  if (std::in_range<T>(number)) return static_cast<T>(number);
  misc_log().warn("Invalid value for {} in server response: {}", name, number);
  return fallback;
}

template std::uint8_t fit_or<std::uint8_t>(std::int64_t, std::string_view, std::uint8_t);
template std::uint16_t fit_or<std::uint16_t>(std::int64_t, std::string_view, std::uint16_t);
template std::uint32_t fit_or<std::uint32_t>(std::int64_t, std::string_view, std::uint32_t);
template std::uint64_t fit_or<std::uint64_t>(std::int64_t, std::string_view, std::uint64_t);
template std::int32_t fit_or<std::int32_t>(std::int64_t, std::string_view, std::int32_t);
template std::int16_t fit_or<std::int16_t>(std::int64_t, std::string_view, std::int16_t);
template std::int8_t fit_or<std::int8_t>(std::int64_t, std::string_view, std::int8_t);

Read<std::uint8_t> read_u8_or(std::span<const std::int64_t> list, std::size_t index, std::string_view name,
                              std::uint8_t fallback) {
  return read_fit<std::uint8_t>(list, index, name, fallback);
}
Read<std::uint16_t> read_u16_or(std::span<const std::int64_t> list, std::size_t index, std::string_view name,
                                std::uint16_t fallback) {
  return read_fit<std::uint16_t>(list, index, name, fallback);
}
Read<std::uint32_t> read_u32_or(std::span<const std::int64_t> list, std::size_t index, std::string_view name,
                                std::uint32_t fallback) {
  return read_fit<std::uint32_t>(list, index, name, fallback);
}
Read<std::uint64_t> read_u64_or(std::span<const std::int64_t> list, std::size_t index, std::string_view name,
                                std::uint64_t fallback) {
  return read_fit<std::uint64_t>(list, index, name, fallback);
}
Read<std::int32_t> read_i32(std::span<const std::int64_t> list, std::size_t index, std::string_view name) {
  return read_fit<std::int32_t>(list, index, name, 0);
}

// An index past the end is an error, while a stamp that gives no time is a success holding
// nothing, so callers must check both layers.
Read<std::optional<LocalTime>> read_time_at(std::span<const std::int64_t> list, std::size_t index,
                                            std::string_view name, std::int64_t server_time_diff) {
  if (index >= list.size()) return std::unexpected(too_short(name, index, list));
  return server_time_to_local(server_time_diff, list[index], name);
}

void note_unknown(std::string_view name, std::int64_t number) {
  if (number == 0 || number == -1) return;
  misc_log().debug("There might be a new {} -> {}", name, number);
}

// Takes at most five numbers. A shorter list is no error: the attributes it does not reach keep
// their old values.
void read_attributes(std::span<const std::int64_t> list, std::span<std::uint32_t, 5> attributes) {
  const auto n = std::min<std::size_t>(list.size(), 5);
  for (std::size_t i = 0; i < n; ++i)
    attributes[i] = fit_or<std::uint32_t>(list[i], "attribute val", 0);
}

Read<std::string_view> read_text_at(std::span<const std::string_view> texts, std::size_t index,
                                    std::string_view name) {
  if (index >= texts.size())
    return std::unexpected(GameError::too_short_response(name, index, bracket_texts(texts)));
  return texts[index];
}

// Nothing is trimmed here, unlike in `into_i64`: " 5" warns and gives nothing. The caller decides
// how to go on without the number.
std::optional<std::int64_t> parse_i64_or_warn(std::string_view text, std::string_view name) {
  auto number = parse_number<std::int64_t>(text);
  if (!number) misc_log().warn("Invalid value for {} in server response: {}", name, text);
  return number;
}

std::optional<std::uint32_t> parse_u32_or_warn(std::string_view text, std::string_view name) {
  auto number = parse_number<std::uint32_t>(text);
  if (!number) misc_log().warn("Invalid value for {} in server response: {}", name, text);
  return number;
}

bool holds_other_than_a(std::string_view text) {
  return text.find_first_not_of('A') != std::string_view::npos;
}

// --- time ------------------------------------------------------------------------------------------

std::chrono::system_clock::time_point local_to_instant(LocalTime local) {
  // When the clock shows an hour twice, `choose::latest` takes the second pass. A time the clock
  // skips maps to the moment of the change instead of throwing.
  return local_time_zone()->to_sys(date::local_seconds{local.time_since_epoch()}, date::choose::latest);
}

// The override is checked on each call, but the search below it runs once and is kept, so a change
// of TZ after that has no effect. It tries TZ, then the system's zone, then UTC.
const date::time_zone* local_time_zone() {
  if (const auto* zone = g_zone_override.load()) return zone;
  static const date::time_zone* const zone = [] {
    try {
      if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
        std::string_view name(tz);
        if (name.front() == ':') name.remove_prefix(1);
        return date::locate_zone(name);
      }
    } catch (const std::exception&) {
      // TZ names no zone of the database: the system's zone is used.
    }
    try {
      return date::current_zone();
    } catch (const std::exception&) {
      return date::locate_zone("UTC");
    }
  }();
  return zone;
}

// Null brings back the zone found by the search. The zone must stay valid for as long as it is
// set.
void set_local_time_zone_for_testing(const date::time_zone* zone) {
  g_zone_override.store(zone);
}

namespace {

LocalDateTime wall_clock_now() {
  const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  return LocalDateTime{local_time_zone()->to_local(now).time_since_epoch()};
}

}  // namespace

// Takes the offset off a server stamp, the opposite of `server_now`. With an offset of 3600,
// 1'700'000'000 becomes 1'699'996'400, which is 2023-11-14 21:13:20 on the local clock. The result
// is a wall-clock time; `local_to_instant` makes an instant of it.
std::optional<LocalTime> server_time_to_local(std::int64_t server_time_diff, std::int64_t stamp,
                                              std::string_view name) {
  // Small values, zero and negatives included, count as no time and are not logged; from 1'000'000
  // up, a stamp outside the accepted range is logged before it is dropped.
  if (stamp <= 999'999) return std::nullopt;
  if (stamp < 1'000'000'000 || stamp > 3'000'000'000) {
    gamestate_log().warn("Weird time stamp: {} for {}", stamp, name);
    return std::nullopt;
  }
  std::int64_t seconds = 0;
  if (__builtin_sub_overflow(stamp, server_time_diff, &seconds)) return std::nullopt;
  // Far outside the calendar the zone database cannot answer; such offsets never come from a server.
  constexpr std::int64_t kLimit = 200LL * 366 * 86'400;
  if (seconds < -kLimit || seconds > kLimit) return std::nullopt;
  const LocalTime local{std::chrono::seconds(seconds)};
  const auto info = local_time_zone()->get_info(date::local_seconds{local.time_since_epoch()});
  // When clocks go forward, the skipped times never show on the wall, so a stamp that lands there
  // gives nothing.
  if (info.result == date::local_info::nonexistent) return std::nullopt;
  // Unique, or shown twice by the clock (the later instant shows the same wall-clock time).
  return local;
}

LocalDateTime server_now(std::int64_t server_time_diff) {
  return wall_clock_now() + std::chrono::seconds(server_time_diff);
}

// Gives 0 to 86'399. At 23:59:50.5 there are 9.5 seconds left and 9 is returned; within the day's
// last second it is 0.
std::uint64_t seconds_until_midnight_of(LocalDateTime server_time) {
  const auto day = std::chrono::floor<std::chrono::days>(server_time);
  const auto next = day + std::chrono::days(1);
  const auto left = next - server_time;
  // Truncation drops a started second.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(left).count();
  if (whole <= 0) return 0;
  // Exactly at midnight the next one is a full day off, 86'400, which the remainder turns into 0.
  return static_cast<std::uint64_t>(whole) % 86'400;
}

std::uint64_t seconds_until_server_midnight(std::int64_t server_time_diff) {
  return seconds_until_midnight_of(server_now(server_time_diff));
}

// --- texts -----------------------------------------------------------------------------------------

void ascii_lower_in_place(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  ascii_lower_in_place(out);
  return out;
}

// Undoes '$' escapes in one pass: "a$Cb" gives "a,b". What an escape yields is not looked at
// again, so "$dC" gives "$C" and not a comma.
std::string unescape_server_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '$') {
      out.push_back(c);
      continue;
    }
    // A "$" right after a "$" starts the escape again.
    while (i + 1 < text.size() && text[i + 1] == '$')
      ++i;
    // A '$' with nothing after it is dropped: "ab$" and "ab$$" both give "ab".
    if (i + 1 >= text.size()) break;
    const char next = text[++i];
    switch (next) {
      case '+':
        out.push_back('&');
        break;
      case 'C':
        out.push_back(',');
        break;
      case 'P':
        out.push_back('%');
        break;
      case 'S':
        out.push_back(';');
        break;
      case 'b':
        out.push_back('\n');
        break;
      case 'c':
        out.push_back(':');
        break;
      case 'd':
        out.push_back('$');
        break;
      case 'p':
        out.push_back('|');
        break;
      case 'q':
        out.push_back('"');
        break;
      case 'r':
        out.push_back('#');
        break;
      case 's':
        out.push_back('/');
        break;
      default:
        // Texts are players' own words: the line names the kind of sequence, never the text.
        misc_log().warn("Unkown escape sequence: ${}{} (payload withheld)", next, "");
        // The unknown character stays and only its '$' is lost, so "$x" gives "x".
        out.push_back(next);
    }
  }
  return out;
}

// --- big integers ----------------------------------------------------------------------------------

struct BigInt::Impl {
  // A BigInt whose `impl_` is null was moved from and counts as zero, so a method must rule that
  // out before it touches this number.
  mpz_t value;
};

BigInt::BigInt() : impl_(new Impl) {
  mpz_init(impl_->value);
}

BigInt::BigInt(std::int64_t value) : impl_(new Impl) {
  mpz_init(impl_->value);
  // Subtracts in unsigned arithmetic because negating the smallest int64 would overflow; here it
  // gives 2^63.
  const auto magnitude =
      value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  // `mpz_import` takes a magnitude only, hence the sign step after it. It does not depend on the
  // width of `long`, as `mpz_set_si` would.
  mpz_import(impl_->value, 1, 1, sizeof(magnitude), 0, 0, &magnitude);
  if (value < 0) mpz_neg(impl_->value, impl_->value);
}

BigInt::BigInt(const BigInt& other) : impl_(new Impl) {
  if (other.impl_ != nullptr) {
    mpz_init_set(impl_->value, other.impl_->value);
  } else {
    mpz_init(impl_->value);
  }
}

BigInt::BigInt(BigInt&& other) noexcept : impl_(other.impl_) {
  other.impl_ = nullptr;
}

BigInt& BigInt::operator=(const BigInt& other) {
  if (this == &other) return *this;
  // A moved-from target has no number, and `mpz_set` works only on an initialised one.
  if (impl_ == nullptr) {
    impl_ = new Impl;
    mpz_init(impl_->value);
  }
  if (other.impl_ != nullptr) {
    mpz_set(impl_->value, other.impl_->value);
  } else {
    mpz_set_ui(impl_->value, 0);
  }
  return *this;
}

BigInt& BigInt::operator=(BigInt&& other) noexcept {
  // The old number goes to `other` and is freed with it, so after this assignment the source holds
  // the target's former value, not necessarily zero.
  std::swap(impl_, other.impl_);
  return *this;
}

BigInt::~BigInt() {
  if (impl_ != nullptr) {
    mpz_clear(impl_->value);
    delete impl_;
  }
}

// Underscores may stand between digits: "1_000" is 1000, but "_1" and "1_" are refused, since the
// first and last characters after the sign must be digits. `into_i64` refuses underscores
// anywhere.
std::optional<BigInt> BigInt::from_text(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // GMP would skip blanks inside and refuse "_": check the whole text here, hand it only digits.
  if (text.empty() || text.front() < '0' || text.front() > '9' || text.back() < '0' || text.back() > '9')
    return std::nullopt;
  std::string digits;
  digits.reserve(text.size());
  for (char c : text) {
    if (c == '_') continue;
    if (c < '0' || c > '9') return std::nullopt;
    digits.push_back(c);
  }
  BigInt out;
  if (mpz_set_str(out.impl_->value, digits.c_str(), 10) != 0) return std::nullopt;
  if (negative) mpz_neg(out.impl_->value, out.impl_->value);
  return out;
}

std::optional<std::int64_t> BigInt::to_i64() const {
  if (impl_ == nullptr) return 0;
  const auto& v = impl_->value;
  // Must come before the export: `mpz_export` writes as many words as the number needs, and
  // `magnitude` has room for one.
  if (mpz_sizeinbase(v, 2) > 64) return std::nullopt;
  std::uint64_t magnitude = 0;
  std::size_t count = 0;
  mpz_export(&magnitude, &count, 1, sizeof(magnitude), 0, 0, v);
  if (count == 0) return 0;
  if (mpz_sgn(v) >= 0) {
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  // Negative numbers reach one further: a magnitude of 2^63 is refused above but allowed here, and
  // the unsigned negation below turns it into the smallest int64.
  constexpr auto kMinMagnitude = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  if (magnitude > kMinMagnitude) return std::nullopt;
  return static_cast<std::int64_t>(std::uint64_t{0} - magnitude);
}

std::string BigInt::to_string() const {
  if (impl_ == nullptr) return "0";
  // `mpz_sizeinbase` leaves out the sign and the closing NUL, hence 2 more. It may also say one
  // digit too many, so the text is cut to its real length below.
  std::string out(mpz_sizeinbase(impl_->value, 10) + 2, '\0');
  mpz_get_str(out.data(), 10, impl_->value);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

int BigInt::sign() const {
  return impl_ == nullptr ? 0 : mpz_sgn(impl_->value);
}

// Writes the words least significant first, without the sign. When they do not fit, nothing is
// written and the count needed is returned, so a result above `words.size()` means more room is
// required. 2^32 has 33 bits: (33 + 31) / 32 = 2 words, 0 and then 1.
std::size_t BigInt::magnitude_words(std::span<std::uint32_t> words) const {
  if (sign() == 0) return 0;
  const std::size_t count = (mpz_sizeinbase(impl_->value, 2) + 31) / 32;
  if (count > words.size()) return count;
  std::size_t written = 0;
  mpz_export(words.data(), &written, -1, sizeof(std::uint32_t), 0, 0, impl_->value);
  return written;
}

bool BigInt::operator==(const BigInt& other) const {
  // A moved-from number prints as "0", so it equals a real zero and another moved-from one.
  if (impl_ == nullptr || other.impl_ == nullptr) return to_string() == other.to_string();
  return mpz_cmp(impl_->value, other.impl_->value) == 0;
}

// Splits by the same rules as `convert_list`, but with no range limit on the numbers and with
// underscores accepted inside them.
Read<std::vector<BigInt>> into_big_list(std::string_view value, std::string_view name) {
  std::vector<BigInt> out;
  if (value.empty()) return out;
  auto rest = value;
  auto strip = [](char c) { return c == '\n' || c == ' ' || c == '/'; };
  while (!rest.empty() && strip(rest.front()))
    rest.remove_prefix(1);
  while (!rest.empty() && strip(rest.back()))
    rest.remove_suffix(1);
  while (true) {
    const auto slash = rest.find('/');
    const auto piece = rest.substr(0, slash);
    auto number = BigInt::from_text(trim_white_space(piece));
    if (!number) {
      response_log().error("Could not convert {} into list because of {}: {}", name, piece, value);
      return std::unexpected(GameError::parsing_error(name, quoted(piece)));
    }
    out.push_back(std::move(*number));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return out;
}

}  // namespace tovik_sf_core
