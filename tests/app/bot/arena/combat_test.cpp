/*
 * Checks the rules of the arena module that need no game session: the order of its goals, the
 * sentence and the JSON that show a decision, and the marks that make it wait. The marks and
 * decisions live in a CombatDecisions store, filed by character key. The store gets a fake clock,
 * so a wait ends only when a test advances the time, and each check depends on the marks and
 * advances before it.
 */
#include "app/bot/arena/combat.hpp"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace cb = tovik_sf_lib::bot::combat;
namespace ca = tovik_sf_lib::bot::counterattack;
namespace cfg = tovik_sf_lib::config;

TEST(CombatGoals, OrderBySwitches) {
  // The xp goal appears only with xp_first, and "after" moves it ahead of scrapbook. With
  // "highest" on, hof and scrapbook swap places.
  const struct {
    bool xp_first, after, highest;
    std::vector<std::string> want;
  } cases[] = {
      {true, true, false, {"xp", "scrapbook", "hof"}},  {false, true, false, {"scrapbook", "hof"}},
      {true, false, false, {"scrapbook", "xp", "hof"}}, {true, true, true, {"xp", "hof", "scrapbook"}},
      {false, true, true, {"hof", "scrapbook"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cb::goal_order(c.xp_first, c.after, c.highest), c.want);
  cfg::BotConfig config;
  config.scrapbook_after_xp_wins = false;
  config.arena_target = cfg::ArenaTarget::HighestRank;  // needs after_xp_wins to count
  // The second argument drops the xp goal when it is false, even though the configuration stays
  // the same.
  EXPECT_EQ(cb::goal_order_for(config, true), (std::vector<std::string>{"scrapbook", "xp", "hof"}));
  EXPECT_EQ(cb::goal_order_for(config, false), (std::vector<std::string>{"scrapbook", "hof"}));
}

// Each step takes away the reason that applied before, so the next rule gets its turn: favourite,
// missing items, rank gain and last the source.
TEST(CombatDescribe, FirstRuleThatApplies) {
  ca::TargetCandidate c;
  c.name = "Bob";
  c.favourite = true;
  c.missing = 3;
  // The chance is shown in whole percent, so 0.674 becomes 67%.
  EXPECT_EQ(cb::describe_choice(c, true, 0.674), "Bob is on the favourites list: 67% to win.");
  c.favourite = false;
  EXPECT_EQ(cb::describe_choice(c, true, 0.5), "Bob is carrying 3 items we do not own: 50% to win.");
  c.missing = 1;
  EXPECT_EQ(cb::describe_choice(c, true, 0.5), "Bob is carrying one item we do not own. 50% to win.");
  c.missing = 0;
  c.rank_gain = 4;
  EXPECT_EQ(cb::describe_choice(c, true, 0.5),
            "Bob sits 4 place(s) above us in the Hall of Fame. 50% to win.");
  c.rank_gain = 0;
  c.source = ca::CandidateSource::Arena;
  EXPECT_EQ(cb::describe_choice(c, true, 0.5),
            "Nobody is carrying anything new, so this one is for the daily XP. 50% to win.");
  c.source = ca::CandidateSource::Pool;
  EXPECT_EQ(cb::describe_choice(c, true, 0.5),
            "Nothing to collect and no ground to gain, but the cooldown expires either way. 50% to win.");
}

TEST(CombatDecisionJson, KeysInOrder) {
  cb::CombatDecision d;
  d.at = 5;
  d.outcome = "fight";
  cb::CombatCandidate c;
  c.name = "x";
  c.class_name = "Mage";
  // Model 7, colour 1, class 255 and type 3: the dump below shows the 255 as a null class and the
  // 3 as BreastPlate.
  c.missing_items.push_back({7, 1, 255, 3});
  d.candidates.push_back(c);
  d.last_won = true;
  // Ordered JSON keeps the keys as they stand in the text; the plain type would sort them and hide
  // a change of order.
  const auto j = nlohmann::ordered_json::parse(cb::combat_decision_json(d));
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items())
    keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "at", "outcome", "reason", "candidates", "considered", "paying_mushroom", "floor_pct",
                      "soft_floor_pct", "weight_item", "weight_xp", "weight_rank", "xp_fights_left", "order",
                      "pool_size", "revived", "cooldown_until", "last_target", "last_won"}));
  EXPECT_EQ(
      j["candidates"][0].dump(),
      R"({"name":"x","level":0,"source":"","band":"","missing":0,"rank_gain":0,"favourite":false,)"
      R"("win_chance":0.0,"sim_chance":0.0,"expected_honour":0.0,"class":"Mage","record_fights":0,)"
      R"("record_wins":0,"item_score":0.0,"xp_score":0.0,"rank_score":0.0,"base":0.0,"value":0.0,)"
      R"("chosen":false,"rejected":null,"missing_items":[{"class":null,"typ":"BreastPlate","model_id":7,"color":1}]})");
  // A time that was not set is written as null, so the key is still there for a reader.
  EXPECT_EQ(j["cooldown_until"], nullptr);
  EXPECT_EQ(j["last_won"], true);
}

