// The dice game: which face a keeping roll keeps, the daily limit, one roll per run and the prize
// in the activity feed.

#include "app/bot/daily/dice_game.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include "app/bot/engine/module_run.hpp"
#include "app/bot/registries/registries.hpp"
#include "tests/support/bot_day.hpp"
#include "tests/support/log_capture.hpp"

namespace {

namespace dice = tovik_sf_lib::bot::dice_game;
namespace cmd = tovik_sf_core::command::cmd;
using Face = dice::Face;
using tovik_sf_core::GameError;
using tovik_sf_core::gamestate::Event;
using tovik_sf_core::gamestate::GameState;

struct DiceDay : tovik_sf_test::BotDay {
  DiceDay() {
    session.watched_by(regs, key);
    state().tavern.dice_game.remaining = 5;
  }
  // The next roll's answer: a new game uses one of the day's games, as the game's answer says.
  void answer_spends_a_game() {
    session.steps.push_back([](GameState& s) {
      --s.tavern.dice_game.remaining;
      return std::expected<void, GameError>{};
    });
  }
  tovik_sf_lib::bot::ModuleResult run() {
    auto day = context();
    return dice::run_dice(day);
  }
  cmd::RollDice last_roll() const { return *session.sent.back().get_if<cmd::RollDice>(); }
};

TEST(DiceGame, KeepFace) {
  const std::vector<Face> ssw = {Face::Silver, Face::Silver, Face::Wood, Face::Souls, Face::Souls};
  const std::vector<Face> mixed = {Face::Silver, Face::Silver, Face::Stone, Face::Wood, Face::Arcane};
  const std::vector<Face> silver = {Face::Silver};
  EXPECT_EQ(dice::dice_keep_face(ssw, true, {}), Face::Souls);
  EXPECT_EQ(dice::dice_keep_face(ssw, false, {}), Face::Silver);  // a tie keeps the earlier die's face
  EXPECT_EQ(dice::dice_keep_face(mixed, true, silver), Face::Silver);
  EXPECT_EQ(dice::dice_keep_face(mixed, false, {}), Face::Silver);
  EXPECT_EQ(dice::dice_keep_face({}, true, {}), Face::ReRoll);

  GameState state;
  state.specials.events.active = {Event::FantasticFortressFestivity, Event::GloriousGoldGalore};
  EXPECT_TRUE(dice::event_dice_faces(state, true, false).empty());
  EXPECT_TRUE(dice::event_dice_faces(state, false, true).empty());
  EXPECT_EQ(dice::event_dice_faces(state, true, true),
            (std::vector<Face>{Face::Silver, Face::Stone, Face::Wood}));
}

TEST(DiceGame, NewGameThenOneKeepingRollAndTheDailyLimit) {
  DiceDay day;
  day.config.dice_game_max_try = 2;
  day.config.dice_game_prioritize_souls_epic = true;
  day.answer_spends_a_game();
  ASSERT_TRUE(day.run());
  ASSERT_EQ(day.session.sent.size(), 1u);
  EXPECT_EQ(day.last_roll().dices, (tovik_sf_core::command::Dice5{Face::ReRoll, Face::ReRoll, Face::ReRoll,
                                                                  Face::ReRoll, Face::ReRoll}));
  EXPECT_EQ(day.last_roll().payment, tovik_sf_core::command::RollDicePrice::Free);

  // The dice show faces: one keeping roll, not counted as a game.
  auto& game = day.state().tavern.dice_game;
  game.current_dice = {Face::Silver, Face::Silver, Face::Wood, Face::Souls, Face::Souls};
  game.next_free = std::chrono::floor<std::chrono::seconds>(day.context().now()) + std::chrono::hours(1);
  ASSERT_TRUE(day.run());
  ASSERT_EQ(day.session.sent.size(), 2u);
  EXPECT_EQ(day.last_roll().dices, (tovik_sf_core::command::Dice5{Face::ReRoll, Face::ReRoll, Face::ReRoll,
                                                                  Face::Souls, Face::Souls}));
  // That game is done and the next is not free yet.
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 2u);

  // Free again: the second game, then the limit.
  game.next_free.reset();
  day.answer_spends_a_game();
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 3u);
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::dice_game"});
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 3u);
  EXPECT_TRUE(logs.contains("Dice: daily limit reached (2 of 2 games)"));
  // An event task still wants dice games: the task plan lifts the limit.
  day.config.event_tasks_push = day.config.auto_dice_game = true;
  auto& event = day.state().specials.tasks.event;
  event.tasks = {
      tovik_sf_core::gamestate::Task{tovik_sf_core::gamestate::TaskType::PlayGameOfDice, 0, 0, 3, 10}};
  event.rewards[0].required_points = 10;
  day.answer_spends_a_game();
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 4u);
  event.tasks.clear();
  day.config.dice_game_max_try = 0;  // no limit
  day.answer_spends_a_game();
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 5u);

  // The next day starts counting anew.
  day.config.dice_game_max_try = 1;
  day.clock.advance(std::chrono::hours(24));
  game.current_dice.clear();
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 6u);
}

