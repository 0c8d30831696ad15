// The shared wait for a changed world: an action whose answer left its trigger as it was, or could
// not be read, waits instead of going out every cycle.

#include "app/bot/engine/module_run.hpp"

#include <gtest/gtest.h>

#include "app/bot/engine/action_table.hpp"
#include "app/bot/engine/engine.hpp"
#include "tests/support/bot_day.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace {

namespace module_run = tovik_sf_lib::bot::module_run;
namespace cmd = tovik_sf_core::command::cmd;
using tovik_sf_core::GameError;
using tovik_sf_core::gamestate::GameState;

struct WatchDay : tovik_sf_test::BotDay {
  int trigger = 0;
  // Sends one calendar opening through the wait, its trigger `trigger`.
  module_run::WatchedSend send() {
    auto day = context();
    return module_run::send_watched(
        day, "calendar", [this](const GameState&) { return std::to_string(trigger); }, cmd::CollectCalendar{},
        "tovik_sf_lib::bot::test", "unchanged");
  }
  void answer(GameError error) {
    session.steps.push_back(
        [error](GameState&) -> std::expected<void, GameError> { return std::unexpected(error); });
  }
};

// Only the bot's own stop goes out again at once (a refusal waits for a change, below); anything else
// is an answer that could not be read and waits 5 minutes, doubling to 2 hours.
TEST(SendWatched, AnAnswerThatCannotBeReadHoldsTheActionBackDoublingToTwoHours) {
  const std::pair<GameError, bool> cases[] = {
      {GameError::parsing_error("calendar", "x"), true},
      {GameError::too_short_response("calendar", 3, ""), true},
      {GameError::empty_response(), true},
      {GameError::connection_error(), true},
      {GameError::cancelled(), false},
  };
  for (const auto& [error, held] : cases) {
    SCOPED_TRACE(fmt::format("{}", error));
    WatchDay day;
    for (int k = 0; k < 20; ++k)
      day.answer(error);
    EXPECT_FALSE(day.send().sent);
    EXPECT_EQ(day.send().waited, held);
    if (!held) continue;
    // Each further unreadable answer doubles the hold, up to 2 hours.
    for (const int minutes : {5, 10, 20, 40, 80, 120, 120}) {
      day.clock.advance(std::chrono::minutes(minutes) - std::chrono::seconds(1));
      EXPECT_TRUE(day.send().waited) << minutes;
      day.clock.advance(std::chrono::seconds(1));
      const auto again = day.send();
      EXPECT_FALSE(again.waited) << minutes;
      EXPECT_FALSE(again.sent) << minutes;
    }
  }
}

// A refusal against an unchanged world is refused again: it holds the action as an unchanged answer
// does, and the caller still sees the refusal the first time.
TEST(SendWatched, ARefusalHoldsTheActionUntilTheWorldChanges) {
  WatchDay day;
  day.answer(GameError::server_error("calendar already opened"));
  const auto refused = day.send();
  ASSERT_FALSE(refused.sent);
  EXPECT_EQ(refused.sent.error().kind(), GameError::Kind::ServerError);
  EXPECT_TRUE(refused.unchanged);
  day.clock.advance(std::chrono::hours(3));
  EXPECT_TRUE(day.send().waited);
  ++day.trigger;
  EXPECT_TRUE(day.send().sent);
}

