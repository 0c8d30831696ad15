/*
 * Passes slash-separated saves to convert_legacy_save and parses the returned text with Response
 * to check which keys were appended. The full saves start from numbered(), where position i holds
 * i * 10, so an expected 170 shows that the value came from position 17. OldSaveMemory carries
 * state between calls: a full save under ownplayersave fills it, and a change under #ownplayersave
 * has an effect only on a memory that is already filled.
 */
#include "core/protocol/legacy_save.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "core/response.hpp"
#include "tests/support/log_capture.hpp"

namespace tovik_sf_core::protocol {
namespace {

// The slash goes before each number but the first, so {1, 2} gives "1/2" and an empty list gives
// an empty string.
std::string save_text(const std::vector<std::int64_t>& numbers) {
  std::string out;
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    if (k) out += '/';
    out += fmt::format("{}", numbers[k]);
  }
  return out;
}

// A save whose position i holds i * 10, except the ones a test sets.
std::vector<std::int64_t> numbered(std::size_t n) {
  std::vector<std::int64_t> s(n);
  for (std::size_t k = 0; k < n; ++k)
    s[k] = static_cast<std::int64_t>(k) * 10;
  return s;
}

// Reverses save_text for one key. A missing key gives an empty vector, so indexing the result
// relies on the key being there. A value needs at least one number, because std::stoll throws on
// an empty piece.
std::vector<std::int64_t> numbers_of(const Response& r, std::string_view key) {
  std::vector<std::int64_t> out;
  const auto v = r.get(key);
  if (!v) return out;
  std::string_view s = v->value;
  std::size_t start = 0;
  while (true) {
    const auto slash = s.find('/', start);
    // On the last piece slash is npos, and substr cuts the oversized count down to the end of the
    // text.
    out.push_back(std::stoll(std::string(s.substr(start, slash - start))));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

TEST(LegacySaveTest, FullSaveOf45GainsTheThreeBasicKeysOnly) {
  OldSaveMemory memory;
  auto s = numbered(45);
  s[45 - 1] = 7;
  const std::string in = "ownplayersave:" + save_text(s);
  const auto out = convert_legacy_save(in, memory);
  EXPECT_EQ(memory.size(), 45u);
  auto r = Response::parse(out);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->contains("ownplayersavecharacter"));
  EXPECT_TRUE(r->contains("resources"));
  EXPECT_TRUE(r->contains("characterstatus"));
  EXPECT_EQ(r->size(), 4u);
  const auto c = numbers_of(*r, "ownplayersavecharacter");
  ASSERT_EQ(c.size(), 45u);
  EXPECT_EQ(c[1], 10);
  EXPECT_EQ(c[3], 70);
  EXPECT_EQ(c[8], 170);
  // Position 27 holds 270, of which the low byte is kept: 270 - 256 = 14.
  EXPECT_EQ(c[18], 270 & 255);
  EXPECT_EQ(c[44], 7);

  // One number short of 45: the text comes back as it was and the three remembered numbers stay.
  OldSaveMemory untouched{1, 2, 3};
  const std::string short_save = "ownplayersave:" + save_text(numbered(44));
  EXPECT_EQ(convert_legacy_save(short_save, untouched), short_save);
  EXPECT_EQ(untouched.size(), 3u);
}

TEST(LegacySaveTest, FullSaveOf700GainsFifteenPartsAndTheGroupOnlyWithAGroupSave) {
  OldSaveMemory memory;
  auto s = numbered(700);
  s[45] = 2;
  s[46] = 3;
  s[47] = 0;
  s[562] = -5;
  s[577] = -9;
  // Two 16-bit halves packed in one number: 196612 comes out in fortressunits as 4 (low half) and
  // 3 (high half).
  s[547] = (3 << 16) | 4;
  const std::string in = "ownplayersave:" + save_text(s);
  auto r = Response::parse(convert_legacy_save(in, memory));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 16u);  // the old key and fifteen parts
  EXPECT_FALSE(r->contains("charactergroup"));
  EXPECT_EQ(numbers_of(*r, "characterstatus")[1], 0);
  EXPECT_EQ(numbers_of(*r, "characterstatus")[2], 3);
  EXPECT_EQ(numbers_of(*r, "characterstatus")[5], 10);
  EXPECT_EQ(numbers_of(*r, "fortressstorage")[0], 0);
  // The -9 from position 577 passes through, so negative numbers are not floored at 0 across this
  // whole key.
  EXPECT_EQ(numbers_of(*r, "fortressstorage")[11], -9);
  EXPECT_EQ(numbers_of(*r, "fortressunits")[0], 4);
  EXPECT_EQ(numbers_of(*r, "fortressunits")[1], 3);
  EXPECT_EQ(numbers_of(*r, "backpack").size(), 95u);
  const auto equipment = numbers_of(*r, "ownplayersaveequipment");
  ASSERT_EQ(equipment.size(), 190u);
  EXPECT_EQ(equipment[0], 480);
  EXPECT_EQ(equipment[3], 490);
  EXPECT_EQ(equipment[13], 580);
  EXPECT_EQ(equipment[14], 4294967295);
  EXPECT_EQ(numbers_of(*r, "arena"), (std::vector<std::int64_t>{4600, 6510, 5990, 6000, 6010}));

  // This is the one change to the save. With position 47 at 0, indexes 1 and 2 of the status read
  // 0 and 3; with 5 they read 2 and 2.
  s[47] = 5;
  auto with_group = Response::parse(
      convert_legacy_save("owngroupsave:1&resources:1/2&ownplayersave:" + save_text(s), memory));
  ASSERT_TRUE(with_group);
  EXPECT_TRUE(with_group->contains("charactergroup"));
  EXPECT_EQ(with_group->get("resources")->value, "1/2");  // present: not appended again
  EXPECT_EQ(numbers_of(*with_group, "characterstatus")[1], 2);
  EXPECT_EQ(numbers_of(*with_group, "characterstatus")[2], 2);
}

TEST(LegacySaveTest, PartialSaveChangesTheMemoryAndAppendsFullKeys) {
  OldSaveMemory memory;
  // With an empty memory the change has nothing to apply to, so no keys are appended.
  const auto out_without = convert_legacy_save("#ownplayersave:7/120", memory);
  EXPECT_EQ(out_without, "#ownplayersave:7/120");

  memory = numbered(600);
  // The value is read as position/value pairs: 7/120 is applied, 900/5 lies past the 600
  // remembered numbers and does not grow them, x/3 has no numeric position, and the final 8 has no
  // value.
  const auto out = convert_legacy_save("#ownplayersave:7/120/900/5/x/3/8", memory);
  EXPECT_EQ(memory[7], 120);
  EXPECT_EQ(memory.size(), 600u);
  auto r = Response::parse(out);
  ASSERT_TRUE(r);
  EXPECT_EQ(numbers_of(*r, "ownplayersavecharacter")[3], 120);

  // The sole pair is out of range, so nothing changes and nothing is appended.
  const std::string none = "#ownplayersave:900/5";
  EXPECT_EQ(convert_legacy_save(none, memory), none);
}

TEST(LegacySaveTest, UnreadTimerIsLogged) {
  tovik_sf_test::LogCapture capture({"tovik_sf_core::protocol::legacy_save"});
  OldSaveMemory memory = numbered(600);
  // Ten minutes ahead in Unix seconds, so the value passes for a running timer. It is set at
  // position 2, which is_read_position rejects.
  const auto soon =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count() +
      600;
  convert_legacy_save(fmt::format("#ownplayersave:2/{}", soon), memory);
  EXPECT_TRUE(capture.contains(fmt::format("[old save] a timer nothing reads yet was just set: 2={}", soon)));
}

TEST(LegacySaveTest, CurrentLayoutIsLeftAloneButTheLookedUpPlayerConverts) {
  OldSaveMemory memory;
  // 100 numbers are enough to convert, so it is the ownplayersavecharacter key that stops the
  // conversion and leaves the memory empty.
  const std::string current = "ownplayersavecharacter:1/2&ownplayersave:" + save_text(numbered(100));
  EXPECT_EQ(convert_legacy_save(current, memory), current);
  EXPECT_TRUE(memory.empty());

  auto other = numbered(170);
  // 0x1FF is 511; index 18 keeps its low byte, 255.
  other[18] = 0x1FF;
  auto r = Response::parse(convert_legacy_save("otherplayer:" + save_text(other), memory));
  ASSERT_TRUE(r);
  const auto c = numbers_of(*r, "otherplayersavecharacter");
  ASSERT_EQ(c.size(), 70u);
  EXPECT_EQ(c[1], 0);
  EXPECT_EQ(c[7], 60);
  EXPECT_EQ(c[8], 80);
  EXPECT_EQ(c[18], 0xFF);
  EXPECT_EQ(c[30], 210);
  EXPECT_EQ(numbers_of(*r, "otherplayersaveequipment").size(), 190u);
  const std::string short_other = "otherplayer:" + save_text(numbered(158));
  EXPECT_EQ(convert_legacy_save(short_other, memory), short_other);
}

TEST(LegacySaveTest, ExtremeNumbersDoNotOverflow) {
  tovik_sf_test::LogCapture capture({"tovik_sf_core::protocol::legacy_save"});
  OldSaveMemory memory;
  auto s = numbered(700);
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  s[1] = 987654321;
  s[2] = kMin;
  s[45] = 2;
  s[46] = kMin;
  s[47] = kMax;
  s[438] = kMin;
  s[493] = 1;
  s[496] = kMax;
  // The last piece has 20 digits and exceeds the int64 maximum of 9223372036854775807. It counts
  // as unparsable and is not clamped, yet still takes a position, so it is what memory.back()
  // reads.
  auto r = Response::parse(
      convert_legacy_save("ownplayersave:" + save_text(s) + "/junk/+/99999999999999999999", memory));
  ASSERT_TRUE(r);
  EXPECT_EQ(numbers_of(*r, "characterstatus")[2], kMin);
  EXPECT_TRUE(capture.contains("[old save #987654321] level "));
  EXPECT_EQ(memory.back(), 0);  // unparsable pieces count as 0
}

TEST(LegacySaveTest, ReadPositionsAndAnswerValues) {
  EXPECT_TRUE(is_read_position(1));
  EXPECT_FALSE(is_read_position(2));
  EXPECT_TRUE(is_read_position(651));
  EXPECT_FALSE(is_read_position(228));
  // The "(2)" after the key is a sub-key and does not take part in the lookup.
  EXPECT_EQ(find_answer_value("a.1:x&b(2):y&noval", "b"), "y");
  EXPECT_EQ(find_answer_value("a.1:x", "c"), std::nullopt);
}

}  // namespace
}  // namespace tovik_sf_core::protocol
