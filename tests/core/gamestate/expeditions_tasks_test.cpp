/*
 * Feeds short hand-written server answers to a GameState and checks what it stores for expeditions
 * and for daily and event tasks, then checks two queries that derive a status from stored times.
 * Odd values are mixed with good ones, so results are judged by the stored fields, the text of a
 * returned error and the number of matching log lines. Answers within a test build on the same
 * state, so their order matters.
 */
#include <gtest/gtest.h>

#include "core/gamestate/mod.hpp"
#include "core/response.hpp"
#include "tests/fakes/answer_builder.hpp"
#include "tests/support/answer.hpp"
#include "tests/support/log_capture.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using tovik_sf_test::LogCapture;
using tovik_sf_test::number_list;

using tovik_sf_test::answer;

TEST(Expeditions, OffersStateBossHalftimeEncounters) {
  LogCapture logs;
  GameState s;
  // Seventeen numbers make two expeditions of eight with one left over, which brings the size
  // warning. The -1 in the thirst position of the second comes out as 600 seconds.
  ASSERT_TRUE(s.apply_response(answer("expeditions:21/0/0/0/3/0/900/1/5000/0/0/0/22/1/-1/7/1")));
  ASSERT_EQ(s.tavern.expeditions.available.size(), 2u);
  EXPECT_EQ(s.tavern.expeditions.available[0],
            (AvailableExpedition{ExpeditionThing::Bait, 900, Location::EvernightForest,
                                 Location::SprawlingJungle, ExpeditionSpecial::Egg}));
  EXPECT_EQ(s.tavern.expeditions.available[1].thirst_for_adventure_sec, 600u);
  EXPECT_EQ(logs.count("Available expeditions have weird size:"), 1u);
  EXPECT_EQ(logs.count("Expedition target 5000 is not in ExpeditionThing yet"), 1u);
  // A fresh state meets the same unknown target, yet the count stays at 1, so the warning is not
  // repeated for a new GameState.
  GameState other;
  ASSERT_TRUE(other.apply_response(answer("expeditions:5000/0/0/0/1/1/1/0")));
  EXPECT_EQ(logs.count("Expedition target 5000 is not in ExpeditionThing yet"), 1u);

  // Sixteen numbers end just before the one that "exp busy" needs. The answer fails, but the
  // fields read earlier are already stored: 3 at position 0 is the floor, and 300 at position 7 is
  // kept as 100.
  auto state = s.apply_response(
      answer("expeditionstate:" + number_list(16, {{0, 3}, {2, 4}, {3, 42}, {7, 300}, {9, 11}})));
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().static_text(), "exp busy");
  const auto& e = *s.tavern.expeditions.active;
  EXPECT_EQ(e.target_thing, ExpeditionThing::Donkey);
  EXPECT_EQ(e.target_current, 100);
  EXPECT_EQ(e.current_floor, 3);
  ASSERT_TRUE(s.apply_response(answer("expeditionstate:" + number_list(17, {{9, 11}, {10, 7}, {13, 0}}))));
  EXPECT_EQ(s.tavern.expeditions.active->items[0], ExpeditionThing::ToiletPaper);
  EXPECT_EQ(s.tavern.expeditions.active->items[1], ExpeditionThing::Unknown);
  EXPECT_EQ(logs.count("Unknown item: 7"), 1u);

  // The boss id is sent negative and stored as 205, while the halftime id 17 is stored as -17.
  // After that id, 4/5 forms one reward and 3 has no partner. The crossroad pairs are 42/3 and
  // 7/1, and the spare 9 brings the warning.
  ASSERT_TRUE(s.apply_response(
      answer("expeditionmonster:-205/300&expeditionhalftime:17/4/5/3&expeditioncrossroad:42/3/7/1/9")));
  const auto& a = *s.tavern.expeditions.active;
  EXPECT_EQ(a.boss, (ExpeditionBoss{205, 3}));
  EXPECT_EQ(a.halftime_for_boss_id, -17);
  ASSERT_EQ(a.rewards.size(), 1u);
  EXPECT_EQ(a.rewards[0].typ.kind, RewardType::Kind::Silver);
  ASSERT_EQ(a.encounters.size(), 2u);
  EXPECT_EQ(a.encounters[0], (ExpeditionEncounter{ExpeditionThing::Donkey, 3}));
  EXPECT_EQ(a.encounters[1].typ, ExpeditionThing::Unknown);
  EXPECT_EQ(logs.count("weird encounters"), 1u);
}