TEST(DiceGame, ANewGameWhoseAnswerLeavesTheGameAsItWasWaitsForAChangeOrTheNextDay) {
  DiceDay day;
  day.config.dice_game_max_try = 0;
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::engine"});
  for (int cycle = 0; cycle < 5; ++cycle)
    ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 1u);
  EXPECT_EQ(logs.count("RollDice: the game's answer left what it changes as it was"), 1u);
  day.state().tavern.dice_game.remaining = 4;  // the game moved on
  ASSERT_TRUE(day.run());
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 2u);
  day.clock.advance(std::chrono::hours(24));  // a new day
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 3u);
}

TEST(DiceGame, AKeepingRollWhoseAnswerLeavesTheDiceWaitsForAChange) {
  DiceDay day;
  day.config.dice_game_max_try = 0;
  day.state().tavern.dice_game.current_dice = {Face::Silver, Face::Silver, Face::Wood, Face::Souls,
                                               Face::Souls};
  // Every answer unreadable: the roll waits 5 minutes instead of going out each run.
  for (int k = 0; k < 10; ++k)
    day.session.steps.push_back([](GameState&) -> std::expected<void, GameError> {
      return std::unexpected(GameError::parsing_error("dice", "?"));
    });
  for (int cycle = 0; cycle < 5; ++cycle)
    (void)day.run();
  EXPECT_EQ(day.session.sent.size(), 1u);
  day.clock.advance(std::chrono::minutes(5));
  (void)day.run();
  EXPECT_EQ(day.session.sent.size(), 2u);
}

// The event face's keeping line goes out with the roll only: a roll the wait holds writes none, even
// once the line's hour has passed.
TEST(DiceGame, TheKeepingLineIsWrittenOnlyWithItsRoll) {
  DiceDay day;
  day.config.dice_game_max_try = 0;
  day.config.event_planner = day.config.event_dice = true;
  day.state().specials.events.active = {Event::GloriousGoldGalore};
  day.state().tavern.dice_game.current_dice = {Face::Silver, Face::Silver, Face::Stone, Face::Wood,
                                               Face::Arcane};
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::dice_game"});
  ASSERT_TRUE(day.run());  // the answer leaves the dice as they were
  day.clock.advance(std::chrono::minutes(61));
  day.regs.dice.set_dice_rerolled(day.key, false);  // a keeping roll again, not a new game
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 1u);
  EXPECT_EQ(logs.count("Dice: keeping Silver, which the running event multiplies"), 1u);
}

TEST(DiceGame, ARefusedRollCountsNothingAndNoGamesLeftSendsNothing) {
  DiceDay day;
  day.config.dice_game_max_try = 1;
  day.session.steps.push_back([](GameState&) { return std::unexpected(GameError::server_error("not yet")); });
  EXPECT_FALSE(day.run());
  // Against the same dice the game would refuse it again: the new game waits for them to change.
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 1u);
  day.state().tavern.dice_game.remaining = 4;  // the game moved on
  ASSERT_TRUE(day.run());                      // the refused game did not use up the day's one game
  EXPECT_EQ(day.session.sent.size(), 2u);

  DiceDay none;
  none.state().tavern.dice_game.remaining = 0;
  ASSERT_TRUE(none.run());
  EXPECT_TRUE(none.session.sent.empty());
  none.session.state.reset();
  EXPECT_FALSE(none.run());
}

TEST(DiceGame, EventFaceLineOnceAnHourAndThePrizeInTheFeed) {
  DiceDay day;
  day.config.event_planner = day.config.event_dice = true;
  day.state().specials.events.active = {Event::GloriousGoldGalore};
  auto& game = day.state().tavern.dice_game;
  game.reward = tovik_sf_core::gamestate::DiceReward{Face::Stone, 40};
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::dice_game"});
  for (int round = 0; round < 2; ++round) {
    game.current_dice = {Face::Silver, Face::Silver, Face::Stone, Face::Wood, Face::Arcane};
    day.session.steps.push_back([](GameState& s) {
      s.tavern.dice_game.reward = tovik_sf_core::gamestate::DiceReward{Face::Silver, 900u};
      return std::expected<void, GameError>{};
    });
    day.regs.dice.set_dice_rerolled("https://s1.sfgame.net/|Anna", false);
    ASSERT_TRUE(day.run());
    EXPECT_EQ(day.last_roll().dices, (tovik_sf_core::command::Dice5{Face::Silver, Face::Silver, Face::ReRoll,
                                                                    Face::ReRoll, Face::ReRoll}));
  }
  EXPECT_EQ(logs.count("Dice: keeping Silver, which the running event multiplies"), 1u);
  // Stone 40 became Silver 900: one event; the second roll left the same prize: none.
  const auto events = nlohmann::json::parse(day.regs.activity_events.drain_activity_events());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["key"], "Won {amount} {reward} at the Dice Game");
  EXPECT_EQ(events[0]["params"], nlohmann::json::parse(R"([["amount","900"],["reward","Silver"]])"));

  tovik_sf_lib::bot::activity_events::ActivityEvents feed(day.clock);
  GameState zero;
  zero.tavern.dice_game.reward = tovik_sf_core::gamestate::DiceReward{Face::Souls, 0};
  dice::record_dice_prize(&zero, feed, "k", std::nullopt, 0);
  dice::record_dice_prize(nullptr, feed, "k", std::nullopt, 0);
  EXPECT_EQ(nlohmann::json::parse(feed.drain_activity_events()).size(), 0u);
}

}  // namespace
