// The statistics commands through the dispatcher: the shared lookup and its argument errors, the
// replies the pages read (against golden replies), the worked values of the streak, the fit, the
// level band and the bounded target list, the names file's tail, the clears that a bot's next save
// or flush must not undo, and the shared index's answer forms against the maker's fake.

#include "app/commands/analytics.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "app/analytics/analytics.hpp"
#include "app/analytics/reset_marks.hpp"
#include "app/battle_history/battle_history.hpp"
#include "app/bot/arena/combat_marks.hpp"
#include "app/bot/arena/scrapbook.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/commands/session_view.hpp"
#include "app/config/methods.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/files/file_lock.hpp"
#include "app/files/paths.hpp"
#include "app/runtime/runtime_limits.hpp"
#include "app/simulation/fight_calibration.hpp"
#include "app/state.hpp"
#include "core/rfc3339.hpp"
#include "core/session.hpp"
#include "tests/fakes/maker_service/maker_service.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/free_port.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands::analytics {
namespace {

namespace sc = bot::scrapbook_cache;
using dispatch::CommandReply;

// The closing slash matters: it is part of the character key, and the shared index matches a
// server by this exact text.
constexpr char kServer[] = "https://s9.sfgame.net/";

// One dispatcher over its own state and data folder. Members are destroyed in reverse order, so
// the dispatcher goes before the state its context points to. A passed outbound is kept as a
// pointer and must outlive this object.
struct Stats {
  explicit Stats(const dispatch::Outbound* outbound = nullptr) {
    dispatch::CommandContext c;
    c.state = &state;
    c.outbound = outbound;
    dispatcher.emplace(2, c);
  }

  tovik_sf_test::TempDataFolder data;
  AppState state;
  std::optional<dispatch::Dispatcher> dispatcher;

