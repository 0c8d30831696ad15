/*
 * Checks the store of crawled players from three sides: the exact bytes of its pool file, the
 * registry that loads and saves one file per key, and the queries that choose whom to fight, look
 * up or drop. PoolBytes builds files by hand, so that encoder and decoder are held against fixed
 * bytes and not only against each other. Registry tests work in a temporary folder on a fake
 * clock. The query tests run several steps on one cache, and later expectations rest on the state
 * the earlier steps left.
 */
#include "app/bot/registries/scrapbook_cache.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace sc = tovik_sf_lib::bot::scrapbook_cache;
using sc::AlbumIdent;
using sc::HofCache;
using sc::HofPlayer;

// Serves as the saved time in hand-built headers and as the reading time, so an entry of age 0
// reads back with exactly this last_seen.
constexpr std::int64_t kPoolTestNow = 1'700'000'000;

// Little-endian bytes for hand-built pool files.
struct PoolBytes {
  std::string out;
  // Shifts bytes out of a 64-bit copy, lowest first, so the result is the same on any host: 300 is
  // 0x012C and gives 2C 01. A negative value converts modulo 2^64 and keeps its two's complement
  // bytes.
  template <typename T>
  PoolBytes& put(T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
      out.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF));
    return *this;
  }
  // Appends the characters alone; where the format has a length byte, the caller puts it first.
  PoolBytes& text(std::string_view t) {
    out += t;
    return *this;
  }
  // Keeps the low eight bits only, so player() needs a name of at most 255 bytes.
  PoolBytes& byte(unsigned v) { return put<std::uint8_t>(static_cast<std::uint8_t>(v)); }
  PoolBytes& header(std::uint32_t count, std::int64_t saved = kPoolTestNow, std::uint32_t cursor = 0,
                    bool seeded = false) {
    // 25 bytes in all: 7 of magic, 1 of version, 8 of saved time, 4 of cursor, 1 flag and 4 of
    // entry count. The tests below cut and splice files at these offsets.
    text("TSFPOOL").byte(2).put<std::int64_t>(saved).put<std::uint32_t>(cursor).byte(seeded ? 1 : 0);
    return put<std::uint32_t>(count);
  }
  // One entry without idents or guild.
  PoolBytes& player(std::string_view name, std::uint16_t level = 10, std::uint32_t age = 0,
                    std::uint32_t losses = 0) {
    // Takes 25 bytes plus the name, so "Ann" takes 28. After the losses come player id, stats and
    // beaten_at_stats, all zero here; the last two bytes are the ident count and the guild length.
    byte(static_cast<unsigned>(name.size())).text(name).put<std::uint16_t>(level).put<std::uint32_t>(age);
    put<std::uint32_t>(losses).put<std::uint32_t>(0).put<std::uint32_t>(0).put<std::uint32_t>(0);
    return byte(0).byte(0);
  }
};

// The slot goes into typ in the numbering used in memory, which differs from the file's slot code:
// typ 1 is written as 6 and typ 9 as 1.
AlbumIdent pool_ident(std::uint16_t model, std::uint8_t color, std::uint8_t class_, std::uint8_t slot) {
  AlbumIdent ident;
  ident.model_id = model;
  ident.color = color;
  ident.class_ = class_;
  ident.typ = slot;
  return ident;
}

