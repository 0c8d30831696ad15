#pragma once
// Readers of answer values: the one number syntax of the game's answers, whole-value and list
// conversions, readers of positions in a number list, server time stamps, the game's text escapes,
// and the big integers of the idle game. Every reader takes a short label (a string literal) that
// names the value in errors and log lines.

#include <date/tz.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace tovik_sf_core {

// A date and time of the local wall clock, without zone (the frame of the server's time numbers).
using LocalDateTime = std::chrono::local_time<std::chrono::nanoseconds>;
// A time read from an answer: whole seconds of the local wall clock.
using LocalTime = std::chrono::local_seconds;
// The answer's own number for such a time. Texts that compare two answers use it: the local time
// moves whenever the rounding of the server clock's offset flips.
using AnswerStamp = std::int64_t;

template <typename T>
using Read = std::expected<T, GameError>;

// --- number syntax ---------------------------------------------------------------------------------

// `text` without Unicode white space at both ends (UTF-8).
std::string_view trim_white_space(std::string_view text);
// The byte length of the Unicode white-space character `text` starts with, or 0.
std::size_t white_space_at_start(std::string_view text);

// The number syntax without trimming: an optional "+" (or "-" for signed targets), then one or more
// ASCII digits and nothing else, fitting T.
template <typename T>
std::optional<T> parse_number(std::string_view text);

// The list in bracket form: "[1, 2, 3]".
std::string bracket_list(std::span<const std::int64_t> numbers);
std::string bracket_list(std::span<const std::uint32_t> numbers);
// Texts in bracket form, each quoted: "[\"a\", \"b\"]".
std::string bracket_texts(std::span<const std::string_view> texts);
// A text between double quotes with backslash escapes for quotes, backslashes and control bytes
// (\n \r \t by letter, the others and DEL as \u{x}): the debug form of texts in errors and logs.
std::string quoted(std::string_view text);
// How append_quoted writes NUL: \u{0} as errors do, or \0 as the commands' debug text does.
enum class QuotedNul : bool { Braced, Short };
void append_quoted(std::string& out, std::string_view text, QuotedNul nul = QuotedNul::Braced);

// --- whole-value conversions (log target tovik_sf_core::response) ----------------------------------

Read<std::uint8_t> into_u8(std::string_view value, std::string_view name);
Read<std::uint16_t> into_u16(std::string_view value, std::string_view name);
Read<std::uint32_t> into_u32(std::string_view value, std::string_view name);
Read<std::uint64_t> into_u64(std::string_view value, std::string_view name);
Read<std::int32_t> into_i32(std::string_view value, std::string_view name);
Read<std::int64_t> into_i64(std::string_view value, std::string_view name);

Read<std::vector<std::int64_t>> into_list(std::string_view value, std::string_view name);
Read<std::vector<std::int32_t>> into_list_i32(std::string_view value, std::string_view name);
Read<std::vector<std::uint32_t>> into_list_u32(std::string_view value, std::string_view name);
Read<std::vector<std::uint8_t>> into_list_u8(std::string_view value, std::string_view name);

// --- positions of a number list (log target tovik_sf_core::misc) -----------------------------------

GameError too_short(std::string_view name, std::size_t index, std::span<const std::int64_t> list);

Read<std::int64_t> read_number(std::span<const std::int64_t> list, std::size_t index, std::string_view name);
// The rest from `index`; an index equal to the length gives an empty rest.
Read<std::span<const std::int64_t>> skip_numbers(std::span<const std::int64_t> list, std::size_t index,
                                                 std::string_view name);

Read<std::uint8_t> read_u8_or(std::span<const std::int64_t> list, std::size_t index, std::string_view name,
                              std::uint8_t fallback);
Read<std::uint16_t> read_u16_or(std::span<const std::int64_t> list, std::size_t index, std::string_view name,
                                std::uint16_t fallback);
Read<std::uint32_t> read_u32_or(std::span<const std::int64_t> list, std::size_t index, std::string_view name,
                                std::uint32_t fallback);