TEST(SendWatched, AReadableAnswerOrANewDayEndsTheHold) {
  WatchDay day;
  // An unreadable answer, then each later send with a new trigger: held `minutes`, then sent.
  const auto held_for = [&](int minutes) {
    day.answer(GameError::parsing_error("calendar", "x"));
    ++day.trigger;
    EXPECT_FALSE(day.send().sent);
    day.clock.advance(std::chrono::minutes(minutes) - std::chrono::seconds(1));
    ++day.trigger;
    EXPECT_TRUE(day.send().waited) << minutes;
    day.clock.advance(std::chrono::seconds(1));
    ++day.trigger;
    EXPECT_TRUE(day.send().sent) << minutes;
  };
  held_for(5);
  held_for(5);  // the readable answer ended the hold: 5 minutes again, not 10
  // Two unreadable answers in a row hold 10 minutes; a new day ends that hold.
  day.answer(GameError::parsing_error("calendar", "x"));
  day.answer(GameError::parsing_error("calendar", "x"));
  ++day.trigger;
  EXPECT_FALSE(day.send().sent);
  day.clock.advance(std::chrono::minutes(5));
  EXPECT_FALSE(day.send().sent);
  EXPECT_TRUE(day.send().waited);
  day.clock.advance(std::chrono::hours(24));
  EXPECT_TRUE(day.send().sent);
  // An answer that leaves the trigger as it was waits for a change.
  EXPECT_TRUE(day.send().waited);
  ++day.trigger;
  EXPECT_FALSE(day.send().waited);
}

// The port every module sends through: a raw send of a watched action takes the same wait, per
// command with its arguments, on the part of the world the command changes.
struct PortDay {
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock;
  tovik_sf_lib::bot::Registries regs{clock, tovik_sf_lib::files::fixed_data_folder(dir.path())};
  std::shared_ptr<tovik_sf_lib::SessionSlot> slot = tovik_sf_test::make_slot();
  tovik_sf_lib::bot::BotConfig config;
  std::vector<tovik_sf_core::command::Command> wire;  // what went out
  // What the next answers do; an answer with none left changes nothing.
  std::deque<std::function<std::expected<void, GameError>(GameState&)>> answers;

  PortDay() {
    tovik_sf_lib::bot::engine::hooks().send = [this](tovik_sf_core::session::Session& session,
                                                     const tovik_sf_core::command::Command& command,
                                                     std::stop_token) -> std::expected<void, GameError> {
      wire.push_back(command);
      if (answers.empty()) return {};
      auto answer = std::move(answers.front());
      answers.pop_front();
      return answer(*session.game_state);
    };
  }
  ~PortDay() { tovik_sf_lib::bot::engine::hooks() = {}; }

  // One module run that sends `body`'s commands through its day.
  tovik_sf_lib::bot::RunContext context() {
    return tovik_sf_test::anna_run_context(slot, clock, regs, dir.path());
  }
  std::size_t run(const std::function<void(module_run::DayContext&)>& body) {
    const auto before = wire.size();
    EXPECT_TRUE(module_run::with_locked_session(context(), config, [&](module_run::DayContext& day) {
      body(day);
      return tovik_sf_lib::bot::ModuleResult{};
    }));
    return wire.size() - before;
  }
  std::size_t send(const tovik_sf_core::command::Command& command) {
    return run([&](module_run::DayContext& day) { (void)day.session.send(command); });
  }
};

