// The Hall-of-Fame crawl against a scripted game: pages by number, look-ups by name.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "app/bot/arena/scrapbook.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/bot/shared/arena_odds_marks.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace sb = tovik_sf_lib::bot::scrapbook;
namespace sc = tovik_sf_lib::bot::scrapbook_cache;
namespace gs = tovik_sf_core::gamestate;
namespace cmd = tovik_sf_core::command::cmd;
using tovik_sf_core::GameError;

constexpr char kCrawlKey[] = "https://s1.example.net/|Hero";

// Page p holds 51 rows of level `levels[p]`, named "p<page>_<i>", each in guild "G".
class CrawlGame {
 public:
  // A page number past the end of this vector has no rows, yet asking for it still succeeds.
  std::vector<std::uint32_t> levels;
  // Only the named look-ups fail. The request is noted in `looked_up` first, so refused names show
  // up there too.
  std::map<std::string, GameError> lookup_errors;
  std::vector<std::uint64_t> pages_asked;
  std::vector<std::string> looked_up;
  gs::GameState state;
  std::optional<GameError> page_error;
  bool answers_without_player = false;  // as a fake world that knows no players answers

  // Both callables capture `this`, so the game must outlive the session. The second hands out the
  // live `state`, which is how the crawl sees the rows and players that its commands have just
  // written. Any other command succeeds without effect.
  sb::CrawlSession session() {
    return {[this](const tovik_sf_core::command::Command& c) -> std::expected<void, GameError> {
              if (const auto* page = c.get_if<cmd::HallOfFamePage>()) return hof(page->page);
              if (const auto* view = c.get_if<cmd::ViewPlayer>()) return view_player(view->ident);
              return {};
            },
            [this]() -> const gs::GameState* { return &state; }};
  }

 private:
  // A refusal returns before the list is cleared, so the rows of the last good page stay in
  // `state`. A good answer replaces them and never appends.
  std::expected<void, GameError> hof(std::uint64_t page) {
    pages_asked.push_back(page);
    if (page_error) return std::unexpected(*page_error);
    state.hall_of_fames.players.clear();
    for (std::uint32_t i = 0; i < 51 && page < levels.size(); ++i) {
      gs::HallOfFamePlayer row;
      // Ranks count from 1 across pages: row 0 of page 7 is rank 7 * 51 + 1 = 358.
      row.rank = static_cast<std::uint32_t>(page * 51 + i + 1);
      row.name = "p" + std::to_string(page) + "_" + std::to_string(i);
      row.guild = "G";
      row.level = levels[page];
      state.hall_of_fames.players.push_back(row);
    }
    return {};
  }
  std::expected<void, GameError> view_player(const std::string& name) {
    looked_up.push_back(name);
    if (auto it = lookup_errors.find(name); it != lookup_errors.end()) return std::unexpected(it->second);
    if (answers_without_player) return {};
    gs::OtherPlayer player;
    player.name = name;
    // The id follows the number of look-ups so far, refused ones included, so no two inserted
    // players share one.
    player.player_id = static_cast<std::uint32_t>(1000 + looked_up.size());
    player.level = 100;
    // Five tens add up to the 50 that the probing test expects as `stats`.
    player.attribute_basis = {10, 10, 10, 10, 10};
    gs::Item hat;
    hat.typ = gs::ItemType::of(gs::ItemType::Kind::Hat);
    hat.model_id = 7;
    hat.color = 1;
    player.equipment[0] = hat;
    state.lookup.insert_player(player);
    return {};
  }
};

class ScrapbookCrawlTest : public ::testing::Test {
 protected:
  ScrapbookCrawlTest() {
    config_.scrapbook_shared_index = false;
    game_.state.character.level = 100;
    game_.state.character.rank = 1;
  }
  // The registries belong to the fixture, so caches, vanished names and tallies carry over from
  // one `crawl()` to the next within a test.
  sb::CrawlServices services() {
    return {regs_.hof_caches,     regs_.scrapbook_index, regs_.hof_names, regs_.vanished_names,
            regs_.decision_tally, regs_.log_gate,        std::nullopt,    nullptr,
            &regs_.day_marks};
  }
  std::expected<void, GameError> crawl(std::uint64_t min_spacing = 0) {
    auto session = game_.session();
    return regs_.hof_crawl.crawl_hall_of_fame(services(), kCrawlKey, session, config_, album_, min_spacing);
  }
  // The total is kept in step with the pages: ten levels make 510 players.
  void set_pages(std::vector<std::uint32_t> levels) {
    game_.levels = std::move(levels);
    game_.state.hall_of_fames.players_total = static_cast<std::uint32_t>(game_.levels.size() * 51);
  }
  // An outcome that was never counted reads as 0, so a test can ask for it without checking first.
  std::uint64_t tally(const std::string& outcome) {
    auto counts = regs_.decision_tally.decision_tally_snapshot();
    auto it = counts.find("scrapbook." + outcome);
    return it == counts.end() ? 0 : it->second;
  }

