/*
 * Checks one by one the stages by which an arena target is found, on hand-built caches and
 * Hall-of-Fame rows. In a full choice they form a chain: cached players and page rows become
 * TargetCandidates, entries for one player are merged, a quick estimate cuts the list, the
 * remaining ones are weighed, and the best one not rejected is picked. The pool functions change
 * the cache they get, such as its search tier or band width, so calls on one cache build on each
 * other. Time is passed in as plain seconds.
 */
#include "app/bot/arena/counterattack.hpp"

#include <gtest/gtest.h>

#include "app/bot/shared/arena_odds.hpp"

namespace {

namespace ca = tovik_sf_lib::bot::counterattack;
namespace sc = tovik_sf_lib::bot::scrapbook_cache;
namespace sb = tovik_sf_lib::bot::scrapbook;
namespace cfg = tovik_sf_lib::config;
namespace gs = tovik_sf_core::gamestate;

// Passed as "now" to the functions, so ages and expiry times come out to the exact second without
// a clock.
constexpr std::int64_t kCounterTestNow = 1'700'000'000;

// Only the model varies, so two idents are the same album item exactly when their models are
// equal.
sc::AlbumIdent counter_ident(std::uint16_t model) {
  sc::AlbumIdent ident;
  ident.model_id = model;
  ident.typ = 1;
  return ident;
}

// A cached player carrying one item we lack, seen just now.
void counter_player(sc::HofCache& cache, const std::string& name, std::uint16_t level,
                    std::uint16_t model = 1, std::uint32_t stats = 0) {
  sc::HofPlayer p;
  p.level = level;
  p.idents = {counter_ident(model)};
  p.last_seen = kCounterTestNow;
  p.stats = stats;
  cache.players[name] = p;
}

std::vector<std::string> counter_names(const std::vector<ca::TargetCandidate>& list) {
  std::vector<std::string> out;
  for (const auto& c : list)
    out.push_back(c.name);
  return out;
}

// In Scrapbook mode a single call climbs the tiers until one of them yields somebody, and the
// cache keeps the tier it reached for the next call.
TEST(CounterattackPool, ScrapbookModeWidensTierByTier) {
  cfg::BotConfig config;
  config.arena_mode = cfg::ArenaMode::Scrapbook;
  sc::HofCache cache;
  counter_player(cache, "far", 170);  // 70 above level 100: tier 2 reaches 80
  const auto found = ca::album_pool_candidates(config, {}, 100, 0, cache, kCounterTestNow);
  ASSERT_EQ(counter_names(found), std::vector<std::string>{"far"});
  EXPECT_EQ(cache.widen, 2);
  EXPECT_EQ(cache.widened_level, 100);
  EXPECT_FALSE(cache.no_candidates);
  EXPECT_EQ(found[0].source, ca::CandidateSource::Pool);
  EXPECT_EQ(found[0].missing, 1u);
  EXPECT_DOUBLE_EQ(found[0].item_score, 1.0);
  EXPECT_DOUBLE_EQ(found[0].xp_score, 1.0);

  // Nobody even at tier 3: the tier stays.
  cache.players.clear();
  // Starts at the last tier, so there is nothing left to widen to. The call reports this through
  // no_candidates.
  cache.widen = 3;
  cache.widened_at = kCounterTestNow;
  EXPECT_TRUE(ca::album_pool_candidates(config, {}, 100, 0, cache, kCounterTestNow + 1).empty());
  EXPECT_EQ(cache.widen, 3);
  EXPECT_TRUE(cache.no_candidates);

  // Six hours on, or a level above the mark, the safe tier comes back.
  ca::album_upkeep(cache, {}, 100, kCounterTestNow + 21'600);
  EXPECT_EQ(cache.widen, 0);
  cache.widen = 1;
  cache.widened_at = kCounterTestNow + 21'600;
  // Only one second after the mark, so this time it is the rise from level 100 to 101 that resets
  // the tier.
  ca::album_upkeep(cache, {}, 101, kCounterTestNow + 21'601);
  EXPECT_EQ(cache.widen, 0);
}

// Without Scrapbook mode the search uses a level band instead of tiers. Each call that finds
// nobody widens the band by one step for the next call: 10 becomes 20.
TEST(CounterattackPool, BandGrowsThenWrapsAndPrunes) {
  cfg::BotConfig config;  // band 10, step 10, max 100
  sc::HofCache cache;
  // Level 500 is 400 above ours, out of reach even for the widest band of 100, so this player
  // never ends the search. Being unseen for 73 hours gets it removed from the cache.
  counter_player(cache, "stale", 500);
  cache.players["stale"].last_seen = kCounterTestNow - 73 * 3600;
  EXPECT_TRUE(ca::album_pool_candidates(config, {}, 100, 0, cache, kCounterTestNow).empty());
  EXPECT_EQ(cache.band_width, 20);
  // At the maximum there is no further step, so the band goes back to its start of 10.
  cache.band_width = 100;
  EXPECT_TRUE(ca::album_pool_candidates(config, {}, 100, 0, cache, kCounterTestNow).empty());
  EXPECT_EQ(cache.band_width, 10);
  EXPECT_FALSE(cache.players.contains("stale"));

  config.scrapbook_search_band_start = 0;
  config.scrapbook_search_band_step = 0;
  sc::HofCache fresh;
  EXPECT_TRUE(ca::album_pool_candidates(config, {}, 100, 0, fresh, kCounterTestNow).empty());
  EXPECT_EQ(fresh.band_width, 2);  // 1 stored, then one step of 1
}

TEST(CounterattackPool, KeepsTwentyFourInCandidateOrderAndLimitsStats) {
  cfg::BotConfig config;
  sc::HofCache cache;
  // All have the same level and one item each, so nothing but the order decides. Counting from 100
  // keeps the names at equal length, and the first 24 are p100 to p123.
  for (int i = 0; i < 30; ++i)
    counter_player(cache, "p" + std::to_string(100 + i), 100, static_cast<std::uint16_t>(i + 1));
  counter_player(cache, "strong", 100, 60, 1'300);
  const auto built = ca::build_pool_candidates(config, {}, 100, 1'000, cache);
  ASSERT_EQ(built.pool.size(), 24u);
  EXPECT_EQ(built.pool.front().name, "p100");
  EXPECT_EQ(built.pool.back().name, "p123");
  EXPECT_TRUE(built.band_on);
  EXPECT_EQ(built.band_width, 10);
  // Attribute total 0 holds nobody back by stats.
  sc::HofCache one;
  // A cache with a single player separates the stats rule from the cut at 24: only the attribute
  // total differs between the two calls below.
  counter_player(one, "strong", 100, 60, 4'000'000'000u);
  EXPECT_EQ(ca::build_pool_candidates(config, {}, 100, 0, one).pool.size(), 1u);
  EXPECT_TRUE(ca::build_pool_candidates(config, {}, 100, 1'000, one).pool.empty());
}

TEST(CounterattackPool, DayResetForgivesLossesAndJustWonExpires) {
  sc::HofCache cache;
  counter_player(cache, "x", 100);
  cache.players["x"].losses = 2;
  cache.players["x"].beat_us_twice = true;
  cache.id_losses[7] = 2;
  cache.just_won.insert(counter_ident(3));
  cache.just_won_at = kCounterTestNow;
  // The first upkeep only starts the day and builds the rarity; the two losses stay until a full
  // day has passed.
  ca::album_upkeep(cache, {}, 100, kCounterTestNow);
  EXPECT_EQ(cache.losses_reset_at, kCounterTestNow);
  EXPECT_EQ(cache.players["x"].losses, 2u);
  EXPECT_EQ(cache.rarity_built_at, kCounterTestNow);
  // One second short of half an hour, the items just won are still remembered.
  ca::album_upkeep(cache, {}, 100, kCounterTestNow + 1'799);
  EXPECT_FALSE(cache.just_won.empty());
  // 86'400 seconds are one day: losses by name, losses by id and the beat_us_twice flag are all
  // forgiven together.
  ca::album_upkeep(cache, {}, 100, kCounterTestNow + 86'400);
  EXPECT_TRUE(cache.just_won.empty());
  EXPECT_TRUE(cache.id_losses.empty());
  EXPECT_EQ(cache.players["x"].losses, 0u);
  EXPECT_FALSE(cache.players["x"].beat_us_twice);
}

gs::HallOfFamePlayer counter_row(std::string name, std::uint32_t rank, std::uint32_t level = 100) {
  gs::HallOfFamePlayer p;
  p.name = std::move(name);
  p.rank = rank;
  p.level = level;
  return p;
}

TEST(CounterattackRankup, GroupsAndFilters) {
  tovik_sf_lib::bot::arena_odds::VanishedNames vanished;
  vanished.note_vanished_name("me|s", "Gone");
  // Seen from rank 100 and level 100: r70 is 30 places above and stays, r69 is 31 and goes; level
  // 160 stays, 161 goes. "Me" is excluded although the set holds "me", and "gone" matches the
  // vanished "Gone".
  const std::vector<gs::HallOfFamePlayer> page = {
      counter_row("r69", 69),       counter_row("r70", 70),        counter_row("r99", 99),
      counter_row("r100", 100),     counter_row("r102", 102),      counter_row("r101", 101),
      counter_row("tall", 90, 161), counter_row("ok160", 95, 160), counter_row("Me", 98),
      counter_row("gone", 97),      counter_row("ÄBC", 96),
  };
  const std::set<std::string, std::less<>> excluded = {"me", "äbc"};
  const auto got = ca::rankup_candidates(page, vanished, "me|s", excluded, 100, 100);
  // Above: nearest first; then at or below our rank by distance; 31 places above is neither.
  // ÄBC is not excluded by "äbc".
  EXPECT_EQ(counter_names(got),
            (std::vector<std::string>{"r99", "ÄBC", "ok160", "r70", "r100", "r101", "r102"}));
  // 100 - 99 gives a gain of 1; r100 and the rows below us give 0 rather than a negative number.
  EXPECT_EQ(got[0].rank_gain, 1u);
  EXPECT_EQ(got[0].source, ca::CandidateSource::HallOfFame);
  EXPECT_TRUE(got[0].class_known);
  EXPECT_EQ(got[4].rank_gain, 0u);
  // The vanished name counts for its own character only.
  const auto other = ca::rankup_candidates(page, vanished, "other|s", excluded, 100, 100);
  EXPECT_EQ(other.size(), got.size() + 1);
}

TEST(CounterattackRankup, PageOfRank) {
  // Pages hold 51 rows, so rank 51 is the last on page 0 and rank 52 opens page 1. Rank 0 has to
  // be caught, as subtracting 1 from an unsigned 0 would wrap round.
  EXPECT_EQ(ca::rankup_page(0), 0u);
  EXPECT_EQ(ca::rankup_page(51), 0u);
  EXPECT_EQ(ca::rankup_page(52), 1u);
}

TEST(CounterattackRankup, OrdersAreStable) {
  const std::vector<sb::RankupRow> rows = {{"a", 95, 1}, {"b", 99, 1}, {"c", 95, 1}};
  std::vector<std::size_t> idx = {0, 1, 2};
  sb::order_by_rank_gap(idx, rows, 100);  // keys 5, 1, 5
  EXPECT_EQ(idx, (std::vector<std::size_t>{1, 0, 2}));
  std::vector<sb::RankupRow> many;
  // Ranks 102 and 98 are both 2 away from 100. It takes 40 rows because a short list can come out
  // in its old order even from a sort that is not stable.
  for (int i = 0; i < 40; ++i)
    many.push_back({"n", 100 + (i % 3 == 0 ? 2 : -2), 1});
  std::vector<std::size_t> all(40);
  for (std::size_t i = 0; i < all.size(); ++i)
    all[i] = i;
  sb::order_by_rank_distance(all, many, 100);  // every key 2: unchanged
  for (std::size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(all[i], i);
}

TEST(CounterattackRankup, NameInList) {
  const std::vector<std::string> list = {"hero", " Other "};
  // Blanks and case are ignored on both sides, but the whole name has to match: neither the
  // shorter "her" nor the longer "heroes" finds "hero".
  EXPECT_TRUE(sb::name_in_list(list, " Hero "));
  EXPECT_TRUE(sb::name_in_list(list, "OTHER"));
  EXPECT_FALSE(sb::name_in_list(list, "her"));
  EXPECT_FALSE(sb::name_in_list(list, "heroes"));
}

}  // namespace

namespace {

namespace ca_w = tovik_sf_lib::bot::counterattack;
namespace sim_w = tovik_sf_lib::simulation;

// Level 100 equals the our_level used in the tests, so by itself a fixture gives neither side an
// advantage.
ca_w::TargetCandidate weigh_fixture(std::string name, ca_w::CandidateSource source,
                                    std::uint64_t missing = 0) {
  ca_w::TargetCandidate c;
  c.name = std::move(name);
  c.source = source;
  c.missing = missing;
  c.item_score = static_cast<double>(missing);
  c.level = 100;
  return c;
}

// "Bob" and "bob" are one player even with another entry between them. The first keeps its place
// and spelling, and takes over the better source, the higher missing count and the known class.
TEST(CounterattackChoice, MergeKeepsTheFirstAndTakesTheBest) {
  auto attacker = weigh_fixture("Bob", ca_w::CandidateSource::Counterattack, 1);
  attacker.favourite = true;
  auto arena = weigh_fixture("bob", ca_w::CandidateSource::Arena, 2);
  arena.class_known = true;
  arena.class_ = 3;
  std::vector<ca_w::TargetCandidate> list = {attacker, weigh_fixture("other", ca_w::CandidateSource::Pool),
                                             arena};
  ca_w::merge_duplicates(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Bob");
  EXPECT_EQ(list[0].source, ca_w::CandidateSource::Arena);
  EXPECT_TRUE(list[0].favourite);
  EXPECT_EQ(list[0].missing, 2u);
  EXPECT_TRUE(list[0].class_known);
  EXPECT_EQ(list[0].class_, 3);
}

TEST(CounterattackChoice, CompareTargets) {
  EXPECT_EQ(ca_w::compare_target_count(0), 8u);
  EXPECT_EQ(ca_w::compare_target_count(5), 5u);
  EXPECT_EQ(ca_w::compare_target_count(100), 32u);
}

TEST(CounterattackChoice, RejectionsAndOrderKeys) {
  const sim_w::Buch book;  // priors only: gain 104, loss 81 without a rank gain
  const tovik_sf_lib::bot::arena_odds::FightCalibration none;
  // With p = 0.5 the expected honour is 0.5 x 104 - weight x 81 x 0.5: +11.5 at weight 1 and -69.5
  // at weight 3. A paid minimum of 0 means a free fight. The minimum itself is still allowed, and
  // a favourite or a free Scrapbook-mode fight may have a negative expectation.
  const struct {
    const char* what;
    double paid_minimum;
    double loss_weight;
    bool scrapbook_mode;
    bool favourite;
    bool rejected;
    std::uint8_t first, second;
  } cases[] = {
      {"p at the paid minimum", 0.50, 1.0, false, false, false, 0, 0},
      {"a hundredth below", 0.51, 1.0, false, false, true, 0, 0},
      {"EV below 0", 0.0, 3.0, false, false, true, 1, 0},
      {"a favourite with EV below 0", 0.0, 3.0, false, true, false, 0, 0},
      {"a free Scrapbook-mode fight with EV below 0", 0.0, 3.0, true, false, false, 2, 1},
      {"a paid Scrapbook-mode fight with EV below 0", 0.4, 3.0, true, false, true, 2, 1},
  };
  for (const auto& c : cases) {
    ca_w::ChoiceSettings s;
    s.paid_minimum = c.paid_minimum;
    s.loss_weight = c.loss_weight;
    s.scrapbook_mode = c.scrapbook_mode;
    s.our_level = 100;
    auto t = weigh_fixture("t", ca_w::CandidateSource::HallOfFame);
    t.favourite = c.favourite;
    // No simulation, no record and an empty calibration leave an even chance of 0.5.
    const auto w = ca_w::weigh_candidate(t, s, book, none, std::nullopt, {});
    EXPECT_EQ(w.shown.rejected.has_value(), c.rejected) << c.what;
    EXPECT_EQ(w.first, c.first) << c.what;
    EXPECT_EQ(w.second, c.second) << c.what;
    EXPECT_DOUBLE_EQ(w.win_chance, 0.5) << c.what;
    EXPECT_EQ(w.shown.band, "hof") << c.what;
  }
  ca_w::ChoiceSettings paid;
  paid.paid_minimum = 0.55;
  const auto w = ca_w::weigh_candidate(weigh_fixture("t", ca_w::CandidateSource::Pool), paid, book, none,
                                       std::nullopt, {});
  EXPECT_EQ(w.shown.rejected, "under the 55% minimum for a paid fight");
  ca_w::ChoiceSettings costly;
  costly.loss_weight = 3.0;
  const auto w2 = ca_w::weigh_candidate(weigh_fixture("t", ca_w::CandidateSource::Pool), costly, book, none,
                                        std::nullopt, {});
  // The text names the plain 104 and 81; the weight of 3 goes only into expected_honour.
  EXPECT_EQ(w2.shown.rejected, "expected to cost honour: 50% to win 104 against 50% to lose 81");
  EXPECT_DOUBLE_EQ(w2.shown.expected_honour, 0.5 * 104 - 3.0 * 81 * 0.5);
}

TEST(CounterattackChoice, SimulatedOddsScoresAndThePick) {
  sim_w::Buch book;
  // Three recorded fights, all won. Together with the simulated 0.5, which weighs as much as 8
  // fights, the chance becomes (4 + 3) / (8 + 3) = 7 / 11.
  book.gegner["strong"] = {3, 3};
  const tovik_sf_lib::bot::arena_odds::FightCalibration none;
  ca_w::ChoiceSettings s;
  s.xp_fights_left = true;
  s.our_level = 100;
  tovik_sf_lib::bot::arena_odds::FightOdds odds;
  odds.win_ratio = 0.5;
  odds.features.their_class = 1;
  auto items = weigh_fixture("strong", ca_w::CandidateSource::Pool, 2);
  items.rank_gain = 45;
  // Seven idents go in, and five are kept for display.
  std::vector<tovik_sf_lib::bot::scrapbook_cache::AlbumIdent> idents(7);
  const auto a = ca_w::weigh_candidate(items, s, book, none, odds, idents);
  EXPECT_NEAR(a.win_chance, 7.0 / 11.0, 1e-12);
  EXPECT_EQ(a.shown.class_name, "Mage");
  EXPECT_EQ(a.shown.missing_items.size(), 5u);
  // Two missing items at a weight of 100 each; the gain of 45 places below earns 25, the full rank
  // weight.
  EXPECT_DOUBLE_EQ(a.shown.item_score, 200.0);
  EXPECT_DOUBLE_EQ(a.shown.rank_score, 25.0);
  EXPECT_DOUBLE_EQ(a.shown.xp_score, 0.0);  // xp_score is set by the pre-scoring
  EXPECT_EQ(a.shown.band, "scrapbook");

  ca_w::ChoiceSettings losing = s;
  losing.loss_weight = 3.0;
  const auto rejected = ca_w::weigh_candidate(weigh_fixture("r", ca_w::CandidateSource::Pool), losing, book,
                                              none, std::nullopt, {});
  const auto b = ca_w::weigh_candidate(weigh_fixture("hof", ca_w::CandidateSource::HallOfFame), s, book, none,
                                       std::nullopt, {});
  // Passed in the reverse of the expected order, so the result must come from the sorting. The 3
  // and the 40 are only handed through as counts.
  const auto choice = ca_w::finish_choice({rejected, b, a}, 3, 40);
  ASSERT_TRUE(choice.chosen);
  EXPECT_EQ(choice.chosen->shown.name, "strong");  // the scrapbook band ranks before "hof"
  ASSERT_EQ(choice.candidates.size(), 3u);
  EXPECT_EQ(choice.candidates[0].name, "strong");
  EXPECT_TRUE(choice.candidates[0].chosen);
  EXPECT_FALSE(choice.candidates[1].chosen);
  EXPECT_EQ(choice.candidates[2].name, "r");  // a negative EV orders last
  EXPECT_EQ(choice.considered, 3u);
  EXPECT_EQ(choice.pool_size, 40u);

  // With nothing but rejected candidates there is no pick, but the list still names them, so a
  // reader can see why.
  const auto none_left = ca_w::finish_choice({rejected}, 1, 0);
  EXPECT_FALSE(none_left.chosen);
  EXPECT_EQ(none_left.candidates.size(), 1u);
}

TEST(CounterattackChoice, PresortPutsFavouritesFirstAndKeepsN) {
  const sim_w::Buch book;
  const tovik_sf_lib::bot::arena_odds::FightCalibration none;
  ca_w::ChoiceSettings s;
  s.our_level = 100;
  auto fav = weigh_fixture("zed", ca_w::CandidateSource::Counterattack);
  fav.favourite = true;
  auto weak = weigh_fixture("weak", ca_w::CandidateSource::HallOfFame);
  weak.level = 50;
  auto strong = weigh_fixture("strong", ca_w::CandidateSource::HallOfFame);
  strong.level = 150;
  // "strong" stands first so that it can drop out only through its estimate: level 150 against our
  // 100 makes it the least likely win, and it is the one cut when three are kept.
  std::vector<ca_w::TargetCandidate> list = {strong, weak, fav,
                                             weigh_fixture("album", ca_w::CandidateSource::Pool, 1)};
  ca_w::presort_candidates(list, s, book, none, 3);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "zed");
  EXPECT_EQ(list[1].name, "album");  // the scrapbook band before "hof"
  EXPECT_EQ(list[2].name, "weak");   // the higher estimate
  // The estimate stays on the candidate after the sort.
  EXPECT_TRUE(list[2].pre_score.has_value());
}

}  // namespace
