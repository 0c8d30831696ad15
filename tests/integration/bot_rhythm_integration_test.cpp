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
using tovik_sf_test::socketed_item;

// How the world answers in one run.
enum class Answers {
  Unchanged,     // as the game would, changing only what the bot does
  Unreadable,    // every action's answer cannot be read
  RunningClock,  // every answer carries the server's time stamp, which runs on
  AtWork,        // the character starts out on a city-guard shift that has ended
  LeftAsItWas,   // every action's answer is read and accepted and changes nothing
  // As LeftAsItWas, and every answer carries the whole world again under a server clock whose
  // offset moves by a second now and then, as the trip's length moves it
  ShiftingClock,
};

// Commands that only read the world, and the logins the engine keeps its session with: asked again on
// their own clock.
bool reads_only(std::string_view command) {
  return command == "Poll" || command == "PlayerDungeonOpen" || command == "AccountLogin" ||
         command == "SFAccountCharLogin" || command == "WorldBossEventPoll" || command == "WorldBossEnter";
}

// The parts of the world (tests/fakes/game_server's names) each action changes; an action not named
// here is judged by the whole world.
const std::map<std::string, std::vector<std::string>, std::less<>> kChanges = {
    {"PlayerToilettLoad", {"backpack", "arcanetoilet", "toiletstate"}},
    {"PlayerToilettFlush", {"arcanetoilet"}},
    {"PlayerToilettWash", {"backpack"}},
    {"PlayerItemMove",
     {"backpack", "ownplayersaveequipment", "storeitemsshakes", "storeitemsfidget", "smith", "resources"}},
    {"UnderworldGather", {"owntower", "resources", "characterstatus"}},
    {"UnderworldUpgradeUnit", {"underworldupgradeprice", "owntower", "resources"}},
    {"UnderworldBuildStart", {"owntower", "resources"}},
    {"UnderworldBuildFinished", {"owntower"}},
    {"FortressBuildStart", {"fortress", "resources"}},
    {"FortressBuildFinished", {"fortress"}},
    {"FortressBuildUnitStart", {"fortressunits", "resources"}},
    {"FortressGemstoneStart", {"fortress"}},
    {"FortressGemstoneFinished", {"fortress", "backpack"}},
    {"PlayerAttributIncrease", {"ownplayersavecharacter", "resources"}},
    {"PlayerWorkStart", {"characterstatus", "resources"}},
    {"PlayerWorkFinished", {"characterstatus", "resources"}},
    {"RollDice", {"dice", "dicestatus", "dicereward", "resources"}},
    {"PlayerOpenCalender", {"characterstatus"}},
    {"WorldBossOpenChest", {"wbcharacter", "wbdailychests", "resources"}},
    {"WorldBossUpgradeUnlock", {"wbupgrade", "resources"}},
    // FortressUpgrade (a unit's level) is judged by the whole world: the fake does not raise units.
};

// How often the parts `command` changes had changed when `request` came.
std::uint64_t changes_seen(const tovik_sf_fake::GameRequest& request) {
  const auto parts = kChanges.find(request.command);
  if (parts == kChanges.end()) return request.world_changes;
  std::uint64_t sum = 0;
  for (const auto& part : parts->second)
    if (const auto found = request.part_changes.find(part); found != request.part_changes.end())
      sum += found->second;
  return sum;
}