// Compares the encoded bytes before reading them back: a change made alike in encoder and decoder
// would pass a round trip, yet files already on disk would no longer read.
TEST(ScrapbookPoolFile, GoldenFileBothWays) {
  HofCache cache;
  cache.cursor = 7;
  cache.cursor_seeded = true;
  HofPlayer anna;
  anna.idents = {pool_ident(12, 3, sc::kNoClass, 1), pool_ident(300, 1, 0, 9)};
  anna.guild = "Owls";
  anna.last_seen = kPoolTestNow - 100;
  anna.losses = 1;
  anna.player_id = 42;
  anna.stats = 1000;
  anna.beaten_at_stats = 900;
  anna.level = 77;
  HofPlayer bob;
  bob.last_seen = kPoolTestNow + 50;  // the clock went backwards
  bob.level = 5;
  cache.players = {{"Anna", anna}, {"Bob", bob}};
  // Kept apart from the entries: Anna's own count is 1 while her id has 2, and neither may
  // overwrite the other on the way through the file.
  cache.id_losses = {{42, 2}};

  PoolBytes expected;
  expected.header(2, kPoolTestNow, 7, true);
  // Bob is newest, so first; his age is 0.
  expected.byte(3).text("Bob").put<std::uint16_t>(5).put<std::uint32_t>(0);
  expected.put<std::uint32_t>(0).put<std::uint32_t>(0).put<std::uint32_t>(0).put<std::uint32_t>(0);
  expected.byte(0).byte(0);
  expected.byte(4).text("Anna").put<std::uint16_t>(77).put<std::uint32_t>(100);
  expected.put<std::uint32_t>(1).put<std::uint32_t>(42).put<std::uint32_t>(1000).put<std::uint32_t>(900);
  // Ident count, then five bytes for each ident: class, slot code, two of model, colour. The class
  // is stored plus one so that 0 can stand for kNoClass.
  expected.byte(2);
  expected.byte(0).byte(6).put<std::uint16_t>(12).byte(3);   // Hat is code 6
  expected.byte(1).byte(1).put<std::uint16_t>(300).byte(1);  // Weapon is code 1, Warrior 0 + 1
  expected.byte(4).text("Owls");
  // The loss table ends the file: its count, then pairs of player id and losses.
  expected.put<std::uint32_t>(1).put<std::uint32_t>(42).put<std::uint32_t>(2);

  EXPECT_EQ(sc::encode_pool_file(cache, kPoolTestNow), expected.out);

  auto read = sc::decode_pool_file(expected.out, kPoolTestNow);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->cursor, 7u);
  EXPECT_TRUE(read->cursor_seeded);
  EXPECT_EQ(read->id_losses, cache.id_losses);
  ASSERT_EQ(read->players.size(), 2u);
  EXPECT_EQ(read->players.at("Anna"), anna);
  bob.last_seen = kPoolTestNow;  // never in the future once read
  EXPECT_EQ(read->players.at("Bob"), bob);
}

// A bad header rejects the file as a whole, unlike damage further on. The four cases are one byte
// short of the 25, wrong magic, version 1 where 2 is written, and no bytes at all.
TEST(ScrapbookPoolFile, UnusableHeadersGiveNothing) {
  const std::string good = PoolBytes().header(0).out;
  EXPECT_TRUE(sc::decode_pool_file(good, kPoolTestNow));
  for (const std::string& bad : {good.substr(0, 24), std::string("TSFPOOX") + good.substr(7),
                                 std::string("TSFPOOL\x01") + good.substr(8), std::string()})
    EXPECT_FALSE(sc::decode_pool_file(bad, kPoolTestNow)) << bad.size();
}

