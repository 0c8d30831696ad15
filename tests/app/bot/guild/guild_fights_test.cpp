// The guild-fight memory file and the portal latch file, the ready-up time with its spread, the
// answer probes of a ready-up and the local-time helpers.

#include "app/bot/guild/guild_fights.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/bot/guild/guild_portal.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "core/misc.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::bot::guild_fights {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(GuildFightMemory, KeysWithBarsRoundTripAndOddKeysStayInMemory) {
  tovik_sf_test::TempDir dir;
  const auto key = guild_fight_key("https://s1.sfgame.net/|Tovik", true, kNow + 600);
  {
    GuildFightMemory memory(files::fixed_data_folder(dir.path()));
    EXPECT_TRUE(memory.guild_fight_first_seen(key, kNow).second);
    EXPECT_FALSE(memory.guild_fight_first_seen(key, kNow + 5).second);
    memory.remember_guild_fight(key, kNow + 10);
    // A name with a line break would forge a second line: it stays in memory only.
    memory.guild_fight_first_seen("srv|Evil\n" + key + "|1|2", kNow);
    memory.guild_fight_first_seen("srv|Evil\r", kNow);
    EXPECT_TRUE(memory.guild_fight_memory("srv|Evil\r", kNow) == false);
    // A ready-up is found one second short of a day later and gone after a day.
    EXPECT_TRUE(memory.guild_fight_memory(key, kNow + 10 + 86'399));
    EXPECT_FALSE(memory.guild_fight_memory(key, kNow + 10 + 86'400));
  }
  const auto text = read_text(dir.path() / "guild_fights.txt");
  EXPECT_EQ(text, fmt::format("{}|{}|{}\n", key, kNow, kNow + 10));
  EXPECT_EQ(
      std::filesystem::status(dir.path() / "guild_fights.txt").permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  GuildFightMemory reloaded(files::fixed_data_folder(dir.path()));
  EXPECT_TRUE(reloaded.guild_fight_memory(key, kNow + 86'399));
}

TEST(GuildFightMemory, FileLines) {
  const auto lines = parse_guild_fights(
      "a|b|attack|5|+5|-\n"            // key with bars, joined "-"
      "only|one\n"                     // one bar
      "k|-|7\n"                        // "-" as first seen
      "k4|+-5|1\n"                     // a doubled sign
      "k5|-5|+-1\n"                    // a doubled sign in joined
      "k2|12|x\r\n"                    // unreadable joined, CR dropped
      "k3|99999999999999999999|1\n");  // overflow
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (GuildFightLine{"a|b|attack|5", 5, std::nullopt}));
  EXPECT_EQ(lines[1], (GuildFightLine{"k5", -5, std::nullopt}));
  EXPECT_EQ(lines[2], (GuildFightLine{"k2", 12, std::nullopt}));

  // "+5" reads, but long after 1970 it is expired and not loaded.
  tovik_sf_test::TempDir dir;
  write_text(dir.path() / "guild_fights.txt",
             "a|b|attack|5|+5|7\nfresh|1|2|" + std::to_string(kNow) + "|" + std::to_string(kNow) + "\n");
  GuildFightMemory memory(files::fixed_data_folder(dir.path()));
  EXPECT_FALSE(memory.guild_fight_first_seen("a|b|attack|5", kNow).first == 5);
  EXPECT_TRUE(memory.guild_fight_memory("fresh|1|2", kNow));
}

// A damaged file may hold any stamp: one the calendar cannot hold is read as now, and what follows
// from it stays in range.
TEST(GuildFightMemory, StampsOutsideTheCalendarReadAsNow) {
  tovik_sf_test::TempDir dir;
  write_text(dir.path() / "guild_fights.txt",
             "k2286|9999999999|-\nkmax|9223372036854775707|-\nkok|" + std::to_string(kNow + 5) + "|-\n");
  GuildFightMemory memory(files::fixed_data_folder(dir.path()));
  for (const auto& [key, expected] : std::vector<std::pair<std::string, std::int64_t>>{
           {"k2286", kNow}, {"kmax", kNow}, {"kok", kNow + 5}}) {
    const auto [seen, newly] = memory.guild_fight_first_seen(key, kNow);
    EXPECT_EQ(seen, expected) << key;
    EXPECT_FALSE(newly) << key;
  }
}

TEST(GuildFightMemory, UnreadableFileIsKeptAside) {
  tovik_sf_test::TempDir dir;
  write_text(dir.path() / "guild_fights.txt", "k|1|2|3\xff\n");
  GuildFightMemory memory(files::fixed_data_folder(dir.path()));
  EXPECT_FALSE(memory.guild_fight_memory("k|1|2", kNow));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "guild_fights.txt.bad"));
}

TEST(GuildFightMemory, FilesOverTheirBudgetAreKeptAsideUnread) {
  tovik_sf_test::TempDir dir;
  // One valid line first: a reader that took the file whole would remember it.
  const std::string fights = "k|1|2|" + std::to_string(kNow) + "|" + std::to_string(kNow) + "\n" +
                             std::string(kMaxGuildFightsFileBytes, '#');
  write_text(dir.path() / "guild_fights.txt", fights);
  GuildFightMemory memory(files::fixed_data_folder(dir.path()));
  EXPECT_FALSE(memory.guild_fight_memory("k|1|2", kNow));
  EXPECT_EQ(read_text(dir.path() / "guild_fights.txt.bad"), fights);

  const std::string latch =
      "a|b\t" + std::to_string(kNow + 100) + "\n" + std::string(guild_portal::kMaxPortalLatchFileBytes, '#');
  write_text(dir.path() / "portal_latch.txt", latch);
  guild_portal::PortalLatch portal(files::fixed_data_folder(dir.path()));
  EXPECT_TRUE(portal.portal_latch_allows("a|b", kNow));
  EXPECT_EQ(read_text(dir.path() / "portal_latch.txt.bad"), latch);
}

TEST(PortalLatch, FileLinesAndSpans) {
  const auto lines = guild_portal::parse_portal_latch(
      "a|b\t 100 \n"  // spaces around the number
      "c|d\t1x\n"     // a letter
      "e|f\t+\n"      // a lone sign
      "g|h\t1\t2\n"   // two tabs
      "no tab\n"
      "i|j\t-5\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (std::pair<std::string, std::int64_t>{"a|b", 100}));
  EXPECT_EQ(lines[1], (std::pair<std::string, std::int64_t>{"i|j", -5}));

  tovik_sf_test::TempDir dir;
  {
    guild_portal::PortalLatch latch(files::fixed_data_folder(dir.path()));
    EXPECT_TRUE(latch.portal_latch_allows("s|A", kNow));
    latch.portal_latch_set("s|A", kNow, 3'900);
    EXPECT_FALSE(latch.portal_latch_allows("s|A", kNow + 3'899));
    EXPECT_TRUE(latch.portal_latch_allows("s|A", kNow + 3'900));
    // Keys that would break the line form are held in memory, never written.
    for (const char* odd : {"s|B\tx", "s|C\ny\t9", "s|D\r"}) {
      latch.portal_latch_set(odd, kNow, 600);
      EXPECT_FALSE(latch.portal_latch_allows(odd, kNow + 1)) << odd;
    }
  }
  EXPECT_EQ(read_text(dir.path() / "portal_latch.txt"), fmt::format("s|A\t{}\n", kNow + 3'900));
  guild_portal::PortalLatch reloaded(files::fixed_data_folder(dir.path()));
  EXPECT_FALSE(reloaded.portal_latch_allows("s|A", kNow + 3'899));
  // A run-out entry leaves the file with the next set.
  reloaded.portal_latch_set("s|E", kNow + 4'000, 60);
  EXPECT_EQ(read_text(dir.path() / "portal_latch.txt"), fmt::format("s|E\t{}\n", kNow + 4'060));
}

// FNV-1a as written out by hand: start, then xor and multiply per byte.
std::uint64_t reference_hash(std::string_view name, std::int64_t stamp) {
  std::vector<std::uint8_t> bytes(name.begin(), name.end());
  for (int i = 0; i < 8; ++i)
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(stamp) >> (8 * i)));
  std::uint64_t h = 0x14650fb0739d0383ULL;
  for (auto b : bytes)
    h = (h ^ b) * 1099511628211ULL;
  return h;
}

TEST(ReadyUp, SpreadHashAndTime) {
  for (const auto& [name, stamp] : std::vector<std::pair<std::string, std::int64_t>>{
           {"Tovik", kNow}, {"", 0}, {"Ünï", -1}, {"x", INT64_MAX}})
    EXPECT_EQ(ready_jitter_hash(name, stamp), reference_hash(name, stamp)) << name;
  // Pinned: stored waits depend on it.
  EXPECT_EQ(ready_jitter_hash("", 0), reference_hash("", 0));
  EXPECT_NE(ready_jitter_hash("Ann", kNow), ready_jitter_hash("Bob", kNow));

  const std::int64_t seen = kNow;
  const std::int64_t battle = kNow + 7'200;
  struct Case {
    std::uint32_t min, max;
    std::uint64_t hash;
    std::int64_t battle;
    std::int64_t expected;
  };
  const Case cases[] = {
      {0, 0, 12345, battle, seen},               // no wait, also close to the battle
      {0, 0, 1, seen + 30, seen},                // less than a minute before it
      {30, 10, 0, battle, seen + 10 * 60},       // the smaller bound first
      {30, 10, 20, battle, seen + 30 * 60},      // 10 + 20 % 21
      {10, 30, 21, battle, seen + 10 * 60},      // wraps
      {10, 30, 5, seen + 300, seen + 300 - 60},  // battle minus 60 s
  };
  for (const auto& c : cases)
    EXPECT_EQ(ready_up_time(seen, c.battle, c.min, c.max, c.hash), c.expected) << c.min << "/" << c.max;
  // Stamps at the ends of the range saturate rather than overflow.
  EXPECT_EQ(ready_up_time(INT64_MAX - 100, battle, 11, 11, 0), battle - 60);
  EXPECT_EQ(ready_up_time(seen, INT64_MIN + 10, 11, 11, 0), INT64_MIN);
}

std::string group_save(std::size_t count, std::initializer_list<std::pair<std::size_t, std::string>> set) {
  std::vector<std::string> fields(count, "0");
  for (const auto& [i, v] : set)
    fields[i] = v;
  return fmt::format("{}", fmt::join(fields, "/"));
}

TEST(ReadyUp, AnswerProbeAndComparison) {
  const auto short_save = group_save(366, {{364, "7"}, {365, "1800000000"}});
  EXPECT_EQ(group_answer_probe("owngroupsave:" + short_save + "&owngroupmember:Ann,tovik", "Tovik"),
            "366 fields, attack 7/1800000000, defence -/-, battles_joined row 1 -> -");
  EXPECT_EQ(group_answer_probe("a:1&b", "x"), "no owngroupsave in the answer at all");
  // The probe reads the last owngroupsave, the comparison's list the first.
  const auto first = group_save(500, {{366, "3"}});
  const auto last = group_save(500, {{366, "4"}, {446, "11"}});
  const auto twice = "owngroupsave:" + first + "&owngroupmember(x):Ann,Tovik&owngroupsave.a: " + last;
  EXPECT_EQ(group_answer_probe(twice, "TOVIK"),
            "500 fields, attack 0/0, defence 4/0, battles_joined row 1 -> 11");
  EXPECT_EQ(group_answer_probe("owngroupsave:1/2&owngroupmember:Ann", "Bob"),
            "2 fields, attack -/-, defence -/-, battles_joined own row not found");
  EXPECT_EQ(group_answer_diff(twice, "owngroupsave:" + first), "500 fields, NOTHING changed");
  EXPECT_EQ(group_answer_diff("othergroup:1/2/3", "owngroupsave:1/5/4"),
            "3 fields, 2 changed \u2014 1: 2 -> 5, 2: 3 -> 4");
  EXPECT_EQ(group_answer_diff("owngroupsave:1/2", "owngroupsave:1"),
            "the answer changed shape: 2 fields before, 1 after");
  EXPECT_EQ(group_answer_diff("x:1", "owngroupsave:1"),
            "one of the two answers carries no group data, so there is nothing to compare");
}

TEST(ReadyUp, BattleTextAndOwnField) {
  using tovik_sf_core::gamestate::PlannedBattle;
  const auto at =
      tovik_sf_core::LocalTime{std::chrono::sys_days{std::chrono::year{2027} / 3 / 4}.time_since_epoch() +
                               std::chrono::hours(20) + std::chrono::minutes(5)};
  const tovik_sf_core::LocalDateTime before{at - std::chrono::hours(1)};
  EXPECT_EQ(guild_battle_text(std::nullopt, before), "none");
  EXPECT_EQ(guild_battle_text(PlannedBattle{1'000'000, at}, before),
            "against 1000000 at 04.03 20:05 (raid: true, ahead)");
  EXPECT_EQ(guild_battle_text(PlannedBattle{42, at}, tovik_sf_core::LocalDateTime{at}),
            "against 42 at 04.03 20:05 (raid: false, past)");

  tovik_sf_core::gamestate::GameState state;
  state.character.name = "Tovik";
  EXPECT_EQ(own_battles_joined(state, true), std::nullopt);
  state.guild.emplace();
  state.guild->members.resize(2);
  state.guild->members[0].name = "Ann";
  state.guild->members[1].name = "TOVIK";
  state.guild->members[1].battles_joined = tovik_sf_core::gamestate::BattlesJoined::Defense;
  EXPECT_EQ(own_battles_joined(state, true), false);
  EXPECT_EQ(own_battles_joined(state, false), true);

  // The game's field is only observed: the memory decides.
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock;
  log_gate::ThrottledLogGate gate(clock);
  GuildFightMemory memory(files::fixed_data_folder(dir.path()));
  EXPECT_TRUE(ready_up_needed(memory, gate, state, false, "k|defense|1", kNow));
  memory.remember_guild_fight("k|defense|1", kNow);
  EXPECT_FALSE(ready_up_needed(memory, gate, state, true, "k|defense|1", kNow));
}

TEST(GuildTime, LocalHelpersInAPinnedZone) {
  tovik_sf_core::set_local_time_zone_for_testing(date::locate_zone("Europe/Berlin"));
  // 2027-03-28 02:30 does not exist in Berlin; 2027-10-31 02:30 exists twice.
  const auto naive = [](std::chrono::year_month_day day, int h, int m) {
    return std::chrono::local_seconds{std::chrono::local_days{day}.time_since_epoch() +
                                      std::chrono::hours(h) + std::chrono::minutes(m)};
  };
  EXPECT_EQ(local_from_naive(naive(std::chrono::year{2027} / 3 / 28, 2, 30)).size(), 0u);
  EXPECT_EQ(local_from_naive(naive(std::chrono::year{2027} / 10 / 31, 2, 30)).size(), 2u);
  const auto one = local_from_naive(naive(std::chrono::year{2027} / 1 / 6, 12, 0));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].time_since_epoch().count() % 86'400, 11 * 3600);
  const auto local = local_of_stamp(one[0].time_since_epoch().count());
  EXPECT_EQ(weekday_of(local), 2u);  // a Wednesday
  EXPECT_EQ(seconds_of_day(local), 12 * 3600);
  EXPECT_EQ(local_date_of(local), std::chrono::local_days{std::chrono::year{2027} / 1 / 6});
  EXPECT_EQ(seconds_of_day(add_seconds(local, 13 * 3600)), 3600);
  tovik_sf_core::set_local_time_zone_for_testing(nullptr);
}

}  // namespace
}  // namespace tovik_sf_lib::bot::guild_fights