TEST(CombatMarks, ViewerHoldsFor180Seconds) {
  using namespace std::chrono_literals;
  tovik_sf_test::FakeClock clock;
  cb::CombatDecisions store(clock);
  EXPECT_FALSE(store.decision_viewed_recently("k"));
  store.note_viewed("k");
  clock.advance(179s);
  EXPECT_TRUE(store.decision_viewed_recently("k"));
  // The limit is exclusive: at exactly 180 s the viewer no longer counts.
  clock.advance(1s);
  EXPECT_FALSE(store.decision_viewed_recently("k"));
}

TEST(CombatMarks, NobodyWaitsDoubleThenCap) {
  using namespace std::chrono_literals;
  tovik_sf_test::FakeClock clock;
  cb::CombatDecisions store(clock);
  // The wait doubles from 90 s, and the fourth would be 720 s but is capped at 600 s. The series
  // goes on only if the next mark comes within twice the last wait, which advancing by one wait
  // respects.
  const std::chrono::seconds waits[] = {90s, 180s, 360s, 600s, 600s};
  for (const auto want : waits) {
    store.mark_nobody_at_all("k", 1200, 300);
    EXPECT_EQ(store.nobody_wait("k"), want);
    EXPECT_TRUE(store.nobody_mark_active("k", 1200, 300));
    clock.advance(want);  // within the grace limit of this mark
  }
  store.mark_nobody_at_all("k", 1200, 300);
  // A mark holds only for the rank and level it was set with; a change in either lets the search
  // start at once.
  EXPECT_FALSE(store.nobody_mark_active("k", 1201, 300));
  EXPECT_FALSE(store.nobody_mark_active("k", 1200, 301));
  store.mark_nobody_at_all("k", 1201, 300);  // another rank starts again
  EXPECT_EQ(store.nobody_wait("k"), 90s);
  clock.advance(181s);  // past the 90 s mark's grace of 180 s
  store.mark_nobody_at_all("k", 1201, 300);
  EXPECT_EQ(store.nobody_wait("k"), 90s);

  // Goes straight to 600 s, without the doubling series.
  store.mark_nothing_worth_it("k", 1201, 300);
  EXPECT_EQ(store.nobody_wait("k"), 600s);
  store.mark_nobody_at_all("k", 1201, 300);  // a series only follows nobody-at-all marks
  EXPECT_EQ(store.nobody_wait("k"), 90s);
  store.clear_nobody_mark("k");
  EXPECT_FALSE(store.nobody_wait("k"));
}

TEST(CombatMarks, NoneWorthAMushroomWaitsForTheFreeFight) {
  using namespace std::chrono_literals;
  tovik_sf_test::FakeClock clock;
  cb::CombatDecisions store(clock);
  // The last argument is the time to the free fight in seconds: 120 is used as it is, 900 is cut
  // to 600, an unknown time gives 600, and 0 leaves no active mark.
  store.mark_none_worth_a_mushroom("k", 1, 1, 120);
  EXPECT_EQ(store.nobody_wait("k"), 120s);
  store.mark_none_worth_a_mushroom("k", 1, 1, 900);
  EXPECT_EQ(store.nobody_wait("k"), 600s);
  store.mark_none_worth_a_mushroom("k", 1, 1, std::nullopt);
  EXPECT_EQ(store.nobody_wait("k"), 600s);
  store.mark_none_worth_a_mushroom("k", 1, 1, 0);
  EXPECT_FALSE(store.nobody_mark_active("k", 1, 1));
}

TEST(CombatStore, WaitingDecisionReplacesTheLastOne) {
  tovik_sf_test::FakeClock clock;
  tovik_sf_test::TempDir dir;
  tovik_sf_lib::bot::scrapbook_cache::HofCacheRegistry caches(clock,
                                                              [&] { return std::optional(dir.path()); });
  cb::CombatDecisions store(clock);
  cb::CombatDecision fought;
  fought.outcome = "fight";
  store.store_combat_decision("k", fought);
  // Builds a whole new decision from the values given and fills in the time and the weights
  // itself, which is why weight_rank is 25 below.
  store.record_waiting_decision(caches, "k", "waiting", "later", 42);
  const auto d = store.combat_decision("k");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->outcome, "waiting");
  EXPECT_EQ(d->reason, "later");
  EXPECT_EQ(d->cooldown_until, 42);
  EXPECT_EQ(d->at, 1'704'067'200);
  EXPECT_EQ(d->weight_rank, 25);
  EXPECT_TRUE(d->candidates.empty());
  EXPECT_FALSE(store.combat_decision("other"));
}

}  // namespace