Read<std::uint64_t> read_u64_or(std::span<const std::int64_t> list, std::size_t index, std::string_view name,
                                std::uint64_t fallback);
Read<std::int32_t> read_i32(std::span<const std::int64_t> list, std::size_t index, std::string_view name);
Read<std::optional<LocalTime>> read_time_at(std::span<const std::int64_t> list, std::size_t index,
                                            std::string_view name, std::int64_t server_time_diff);

// A number that does not fit: the warning and the fallback.
template <typename T>
T fit_or(std::int64_t number, std::string_view name, T fallback);

// The debug note for a number that names no value of an enumeration (not for 0 and -1).
void note_unknown(std::string_view name, std::int64_t number);

// Five attribute values from the start of `list` (at most five; the rest keeps its values).
void read_attributes(std::span<const std::int64_t> list, std::span<std::uint32_t, 5> attributes);

// The text at a position of a list of texts, or the answer-too-short error with the texts quoted.
Read<std::string_view> read_text_at(std::span<const std::string_view> texts, std::size_t index,
                                    std::string_view name);

// Text pieces cut by the caller: the number syntax without trimming; a failure warns and gives none.
std::optional<std::int64_t> parse_i64_or_warn(std::string_view text, std::string_view name);
std::optional<std::uint32_t> parse_u32_or_warn(std::string_view text, std::string_view name);

// Whether the text holds any character other than "A".
bool holds_other_than_a(std::string_view text);

// --- time ------------------------------------------------------------------------------------------

// The zone local times are read in: TZ when it names a zone, else the system's zone.
const date::time_zone* local_time_zone();
// Tests pin the zone with this; nullptr goes back to the default.
void set_local_time_zone_for_testing(const date::time_zone* zone);
// The instant of a local time in that zone; in a repeated hour the later one, in a skipped hour
// the instant the clocks jumped at.
std::chrono::system_clock::time_point local_to_instant(LocalTime local);

// A server time number as local wall-clock time (none for 999,999 and less, and for numbers outside
// 1,000,000,000 to 3,000,000,000, which are logged; none for a time the local clock skips).
std::optional<LocalTime> server_time_to_local(std::int64_t server_time_diff, std::int64_t stamp,
                                              std::string_view name);
// The server's clock as local wall-clock time.
LocalDateTime server_now(std::int64_t server_time_diff);
std::uint64_t seconds_until_server_midnight(std::int64_t server_time_diff);
// The same, from a given server time (for tests and callers that hold one).
std::uint64_t seconds_until_midnight_of(LocalDateTime server_time);

// --- texts -----------------------------------------------------------------------------------------

// The game's "$" escapes undone.
std::string unescape_server_text(std::string_view text);

// The text with its ASCII letters lower-cased and every other byte kept, so UTF-8 passes unchanged
// and no locale is consulted (full Unicode lower-casing is wire::unicode_lower's job).
std::string ascii_lower(std::string_view text);
void ascii_lower_in_place(std::string& text);

// --- big integers of the idle game -----------------------------------------------------------------

// An arbitrary-precision signed integer (GMP underneath).
class BigInt {
 public:
  BigInt();
  explicit BigInt(std::int64_t value);
  BigInt(const BigInt& other);
  BigInt(BigInt&& other) noexcept;
  BigInt& operator=(const BigInt& other);
  BigInt& operator=(BigInt&& other) noexcept;
  ~BigInt();

  // Decimal text with an optional sign, "_" allowed between digits; none for anything else.
  static std::optional<BigInt> from_text(std::string_view text);

  std::optional<std::int64_t> to_i64() const;
  std::string to_string() const;
  // -1, 0 or 1.
  int sign() const;
  // The magnitude's 32-bit words, least significant first, without zero words at the top (none for
  // zero), copied into `words` when they fit; returns how many there are either way.
  std::size_t magnitude_words(std::span<std::uint32_t> words) const;
  bool operator==(const BigInt& other) const;

 private:
  struct Impl;
  Impl* impl_;
};

Read<std::vector<BigInt>> into_big_list(std::string_view value, std::string_view name);

}  // namespace tovik_sf_core
