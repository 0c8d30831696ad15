// A bot run through the engine for hours of its own clock against a fake world that changes only by
// what the bot does: every action goes out again only after something changed, and the counts of
// each command kind show the bot's real rhythm.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "app/bot/engine/engine.hpp"
#include "tests/support/fake_day.hpp"
#include "tests/support/wait_for.hpp"

namespace {

using namespace std::chrono_literals;
using tovik_sf_fake::AnswerBuilder;
using tovik_sf_fake::FakeWorld;
using tovik_sf_test::number_list;

struct RhythmDay : tovik_sf_test::TavernFakeDay {
  RhythmDay() {
    const auto t = now();
    AnswerBuilder login;
    // Idle, no thirst left, the calendar's next door tomorrow.
    login.add("characterstatus", number_list(23, {{8, 3}, {9, t + 86'400}}))
        .add("arcanetoilet", fmt::format("3/40/{}/1000", t))
        .add("toiletstate", "1/2/4")
        .add("smith", fmt::format("3/{}", t))
        .add("backpack", tovik_sf_test::items({{6, 1}, {3, 2}, {5, 3}, {6, 4}, {3, 5}}))
        .add("ownplayersaveequipment", number_list(19 * 10))
        // The Adventuromatic built, 6 Thirst for Adventure in its store that nothing refills.
        .add("owntower", number_list(476, {{448, 1}, {456, 1}, {467, t - 60}, {473, 6}, {474, 10}}));
    login.add("ownplayersavecharacter",
              number_list(60, {{1, 4711}, {3, 12}, {30, 10}, {31, 10}, {32, 10}, {33, 10}, {34, 10}}));
    game().set_resource(2, 2000);  // silver
    TavernFakeDay::login(game(), FakeWorld::kOfficialHost, login);
    config.auto_toilet = true;
    config.toilet_flush = true;
    config.toilet_wait_non_gem_until_23 = false;
    config.auto_underworld = true;
    config.auto_underworld_gather_tfa = true;
    config.auto_skills = true;
    config.save_money = false;
    config.auto_cityguard = true;
    config.auto_quest = false;
    config.blacksmith_dismantle = config.blacksmith_dismantle_on_non_full = true;
    config.auto_dungeon_portal = true;
    config.portal_after_quests = false;
    config.auto_calendar = true;
  }
  tovik_sf_fake::FakeGameServer& game() { return world.official(); }
};

// Commands that only read the world: asked again on their own clock.
bool reads_only(std::string_view command) {
  return command == "Poll" || command == "PlayerDungeonOpen";
}

TEST(BotRhythmIntegration, NoActionGoesOutAgainWhileTheWorldIsUnchanged) {
  RhythmDay day;
  constexpr auto kRun = 3h;
  const auto end = day.clock.system_now() + kRun;
  std::atomic<bool> done{false};
  day.clock.on_sleep = [&](auto) {
    if (day.clock.system_now() >= end) done = true;
  };
  tovik_sf_lib::AppState app;
  auto bot = tovik_sf_lib::bot::engine::start(
      day.config, day.slot, app.notifier(),
      tovik_sf_lib::bot::EngineEnv{&day.clock, &day.regs,
                                   tovik_sf_lib::files::fixed_data_folder(day.dir.path())});
  ASSERT_TRUE(tovik_sf_test::wait_for([&] { return done.load(); }, 300s));
  bot->cancel.request_stop();
  tovik_sf_lib::bot::engine::stop(*bot);

  std::map<std::string, std::size_t> counts;
  // The world as each command with its arguments last found it.
  std::map<std::string, std::uint64_t> last_seen;
  std::vector<std::string> repeated;
  for (const auto& request : day.game().requests()) {
    ++counts[request.command];
    if (reads_only(request.command)) continue;
    const std::string what = request.command + ":" + request.arguments;
    const auto [at, first] = last_seen.try_emplace(what, request.world_changes);
    if (!first && at->second == request.world_changes) repeated.push_back(what);
    at->second = request.world_changes;
  }
  std::string tally;
  for (const auto& [command, count] : counts)
    tally += fmt::format("{} {}\n", command, count);
  SCOPED_TRACE(tally);
  EXPECT_TRUE(repeated.empty()) << "sent again without a change: "
                                << fmt::format("{}", fmt::join(repeated, ", "));
  // The actions of the world above, each as often as it lets them.
  // The bag's five items, each gone once: to the toilet or to the smith (three charges).
  EXPECT_EQ(counts["PlayerToilettLoad"] + counts["PlayerItemMove"], 5u);
  EXPECT_LE(counts["PlayerToilettLoad"], 4u);  // the day's four sacrifices at most
  EXPECT_EQ(counts["UnderworldGather"], 1u);   // the store, once
  EXPECT_EQ(counts["PlayerWorkStart"], 1u);
  EXPECT_EQ(counts["PlayerPortalBattle"], 1u);
  EXPECT_GE(counts["PlayerAttributIncrease"], 1u);
  // The cycle's poll goes out every cycle; the dungeon refresh far less often.
  EXPECT_GT(counts["Poll"], 100u);
  EXPECT_LT(counts["PlayerDungeonOpen"] * 20, counts["Poll"]);
}

}  // namespace