TEST(ScrapbookPoolFile, DamageKeepsTheEntriesBeforeIt) {
  const std::string name61(61, 'x');
  // The header ends at 25, Ann at 53 and Ben at 81, with four bytes of loss count after that. Cuts
  // from 53 to 80 leave Ben incomplete, the first of them with none of his bytes.
  const auto full = PoolBytes().header(2).player("Ann").player("Ben").put<std::uint32_t>(0).out;
  // Every cut inside the second entry keeps the first.
  for (std::size_t cut = 25 + 28; cut < full.size() - 4; ++cut) {
    auto read = sc::decode_pool_file(full.substr(0, cut), kPoolTestNow);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->players.size(), 1u) << cut;
    EXPECT_TRUE(read->players.contains("Ann"));
  }

  using PoolLosses = std::map<std::uint32_t, std::uint32_t>;
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
    // None: not checked (the loss table is then read from wherever reading stopped).
    std::optional<PoolLosses> id_losses;
  };
  // When an entry runs out of bytes, the loss table is read from where that entry began: in the
  // first case 1, 5, 2 is too short for a player and then reads as one pair, 5 with 2. An empty
  // name takes a single byte yet uses up one of the counted entries. A name with a slash is
  // dropped only after its whole entry was read, so Ann behind it is still found.
  const std::vector<Case> cases = {
      // The count is read strictly: the loss table's bytes are tried as a further entry.
      {"count beyond the entries",
       PoolBytes()
           .header(3)
           .player("Ann")
           .put<std::uint32_t>(1)
           .put<std::uint32_t>(5)
           .put<std::uint32_t>(2)
           .out,
       {"Ann"},
       PoolLosses{{5, 2}}},
      {"count above 40,000", PoolBytes().header(50'000).player("Ann").out, {"Ann"}, PoolLosses{}},
      {"empty entries count",
       PoolBytes()
           .header(2)
           .byte(0)
           .player("Ann")
           .put<std::uint32_t>(1)
           .put<std::uint32_t>(9)
           .put<std::uint32_t>(3)
           .out,
       {"Ann"},
       PoolLosses{{9, 3}}},
      {"a name that is not UTF-8",
       PoolBytes().header(2).player("Ann").player("\xff\xfe").out,
       {"Ann"},
       std::nullopt},
      {"a name with a slash is skipped",
       PoolBytes().header(2).player("a/b").player("Ann").out,
       {"Ann"},
       PoolLosses{}},
      {"a repeated id keeps the last",
       PoolBytes()
           .header(0)
           .put<std::uint32_t>(2)
           .put<std::uint32_t>(9)
           .put<std::uint32_t>(1)
           .put<std::uint32_t>(9)
           .put<std::uint32_t>(4)
           .out,
       {},
       PoolLosses{{9, 4}}},
  };
  for (const auto& c : cases) {
    auto read = sc::decode_pool_file(c.bytes, kPoolTestNow);
    ASSERT_TRUE(read) << c.what;
    std::vector<std::string> names;
    for (const auto& [name, p] : read->players)
      names.push_back(name);
    EXPECT_EQ(names, c.names) << c.what;
    // A missing value skips the check, whereas an empty PoolLosses demands an empty table, which
    // is also what a file ending right after its entries gives.
    if (c.id_losses) {
      EXPECT_EQ(read->id_losses, *c.id_losses) << c.what;
    }
  }
}

TEST(ScrapbookPoolFile, IdentBytesAndLongNames) {
  PoolBytes bytes;
  bytes.header(1).byte(3).text("Ann").put<std::uint16_t>(1).put<std::uint32_t>(0);
  // Two losses; beat_us_twice has no byte of its own and follows from this count on reading.
  bytes.put<std::uint32_t>(2).put<std::uint32_t>(0).put<std::uint32_t>(0).put<std::uint32_t>(0);
  bytes.byte(3);
  // Its five bytes must still be consumed, or the two idents behind it would be read from the
  // wrong offset.
  bytes.byte(14).byte(11).put<std::uint16_t>(1).byte(1);  // slot code 11: skipped
  bytes.byte(0).byte(2).put<std::uint16_t>(2).byte(1);    // class byte 0: no class, Shield
  bytes.byte(14).byte(10).put<std::uint16_t>(3).byte(2);  // class byte 14: no class, Talisman
  bytes.byte(0);
  auto read = sc::decode_pool_file(bytes.out, kPoolTestNow);
  ASSERT_TRUE(read);
  const auto& ann = read->players.at("Ann");
  EXPECT_EQ(ann.idents,
            (std::vector<AlbumIdent>{pool_ident(2, 1, sc::kNoClass, 10), pool_ident(3, 2, sc::kNoClass, 8)}));
  EXPECT_TRUE(ann.beat_us_twice);

  HofCache cache;
  HofPlayer p;
  p.last_seen = kPoolTestNow;
  const std::string long_name = std::string(61, 'n');
  // 59 ASCII bytes and a two-byte character: the cut at 60 splits it.
  const std::string split_name = std::string(59, 's') + "\xc3\xa9";
  // Both names are 61 bytes long. Cut to 60, the first is still a valid name; the second would end
  // in half a character, and its player is gone after the round trip.
  cache.players = {{long_name, p}, {split_name, p}};
  auto file = sc::decode_pool_file(sc::encode_pool_file(cache, kPoolTestNow), kPoolTestNow);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->players.size(), 1u);
  EXPECT_TRUE(file->players.contains(std::string(60, 'n')));
}

