/*
 * Checks the in-memory waiting times at their exact edges on a fake clock. Cooldowns stores only
 * when a key was marked and leaves the length of the wait to the reader, while Claims and Refusals
 * have fixed waits of an hour and ten minutes. In all of them a wait is over once its full length
 * has passed. event_tasks_active keeps no state and judges a time window from its arguments.
 */
#include "app/bot/registries/cooldowns.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_clock.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tovik_sf_lib::bot::cooldowns;

TEST(Cooldowns, ActiveForTheCallersWindow) {
  tovik_sf_test::FakeClock clock;
  Cooldowns cooldowns(clock);
  EXPECT_FALSE(cooldowns.cooldown_active("srv|a|dungeon_fight", 900s));
  cooldowns.cooldown_mark("srv|a|dungeon_fight");
  EXPECT_TRUE(cooldowns.cooldown_active("srv|a|dungeon_fight", 900s));
  // One nanosecond short of 900 seconds; the next step lands on the limit itself, where the
  // cooldown is already over.
  clock.advance(899s + 999999999ns);
  EXPECT_TRUE(cooldowns.cooldown_active("srv|a|dungeon_fight", 900s));  // 899.999999999 s
  clock.advance(1ns);
  EXPECT_FALSE(cooldowns.cooldown_active("srv|a|dungeon_fight", 900s));
  // The same mark is over for a window of 900 s and still active for 1800 s, so an expired answer
  // must not delete the mark.
  EXPECT_TRUE(cooldowns.cooldown_active("srv|a|dungeon_fight", 1800s));
  cooldowns.cooldown_remove("srv|a|dungeon_fight");
  EXPECT_FALSE(cooldowns.cooldown_active("srv|a|dungeon_fight", 1800s));
}

TEST(Cooldowns, OldMarksArePrunedAndAFullMapEmptied) {
  tovik_sf_test::FakeClock clock;
  Cooldowns cooldowns(clock);
  cooldowns.cooldown_mark("old");
  clock.advance(1s);
  cooldowns.cooldown_mark("younger");
  clock.advance(21599s);                               // "old" is 21,600 s old, "younger" 21,599 s
  EXPECT_TRUE(cooldowns.cooldown_active("old", 24h));  // reading never prunes
  // Marking any key drops marks that are 21,600 seconds (six hours) old or more. "old" goes, and
  // "younger", one second short of that, stays.
  cooldowns.cooldown_mark("other");
  EXPECT_FALSE(cooldowns.cooldown_active("old", 24h));
  EXPECT_TRUE(cooldowns.cooldown_active("younger", 24h));

  // The clock stands still while this map fills, so no mark is old enough to prune. One key beyond
  // kMaxCooldowns then clears the map and leaves just "last".
  Cooldowns full(clock);
  for (std::size_t i = 0; i < kMaxCooldowns; ++i)
    full.cooldown_mark("k" + std::to_string(i));
  EXPECT_TRUE(full.cooldown_active("k0", 1s));
  full.cooldown_mark("last");
  EXPECT_TRUE(full.cooldown_active("last", 1s));
  EXPECT_FALSE(full.cooldown_active("k4999", 24h));
  EXPECT_FALSE(full.cooldown_active("k0", 24h));
}

// The wait belongs to the pair of account and id, so another id or another account is free at
// once. It ends at 3,600 s: 3,599.9 s is still waiting.
TEST(Claims, AnAttemptWaitsAnHourPerId) {
  tovik_sf_test::FakeClock clock;
  Claims claims(clock);
  claims.mark_claim_attempt("srv|a", 17);
  EXPECT_TRUE(claims.claim_cooldown_active("srv|a", 17));
  EXPECT_FALSE(claims.claim_cooldown_active("srv|a", 18));
  EXPECT_FALSE(claims.claim_cooldown_active("srv|b", 17));
  clock.advance(3599900ms);
  EXPECT_TRUE(claims.claim_cooldown_active("srv|a", 17));
  clock.advance(100ms);
  EXPECT_FALSE(claims.claim_cooldown_active("srv|a", 17));
}

// The position is kept by the caller and moves past each entry looked at, so repeated calls walk
// the list once. Entry 1 is skipped as claimed and entry 2 because its attempt is only ten minutes
// old, so the first call returns 3 and leaves position 3.
TEST(Claims, NextReadyClaimableSkipsClaimedAndWaitingEntries) {
  tovik_sf_test::FakeClock clock;
  Claims claims(clock);
  claims.mark_claim_attempt("srv|a", 2);
  clock.advance(10min);
  const std::vector<Claimable> entries = {{1, 2}, {2, 0}, {3, 1}, {4, 0}};
  std::size_t position = 0;
  EXPECT_EQ(claims.next_ready_claimable(entries, position, "srv|a"), 3);
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(claims.next_ready_claimable(entries, position, "srv|a"), 4);
  EXPECT_EQ(claims.next_ready_claimable(entries, position, "srv|a"), std::nullopt);
  EXPECT_EQ(position, 4u);
}

TEST(Refusals, MarkIsRecentForTenMinutes) {
  tovik_sf_test::FakeClock clock;
  Refusals refusals(clock);
  EXPECT_FALSE(refusals.recent("srv|a"));
  refusals.mark_recent("srv|a");
  clock.advance(599s);
  EXPECT_TRUE(refusals.recent("srv|a"));
  EXPECT_FALSE(refusals.recent("srv|b"));
  clock.advance(1s);
  EXPECT_FALSE(refusals.recent("srv|a"));
}

// The start is inclusive and the end exclusive: a window opening now is active, one ending now is
// not. A missing bound leaves that side open, but a task that is not listed is never active.
TEST(EventTasks, ActiveWhileListedAndInsideTheWindow) {
  const auto now = tovik_sf_test::FakeClock::default_start();
  EXPECT_TRUE(event_tasks_active(true, now - 1h, std::nullopt, now));
  EXPECT_TRUE(event_tasks_active(true, std::nullopt, now + 1h, now));
  EXPECT_TRUE(event_tasks_active(true, now, now + 1s, now));
  EXPECT_FALSE(event_tasks_active(true, now - 1h, now - 1s, now));
  EXPECT_FALSE(event_tasks_active(true, now - 1h, now, now));
  EXPECT_FALSE(event_tasks_active(true, now + 1s, std::nullopt, now));
  EXPECT_FALSE(event_tasks_active(false, std::nullopt, std::nullopt, now));
}

}  // namespace