  // `regs_` is built from the folder and the clock, so both must be declared before it.
  tovik_sf_test::TempDir dir_;
  tovik_sf_test::FakeClock clock_;
  tovik_sf_lib::bot::Registries regs_{clock_, tovik_sf_lib::files::fixed_data_folder(dir_.path())};
  tovik_sf_lib::config::BotConfig config_;
  sc::IdentSet album_;
  CrawlGame game_;
};

TEST_F(ScrapbookCrawlTest, ProbingWalksTowardsTheBand) {
  // Ten pages, strongest first: level 100 (window 50..120) lies on page 7.
  set_pages({900, 800, 700, 600, 500, 400, 300, 100, 40, 20});
  config_.scrapbook_max_hof_lookups = 3;
  ASSERT_TRUE(crawl());
  // Rank 1 seeds page 0; the medians walk down: 0 -> 5 -> 7.
  EXPECT_EQ(game_.pages_asked, (std::vector<std::uint64_t>{0, 5, 7}));
  EXPECT_EQ(game_.looked_up, (std::vector<std::string>{"p7_0", "p7_1", "p7_2"}));
  EXPECT_EQ(tally("crawl_learned_something"), 1u);
  // Rows with a guild are cached from the page; the looked-up ones carry their idents.
  regs_.hof_caches.with_cache(kCrawlKey, [](const sc::HofCache& cache) {
    // All three pages asked for are cached whole, 3 * 51 = 153 rows, including pages 0 and 5,
    // which lie outside the level window.
    EXPECT_EQ(cache.players.size(), 3u * 51);
    EXPECT_EQ(cache.players.at("p7_0").idents.size(), 1u);
    EXPECT_EQ(cache.players.at("p7_0").stats, 50u);
    // The limit of three look-ups was used up by p7_0 to p7_2, so this row has only what the page
    // told.
    EXPECT_TRUE(cache.players.at("p7_3").idents.empty());
  });
}

TEST_F(ScrapbookCrawlTest, SpacingSaturationAndRefusals) {
  set_pages({900, 900, 900, 900, 900, 900, 900, 900});  // nobody anywhere near level 100
  ASSERT_TRUE(crawl(25));
  const auto first = game_.pages_asked.size();
  // At most the starting page and six probes.
  EXPECT_LE(first, 7u);
  clock_.advance(std::chrono::seconds(10));
  ASSERT_TRUE(crawl(25));
  EXPECT_EQ(game_.pages_asked.size(), first) << "within the spacing";

  // Six probes that find nothing mark the band saturated for 300 s at this level.
  set_pages(std::vector<std::uint32_t>(100, 900));
  game_.pages_asked.clear();
  // The remembered pages go together with the list of requests, so the count below belongs to the
  // new ranking of 100 pages alone.
  regs_.hof_caches.with_cache(kCrawlKey, [](sc::HofCache& cache) { cache.pages.clear(); });
  clock_.advance(std::chrono::seconds(30));
  ASSERT_TRUE(crawl());
  EXPECT_EQ(game_.pages_asked.size(), 7u);
  EXPECT_EQ(tally("crawl_found_nothing_new"), 1u);
  // The clock has not moved since the last run, so the hold is still on and the run ends before it
  // asks for a page.
  ASSERT_TRUE(crawl());
  EXPECT_EQ(tally("crawl_skipped_band_saturated"), 1u);
  EXPECT_EQ(game_.pages_asked.size(), 7u);
  // The hold must be over first, or the crawl would be skipped and never meet the page errors set
  // below.
  clock_.advance(std::chrono::seconds(300));
  game_.page_error = GameError::server_error("not now");
  EXPECT_TRUE(crawl()) << "a refused page ends the run without failing";
  // Unlike a refusal by the server, a lost connection is passed on to the caller.
  game_.page_error = GameError::connection_error();
  EXPECT_FALSE(crawl());
}