TEST(ScrapbookPoolFile, LegacyNames) {
  // The number is the length of the key in bytes, while the underscores go by character: the
  // two-byte letter gives one underscore but counts twice, hence 4. Different keys can share such
  // a name, as "a|b" and "a_b" do.
  EXPECT_EQ(sc::legacy_pool_file_name("a|b"), "a_b-3.bin");
  EXPECT_EQ(sc::legacy_pool_file_name("S1.Example|x"), "s1.example_x-12.bin");
  EXPECT_EQ(sc::legacy_pool_file_name("s|\xc3\xa9"), "s__-4.bin");
}

TEST(ScrapbookPoolRegistry, LoadsOnceSavesEvery600sUnderEncodedNames) {
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock{std::chrono::system_clock::time_point(std::chrono::seconds(kPoolTestNow))};
  // An old lossily named file is carried over to the new name once.
  dir.write("scrapbook-pool/a_b-3.bin", PoolBytes().header(1, kPoolTestNow, 3, true).player("Old").out);
  sc::HofCacheRegistry registry(clock, tovik_sf_lib::files::fixed_data_folder(dir.path()));
  const auto path = registry.scrapbook_pool_path("a|b");
  ASSERT_TRUE(path);
  // The separator is escaped as an underscore and its hex code 7C, where the old name had a bare
  // underscore.
  EXPECT_EQ(path->filename(), "a_7Cb.bin");
  // Asking for the length loads the pool, so the old file's one player is counted and the file has
  // moved by the time of the next two checks.
  EXPECT_EQ(registry.hof_cache_len("a|b"), 1u);
  EXPECT_TRUE(std::filesystem::exists(*path));
  EXPECT_FALSE(std::filesystem::exists(dir / "scrapbook-pool/a_b-3.bin"));
  EXPECT_EQ(registry.hof_cache_len("a_b"), 0u);  // no longer shares the file

  registry.with_cache("a|b", [](HofCache& cache) { cache.players["New"].last_seen = kPoolTestNow; });
  registry.save_pool("a|b");  // the first save after loading is immediate
  struct stat info {};
  ASSERT_EQ(::stat(path->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  registry.with_cache("a|b", [](HofCache& cache) { cache.players["Later"].last_seen = kPoolTestNow; });
  // At 599 s the save writes nothing: the file still has only Old and New when it is read a second
  // later, before the next save. At 600 s Later gets in as the third.
  clock.advance(std::chrono::seconds(599));
  registry.save_pool("a|b");
  clock.advance(std::chrono::seconds(1));
  auto saved = sc::decode_pool_file(dir.read("scrapbook-pool/a_7Cb.bin"), kPoolTestNow + 600);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->players.size(), 2u);
  // Comes from the old file's header and has survived both the move and the save.
  EXPECT_EQ(saved->cursor, 3u);
  registry.save_pool("a|b");
  saved = sc::decode_pool_file(dir.read("scrapbook-pool/a_7Cb.bin"), kPoolTestNow + 600);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->players.size(), 3u);

  // An unreadable file is kept aside and the cache starts empty.
  dir.write("scrapbook-pool/c_7Cd.bin", "garbage");
  EXPECT_EQ(registry.hof_cache_len("c|d"), 0u);
  EXPECT_TRUE(std::filesystem::exists(dir / "scrapbook-pool/c_7Cd.bin.bad"));
}