// The character's world: idle (or just off a two-hour shift), no thirst left, the calendar's next
// door tomorrow, a bag of five items (one with a gem in its socket), a hat worn with an empty
// socket, a toilet, a smith with three charges, the magic shop's large potions of every kind, the
// underworld's Adventuromatic with 6 Thirst for Adventure in its store that nothing refills and its
// buildings free to go up; at level 30 the fortress is open, its buildings up, with room for units
// in the barracks, the mages' tower and the archery guild, and a gem mine with no search running;
// the day's ten dice games; the world boss's battle with loot waiting and two daily chests; a
// feature to unlock.
AnswerBuilder world_of(Answers answers, std::int64_t t) {
  AnswerBuilder login;
  // Each of the ten underworld buildings: an hour, 10 silver and 100 souls to its next level.
  std::string underworld_prices = "3600/10/100";
  for (int building = 1; building < 10; ++building)
    underworld_prices += "/3600/10/100";
  const std::int64_t busy = answers == Answers::AtWork ? 1 : 0;
  login
      .add("characterstatus",
           number_list(23, {{1, busy}, {2, 2 * busy}, {3, busy * (t - 60)}, {8, 3}, {9, t + 86'400}}))
      .add("arcanetoilet", fmt::format("3/40/{}/1000", t))
      .add("toiletstate", "1/2/4")
      .add("smith", fmt::format("3/{}", t))
      .add("backpack", fmt::format("{}/{}/{}/{}/{}", socketed_item(6, 1, 0, 500), socketed_item(3, 2, 0, 500),
                                   socketed_item(5, 3, 11, 500), socketed_item(6, 4, 0, 500),
                                   socketed_item(3, 5, 0, 500)))
      .add("ownplayersaveequipment", socketed_item(6, 9, 1, 500) + "/" + number_list(19 * 9))
      .add("storeitemsfidget",
           fmt::format("{}/{}/{}/{}/{}/{}", socketed_item(12, 11, 0, 100), socketed_item(12, 12, 0, 100),
                       socketed_item(12, 13, 0, 100), socketed_item(12, 14, 0, 100),
                       socketed_item(12, 15, 0, 100), socketed_item(12, 16, 0, 100)))
      .add("owntower", number_list(476, {{448, 1}, {456, 1}, {467, t - 60}, {473, 6}, {474, 10}}))
      .add("underworldprice", underworld_prices)
      .add("fortress", number_list(27, {{0, 5},
                                        {1, 3},
                                        {2, 3},
                                        {3, 3},
                                        {4, 2},
                                        {5, 1},
                                        {6, 1},
                                        {7, 2},
                                        {8, 1},
                                        {9, 1},
                                        {10, 1},
                                        {11, 1},
                                        {15, 5}}))
      .add("fortressunits", number_list(12))
      .add("dice", fmt::format("{}/10", t - 60))
      .add("dicestatus", "0/0/0/0/0")
      .add("wbcharacter", number_list(15, {{3, 1}, {14, t - 60}}))
      .add("wbtower", "1/0/0/0")
      .add("wbupgrade", number_list(17))
      .add("wbammo", "1/50/0")
      .add("wbdailychests", "1/0/2/0")
      .add("unlockfeature", "1/0")
      .add("ownplayersavecharacter",
           number_list(60, {{1, 4711}, {3, 30}, {30, 10}, {31, 10}, {32, 10}, {33, 10}, {34, 10}}));
  return login;
}

struct RhythmDay : tovik_sf_test::TavernFakeDay {
  explicit RhythmDay(Answers answers) {
    prepare(game(), answers);
    TavernFakeDay::login(game(), FakeWorld::kOfficialHost, world_of(answers, now()));
    after_login(game(), answers);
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
    config.auto_fortress = true;
    config.auto_dice_game = true;
    config.auto_world_boss = true;
    config.auto_buy_potions = config.auto_sell_items = config.auto_equip_gems = true;
    config.upgrade_underworld_building = true;
  }
  tovik_sf_fake::FakeGameServer& game() { return world.official(); }

  // A second character with the same world of its own on the legacy server.
  std::shared_ptr<tovik_sf_lib::SessionSlot> second_character(Answers answers) {
    auto first = slot;
    slot = std::make_shared<tovik_sf_lib::SessionSlot>();
    prepare(world.legacy(), answers);
    TavernFakeDay::login(world.legacy(), FakeWorld::kPrivateHosts[0], world_of(answers, now()));
    after_login(world.legacy(), answers);
    std::swap(first, slot);
    return first;
  }

 private:
  static void prepare(tovik_sf_fake::FakeGameServer& server, Answers answers) {
    server.set_resource(2, 2000);   // silver
    server.set_resource(11, 5000);  // souls
    if (answers == Answers::RunningClock)
      server.stamp_answers([] {
        return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
            .time_since_epoch()
            .count();
      });
    if (answers == Answers::ShiftingClock) {
      auto answered = std::make_shared<std::atomic<std::uint64_t>>(0);
      server.stamp_answers([answered] {
        const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
                             .time_since_epoch()
                             .count();
        // Five answers a second ahead, five on time, and so on.
        return now + static_cast<std::int64_t>((answered->fetch_add(1) / 5) % 2);
      });
    }
  }
  static void after_login(tovik_sf_fake::FakeGameServer& server, Answers answers) {
    const auto action = [](std::string_view command) { return !reads_only(command); };
    if (answers == Answers::Unreadable) server.garble_answers(action);
    if (answers == Answers::LeftAsItWas || answers == Answers::ShiftingClock) server.leave_unchanged(action);
    if (answers == Answers::ShiftingClock) server.answer_with_world(true);
  }
};

struct Rhythm {
  std::map<std::string, std::size_t> counts;
  // Actions sent again without a change in the part of the world they change (with unreadable
  // answers: sooner than the 5 minutes an unreadable answer holds its action).
  std::vector<std::string> repeated;
  std::size_t actions = 0;  // requests that are not reads
  std::string tally;
  std::vector<std::string> actions_sent;  // "command:arguments" in turn
  // The actions sent whose text starts with `start`.
  std::size_t sent(std::string_view start) const {
    return static_cast<std::size_t>(std::count_if(actions_sent.begin(), actions_sent.end(),
                                                  [&](const auto& what) { return what.starts_with(start); }));
  }
};

// Runs one bot per slot for three hours of the day's clock.
void run_for_hours(RhythmDay& day, const std::vector<std::shared_ptr<tovik_sf_lib::SessionSlot>>& slots) {
  constexpr auto kRun = 3h;
  const auto end = day.clock.system_now() + kRun;
  std::atomic<bool> done{false};
  day.clock.on_sleep = [&](auto) {
    if (day.clock.system_now() >= end) done = true;
  };
  tovik_sf_lib::AppState app;
  std::vector<std::shared_ptr<tovik_sf_lib::bot::BotHandle>> bots;
  for (const auto& slot : slots)
    bots.push_back(tovik_sf_lib::bot::engine::start(
        day.config, slot, app.notifier(),
        tovik_sf_lib::bot::EngineEnv{&day.clock, &day.regs,
                                     tovik_sf_lib::files::fixed_data_folder(day.dir.path())}));
  EXPECT_TRUE(tovik_sf_test::wait_for([&] { return done.load(); }, 300s));
  for (auto& bot : bots)
    bot->cancel.request_stop();
  for (auto& bot : bots)
    tovik_sf_lib::bot::engine::stop(*bot);
}

// Judges one server's requests.
Rhythm rhythm_of(const tovik_sf_fake::FakeGameServer& game, Answers answers) {
  Rhythm out;
  // The parts each command with its arguments changes as it last found them, and when.
  std::map<std::string, std::pair<std::uint64_t, std::int64_t>> last_seen;
  for (const auto& request : game.requests()) {
    ++out.counts[request.command];
    if (reads_only(request.command)) continue;
    const std::string what = request.command + ":" + request.arguments;
    ++out.actions;
    out.actions_sent.push_back(what);
    const auto seen = changes_seen(request);
    const auto [at, first] = last_seen.try_emplace(what, seen, request.at);
    const bool held_long_enough = answers == Answers::Unreadable && request.at - at->second.second >= 300;
    if (!first && at->second.first == seen && !held_long_enough) out.repeated.push_back(what);
    at->second = {seen, request.at};
  }
  for (const auto& [command, count] : out.counts)
    out.tally += fmt::format("{} {}\n", command, count);
  return out;
}

Rhythm run_for_hours(RhythmDay& day, Answers answers) {
  run_for_hours(day, {day.slot});
  return rhythm_of(day.game(), answers);
}

// One test per world, so that each three-hour run has a test's time of its own and they run side by
// side.
class BotRhythmIntegration : public testing::TestWithParam<Answers> {};

TEST_P(BotRhythmIntegration, NoActionGoesOutAgainWhileTheWorldIsUnchanged) {
  const Answers answers = GetParam();
  {
    RhythmDay day(answers);
    auto rhythm = run_for_hours(day, answers);
    auto& counts = rhythm.counts;
    SCOPED_TRACE(rhythm.tally);
    EXPECT_TRUE(rhythm.repeated.empty())
        << "sent again without a change: " << fmt::format("{}", fmt::join(rhythm.repeated, ", "));
    // The cycle's poll goes out every cycle; the dungeon refresh far less often.
    EXPECT_GT(counts["Poll"], 100u);
    EXPECT_LT(counts["PlayerDungeonOpen"] * 20, counts["Poll"]);
    // A world where nothing went out proves nothing about the wait.
    EXPECT_GT(rhythm.actions, 0u);
    if (answers == Answers::Unreadable || answers == Answers::LeftAsItWas ||
        answers == Answers::ShiftingClock)
      return;
    // The actions of the world above, each as often as it lets them.
    // The bag's five items, each gone once: to the toilet or to the smith (three charges); and at
    // most the gems the searches found.
    EXPECT_GE(counts["PlayerToilettLoad"] + counts["PlayerItemMove"], 5u);
    // Besides: the gem taken out and socketed, each searched gem socketed, a potion of each of the
    // shop's six kinds bought and drunk.
    EXPECT_LE(counts["PlayerToilettLoad"] + counts["PlayerItemMove"],
              5u + 2 + counts["FortressGemstoneFinished"] + 2 * 6);
    EXPECT_GE(rhythm.sent("PlayerItemMove:4/"), 1u);  // a potion bought
    EXPECT_GE(counts["UnderworldBuildStart"], 1u);
    EXPECT_GE(rhythm.sent("WorldBossOpenChest:0"), 1u);  // the battle's loot
    // Buildings started, units ordered while the barracks have room, and gem searches started and
    // finished.
    EXPECT_GE(counts["FortressBuildStart"], 1u);
    EXPECT_GE(counts["FortressBuildUnitStart"], 1u);
    EXPECT_GE(counts["FortressGemstoneStart"], 1u);
    EXPECT_GE(counts["FortressGemstoneFinished"], 1u);
    EXPECT_GE(counts["RollDice"], 1u);
    EXPECT_LE(counts["PlayerToilettLoad"], 4u);  // the day's four sacrifices at most
    EXPECT_EQ(counts["UnderworldGather"], 1u);   // the store, once
    EXPECT_EQ(counts["PlayerPortalBattle"], 1u);
    EXPECT_GE(counts["PlayerAttributIncrease"], 1u);
    // Shifts one after the other, each collected once it has ended.
    EXPECT_GE(counts["PlayerWorkStart"], 1u);
    EXPECT_GE(counts["PlayerWorkFinished"] + 1, counts["PlayerWorkStart"]);
    if (answers == Answers::AtWork) {
      EXPECT_GE(counts["PlayerWorkFinished"], 1u);  // the ended shift
    }
  }
}

// Two characters, each on a game server of its own, with every module of the world above on, the
// free unlock and the black market too.
// Run by hand (--gtest_also_run_disabled_tests): it prints each server's requests per command kind.
TEST(BotRhythmTwoBotsIntegration, DISABLED_NoActionGoesOutTwiceAgainstAnUnchangedWorld) {
  RhythmDay day(Answers::Unchanged);
  day.config.auto_claim_rewards = day.config.auto_unlock_features = true;
  day.config.black_market_enabled = true;
  const auto second = day.second_character(Answers::Unchanged);
  run_for_hours(day, {day.slot, second});
  for (auto* game : {&day.game(), &day.world.legacy()}) {
    const auto rhythm = rhythm_of(*game, Answers::Unchanged);
    fmt::print("{} requests per command kind:\n{}", game == &day.game() ? "official" : "legacy",
               rhythm.tally);
    EXPECT_TRUE(rhythm.repeated.empty())
        << "sent again without a change: " << fmt::format("{}", fmt::join(rhythm.repeated, ", "));
    EXPECT_GT(rhythm.actions, 0u);
  }
}

std::string world_name(const testing::TestParamInfo<Answers>& world) {
  constexpr const char* kNames[] = {"Unchanged", "Unreadable",  "RunningServerClock",
                                    "AtWork",    "LeftAsItWas", "ShiftingServerClock"};
  return kNames[static_cast<int>(world.param)];
}

INSTANTIATE_TEST_SUITE_P(Worlds, BotRhythmIntegration,
                         testing::Values(Answers::Unchanged, Answers::Unreadable, Answers::RunningClock,
                                         Answers::AtWork, Answers::LeftAsItWas, Answers::ShiftingClock),
                         world_name);

}  // namespace