TEST_F(ScrapbookCrawlTest, RateBucketAndVanishedPlayers) {
  using namespace std::chrono_literals;
  // The bucket starts full: 60 calls pass without the clock moving, and the next one is refused.
  // At 60 a minute, one second brings back one token.
  for (int i = 0; i < 60; ++i)
    EXPECT_TRUE(regs_.hof_crawl.crawl_rate_allow("k", 60));
  EXPECT_FALSE(regs_.hof_crawl.crawl_rate_allow("k", 60));
  clock_.advance(1s);
  EXPECT_TRUE(regs_.hof_crawl.crawl_rate_allow("k", 60));
  EXPECT_TRUE(regs_.hof_crawl.crawl_rate_allow("one", 1));
  // At one a minute a token takes 60 s, so 59 s is too early and 61 s is enough.
  clock_.advance(59s);
  EXPECT_FALSE(regs_.hof_crawl.crawl_rate_allow("one", 1));
  clock_.advance(2s);
  EXPECT_TRUE(regs_.hof_crawl.crawl_rate_allow("one", 1));
  EXPECT_TRUE(regs_.hof_crawl.crawl_rate_allow("free", 0));

  set_pages({100});
  // The name is marked as vanished by the error's message, which is found here in capitals and in
  // the middle of a longer text.
  game_.lookup_errors.emplace("p0_0", GameError::server_error("Error: PLAYER NOT FOUND in this world"));
  game_.lookup_errors.emplace("p0_1", GameError::connection_error());
  config_.scrapbook_max_hof_lookups = 2;
  ASSERT_TRUE(crawl());
  // Failed look-ups do not count towards the limit of two, so four are sent to get two answers.
  // The connection error on p0_1 does not end the run either, as it would for a page.
  EXPECT_EQ(game_.looked_up, (std::vector<std::string>{"p0_0", "p0_1", "p0_2", "p0_3"}));
  EXPECT_TRUE(regs_.vanished_names.is_vanished(kCrawlKey, "p0_0"));
  EXPECT_FALSE(regs_.vanished_names.is_vanished(kCrawlKey, "p0_1"));
  regs_.hof_caches.with_cache(kCrawlKey, [](const sc::HofCache& cache) {
    // A vanished name leaves the cache, while one whose look-up merely failed stays and can be
    // tried again.
    EXPECT_FALSE(cache.players.contains("p0_0"));
    EXPECT_TRUE(cache.players.contains("p0_1"));
  });
}

TEST_F(ScrapbookCrawlTest, PlayersTheLookUpTableHoldsCostNoCommandAndNoToken) {
  set_pages({100});
  for (int i = 0; i < 4; ++i) {
    gs::OtherPlayer known;
    known.name = "p0_" + std::to_string(i);
    known.player_id = static_cast<std::uint32_t>(500 + i);
    known.level = 100;
    game_.state.lookup.insert_player(known);
  }
  // Rate and limit are both two. Had the four known players used up either, p0_4 and p0_5 could
  // not both have been asked.
  config_.scrapbook_crawl_requests_per_min = 2;
  config_.scrapbook_max_hof_lookups = 2;
  ASSERT_TRUE(crawl());
  EXPECT_EQ(game_.looked_up, (std::vector<std::string>{"p0_4", "p0_5"}));
}

TEST_F(ScrapbookCrawlTest, ALookUpAnsweredWithoutThePlayerIsNotSentAgainThatDay) {
  set_pages({100});
  config_.scrapbook_max_hof_lookups = 3;
  game_.answers_without_player = true;
  for (int crawl_number = 0; crawl_number < 4; ++crawl_number) {
    ASSERT_TRUE(crawl());
    clock_.advance(std::chrono::seconds(301));  // past the hold of a band that gave nothing
  }
  std::map<std::string, int> times;
  for (const auto& name : game_.looked_up)
    ++times[name];
  // Four runs of three look-ups each. Twelve requests with no name twice means that each run moved
  // on to new names.
  EXPECT_EQ(game_.looked_up.size(), 12u);
  for (const auto& [name, n] : times)
    EXPECT_EQ(n, 1) << name;
  clock_.advance(std::chrono::hours(24));
  ASSERT_TRUE(crawl());
  EXPECT_EQ(times.count(game_.looked_up.back()), 1u) << "a new day asks the first names again";
}

TEST(ScrapbookCrawlStart, SeedsTheCursorOnce) {
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock;
  sc::HofCacheRegistry caches(clock, tovik_sf_lib::files::fixed_data_folder(dir.path()));
  sb::HofCrawl crawl(clock);
  // Rank 52 is the first row of the second page: (52 - 1) / 51 = 1. Rank 0 gives page 0 instead of
  // wrapping below zero, and rank 100,000 is held to the last of the ten pages. In the second call
  // for "a", rank 500 would seed page 9, but the cursor goes from 1 to 2.
  EXPECT_EQ(crawl.crawl_start_page(caches, "a", 52, 10), 1u);
  EXPECT_EQ(crawl.crawl_start_page(caches, "b", 1, 10), 0u);
  EXPECT_EQ(crawl.crawl_start_page(caches, "c", 0, 10), 0u);
  EXPECT_EQ(crawl.crawl_start_page(caches, "d", 100'000, 10), 9u);
  // Seeded once: the next run walks on from the cursor.
  EXPECT_EQ(crawl.crawl_start_page(caches, "a", 500, 10), 2u);
}

}  // namespace