// A failed save is one warning of the pool's own, with the system's reason.
TEST(ScrapbookPoolRegistry, AFailedSaveIsOneWarningWithTheReason) {
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock{std::chrono::system_clock::time_point(std::chrono::seconds(kPoolTestNow))};
  sc::HofCacheRegistry registry(clock, tovik_sf_lib::files::fixed_data_folder(dir.path()));
  const auto path = registry.scrapbook_pool_path("a|b");
  ASSERT_TRUE(path);
  // A folder in the file's place: the new file cannot be renamed over it.
  std::filesystem::create_directories(*path / "in-the-way");
  registry.with_cache("a|b", [](HofCache& cache) { cache.players["New"].last_seen = kPoolTestNow; });
  // Listens to the neighbouring targets too, so that a second report of the same failure from one
  // of them would raise the count above one.
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::scrapbook_cache", "tovik_sf_lib::bot::scrapbook",
                                 "tovik_sf_lib::bot::state_file"});
  registry.save_pool("a|b");
  const auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].target, "tovik_sf_lib::bot::scrapbook_cache");
  EXPECT_EQ(records[0].level, spdlog::level::warn);
  // A rename of a file onto a folder fails with EISDIR; taking the text from generic_category
  // spares the test a fixed wording.
  EXPECT_EQ(records[0].text,
            "Scrapbook: could not write the crawled pool: " + std::generic_category().message(EISDIR));
}

