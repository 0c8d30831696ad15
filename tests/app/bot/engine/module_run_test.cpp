// The shared wait for a changed world: an action whose answer left its trigger as it was, or could
// not be read, waits instead of going out every cycle.

#include "app/bot/engine/module_run.hpp"

#include <gtest/gtest.h>

#include "tests/support/bot_day.hpp"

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

// Only the server's refusal and the bot's own stop go out again at once; anything else is an answer
// that could not be read and waits 5 minutes, doubling to 2 hours.
TEST(SendWatched, AnAnswerThatCannotBeReadHoldsTheActionBackDoublingToTwoHours) {
  const std::pair<GameError, bool> cases[] = {
      {GameError::parsing_error("calendar", "x"), true},
      {GameError::too_short_response("calendar", 3, ""), true},
      {GameError::empty_response(), true},
      {GameError::connection_error(), true},
      {GameError::server_error("calendar already opened"), false},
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

}  // namespace
