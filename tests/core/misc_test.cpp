/*
 * Pins down how texts and numbers from a server become typed values: whole numbers, lists,
 * positions in a list, time stamps, escaped texts and big integers, plus how such texts are quoted
 * for logs. Tests that care about warnings create a LogCapture before the calls and then count or
 * read its records, so its place in the test decides what is seen. The time stamp tests share a
 * fixture that sets the local zone to Berlin, since their skipped and doubled hours exist only
 * under that zone's rules.
 */
#include "core/misc.hpp"

#include <gtest/gtest.h>

#include "core/utf8.hpp"
#include "tests/support/log_capture.hpp"

namespace tovik_sf_core {
namespace {

using tovik_sf_test::LogCapture;
using namespace std::chrono_literals;

TEST(AnswerValues, NumberSyntaxForEveryWidth) {
  EXPECT_EQ(into_u8(" 42\n", "n"), 42);
  EXPECT_EQ(into_u16("+42", "n"), 42);
  // The literal is split because a hex escape swallows every hex digit after it: unsplit, the 4
  // and 2 would join \xA0 in one oversized escape.
  EXPECT_EQ(into_u32("\xC2\xA0"
                     "42\xE3\x80\x80",
                     "n"),
            42u);  // non-breaking and ideographic spaces
  EXPECT_EQ(into_i64("-42", "n"), -42);
  // Minus zero counts as zero for a signed type only; the unsigned reader refuses any minus sign,
  // as the "-0" check further down shows.
  EXPECT_EQ(into_i32("-0", "n"), 0);
  EXPECT_EQ(into_u16("255", "n"), 255);
  EXPECT_EQ(into_u64("4294967296", "n"), 4294967296u);
  // The lowest value has no positive twin in 64 bits, so a reader that collects the digits first
  // and negates afterwards would overflow here.
  EXPECT_EQ(into_i64("-9223372036854775808", "n"), INT64_MIN);
  for (const char* bad : {"", "+", "-", "4 2", "0x10", "--1", "1.0"}) {
    EXPECT_FALSE(into_i64(bad, "n").has_value()) << bad;
  }
  EXPECT_FALSE(into_u32("-0", "n").has_value());
  EXPECT_FALSE(into_u32("-42", "n").has_value());
  // From here each number is one past the limit of its type and must fail, not wrap: cut to 16
  // bits, 65536 would turn into 0.
  EXPECT_FALSE(into_u16("65536", "n").has_value());
  EXPECT_FALSE(into_u32("4294967296", "n").has_value());
  EXPECT_FALSE(into_i32("-2147483649", "n").has_value());
  EXPECT_FALSE(into_i64("9223372036854775808", "n").has_value());
}

// The one reader of Unicode White_Space, which the log's redaction uses too.
TEST(AnswerValues, WhiteSpaceAtStartReadsWhiteSpaceOnly) {
  struct Case {
    std::string text;
    // Bytes taken by the first character if it is white space, otherwise 0. Only one character
    // counts, so "\r\n" gives 1 and not 2.
    std::size_t length;
  };
  const Case cases[] = {
      {" x", 1},
      {"\t", 1},
      {"\r\n", 1},
      {"\v\f", 1},
      {"\xC2\x85", 2},      // next line
      {"\xC2\xA0x", 2},     // no-break space
      {"\xE1\x9A\x80", 3},  // ogham space mark
      {"\xE2\x80\x80", 3},  // en quad
      {"\xE2\x80\x8A", 3},  // hair space
      {"\xE2\x80\xA8", 3},  // line separator
      {"\xE2\x80\xA9", 3},  // paragraph separator
      {"\xE2\x80\xAF", 3},  // narrow no-break space
      {"\xE2\x81\x9F", 3},  // medium mathematical space
      {"\xE3\x80\x80", 3},  // ideographic space
      {"", 0},
      {"x ", 0},
      {"\xE2\x80\x8B", 0},  // zero-width space is no white space
      {"\xE2\x80"
       "A",
       0},  // a broken sequence, not a space
      {"\xE2\x80", 0},
      {"\xC2", 0},
      {"\xC2\xA1", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(white_space_at_start(c.text), c.length) << quoted(c.text);
  }
  // Both ends lose characters of different byte lengths (three, one, two, one), while the space
  // between a and b stays.
  EXPECT_EQ(trim_white_space("\xE3\x80\x80 a b\xC2\xA0\n"), "a b");
}

// Trimming serves the conversion only. Error and log both show " x " as it came, which is why two
// spaces follow the colon: one from the message, one from the value.
TEST(AnswerValues, WholeValueFailureLogsAndKeepsTheUntrimmedText) {
  LogCapture logs;
  auto r = into_u32(" x ", "player count");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(),
            "Error parsing the server response because player count had an unexpected value of:  x ");
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_EQ(logs.records()[0].text, "Could not convert player count into target type:  x ");
  EXPECT_EQ(logs.records()[0].target, "tovik_sf_core::response");
}

// A slash at either end is tolerated and an empty text is an empty list, but an empty element
// between two slashes fails, and so does a lone slash.
TEST(AnswerValues, Lists) {
  EXPECT_EQ(into_list("", "l"), std::vector<std::int64_t>{});
  EXPECT_EQ(into_list("/1/2/", "l"), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(into_list(" 1 / 2 \n", "l"), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(into_list("1/2/3/", "l"), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_FALSE(into_list("1//3", "l"));
  EXPECT_FALSE(into_list("/", "l"));
  // -1 would be fine in a signed list. One element that does not fit the type fails the whole
  // list; it is neither dropped nor replaced.
  EXPECT_FALSE(into_list_u32("1/-1", "l"));
  LogCapture logs;
  auto r = into_list("1/x/3", "fortress units");
  ASSERT_FALSE(r);
  // The error names just the element that failed, while the log line carries both the element and
  // the whole list.
  EXPECT_EQ(r.error().text(), "\"x\"");
  EXPECT_EQ(logs.count("Could not convert fortress units into list because of x: 1/x/3"), 1u);
}

TEST(AnswerValues, PositionsOfAList) {
  const std::vector<std::int64_t> list{5, 6, 7};
  auto r = read_number(list, 3, "arena enemy id");
  ASSERT_FALSE(r);
  EXPECT_EQ(
      r.error().to_string(),
      "Tried to access the response for arena enemy id at [3] , but the response is too short. The response "
      "is: [5, 6, 7]");
  // Skipping as many numbers as there are leaves an empty rest, which is a success; one more is an
  // error.
  EXPECT_TRUE(skip_numbers(list, 3, "x")->empty());
  EXPECT_FALSE(skip_numbers(list, 4, "x"));

  LogCapture logs;
  // 65535 and 255 are the largest values of their types and pass. 65536 does not fit 16 bits and
  // -1 does not fit an unsigned type, so those two reads return the fallback given last.
  const std::vector<std::int64_t> values{65535, 65536, -1, 255};
  EXPECT_EQ(read_u16_or(values, 0, "v", 9), 65535);
  EXPECT_EQ(read_u16_or(values, 1, "v", 9), 9);
  EXPECT_EQ(read_u64_or(values, 2, "v", 7), 7u);
  EXPECT_EQ(read_u8_or(values, 3, "v", 1), 255);
  EXPECT_EQ(read_i32(std::vector<std::int64_t>{1LL << 40}, 0, "v"), 0);
  // Three warnings: the two fallbacks above and read_i32, which turns the oversized 2^40 into 0.
  EXPECT_EQ(logs.count("Invalid value for v in server response: "), 3u);

  // Filled with 9 so that untouched places show: the unfit -2 becomes 0, but places beyond the end
  // of the short list keep their old value.
  std::array<std::uint32_t, 5> attrs{9, 9, 9, 9, 9};
  read_attributes(std::vector<std::int64_t>{1, -2, 3}, attrs);
  EXPECT_EQ(attrs, (std::array<std::uint32_t, 5>{1, 0, 3, 9, 9}));
}

// The zone override is shared state, so it is cleared after each test to keep it from reaching
// tests that do not use this fixture.
class LocalZone : public ::testing::Test {
 protected:
  void SetUp() override { set_local_time_zone_for_testing(date::locate_zone("Europe/Berlin")); }
  void TearDown() override { set_local_time_zone_for_testing(nullptr); }
};

// Builds a wall clock reading without asking a zone, so it can also name times that a zone skips,
// such as 02:30 on the day the clocks go forward.
LocalTime wall(int y, unsigned m, unsigned d, int h, int min, int s) {
  return std::chrono::local_days{std::chrono::year{y} / m / d} + std::chrono::hours(h) +
         std::chrono::minutes(min) + std::chrono::seconds(s);
}

// Stamps up to 999999 are taken as "no time" and give nothing silently. Larger ones outside the
// accepted range also give nothing, but with a warning. Both 1000000000 and 3000000000 themselves
// are accepted.
TEST_F(LocalZone, ServerTimeStamps) {
  LogCapture logs;
  EXPECT_EQ(server_time_to_local(0, 0, "t"), std::nullopt);
  EXPECT_EQ(server_time_to_local(0, 999'999, "t"), std::nullopt);
  EXPECT_EQ(logs.lines().size(), 0u);
  EXPECT_EQ(server_time_to_local(0, 1'000'000, "t"), std::nullopt);
  EXPECT_EQ(server_time_to_local(0, 3'000'000'001, "t"), std::nullopt);
  EXPECT_EQ(logs.count("Weird time stamp: 1000000 for t"), 1u);
  EXPECT_EQ(logs.count("Weird time stamp: 3000000001 for t"), 1u);
  EXPECT_TRUE(server_time_to_local(0, 1'000'000'000, "t"));
  EXPECT_TRUE(server_time_to_local(0, 3'000'000'000, "t"));
  // The offset is subtracted: 1700003600 - 3600 = 1700000000, which reads 22:13:20 in UTC. The
  // result shows that same reading, without Berlin's extra hour.
  EXPECT_EQ(server_time_to_local(3600, 1'700'003'600, "t"), wall(2023, 11, 14, 22, 13, 20));
  // No overflow for an offset far outside anything a server sends.
  EXPECT_EQ(server_time_to_local(INT64_MIN, 1'700'000'000, "t"), std::nullopt);
}

TEST_F(LocalZone, FoldAndGap) {
  // 2024-03-31 02:30 does not exist in Berlin; 2024-10-27 02:30 exists twice.
  const auto gap =
      std::chrono::duration_cast<std::chrono::seconds>(wall(2024, 3, 31, 2, 30, 0).time_since_epoch());
  // The count of a local time is its wall reading in seconds, so with offset 0 the stamp lands
  // exactly on the skipped 02:30 and is refused although it lies within range.
  EXPECT_EQ(server_time_to_local(0, gap.count(), "t"), std::nullopt);
  const auto fold =
      std::chrono::duration_cast<std::chrono::seconds>(wall(2024, 10, 27, 2, 30, 0).time_since_epoch());
  EXPECT_EQ(server_time_to_local(0, fold.count(), "t"), wall(2024, 10, 27, 2, 30, 0));
  // Read back as an instant, the time shown twice is the later one (UTC+1, after the change); a
  // skipped time is the moment the clocks jumped.
  const auto utc = [](int h, int min) {
    return std::chrono::sys_days{std::chrono::year{2024} / 10 / 27} + std::chrono::hours(h) +
           std::chrono::minutes(min);
  };
  EXPECT_EQ(local_to_instant(wall(2024, 10, 27, 2, 30, 0)), utc(1, 30));
  // Before the change Berlin is at UTC+2, so 01:30 is 23:30 UTC on the day before, written here as
  // hour -1 plus 30 minutes.
  EXPECT_EQ(local_to_instant(wall(2024, 10, 27, 1, 30, 0)), utc(-1, 30));
  EXPECT_EQ(local_to_instant(wall(2024, 10, 27, 3, 0, 0)), utc(2, 0));
  EXPECT_EQ(local_to_instant(wall(2024, 3, 31, 2, 30, 0)),
            std::chrono::sys_days{std::chrono::year{2024} / 3 / 31} + std::chrono::hours(1));
}

// Part seconds are cut off, not rounded: half a second left gives 0, and 43199.999 gives 43199.
// Midnight itself gives 0, not a full day of 86400.
TEST(ServerClock, SecondsUntilMidnight) {
  const LocalDateTime day = std::chrono::local_days{std::chrono::year{2024} / 5 / 1};
  EXPECT_EQ(seconds_until_midnight_of(day + 23h + 59min + 59s + 500ms), 0u);
  EXPECT_EQ(seconds_until_midnight_of(day), 0u);
  EXPECT_EQ(seconds_until_midnight_of(day + 12h), 43200u);
  EXPECT_EQ(seconds_until_midnight_of(day + 12h + 1ms), 43199u);
}

TEST(ServerTexts, Unescape) {
  LogCapture logs;
  EXPECT_EQ(unescape_server_text("a$+b$dc"), "a&b$c");
  EXPECT_EQ(unescape_server_text("ab$"), "ab");
  // The first dollar yields nothing and the second still starts the code $d, so the result is a
  // single dollar.
  EXPECT_EQ(unescape_server_text("$$d"), "$");
  // Codes depend on case: $P is a percent sign but $p a bar, $S a semicolon but $s a slash.
  EXPECT_EQ(unescape_server_text("x$cy$b$C$P$S$p$q$r$s"), "x:y\n,%;|\"#/");
  EXPECT_EQ(logs.lines().size(), 0u);
  // An unknown code loses its dollar and keeps its letter. It logs one warning, which must not
  // repeat the text it came from.
  EXPECT_EQ(unescape_server_text("secret $z"), "secret z");
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_EQ(logs.records()[0].text.find("secret"), std::string::npos);
  EXPECT_NE(logs.records()[0].text.find("(payload withheld)"), std::string::npos);
}

TEST(ServerTexts, ForALogLine) {
  // Control characters and line separators become visible escapes so that one text stays on one
  // log line; a broken byte becomes U+FFFD. The length 13 is given by hand because the text holds
  // a NUL, where a plain literal would end.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain Ä text / \\ kept", "plain Ä text / \\ kept"},
      {"a\nb\r\tc", "a\\nb\\r\\tc"},
      {std::string_view("nul\0esc\x1b del\x7f", 13), "nul\\u{0}esc\\u{1b} del\\u{7f}"},
      {"c1\xc2\x85 line\xe2\x80\xa8para\xe2\x80\xa9", "c1\\u{85} line\\u{2028}para\\u{2029}"},
      {"bad\xff", "bad\xEF\xBF\xBD"},
  };
  for (const auto& [text, logged] : cases)
    EXPECT_EQ(utf8::for_log_line(text), logged) << text;
}

// The characters @ [ ` { sit directly beside A to Z and a to z, so a range that is off by one
// would change them.
TEST(ServerTexts, AsciiLowerKeepsEveryOtherByte) {
  // "İ" and "Ä" stay as they are, whatever the locale: only A to Z change.
  const std::pair<std::string, std::string> cases[] = {
      {"HTTPS://S1.Test/Quantity", "https://s1.test/quantity"},
      {"\xC4\xB0 \xC3\x84 @[`{", "\xC4\xB0 \xC3\x84 @[`{"},
      {"", ""},
  };
  for (const auto& [text, lowered] : cases) {
    EXPECT_EQ(ascii_lower(text), lowered);
    std::string in_place = text;
    ascii_lower_in_place(in_place);
    EXPECT_EQ(in_place, lowered);
  }
}

TEST(ServerTexts, DebugQuotes) {
  // Nine bytes, counted by hand because of the NUL in the middle. The two bytes of "ä" stay as
  // they are; quoting escapes control characters, quotes and backslashes.
  const std::string text("a\"\\\n\x01\x7F\0\xC3\xA4", 9);
  EXPECT_EQ(tovik_sf_core::quoted(text), "\"a\\\"\\\\\\n\\u{1}\\u{7f}\\u{0}\xC3\xA4\"");
  std::string out = "x";
  append_quoted(out, text, QuotedNul::Short);
  EXPECT_EQ(out, "x\"a\\\"\\\\\\n\\u{1}\\u{7f}\\0\xC3\xA4\"");
}

TEST(BigNumbers, TextIsCheckedBeforeGmp) {
  EXPECT_EQ(BigInt::from_text("1_000")->to_i64(), 1000);
  EXPECT_EQ(BigInt::from_text("-12")->to_i64(), -12);
  EXPECT_EQ(BigInt::from_text("+7")->to_i64(), 7);
  // An underscore may stand only between digits, and no spaces are trimmed here, unlike in the
  // list reader below, which accepts " 3 ".
  for (const char* bad : {"", "-", "1 2", "_1", "1_", "0x1", "1.5", " 1"}) {
    EXPECT_FALSE(BigInt::from_text(bad)) << bad;
  }
  auto big = BigInt::from_text("123456789012345678901234567890");
  ASSERT_TRUE(big);
  // A value beyond 64 bits gives nothing instead of its low bits, yet its text form stays exact.
  EXPECT_EQ(big->to_i64(), std::nullopt);
  EXPECT_EQ(big->to_string(), "123456789012345678901234567890");
  BigInt copy = *big;
  EXPECT_EQ(copy, *big);
  EXPECT_EQ(BigInt::from_text("-9223372036854775808")->to_i64(), INT64_MIN);
  EXPECT_EQ(BigInt::from_text("9223372036854775808")->to_i64(), std::nullopt);
  EXPECT_EQ(BigInt(-5).to_string(), "-5");
  EXPECT_EQ(BigInt(INT64_MIN).to_i64(), INT64_MIN);

  auto list = into_big_list("1/2_000/ 3 ", "idle game");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[1].to_i64(), 2000);
  EXPECT_FALSE(into_big_list("1/1 2", "idle game"));
}

}  // namespace
}  // namespace tovik_sf_core