TEST(ActionRoad, ARawActionWaitsForItsPartOfTheWorld) {
  using tovik_sf_core::command::FortressUnitType;
  PortDay day;
  day.slot->session->game_state->fortress_or_new();
  EXPECT_EQ(day.send(cmd::FortressBuildUnit{FortressUnitType::Soldier, 15}), 1u);  // changed nothing
  // Held; another unit is an action of its own.
  EXPECT_EQ(day.send(cmd::FortressBuildUnit{FortressUnitType::Soldier, 15}), 0u);
  EXPECT_EQ(day.send(cmd::FortressBuildUnit{FortressUnitType::Archer, 1}), 1u);
  day.run([](module_run::DayContext& run) {
    // Asked first, the port says what its send would do.
    EXPECT_TRUE(module_run::port_holds(run.session, cmd::FortressBuildUnit{FortressUnitType::Soldier, 15}));
    EXPECT_FALSE(module_run::port_holds(run.session, cmd::FortressBuildUnit{FortressUnitType::Archer, 2}));
    const auto sent = run.session.send(cmd::FortressBuildUnit{FortressUnitType::Soldier, 15});
    ASSERT_FALSE(sent);
    EXPECT_TRUE(module_run::held(sent.error()));
    EXPECT_FALSE(module_run::unreadable_answer(sent.error()));
  });
  // A change elsewhere in the world does not end the hold; one in the fortress does.
  day.slot->session->game_state->pets_or_new();
  EXPECT_EQ(day.send(cmd::FortressBuildUnit{FortressUnitType::Soldier, 15}), 0u);
  day.slot->session->game_state->fortress->units[0].count += 1;
  day.run([](module_run::DayContext& run) {
    EXPECT_FALSE(module_run::port_holds(run.session, cmd::FortressBuildUnit{FortressUnitType::Soldier, 15}));
  });
  day.answers.push_back([](GameState& s) -> std::expected<void, GameError> {
    s.fortress->units[0].count += 15;
    return {};
  });
  EXPECT_EQ(day.send(cmd::FortressBuildUnit{FortressUnitType::Soldier, 15}), 1u);
  EXPECT_EQ(day.send(cmd::FortressBuildUnit{FortressUnitType::Soldier, 15}), 1u);  // that one changed it
  // A new day ends the hold too.
  EXPECT_EQ(day.send(cmd::FortressBuildUnit{FortressUnitType::Soldier, 15}), 0u);
  day.clock.advance(std::chrono::hours(24));
  EXPECT_EQ(day.send(cmd::FortressBuildUnit{FortressUnitType::Soldier, 15}), 1u);
}

// A module whose run ends on a held send had nothing to do: no failure for the engine to back off
// from.
TEST(ActionRoad, ARunThatEndsOnAHeldActionSucceeds) {
  PortDay day;
  const auto roll = [](module_run::DayContext& run) -> tovik_sf_lib::bot::ModuleResult {
    return run.session.send(cmd::RollDice{});
  };
  EXPECT_TRUE(module_run::locked_run(day.context(), day.config, nullptr, roll)->run());
  EXPECT_TRUE(module_run::locked_run(day.context(), day.config, nullptr, roll)->run());
  EXPECT_EQ(day.wire.size(), 1u);
}

// A refusal leaves the world as it was: the same action waits for its part of the world to change
// (the world boss's battle chest, asked for every half hour, was refused again and again).
TEST(ActionRoad, ARefusedRawActionWaitsForItsPartOfTheWorld) {
  PortDay day;
  day.slot->session->game_state->fortress_or_new();
  const auto refused = [](GameState&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("no battle loot"));
  };
  day.answers.push_back(refused);
  const auto order = cmd::FortressBuildUnit{tovik_sf_core::command::FortressUnitType::Soldier, 15};
  EXPECT_EQ(day.send(order), 1u);
  day.clock.advance(std::chrono::minutes(30));
  EXPECT_EQ(day.send(order), 0u);
  day.slot->session->game_state->fortress->units[0].count += 1;
  EXPECT_EQ(day.send(order), 1u);
}

TEST(ActionRoad, AnUnreadableAnswerHoldsARawActionFiveMinutes) {
  PortDay day;
  day.answers.push_back([](GameState&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::parsing_error("dice", "x"));
  });
  const auto roll = cmd::RollDice{};
  EXPECT_EQ(day.send(roll), 1u);
  day.clock.advance(std::chrono::minutes(5) - std::chrono::seconds(1));
  EXPECT_EQ(day.send(roll), 0u);
  day.clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(day.send(roll), 1u);
}

// Reads, paced actions and the user's own requests go out as they are asked, against the same
// unchanged world.
TEST(ActionRoad, ReadsPacedActionsAndRequestsAreNeverHeldByTheTable) {
  const std::pair<const char*, std::function<void(module_run::DayContext&)>> cases[] = {
      {"read", [](module_run::DayContext& day) { (void)day.session.send(cmd::Update{}); }},
      {"paced", [](module_run::DayContext& day) { (void)day.session.send(cmd::FightPortal{}); }},
      {"requested",
       [](module_run::DayContext& day) { (void)module_run::send_requested(day, cmd::StartWork{2}); }},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    PortDay day;
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(day.run(body), 1u) << k;
  }
  // The automatic start of the same command is held.
  PortDay day;
  EXPECT_EQ(day.send(cmd::StartWork{2}), 1u);
  EXPECT_EQ(day.send(cmd::StartWork{2}), 0u);
}