TEST(Tasks, ListsThemesAndChests) {
  LogCapture logs;
  GameState s;
  // The daily list has one leading number, 9, before its groups of four: 30/1/5/2, 52/0/-1/3 and
  // 137/0/0/0. The event list starts with its first group at once.
  ASSERT_TRUE(
      s.apply_response(answer("dailytasklist:9/30/1/5/2/52/0/-1/3/137/0/0/0&eventtasklist:113/0/1/1&"
                              "dailytaskrewardpreview:1/200/2/4/500/3/10/0/50/-1/1/10/0/0/0&"
                              "eventtaskinfo:0/0/19")));
  const auto& daily = s.specials.tasks.daily;
  ASSERT_EQ(daily.tasks.size(), 3u);
  EXPECT_EQ(daily.tasks[0].typ, TaskType::TravelTo);
  EXPECT_EQ(daily.tasks[0].payload, static_cast<std::uint8_t>(Location::SplitCanyon));
  EXPECT_EQ(daily.tasks[1].typ, TaskType::WinFightsAgainst);
  EXPECT_EQ(daily.tasks[1].payload, static_cast<std::uint8_t>(Class::Druid));
  // The target is unsigned, so the -1 that was sent wraps to the largest 64-bit value.
  EXPECT_EQ(daily.tasks[1].target, 18446744073709551615u);
  EXPECT_EQ(daily.tasks[2].typ, TaskType::Unknown);
  EXPECT_EQ(logs.count("Unknown task: [137, 0, 0, 0] 137"), 1u);
  EXPECT_EQ(s.specials.tasks.event.tasks[0].typ, TaskType::FeedPetType);
  EXPECT_EQ(s.specials.tasks.event.tasks[0].payload, static_cast<std::uint8_t>(HabitatType::Light));
  // The first chest uses seven numbers: opened 1, 200 points, count 2, then the pairs 4/500 and
  // 3/10. The second therefore starts at 0/50/-1.
  EXPECT_TRUE(daily.rewards[0].opened);
  EXPECT_EQ(daily.rewards[0].required_points, 200u);
  ASSERT_EQ(daily.rewards[0].rewards.size(), 2u);
  EXPECT_EQ(daily.rewards[0].rewards[0], (Reward{RewardType{RewardType::Kind::Silver}, 500}));
  EXPECT_EQ(daily.rewards[1].rewards.size(), 0u);  // count -1: a default chest
  EXPECT_EQ(logs.count("Bad task rewards"), 2u);   // the third chest reads from the same place
  EXPECT_EQ(s.specials.tasks.event.theme, EventTheme::Unknown);
  EXPECT_EQ(reward_type_from(31).mount, command::Mount::Horse);
  EXPECT_EQ(reward_type_from(22).kind, RewardType::Kind::Gem);

  GameState empty;
  auto r = empty.apply_response(answer("dailytasklist:"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().static_text(), "daily tasks");
}

}  // namespace
}  // namespace tovik_sf_core::gamestate

namespace tovik_sf_core::gamestate {
namespace {

TEST(Queries, HellevatorAndExpeditionStages) {
  using namespace std::chrono_literals;
  const LocalTime start{std::chrono::seconds(1'700'000'000)};
  Hellevator h;
  h.start = start;
  h.end = start + 24h;
  // Both ends of the event are exclusive: one second after the start it can be entered, but the
  // exact start and the exact end count as not available.
  EXPECT_EQ(hellevator_status(h, start + 1s), HellevatorStatus::NotEntered);
  EXPECT_EQ(hellevator_status(h, start), HellevatorStatus::NotAvailable);
  EXPECT_EQ(hellevator_status(h, start + 24h), HellevatorStatus::NotAvailable);
  h.active.emplace().current_floor = 3;
  EXPECT_EQ(hellevator_status(h, start + 1h), HellevatorStatus::Climbing);
  // Thirty hours is past the end at 24 but before the collection limit at 48, so the reward can be
  // claimed until has_final_reward is set.
  h.collect_time_end = start + 48h;
  EXPECT_EQ(hellevator_status(h, start + 30h), HellevatorStatus::RewardClaimable);
  h.active->has_final_reward = true;
  EXPECT_EQ(hellevator_status(h, start + 30h), HellevatorStatus::NotAvailable);

  Expedition e;
  // The busy time is checked before the encounters are offered: with the same stage 4 and floor 9,
  // one second before busy_until gives Waiting and one second after gives Encounters. Floor 10
  // ends the expedition.
  e.floor_stage = 4;
  e.busy_until = start;
  e.current_floor = 10;
  EXPECT_EQ(expedition_stage(e, start + 1s).kind, ExpeditionStage::Kind::Finished);
  e.current_floor = 9;
  EXPECT_EQ(expedition_stage(e, start + 1s).kind, ExpeditionStage::Kind::Encounters);
  EXPECT_EQ(expedition_stage(e, start - 1s).kind, ExpeditionStage::Kind::Waiting);
  e.floor_stage = 7;
  EXPECT_EQ(expedition_stage(e, start).kind, ExpeditionStage::Kind::Unknown);
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