  // A character with a name of its own, so the process-wide stores never mix two tests.
  std::shared_ptr<SessionSlot> add(const std::string& name, std::uint16_t level = 100) {
    auto slot = tovik_sf_test::make_slot(name, kServer, level);
    state.sessions->list.slots.push_back(slot);
    // Infos run parallel to slots; a position must mean the same character in both.
    state.sessions->list.infos.push_back(SessionInfo{kServer, name, "account"});
    return slot;
  }
  // A position whose character logged out.
  void add_freed() {
    state.sessions->list.slots.push_back(nullptr);
    state.sessions->list.infos.push_back(std::nullopt);
  }
  // Turns the callback reply into a blocking call. The promise lives on this stack frame and is
  // captured by reference, which holds because get() waits for the answer. A command that never
  // answered would hang the test here.
  CommandReply call(std::string_view name, nlohmann::json args) {
    std::promise<CommandReply> reply;
    auto future = reply.get_future();
    dispatcher->invoke(name, std::move(args), [&](CommandReply r) { reply.set_value(std::move(r)); });
    return future.get();
  }
  // Returns the reply as compact JSON text, so comparisons also pin field order and number format.
  // EXPECT is used because ASSERT can't return from a function with a value.
  std::string dump(std::string_view name, nlohmann::json args) {
    const auto reply = call(name, std::move(args));
    EXPECT_FALSE(reply.failed) << name << ": " << reply.error_text();
    return reply.value.dump();
  }
  // The key under which the process-wide stores and the history files know a character: server,
  // bar, name.
  static std::string key(const std::string& name) { return std::string(kServer) + "|" + name; }
};

// Needs the data folder that a live Stats provides, since the optional is dereferenced.
std::filesystem::path history_folder() {
  return *files::data_dir() / "battle_history";
}

// Fields not set here keep their defaults. The time must be valid RFC 3339, because the parsed
// optional is dereferenced.
battle_history::BattleRecord record(battle_history::BattleKind kind, bool won, const char* at,
                                    std::uint64_t id = 1) {
  battle_history::BattleRecord r;
  r.id = id;
  r.kind = kind;
  r.won = won;
  r.timestamp = *tovik_sf_core::parse_rfc3339(at);
  return r;
}

// The arguments come as model, typ, cls, while the struct is filled as model, 1, cls, typ. Mind
// the swap when adding values.
sc::AlbumIdent ident(std::uint16_t model, std::uint8_t typ = 1, std::uint8_t cls = 0) {
  return {model, 1, cls, typ};
}

sc::HofPlayer player(std::uint16_t level, std::vector<sc::AlbumIdent> idents, std::int64_t last_seen = 0) {
  sc::HofPlayer p;
  p.level = level;
  p.idents = std::move(idents);
  p.last_seen = last_seen;
  return p;
}

// A new command that takes an index belongs in this list, or the refusal test below won't cover
// it.
const char* const kAllCommands[] = {"get_battle_history",      "clear_battle_history",
                                    "get_arena_win_streak",    "get_analytics",
                                    "clear_analytics",         "get_fight_calibration",
                                    "reset_fight_calibration", "get_combat_decision",
                                    "get_scrapbook_targets",   "get_scrapbook_cache_count",
                                    "reset_scrapbook_cache",   "get_hof_names",
                                    "clear_hof_names",         "guild_overview",
                                    "guild_members",           "guild_matchup",
                                    "shared_index_size"};

TEST(StatsCommands, EveryCommandRefusesAPositionWithoutACharacter) {
  Stats s;
  s.add("Frame");
  s.add_freed();
  for (const char* name : kAllCommands) {
    // Position 1 is the freed one and 2 is just past the end.
    for (const int index : {1, 2}) {
      // Carries the required keys of the guild commands too, so the index is the only thing left
      // to refuse.
      nlohmann::json args = {{"index", index}, {"guild", "G"}, {"ours", "G"}, {"theirs", "H"}};
      EXPECT_EQ(s.call(name, args).error_text(), "Invalid session index") << name << " " << index;
    }
    EXPECT_EQ(s.call(name, nlohmann::json::object()).error_text(),
              std::string("command ") + name + " missing required key index");
    // A negative number can't be an unsigned index. Only the failure is pinned here, not its
    // wording.
    EXPECT_TRUE(s.call(name, {{"index", -1}}).failed) << name;
  }
  // A refused index marks nobody as watching.
  EXPECT_FALSE(bot::process_registries().combat_decisions.decision_viewed_recently(Stats::key("Frame")));
}

TEST(StatsCommands, ArgumentsBeyondTheIndex) {
  Stats s;
  s.add("Args");
  // A null error means that the call must fail but its wording is left open, as for a value of the
  // wrong type.
  const struct {
    const char* command;
    nlohmann::json args;
    const char* error;
  } cases[] = {
      {"guild_members", {{"index", 0}}, "command guild_members missing required key guild"},
      {"guild_matchup", {{"index", 0}, {"ours", "A"}}, "command guild_matchup missing required key theirs"},
      {"guild_members", {{"index", 0}, {"guild", 5}}, nullptr},
      {"guild_overview", {{"index", 0}, {"minMembers", "3"}}, nullptr},
      {"guild_overview", {{"index", 0}, {"minMembers", -1}}, nullptr},
  };
  for (const auto& c : cases) {
    const auto reply = s.call(c.command, c.args);
    ASSERT_TRUE(reply.failed) << c.args.dump();
    if (c.error) {
      EXPECT_EQ(reply.error_text(), c.error);
    }
  }
}

// --- fights and running statistics ----------------------------------------------------------------

TEST(StatsCommands, BattleHistoryNewestFirstAndAClearThatHolds) {
  Stats s;
  s.add("Historian");
  const auto key = Stats::key("Historian");
  // A character without a history file gets an empty list, not an error.
  EXPECT_EQ(s.dump("get_battle_history", {{"index", 0}}), "[]");

  // The three records are appended oldest first, so a reply in stored order would not pass as
  // newest first.
  auto other = record(battle_history::BattleKind::Other, true, "2029-12-20T10:00:00Z", 1);
  other.xp = 50;
  other.gold = 1;
  other.mushrooms = 1;
  auto dungeon = record(battle_history::BattleKind::Dungeon, false, "2030-01-01T10:00:00Z", 2);
  dungeon.source = "Tower";
  dungeon.enemy_name = "Ghost";
  dungeon.enemy_level = 300;
  dungeon.enemy_class = "Mage";
  dungeon.gold = 9;
  dungeon.note = "floor 41";
  auto arena = record(battle_history::BattleKind::Arena, true, "2030-01-01T11:50:00Z", 3);
  arena.source = "Arena";
  arena.is_player = true;
  arena.enemy_name = "Tarek";
  arena.enemy_level = 205;
  arena.enemy_class = "Warrior";
  arena.enemy_race = "Orc";
  // Only this record has a portrait, so the golden reply shows the field both filled and absent.
  arena.enemy_portrait = battle_history::PortraitDto{};
  arena.enemy_portrait->gender = 1;
  arena.xp = 1200;
  arena.silver = 250;
  arena.honor = 12;
  arena.items = {"Ring of Dawn"};
  arena.scrapbook_items = 1;
  ASSERT_TRUE(battle_history::append_records(history_folder(), key, {other, dungeon, arena}));
  tovik_sf_test::expect_golden("replies/get_battle_history/mixed.json",
                               s.dump("get_battle_history", {{"index", 0}}));

  // The clear waits for the file's lock, which a flush holds from its read to its cache update.
  std::optional<files::FileLock> flush(std::in_place, battle_history::path(history_folder(), key));
  // The async policy forces a thread of its own. A deferred task would not start until get(), and
  // wait_for would report deferred instead of a timeout.
  auto cleared = std::async(std::launch::async, [&] {
    return s.dump("clear_battle_history", {{"index", 0}});
  });
  // The clear must still be waiting after 100 ms, which shows that it takes the same lock.
  EXPECT_EQ(cleared.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // The lock has to be released before get(), or the two would wait for each other forever.
  flush.reset();
  EXPECT_EQ(cleared.get(), "null");
  // The file is read directly as well, since the command's reply alone would not show what is on
  // disk.
  EXPECT_EQ(battle_history::read_file(history_folder(), key), std::vector<battle_history::BattleRecord>{});
  EXPECT_EQ(s.dump("get_battle_history", {{"index", 0}}), "[]");
  // Waiting records reach the file at the next flush, alone.
  ASSERT_TRUE(battle_history::append_records(
      history_folder(), key, {record(battle_history::BattleKind::Arena, false, "2030-01-02T00:00:00Z", 4)}));
  // One record, not four: the three cleared fights did not come back with the append.
  EXPECT_EQ(nlohmann::json::parse(s.dump("get_battle_history", {{"index", 0}})).size(), 1u);
}

TEST(StatsCommands, ArenaWinStreak) {
  using K = battle_history::BattleKind;
  struct Fight {
    K kind;
    bool won;
    const char* at;
  };
  // Each reply is the current streak followed by the best one. Two wins, a loss and three wins
  // give [3,3]; three wins and then a loss give [0,3], since the loss ends the current run but
  // leaves the best. Fights of other kinds don't count, so a Scrapbook win and a PetArena win give
  // [0,0].
  const struct {
    std::vector<Fight> fights;  // as stored
    const char* reply;
  } cases[] = {
      {{}, "[0,0]"},
      {{{K::Arena, true, "2030-01-01T00:00:01Z"},
        {K::Arena, true, "2030-01-01T00:00:02Z"},
        {K::Arena, false, "2030-01-01T00:00:03Z"},
        {K::Arena, true, "2030-01-01T00:00:04Z"},
        {K::Arena, true, "2030-01-01T00:00:05Z"},
        {K::Arena, true, "2030-01-01T00:00:06Z"}},
       "[3,3]"},
      {{{K::Arena, true, "2030-01-01T00:00:01Z"},
        {K::Arena, true, "2030-01-01T00:00:02Z"},
        {K::Arena, true, "2030-01-01T00:00:03Z"},
        {K::Arena, false, "2030-01-01T00:00:04Z"}},
       "[0,3]"},
      {{{K::Scrapbook, true, "2030-01-01T00:00:01Z"}, {K::PetArena, true, "2030-01-01T00:00:02Z"}}, "[0,0]"},
      // Stored out of order: the timestamp decides, fractions of a second included.
      {{{K::Arena, true, "2030-01-01T00:00:01.5Z"}, {K::Arena, false, "2030-01-01T00:00:01.2Z"}}, "[1,1]"},
      // Exact ties keep the stored order.
      {{{K::Arena, true, "2030-01-01T00:00:01Z"}, {K::Arena, false, "2030-01-01T00:00:01Z"}}, "[0,1]"},
  };
  Stats s;
  int n = 0;
  for (const auto& c : cases) {
    // A new character for each case, because history is kept per key. It lands at position n - 1,
    // as n has already been raised.
    const auto name = "Streak" + std::to_string(n++);
    s.add(name);
    std::vector<battle_history::BattleRecord> records;
    for (const auto& f : c.fights)
      records.push_back(record(f.kind, f.won, f.at));
    // The empty case writes nothing, so it covers a character with no file at all.
    if (!records.empty()) {
      ASSERT_TRUE(battle_history::append_records(history_folder(), Stats::key(name), records));
    }
    EXPECT_EQ(s.dump("get_arena_win_streak", {{"index", n - 1}}), c.reply) << name;
  }
}

TEST(StatsCommands, AnalyticsReadAndCleared) {
  namespace an = tovik_sf_lib::analytics;
  Stats s;
  s.add("Counter");
  // Before anything is saved, the reply is the serialized default data rather than null.
  EXPECT_EQ(s.dump("get_analytics", {{"index", 0}}), an::AnalyticsData{}.serialize());

  an::AnalyticsData data;
  // The snapshots list is empty only in the first pass, so the two differ: level 200 then 201,
  // experience 1000 then 5000, silver 50000 then 70000. The totals below match those steps, and
  // 7200 seconds is the two hours between the times.
  for (const char* at : {"2030-01-01T08:00:00Z", "2030-01-01T10:00:00Z"}) {
    an::StatSnapshot snapshot;
    snapshot.timestamp = *tovik_sf_core::parse_rfc3339(at);
    snapshot.level = data.snapshots.empty() ? 200 : 201;
    snapshot.experience = data.snapshots.empty() ? 1000 : 5000;
    snapshot.silver = data.snapshots.empty() ? 50000 : 70000;
    snapshot.honor = 5000;
    snapshot.rank = 900;
    snapshot.strength = 900;
    data.snapshots.push_back(snapshot);
  }
  data.arena_wins = 12;
  data.arena_losses = 3;
  data.dungeon_wins = 4;
  data.quests_completed = 9;
  data.total_xp_gained = 4000;
  data.total_silver_gained = 20000;
  data.total_mushrooms_gained = 2;
  data.levels_gained = 1;
  data.total_runtime_secs = 7200;
  const auto folder = *files::analytics_dir();
  // Saved by server and name, while the reset mark below is looked up by the joined key.
  ASSERT_TRUE(an::save(folder, data, kServer, "Counter"));
  tovik_sf_test::expect_golden("replies/get_analytics/snapshots.json",
                               s.dump("get_analytics", {{"index", 0}}));

  // With history off nothing changes, and no running bot is asked to forget.
  runtime_limits::keep_history = false;
  // The command still answers null when it does nothing, so the page can't tell the two apart from
  // the reply.
  EXPECT_EQ(s.dump("clear_analytics", {{"index", 0}}), "null");
  // The switch is process-wide and is put back at once, for the real clear below and for later
  // tests.
  runtime_limits::keep_history = true;
  EXPECT_EQ(s.dump("get_analytics", {{"index", 0}}), data.serialize());
  // Checked before the real clear, which is the call that must leave the mark.
  EXPECT_FALSE(an::take_reset(Stats::key("Counter")));

  EXPECT_EQ(s.dump("clear_analytics", {{"index", 0}}), "null");
  EXPECT_EQ(s.dump("get_analytics", {{"index", 0}}), an::AnalyticsData{}.serialize());
  EXPECT_TRUE(an::take_reset(Stats::key("Counter"))) << "the running bot's mark";
}

// --- predictions ------------------------------------------------------------------------------------

std::vector<std::pair<double, bool>> repeated(std::size_t n, double p, bool won) {
  // The parentheses pick the constructor that takes a count and a value, giving n equal pairs of
  // predicted chance and result.
  return std::vector<std::pair<double, bool>>(n, {p, won});
}

TEST(StatsCommands, CalibrationFit) {
  // Nothing yet: the identity and zeros.
  EXPECT_EQ(fit_json(fit_calibration({})),
            R"({"a":1.0,"b":0.0,"samples":0,"brier_before":0.0,"brier_after":0.0,"bias":0.0})");
  // Below 40 samples no fit runs.
  auto few = repeated(39, 0.5, true);
  // 39 is the largest count that skips the fit, so the slope stays 1 and the intercept 0. The
  // samples are still counted.
  auto fit = fit_calibration(few);
  EXPECT_EQ(fit.samples, 39u);
  EXPECT_EQ(fit.a, 1.0);
  EXPECT_EQ(fit.b, 0.0);
  // With the identity every prediction maps to itself, so the error can't change.
  EXPECT_EQ(fit.brier_after, fit.brier_before);
  // 50 at 0.5, all won: the log-odds are 0, the slope stays, the intercept climbs past 3.
  fit = fit_calibration(repeated(50, 0.5, true));
  // The slope multiplies the log-odds, and those are 0 for a chance of 0.5, so no slope could
  // improve this fit.
  EXPECT_EQ(fit.a, 1.0);
  // Wins alone would push the intercept up without end; it is held at exactly 3.
  EXPECT_EQ(fit.b, 3.0);
  // The Brier score is the mean squared error, here (0.5 - 1)^2 = 0.25.
  EXPECT_DOUBLE_EQ(fit.brier_before, 0.25);
  // Bias is the mean prediction minus the share won: 0.5 - 1. A negative value means that the
  // predictions were too low.
  EXPECT_DOUBLE_EQ(fit.bias, -0.5);
  // An intercept of 3 turns 0.5 into about 0.9526, and (1 - 0.9526)^2 is about 0.00225.
  EXPECT_NEAR(fit.brier_after, 0.0022492, 1e-7);
  // Predictions that point the wrong way: the slope is held at 0.25.
  auto backwards = repeated(20, 0.9, false);
  // The unlikely fights are won and the likely ones lost, so the best free slope would be
  // negative.
  const auto won = repeated(20, 0.1, true);
  backwards.insert(backwards.end(), won.begin(), won.end());
  fit = fit_calibration(backwards);
  EXPECT_EQ(fit.a, 0.25);
  // Even the held slope helps by pulling chances towards the middle. With an intercept of 0, 0.9
  // becomes about 0.63, and the error drops from 0.81 to about 0.40.
  EXPECT_LT(fit.brier_after, fit.brier_before);
  // Certain predictions are clamped for the fit only.
  auto certain = repeated(20, 1.0, true);
  // These 20 are won as well, at a predicted chance of 0, so all 40 fights in this set are wins.
  const auto lost = repeated(20, 0.0, true);
  certain.insert(certain.end(), lost.begin(), lost.end());
  fit = fit_calibration(certain);
  // Uses the raw predictions: 20 errors of 0 and 20 of 1 average to exactly 0.5. Clamped values
  // would miss it slightly.
  EXPECT_DOUBLE_EQ(fit.brier_before, 0.5);
  EXPECT_DOUBLE_EQ(fit.bias, -0.5);
  // The log-odds of 0 and 1 are infinite, so an unclamped fit could end in NaN.
  EXPECT_TRUE(std::isfinite(fit.brier_after));
}

TEST(StatsCommands, CalibrationReadAndReset) {
  Stats s;
  s.add("Predictor");
  const auto key = Stats::key("Predictor");
  std::vector<simulation::Sample> samples;
  // Forty is the smallest count for which the fit runs. Predictions climb from 0.30 to 0.69, and
  // every third fight from the first is lost: 14 losses and 26 wins.
  for (int i = 0; i < 40; ++i) {
    simulation::Sample sample;
    sample.predicted = 0.3 + 0.01 * i;
    sample.won = i % 3 != 0;
    samples.push_back(sample);
  }
  simulation::save_calibration_samples(key, samples);
  tovik_sf_test::expect_golden("replies/get_fight_calibration/forty_samples.json",
                               s.dump("get_fight_calibration", {{"index", 0}}));
  EXPECT_EQ(s.dump("reset_fight_calibration", {{"index", 0}}), "null");
  // After the reset the reply equals a fit over no samples, so the old values are gone, not merely
  // hidden.
  EXPECT_EQ(s.dump("get_fight_calibration", {{"index", 0}}), fit_json(fit_calibration({})));
  // The store is asked too, since the reply alone would not prove that the samples were dropped.
  EXPECT_TRUE(simulation::calibration_samples(key).empty());
}

TEST(StatsCommands, CombatDecisionMarksTheCharacterWatched) {
  Stats s;
  s.add("Watcher");
  const auto key = Stats::key("Watcher");
  auto& decisions = bot::process_registries().combat_decisions;
  // No decision is stored yet. The null reply must still mark the character as watched, so the
  // order of this call and the next check matters.
  EXPECT_EQ(s.dump("get_combat_decision", {{"index", 0}}), "null");
  EXPECT_TRUE(decisions.decision_viewed_recently(key));

  bot::combat::CombatDecision d;
  d.at = 1'893'456'000;
  d.outcome = "planned";
  d.reason = "Scrapbook first: two players carry items you lack";
  d.considered = 3;
  d.soft_floor_pct = 40;
  d.weight_item = 1.5;
  d.weight_xp = 1;
  d.weight_rank = 0.5;
  d.xp_fights_left = 3;
  d.order = {"xp", "scrapbook", "hof"};
  d.pool_size = 812;
  d.revived = 2;
  d.last_target = "Wolfgang";
  d.last_won = true;
  bot::combat::CombatCandidate mira;
  mira.name = "Mira";
  mira.level = 212;
  mira.source = "Pool";
  mira.band = "scrapbook";
  mira.favourite = true;
  mira.missing = 3;
  mira.win_chance = 0.82;
  mira.sim_chance = 0.8;
  mira.expected_honour = 10;
  mira.class_name = "Mage";
  mira.item_score = 6;
  mira.xp_score = 2;
  mira.base = 8;
  mira.value = 8.5;
  mira.chosen = true;
  // In the helper's order the last entry is model 7, typ 1, cls 255, the largest value that cls
  // can hold.
  mira.missing_items = {ident(4, 9, 1), ident(11, 6, 1), ident(7, 1, 255)};
  // The counterpart to the first candidate: rejected with a reason, not chosen, with a negative
  // honour value. Its unset fields show how defaults are written.
  bot::combat::CombatCandidate grom;
  grom.name = "Grom";
  grom.level = 260;
  grom.source = "Hall of Fame";
  grom.band = "hof";
  grom.rank_gain = 12;
  grom.win_chance = 0.1;
  grom.sim_chance = 0.12;
  grom.expected_honour = -4.5;
  grom.record_fights = 2;
  grom.rank_score = 4;
  grom.base = 6;
  grom.value = 1;
  grom.rejected = "win chance under the floor";
  d.candidates = {mira, grom};
  // Stored under the same key that the command builds from server and name; any other key would
  // still answer null.
  decisions.store_combat_decision(key, d);
  tovik_sf_test::expect_golden("replies/get_combat_decision/choosing.json",
                               s.dump("get_combat_decision", {{"index", 0}}));
}

// --- the Hall-of-Fame cache and the scrapbook -------------------------------------------------------

TEST(StatsCommands, TargetBand) {
  // The upper bound is the level plus a fifth of it, but at least 5: 100 gives 120, 12 gives 17
  // and 0 gives 5. A max_diff can lower that step but not raise it: 40 still gives 120, while 3
  // gives 105 because the minimum of 5 holds.
  const struct {
    std::uint16_t level, max_diff, min_diff;
    // When set, the lower bound of half the level no longer applies: level 100 goes down to 0
    // instead of 50.
    bool scrapbook;
    // A min_diff replaces the default lower bound in both modes: 100 with 10 gives 90. Without it,
    // half the level is rounded up, so 65535 gives 32768. The top of the range stays at 65535
    // instead of wrapping round.
    std::uint32_t upper, lower;
    bool has_lower;
  } cases[] = {
      {100, 0, 0, false, 120, 50, true},        {12, 0, 0, false, 17, 6, true},
      {100, 3, 0, false, 105, 50, true},        {100, 40, 0, false, 120, 50, true},
      {100, 0, 0, true, 120, 0, true},          {100, 0, 10, true, 120, 90, true},
      {100, 0, 10, false, 120, 90, true},       {0, 0, 0, true, 5, 0, false},
      {65535, 0, 0, false, 65535, 32768, true},
  };
  for (const auto& c : cases) {
    const auto band = target_band(c.level, c.max_diff, c.min_diff, c.scrapbook);
    EXPECT_EQ(band.upper, c.upper) << c.level << "/" << c.max_diff << "/" << c.min_diff;
    EXPECT_EQ(band.lower, c.lower) << c.level << "/" << c.max_diff << "/" << c.min_diff;
    EXPECT_EQ(band.has_lower, c.has_lower) << c.level;
  }
  // A band without a lower bound must still take in level 0.
  EXPECT_TRUE(target_band(0, 0, 0, true).contains(0));
  // Level 12 has a lower bound of 6, so 5 is the first level outside.
  EXPECT_FALSE(target_band(12, 0, 0, false).contains(5));
}

TEST(StatsCommands, ScrapbookTargets) {
  Stats s;
  auto slot = s.add("Collector", 250);
  // No album fetched yet, and no game state at all: the album sentence, whatever the cache holds.
  const std::string no_album =
      "Scrapbook not loaded for this character yet. Start the bot (or open the character once) so the "
      "scrapbook is fetched, then try again.";
  // Pins the sentence's length, so a lost space where the literal is split would show up.
  EXPECT_EQ(no_album.size(), 132u);
  EXPECT_EQ(s.call("get_scrapbook_targets", {{"index", 0}}).error_text(), no_album);
  auto& character = slot->session->game_state->character;
  character.scrapbook.emplace();
  // The album owns one item, which Mira, Grom and Owned carry too, so it must not count as
  // missing.
  character.scrapbook->items.insert(ident(1));
  // Fills the process-wide cache that the command reads for this key; no pool file is involved.
  bot::process_registries().hof_caches.with_cache(Stats::key("Collector"), [](sc::HofCache& cache) {
    auto& mira = cache.players["Mira"];
    mira.level = 212;
    mira.idents = {ident(1), ident(2), ident(3), ident(4), ident(5), ident(6), ident(95)};
    auto& grom = cache.players["Grom"];
    grom.level = 260;
    // One item appears twice and one is already owned, so the golden reply shows how repeats are
    // counted.
    grom.idents = {ident(7), ident(7), ident(1)};
    grom.player_id = 44;
    // Losses are filed by player id, not by name, so the id set just above is what ties them to
    // Grom.
    cache.id_losses[44] = 2;
    cache.players["Owned"] = player(240, {ident(1), ident(96)});
    cache.players["JustWon"] = player(240, {ident(8)});
    // This item is not in the album, so only the just-won set can keep its carrier off the list.
    cache.just_won.insert(ident(8));
    cache.players["Bare"].level = 200;
    // Level 250 has a band of 125 to 300 by the rules of the band test, so 301 and 124 are each
    // one level outside.
    cache.players["TooHigh"] = player(301, {ident(9)});
    cache.players["TooLow"] = player(124, {ident(9)});
  });
  tovik_sf_test::expect_golden("replies/get_scrapbook_targets/some.json",
                               s.dump("get_scrapbook_targets", {{"index", 0}}));
  // The cache is still full here, yet the missing game state must give the same sentence as the
  // missing album.
  slot->session->game_state.reset();
  EXPECT_EQ(s.call("get_scrapbook_targets", {{"index", 0}}).error_text(), no_album);
}

TEST(StatsCommands, ScrapbookTargetsKeepTheBest250) {
  Stats s;
  auto slot = s.add("Hoarder", 100);
  slot->session->game_state->character.scrapbook.emplace();  // empty: everything is missing
  bot::process_registries().hof_caches.with_cache(Stats::key("Hoarder"), [](sc::HofCache& cache) {
    for (int i = 0; i < 300; ++i) {
      // Names are created from P299 down to P000, so insertion order can't pass for the order by
      // name.
      auto& p = cache.players[fmt::format("P{:03}", 299 - i)];
      p.level = 100;
      // The number sets the item count: P299 carries 30, P059 carries 6 and P000 carries 1. Each
      // block of ten names shares one count, which makes the ties.
      for (int k = 0; k <= (299 - i) / 10; ++k)
        p.idents.push_back(ident(static_cast<std::uint16_t>(k)));
    }
  });
  const auto reply = nlohmann::json::parse(s.dump("get_scrapbook_targets", {{"index", 0}}));
  // These three totals are taken before the cut to 250; only shown reflects it.
  EXPECT_EQ(reply["with_items"], 300);
  EXPECT_EQ(reply["in_range"], 300);
  EXPECT_EQ(reply["total"], 300);
  EXPECT_EQ(reply["shown"], 250);
  ASSERT_EQ(reply["targets"].size(), 250u);
  // The 50 dropped are those with the fewest missing items; equal counts go by name.
  EXPECT_EQ(reply["targets"][0]["name"], "P290");
  // P290 to P299 all miss 30 items, and the lowest name leads. At the other end P050 to P059 miss
  // 6, so P059 closes the list and P000 to P049 fall away.
  EXPECT_EQ(reply["targets"][0]["missing"], 30);
  EXPECT_EQ(reply["targets"][249]["name"], "P059");
  EXPECT_EQ(reply["targets"][249]["missing"], 6);
}

TEST(StatsCommands, CacheCountAndResetFromThePoolFile) {
  Stats s;
  s.add("Rescanner");
  const auto key = Stats::key("Rescanner");
  auto& caches = bot::process_registries().hof_caches;
  // Written straight to disk before this character's cache is first used, so the count of 3 can
  // only come from the file.
  sc::HofCache stored;
  for (const char* name : {"Ann", "Ben", "Cid"})
    stored.players[name] = player(50, {ident(3)}, 1'700'000'000);
  // Not zero, so that the reset of the scan position can be seen below.
  stored.cursor = 7;
  const auto pool = *caches.scrapbook_pool_path(key);
  std::filesystem::create_directories(pool.parent_path());
  ASSERT_TRUE(files::write(pool, sc::encode_pool_file(stored, 1'700'000'000)));

  EXPECT_EQ(s.dump("get_scrapbook_cache_count", {{"index", 0}}), "3");
  // Captures this one log target, which keeps the line count at the end exact.
  tovik_sf_test::LogCapture log({"tovik_sf_lib::commands::analytics"});
  EXPECT_EQ(s.dump("reset_scrapbook_cache", {{"index", 0}}), "null");
  EXPECT_TRUE(log.contains("Scrapbook: cache reset: rescanning the Hall of Fame from page 0"));
  EXPECT_FALSE(std::filesystem::exists(pool));
  EXPECT_EQ(s.dump("get_scrapbook_cache_count", {{"index", 0}}), "0");
  // The cache in memory must be back at the start too; deleting the file alone would leave the old
  // position in use.
  EXPECT_EQ(caches.with_cache(key, [](const sc::HofCache& cache) { return cache.cursor; }), 0u);
  // Without a pool file the reset still answers and logs.
  EXPECT_EQ(s.dump("reset_scrapbook_cache", {{"index", 0}}), "null");
  // One line for each of the two resets. The count command between them logs nothing under this
  // target.
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST(StatsCommands, HallOfFameNamesTail) {
  const std::string mib_of_lines = [] {
    std::string text;
    // Two bytes a line, so half the limit in lines fills it exactly.
    for (std::size_t i = 0; i < kMaxHofNamesBytes / 2; ++i)
      text += "a\n";
    return text;
  }();
  // At the limit the whole file is returned. One byte over, the tail starts inside the first line,
  // so everything up to its line feed is dropped: "Xa" goes and the reply is one line shorter than
  // the limit.
  const struct {
    const char* what;
    std::optional<std::string> file;
    // Each invalid byte becomes U+FFFD, three bytes in UTF-8. The line feed after a broken lead
    // byte is kept, so two names don't run together.
    std::string reply;
  } cases[] = {
      {"no file", std::nullopt, ""},
      {"exactly 1 MiB", mib_of_lines, mib_of_lines},
      {"one byte more", "X" + mib_of_lines, mib_of_lines.substr(2)},
      // A name without its line feed was cut by a kill: no made-up player is shown.
      {"no line feed in the tail", std::string(kMaxHofNamesBytes + 10, 'b'), ""},
      {"a cut last name", "Anna\nBer", "Anna\n"},
      {"invalid UTF-8", std::string("ok\xff\nn\xc3\n"), "ok\xef\xbf\xbd\nn\xef\xbf\xbd\n"},
  };
  Stats s;
  int n = 0;
  for (const auto& c : cases) {
    const auto name = "Names" + std::to_string(n++);
    s.add(name);
    const auto file = *bot::scrapbook::hof_names_path(Stats::key(name));
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps line feeds as they are on Windows, where text mode would add a byte to
    // each line and upset the exact sizes.
    if (c.file) std::ofstream(file, std::ios::binary) << *c.file;
    const auto reply = s.call("get_hof_names", {{"index", n - 1}});
    ASSERT_FALSE(reply.failed) << c.what;
    EXPECT_EQ(nlohmann::json::parse(reply.value.dump()).get<std::string>(), c.reply) << c.what;
    // Clearing answers null even in the first case, where no file was ever written.
    EXPECT_EQ(s.dump("clear_hof_names", {{"index", n - 1}}), "null") << c.what;
    EXPECT_FALSE(std::filesystem::exists(file)) << c.what;
  }
  // The file key keeps the "|" and turns the URL's "/", ":" and "." into "_".
  EXPECT_EQ(bot::scrapbook::hof_names_path(Stats::key("Names0"))->filename().string().find('/'),
            std::string::npos);
}

// --- guild measures -----------------------------------------------------------------------------------

void add_member(sc::HofCache& cache, const std::string& name, std::optional<std::string> guild,
                std::uint16_t level, std::uint32_t stats, std::int64_t last_seen = 1'900'000'000) {
  // Creates the player on first use and overwrites these fields for a name already present.
  auto& p = cache.players[name];
  p.guild = std::move(guild);
  p.level = level;
  p.stats = stats;
  p.last_seen = last_seen;
}

TEST(StatsCommands, GuildOverviewMinimumAndForm) {
  Stats s;
  s.add("Measurer");
  bot::process_registries().hof_caches.with_cache(Stats::key("Measurer"), [](sc::HofCache& cache) {
    // Iron Fist ends up with 12 members, 3 of them without stats. Tarek stands out with the
    // highest level, the highest stats and the latest sighting.
    add_member(cache, "Tarek", "Iron Fist", 215, 20100, 1'900'000'500);
    for (int i = 0; i < 7; ++i)
      add_member(cache, fmt::format("Fist{}", i), "Iron Fist", 210, 14800);
    add_member(cache, "Fist7", "Iron Fist", 208, 14900);
    for (int i = 0; i < 3; ++i)
      add_member(cache, fmt::format("Unseen{}", i), "Iron Fist", 209, 0);
    for (int i = 0; i < 4; ++i)
      add_member(cache, fmt::format("Moon{}", i), "Moonlight", static_cast<std::uint16_t>(178 + i), 0);
    add_member(cache, "Lone", "Solo", 100, 500);
    // Three players with an empty guild name reach the minimum of 3, so only the empty name can
    // keep them out of the overview.
    for (int i = 0; i < 3; ++i)
      add_member(cache, fmt::format("Blank{}", i), "", 100, 900);
    add_member(cache, "Nobody", std::nullopt, 100, 99999);
  });
  tovik_sf_test::expect_golden("replies/guild_overview/two_guilds.json",
                               s.dump("guild_overview", {{"index", 0}, {"minMembers", 3}}));
  // A null minimum acts as 3. With 0, Solo's single member qualifies and ranks above Moonlight,
  // whose members all have stats of 0. With 5, only the 12 of Iron Fist remain.
  const struct {
    nlohmann::json min_members;
    std::vector<std::string> guilds;
  } cases[] = {
      {nullptr, {"Iron Fist", "Moonlight"}},
      {0, {"Iron Fist", "Solo", "Moonlight"}},
      {5, {"Iron Fist"}},
  };
  for (const auto& c : cases) {
    nlohmann::json args = {{"index", 0}, {"minMembers", c.min_members}};
    std::vector<std::string> names;
    for (const auto& g : nlohmann::json::parse(s.dump("guild_overview", args)))
      names.push_back(g["name"]);
    EXPECT_EQ(names, c.guilds) << c.min_members.dump();
  }
  EXPECT_EQ(s.dump("guild_overview", {{"index", 0}}),
            s.dump("guild_overview", {{"index", 0}, {"minMembers", 3}}));
}

TEST(StatsCommands, GuildMembersAndMatchup) {
  Stats s;
  s.add("Scout");
  // An empty cache gives empty lists from both guild commands, not errors.
  EXPECT_EQ(s.dump("guild_members", {{"index", 0}, {"guild", "Iron Fist"}}), "[]");
  EXPECT_EQ(s.dump("guild_overview", {{"index", 0}}), "[]");
  bot::process_registries().hof_caches.with_cache(Stats::key("Scout"), [](sc::HofCache& cache) {
    add_member(cache, "Bo", "Iron Fist", 170, 9000);
    add_member(cache, "Tarek", "Iron Fist", 205, 20100);
    add_member(cache, "Ulla", "Iron Fist", 190, 14000);
    add_member(cache, "Cy", "Zero", 100, 0);
    add_member(cache, "Di", "Zero", 120, 0);
    add_member(cache, "Ed", "Strong", 100, 5000);
    add_member(cache, "Fa", "Fair", 100, 4000);
    add_member(cache, "Gus", "", 90, 10);
  });
  tovik_sf_test::expect_golden("replies/guild_members/three.json",
                               s.dump("guild_members", {{"index", 0}, {"guild", "Iron Fist"}}));
  // Guild names are matched with their exact case.
  EXPECT_EQ(s.dump("guild_members", {{"index", 0}, {"guild", "iron fist"}}), "[]");
  // Unlike the overview and the matchup, this command accepts the empty name and lists the players
  // filed under it, as name, level and stats.
  EXPECT_EQ(s.dump("guild_members", {{"index", 0}, {"guild", ""}}), R"([["Gus",90,10]])");

  const struct {
    const char *ours, *theirs;
    // The ratio is their strength over ours: Fair against Strong is 5000 / 4000 = 1.25, and the
    // reverse is 0.8. Zero has no stats to divide by, so the ratio is 0.0 and the sample 0.
    const char* ratio;  // null: the reply is null
    int sample;
  } cases[] = {{"Zero", "Strong", "0.0", 0},    {"Fair", "Strong", "1.25", 1},   {"Strong", "Fair", "0.8", 1},
               {"Fair", "Missing", nullptr, 0}, {"Missing", "Fair", nullptr, 0}, {"", "Fair", nullptr, 0}};
  for (const auto& c : cases) {
    const auto text = s.dump("guild_matchup", {{"index", 0}, {"ours", c.ours}, {"theirs", c.theirs}});
    // A guild that isn't in the cache, or an empty name, on either side makes the whole reply
    // null.
    if (!c.ratio) {
      EXPECT_EQ(text, "null") << c.ours << " " << c.theirs;
      continue;
    }
    // Searched as text with its closing comma, which pins the printed form: 0.0 must not shrink to
    // 0, and 0.8 must not gain digits.
    EXPECT_NE(text.find(std::string(R"("strength_ratio":)") + c.ratio + ","), std::string::npos) << text;
    const auto reply = nlohmann::json::parse(text);
    EXPECT_EQ(reply["ours"]["name"], c.ours);
    EXPECT_EQ(reply["theirs"]["name"], c.theirs);
    EXPECT_EQ(reply["sample"], c.sample);
  }
}

// --- the shared index ---------------------------------------------------------------------------------

TEST(StatsCommands, SharedIndexSizeReadsEveryAnswerOrZeros) {
  tovik_sf_test::TestCa ca;
  // Declared before the Stats, which keeps a pointer to its outbound, so the fake outlives the
  // dispatcher.
  tovik_sf_fake::FakeMakerService service(ca);
  Stats s(&service.outbound());
  s.add("Indexer");
  const std::string zeros = R"({"this_server":0,"everywhere":0,"servers":0})";
  // One malformed part voids the whole answer: a server row without its player count, a repeated
  // key or text after the closing brace all give zeros. Unknown extra keys do no harm, and a
  // missing servers list counts as empty.
  const struct {
    const char* body;
    // The status doesn't decide: a 500 with a valid JSON body is still read, while a 500 with an
    // HTML page gives zeros.
    int status;
    const char* content_type;
    // In the four-server case the upper-case address and the one without a slash don't match, and
    // the first exact match, 7, wins over the later 8. All four rows still count as servers.
    std::string reply;
  } cases[] = {
      {R"({"servers":[],"players":0})", 200, "application/json", zeros},
      {R"({"players":12000})", 200, "application/json",
       R"({"this_server":0,"everywhere":12000,"servers":0})"},
      {R"({"servers":[{"server":"HTTPS://S9.SFGAME.NET/","players":5},{"server":"https://s9.sfgame.net","players":6},)"
       R"({"server":"https://s9.sfgame.net/","players":7},{"server":"https://s9.sfgame.net/","players":8}],)"
       R"("players":100,"extra":{"a":[1]}})",
       200, "application/json", R"({"this_server":7,"everywhere":100,"servers":4})"},
      {R"({"servers":[{"server":"https://s9.sfgame.net/","players":3}],"players":3})", 500,
       "application/json", R"({"this_server":3,"everywhere":3,"servers":1})"},
      {"<html><body>Internal Server Error</body></html>", 500, "text/html", zeros},
      {R"({"servers":[{"server":"https://s9.sfgame.net/"}],"players":3})", 200, "application/json", zeros},
      {R"({"players":1,"players":2})", 200, "application/json", zeros},
      {R"({"players":1} x)", 200, "application/json", zeros},
  };
  for (const auto& c : cases) {
    service.answer_text("GET", "/api/scrapbook/stats", c.body, c.status, c.content_type);
    EXPECT_EQ(s.dump("shared_index_size", {{"index", 0}}), c.reply) << c.body;
  }
  const auto requests = service.requests();
  // One request for each call, so answers aren't reused between calls and the 500 replies aren't
  // retried. ASSERT guards the access to the first request below.
  ASSERT_EQ(requests.size(), std::size(cases));
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/api/scrapbook/stats");
  EXPECT_EQ(requests[0].header("user-agent"), "TovikSF-Desktop/1.0");
  // An empty text means that the header was not sent: the request carries no credentials.
  EXPECT_EQ(requests[0].header("authorization"), "");
  // An unknown position sends nothing.
  EXPECT_EQ(s.call("shared_index_size", {{"index", 3}}).error_text(), "Invalid session index");
  EXPECT_EQ(service.requests().size(), std::size(cases));
}

TEST(StatsCommands, SharedIndexSizeUnreachableIsZeros) {
  // The service's host mapped to a loopback port where nothing listens.
  const auto port = tovik_sf_test::free_loopback_port();
  // Zero means that no free port was found, and the test can't go on without one.
  ASSERT_NE(port, 0);
  dispatch::Outbound nowhere;
  // Redirects the connection only. The port is captured by value because the hook runs later, when
  // the command builds its client.
  nowhere.adjust_http = [port](tovik_sf_core::http::HttpClientOptions& options) {
    options.connect_to = {{"tovik-sf.app", 443, "127.0.0.1", port}};
  };
  Stats s(&nowhere);
  s.add("Offline");
  // A refused connection is a normal reply of zeros, not a failed command, which dump() checks as
  // well.
  EXPECT_EQ(s.dump("shared_index_size", {{"index", 0}}), R"({"this_server":0,"everywhere":0,"servers":0})");
}

}  // namespace
}  // namespace tovik_sf_lib::commands::analytics