// Each player has one ident that the empty album lacks, so whether a name appears depends on
// losses, wins and the stats mark.
TEST(ScrapbookCacheQueries, LossesWinsAndStatsMarks) {
  HofCache cache;
  cache.players["A"].player_id = 9;
  cache.players["A"].idents = {pool_ident(1, 1, 0, 1)};
  cache.players["A"].level = 10;
  cache.players["B"].player_id = 9;  // the same player under another name
  cache.players["B"].idents = {pool_ident(2, 1, 0, 1)};
  cache.players["B"].level = 10;
  cache.players["C"].idents = {pool_ident(3, 1, 0, 1)};
  cache.players["C"].level = 10;
  const sc::IdentSet album;
  const sc::LevelBand band{0, 0, 10, 10, 0};
  auto names = [&](std::uint32_t our_stats) {
    std::vector<std::string> out;
    for (const auto& c : sc::scrapbook_candidates(cache, album, our_stats, 4'000'000'000u, band))
      out.push_back(c.name);
    return out;
  };

  sc::record_loss(cache, "C");  // no id: only its own count
  EXPECT_EQ(cache.players["C"].losses, 1u);
  EXPECT_FALSE(cache.players["C"].beat_us_twice);
  EXPECT_TRUE(cache.id_losses.empty());
  // A loss to a player with an id also counts for the id, here 9. One loss bars nobody; the second
  // bars both names that carry it.
  sc::record_loss(cache, "A");
  EXPECT_EQ(names(0), (std::vector<std::string>{"A", "B", "C"}));
  sc::record_loss(cache, "A");
  EXPECT_TRUE(cache.players["A"].beat_us_twice);
  EXPECT_EQ(names(0), (std::vector<std::string>{"C"}));  // B shares A's id

  // With a mark of 100, C stays out at 104 and is back at 105: being merely a little stronger than
  // at the lost fight is not enough.
  cache.players["C"].beaten_at_stats = 100;
  EXPECT_TRUE(names(104).empty());
  EXPECT_EQ(names(105), (std::vector<std::string>{"C"}));

  // The win clears the id's count as well, which frees B, and puts A's idents into just_won. Those
  // count as owned although the album passed in is still empty.
  sc::record_win(cache, "A", kPoolTestNow);
  EXPECT_EQ(cache.players["A"].losses, 0u);
  EXPECT_FALSE(cache.id_losses.contains(9));
  EXPECT_TRUE(cache.just_won.contains(pool_ident(1, 1, 0, 1)));
  // A is now fully owned (just won); B carries the only other missing ident.
  EXPECT_EQ(sc::fully_owned_players(cache, album), (std::vector<std::string>{"A"}));
  EXPECT_EQ(names(105), (std::vector<std::string>{"B", "C"}));
}

TEST(ScrapbookCacheQueries, CandidateWeightsAndOrder) {
  HofCache cache;
  cache.players["Rare"].idents = {pool_ident(1, 1, 0, 1)};
  // Only one of the two counts as missing: the candidate below has 1, so the ident with model 95
  // is left out.
  cache.players["Common"].idents = {pool_ident(2, 1, 0, 1), pool_ident(95, 1, 0, 2)};
  cache.players["Common"].level = 30;
  // A rarity of 4 brings the weight down to 0.5, while Rare, without a rarity entry, has 1.0.
  cache.rarity[pool_ident(2, 1, 0, 1)] = 4;
  auto list = sc::scrapbook_candidates(cache, {}, 0, 0, sc::LevelBand{0, 0, 0, 65535, 0});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (sc::ScrapbookCandidate{"Common", 1, 0.5, 30}));
  EXPECT_EQ(list[1], (sc::ScrapbookCandidate{"Rare", 1, 1.0, 0}));
  // The higher weight goes first; equal weights go by name, which puts Aaa before Rare further
  // down.
  sc::order_candidates(list, false, 0);
  EXPECT_EQ(list[0].name, "Rare");
  // NaN compares false with everything, so a plain comparison would give a sort no consistent
  // order; it has to be ranked last on purpose.
  list.push_back({"Nan", 1, std::nan(""), 0});
  list.push_back({"Aaa", 1, 1.0, 0});
  sc::order_candidates(list, false, 0);
  EXPECT_EQ(list[0].name, "Aaa");
  EXPECT_EQ(list.back().name, "Nan");
  // The level now outranks the weight: Common drops even behind the NaN entry.
  sc::order_candidates(list, true, 25);
  EXPECT_EQ(list[0].name, "Aaa");
  EXPECT_EQ(list[3].name, "Common");  // 5 levels above, every other one below
}

TEST(ScrapbookCacheQueries, NextPageWalksPastRecentPages) {
  HofCache cache;
  cache.cursor = 7;
  const std::int64_t hour_ago = kPoolTestNow - 3600;
  // Of ten pages, 7 and 8 are recent, so 9 is chosen and the cursor wraps to 0.
  cache.pages = {{7, hour_ago}, {8, hour_ago}};
  EXPECT_EQ(sc::next_hof_page(cache, 10, kPoolTestNow), 9u);
  EXPECT_EQ(cache.cursor, 0u);

  cache.cursor = 7;
  // With every page recent the search must still end: it gives the page at the cursor and moves on
  // by one.
  for (std::uint64_t p = 0; p < 10; ++p)
    cache.pages[p] = hour_ago;
  EXPECT_EQ(sc::next_hof_page(cache, 10, kPoolTestNow), 7u);
  EXPECT_EQ(cache.cursor, 8u);
  // Together with the next ten this makes 21 entries, one more than twice the ten pages.
  cache.pages[20] = hour_ago;
  for (std::uint64_t p = 30; p < 40; ++p)
    cache.pages[p] = hour_ago;
  sc::next_hof_page(cache, 10, kPoolTestNow);
  EXPECT_EQ(cache.pages.size(), 10u);  // pages past the end go once there are more than 2n
  // A page count of 0 gives page 0; a wrap by remainder would divide by zero here.
  EXPECT_EQ(sc::next_hof_page(cache, 0, kPoolTestNow), 0u);
}

TEST(ScrapbookCacheQueries, LookupsPruneAndCap) {
  HofCache cache;
  cache.players["Old"].player_id = 5;
  cache.players["Old"].idents = {pool_ident(1, 1, 0, 1)};
  cache.players["Old"].beaten_at_stats = 50;
  // The id ties both names together: looking up Renamed with id 5 removes Old, which had the same
  // one.
  sc::record_lookup(cache, "Renamed", 12, {pool_ident(1, 1, 0, 1)}, 5, 0, std::nullopt, kPoolTestNow);
  EXPECT_FALSE(cache.players.contains("Old"));
  // Id 0 means unknown and leaves the stored 5 in place, while the stats and guild given here are
  // taken over.
  sc::record_lookup(cache, "Renamed", 13, {pool_ident(1, 1, 0, 1)}, 0, 77, "G", kPoolTestNow);
  auto& p = cache.players["Renamed"];
  EXPECT_EQ(p.player_id, 5u);
  EXPECT_EQ(p.stats, 77u);
  EXPECT_EQ(p.guild, "G");
  p.beaten_at_stats = 40;
  sc::record_lookup(cache, "Renamed", 13, {pool_ident(1, 1, 0, 1)}, 0, 0, std::nullopt, kPoolTestNow);
  EXPECT_EQ(cache.players["Renamed"].beaten_at_stats, 40u);  // same gear keeps the mark
  // Other gear makes the earlier comparison worthless, so the mark is cleared.
  sc::record_lookup(cache, "Renamed", 13, {pool_ident(2, 1, 0, 1)}, 0, 0, std::nullopt, kPoolTestNow);
  EXPECT_EQ(cache.players["Renamed"].beaten_at_stats, 0u);
  EXPECT_TRUE(sc::looked_up_within_day(cache, "Renamed", kPoolTestNow + 86'399));
  EXPECT_FALSE(sc::looked_up_within_day(cache, "Renamed", kPoolTestNow + 86'400));

  cache.players["Zed"].level = 13;
  cache.players["Abe"].level = 13;
  const sc::LevelBand band{0, 0, 13, 5, 0};
  // Names without a lookup come first, in name order. Renamed joins at the end once its day is
  // over.
  EXPECT_EQ(sc::pick_lookup_names(cache, band, 5, kPoolTestNow), (std::vector<std::string>{"Abe", "Zed"}));
  EXPECT_EQ(sc::pick_lookup_names(cache, band, 5, kPoolTestNow + 86'400),
            (std::vector<std::string>{"Abe", "Zed", "Renamed"}));
  EXPECT_TRUE(sc::pick_lookup_names(cache, band, 0, kPoolTestNow).empty());

  cache.cursor = 4;
  cache.cursor_seeded = true;
  // An age limit of 0 turns pruning off; it does not mean that everybody is too old.
  EXPECT_EQ(sc::prune_stale_players(cache, 0, kPoolTestNow), 0u);
  EXPECT_EQ(sc::prune_stale_players(cache, 3600, kPoolTestNow), 2u);  // the page-only names
  EXPECT_EQ(cache.cursor, 0u);
  EXPECT_FALSE(cache.cursor_seeded);

  // Eleven players with room for 4, so 7 go. Renamed and P0 were seen at the present time, P1 and
  // P2 just before; P3 is the first one too old.
  for (int i = 0; i < 10; ++i)
    cache.players["P" + std::to_string(i)].last_seen = kPoolTestNow - i;
  EXPECT_EQ(sc::cap_players(cache, 4), 7u);
  EXPECT_EQ(cache.players.size(), 4u);
  EXPECT_TRUE(cache.players.contains("Renamed"));
  EXPECT_TRUE(cache.players.contains("P0"));
  EXPECT_TRUE(cache.players.contains("P2"));
  EXPECT_FALSE(cache.players.contains("P3"));
}

TEST(ScrapbookCacheQueries, LevelBand) {
  struct Case {
    sc::LevelBand band;
    std::uint32_t level;
    bool inside;
  };
  // The first value picks the rule. With 0 the band runs from the fifth value, an absolute level,
  // up to the third plus the fourth: 50 to 120. With 1 and a second value of 10, both 89 and 111
  // are out, one level too far from 100; with 2, 111 is in. In the last row 65535 + 9 would wrap
  // to 8 in 16 bits and shut out the top level.
  const Case cases[] = {
      {{0, 0, 100, 20, 50}, 120, true}, {{0, 0, 100, 20, 50}, 121, false}, {{0, 0, 100, 20, 50}, 50, true},
      {{0, 0, 100, 20, 50}, 49, false}, {{0, 0, 100, 20, 0}, 0, true},     {{1, 10, 100, 20, 0}, 111, false},
      {{1, 10, 100, 20, 0}, 89, false}, {{2, 10, 100, 20, 0}, 111, true},  {{0, 0, 65535, 9, 0}, 65535, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sc::level_in_band(c.band, c.level), c.inside) << c.band.base_level << " " << c.level;
}

}  // namespace