// A send the caller watches with its own text takes the table's wait as well: a trigger of the
// caller's that moves without the world sends nothing into the unchanged world, and a refusal there
// holds it too. The caller's line is the one written.
TEST(ActionRoad, TheTableHoldsASendTheCallerWatchesToo) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "answered");
    PortDay day;
    if (refused)
      day.answers.push_back([](GameState&) -> std::expected<void, GameError> {
        return std::unexpected(GameError::server_error("character is busy"));
      });
    tovik_sf_test::LogCapture engine_lines({"tovik_sf_lib::bot::engine"});
    int trigger = 0;
    std::vector<module_run::WatchedSend> sends;
    for (int k = 0; k < 3; ++k)
      day.run([&](module_run::DayContext& run) {
        sends.push_back(module_run::send_watched(
            run, "own", [&](const GameState&) { return std::to_string(trigger); }, cmd::StartWork{2},
            "tovik_sf_lib::bot::test", "unchanged"));
        ++trigger;
      });
    EXPECT_EQ(day.wire.size(), 1u);
    EXPECT_EQ(static_cast<bool>(sends[0].sent), !refused);
    EXPECT_TRUE(sends[1].waited);
    EXPECT_TRUE(sends[2].waited);
    EXPECT_TRUE(engine_lines.records().empty());
    // The world's change releases it.
    day.slot->session->game_state->tavern.guard_wage = 100;
    day.run([&](module_run::DayContext& run) {
      EXPECT_FALSE(module_run::send_watched(
                       run, "own", [&](const GameState&) { return std::to_string(trigger); },
                       cmd::StartWork{2}, "tovik_sf_lib::bot::test", "unchanged")
                       .waited);
    });
    EXPECT_EQ(day.wire.size(), 2u);
  }
}

}  // namespace

namespace {

// What the fake world does not answer: a black market checkout pays from the wheel's lucky coins
// and delivers wood, stone, souls or hourglasses, and a free unlock takes its entry off the list;
// the rank, the honour and the experience are in neither row.
TEST(ActionRoad, TheCheckoutAndTheUnlockSeeWhatTheyDeliver) {
  using tovik_sf_core::command::CommandKind;
  namespace action_table = tovik_sf_lib::bot::action_table;
  GameState base;
  base.fortress_or_new();
  base.underworld_or_new();
  const std::pair<const char*, std::function<void(GameState&)>> delivered[] = {
      {"lucky coins", [](GameState& s) { s.specials.wheel.lucky_coins += 10; }},
      {"wood", [](GameState& s) { s.fortress->resources[0].current += 500; }},
      {"stone", [](GameState& s) { s.fortress->resources[1].current += 500; }},
      {"souls", [](GameState& s) { s.underworld->souls_current += 500; }},
      {"hourglasses", [](GameState& s) { s.tavern.quicksand_glasses += 5; }},
      {"mushrooms", [](GameState& s) { s.character.mushrooms += 5; }},
  };
  for (const auto& [name, deliver] : delivered) {
    auto after = base;
    deliver(after);
    EXPECT_NE(action_table::part_text(CommandKind::ShopCheckout, after),
              action_table::part_text(CommandKind::ShopCheckout, base))
        << name;
  }
  auto unlocked = base;
  unlocked.pending_unlocks.push_back({1, 2});
  EXPECT_NE(action_table::part_text(CommandKind::UnlockFeature, unlocked),
            action_table::part_text(CommandKind::UnlockFeature, base));
  auto standing = base;
  standing.character.rank = 7;
  standing.character.honor = 300;
  standing.character.experience = 1'000;
  for (const auto kind : {CommandKind::ShopCheckout, CommandKind::UnlockFeature})
    EXPECT_EQ(action_table::part_text(kind, standing), action_table::part_text(kind, base));
}

}  // namespace
