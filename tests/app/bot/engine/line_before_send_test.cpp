// A step whose line says that its action happens writes it before the action goes out, once the wait
// for a changed world lets the action out: a refused action still has its line, a held one has none
// and does not go out.

#include <gtest/gtest.h>

#include <functional>

#include "app/bot/daily/achievements.hpp"
#include "app/bot/daily/quest.hpp"
#include "app/bot/daily/rewards.hpp"
#include "app/bot/daily/task_chests.hpp"
#include "app/bot/daily/tavern.hpp"
#include "app/bot/fortress_pets/mount.hpp"
#include "app/bot/fortress_pets/pets.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/port_day.hpp"

namespace {

namespace cmd = tovik_sf_core::command::cmd;
using tovik_sf_core::GameError;
using tovik_sf_core::command::Command;
using tovik_sf_core::gamestate::GameState;
using Body = tovik_sf_lib::bot::ModuleResult (*)(tovik_sf_lib::bot::module_run::DayContext&);

// Gives the world a single claimable with msg_id 11, the id that both claim cases expect in
// ClaimableClaim{11} and in their log lines.
void one_claimable(tovik_sf_test::PortDay& d) {
  d.config.auto_claim_rewards = true;
  d.config.auto_unlock_features = d.config.open_reward_mail = false;
  d.state().mail.claimables.resize(1);
  d.state().mail.claimables[0].msg_id = 11;
}

// Switches off the steps that could log or send beside the one under test. Call it before anything
// that turns a step on: it clears auto_claim_rewards and auto_unlock_features, so calling it after
// one_claimable would undo the claim.
void quiet_achievements(tovik_sf_test::PortDay& d) {
  d.config.smart_early_game = false;
  d.config.auto_unlock_features = d.config.early_game_auto_unlock_features = false;
  d.config.auto_claim_rewards = d.config.open_task_rewards = false;
  d.config.achievement_naturism = d.config.achievement_st_nicholas = d.config.achievement_heavy_spinner =
      false;
}

// Pets with fruit to feed a Light pet or to brew, each step alone.
void pets_with_fruit(tovik_sf_test::PortDay& d, bool feed) {
  auto& pets = d.state().pets.emplace();
  for (auto& h : pets.habitats)
    h.exploration.finished = true;
  d.config.auto_pets_dungeons = d.config.auto_pets_arena = false;
  d.config.min_mushrooms = 0;
  // The two switches are opposites, so the same 12 fruits lead either to PetFeed or to BrewPotion
  // and one step can't use up what the other needs.
  d.config.auto_pets_feed = feed;
  d.config.juice_enable = !feed;
  d.config.pets_feed_mode = tovik_sf_lib::config::PetsFeedMode::LowestLevel;
  // Below the 12 fruits set next, so brewing is due; both numbers appear in the expected line "(12
  // fruits, threshold 10)".
  d.config.juice_min_light = 10;
  pets.habitats[1].fruits = 12;
  // Habitat 1 is the Light one in the expected lines, and id 21 is the pet that PetFeed{21, 0}
  // must name.
  pets.habitats[1].pets[0].id = 21;
  pets.habitats[1].pets[0].level = 5;
}

// Runs each case twice on a fresh day. Refused: the command goes out once, its handler finds the
// line already logged, and the server error leaves that line in place. Held: the port keeps the
// command back, so the handler never runs and both counts stay 0.
TEST(LineBeforeSend, ALineComesBeforeItsSendWhenTheWaitLetsItOutAndNeverForAHeldOne) {
  const struct {
    const char* name;
    std::function<void(tovik_sf_test::PortDay&)> set;
    Body body;
    // Held with its exact arguments, while the handler and the send count go by its kind alone.
    Command command;
    // The log target to capture. It need not be the module's own: the mount's spending intent is
    // written under the diag target.
    const char* target;
    // May be just a part of the logged text, as in the feeding case, which stops after the
    // habitat's name.
    const char* line;
  } cases[] = {
      {"rewards: a claim", one_claimable, tovik_sf_lib::bot::rewards::run_rewards, cmd::ClaimableClaim{11},
       "tovik_sf_lib::bot::rewards", "Rewards: Claiming mail item (msg_id: 11)"},
      {"achievements: a claim",
       [](tovik_sf_test::PortDay& d) {
         // Has to come first, since one_claimable then turns auto_claim_rewards back on.
         quiet_achievements(d);
         one_claimable(d);
       },
       tovik_sf_lib::bot::achievements::run_achievements, cmd::ClaimableClaim{11},
       "tovik_sf_lib::bot::achievements", "Achievements: Claiming reward mail 11"},
      {"achievements: an unlock",
       [](tovik_sf_test::PortDay& d) {
         quiet_achievements(d);
         d.config.auto_unlock_features = true;
         // The pair appears again in UnlockFeature{{5, 0}} and as main_ident 5 and sub_ident 0 in
         // the line.
         d.state().pending_unlocks = {{5, 0}};
       },
       tovik_sf_lib::bot::achievements::run_achievements, cmd::UnlockFeature{{5, 0}},
       "tovik_sf_lib::bot::achievements",
       "Achievements: Unlocking feature Unlockable { main_ident: 5, sub_ident: 0 }"},
      {"tasks: a chest",
       [](tovik_sf_test::PortDay& d) {
         d.config.open_task_rewards = true;
         auto& tasks = d.state().specials.tasks;
         tasks.daily.tasks = {{tovik_sf_core::gamestate::TaskType::GainXP, 0, 1, 1, 50}};
         // Index 0 is the chest that both CollectDailyQuestReward{0} and the line name.
         tasks.daily.rewards[0].required_points = 10;
       },
       tovik_sf_lib::bot::tasks::run_tasks, cmd::CollectDailyQuestReward{0}, "tovik_sf_lib::bot::tasks",
       "Tasks: claiming daily reward chest 0"},
      {"quest: a beer",
       [](tovik_sf_test::PortDay& d) {
         d.config.auto_quest = true;
         // These numbers are quoted in the expected line: 5 is the bot's own daily limit in "1/5",
         // beer_max gives "game cap=10" and the silver gives 1000. Changing one here means
         // changing the text too.
         d.config.beer_buy_amount = 5;
         d.config.beer_ignores_mushroom_reserve = true;
         d.config.beer_auto_detect_free = false;
         d.state().character.silver = 1000;
         d.state().character.mushrooms = 3;
         d.state().tavern.beer_max = 10;
         d.state().tavern.thirst_for_adventure_sec = 0;
       },
       tovik_sf_lib::bot::quest::run_quest, cmd::BuyBeer{}, "tovik_sf_lib::bot::quest",
       "Quest: Buying beer (1/5 today, game cap=10, silver=1000)"},
      {"mount: the spending intent",
       [](tovik_sf_test::PortDay& d) {
         d.config.use_mushrooms_mount = true;
         d.state().character.silver = 5000;
         // Enough for the 25 mushrooms that the line reports as the intended spending.
         d.state().character.mushrooms = 100;
       },
       tovik_sf_lib::bot::mount::run_mount, cmd::BuyMount{tovik_sf_core::command::Mount::Dragon},
       "tovik_sf_lib::bot::diag", "[SPEND mushrooms] module=mount amount=25"},
      {"pets: feeding", [](tovik_sf_test::PortDay& d) { pets_with_fruit(d, true); },
       tovik_sf_lib::bot::pets::run_pets, cmd::PetFeed{21, 0}, "tovik_sf_lib::bot::pets",
       "Pets: feeding pet 21 (habitat Light"},
      {"pets: brewing", [](tovik_sf_test::PortDay& d) { pets_with_fruit(d, false); },
       tovik_sf_lib::bot::pets::run_pets, cmd::BrewPotion{tovik_sf_core::command::HabitatType::Light},
       "tovik_sf_lib::bot::pets", "Pets: brewing juice from Light (12 fruits, threshold 10)"},
      {"tavern: the free wheel turn",
       [](tovik_sf_test::PortDay& d) {
         d.session.set_server("https://s1.pandorasf.com/");  // the classic wheel: one command a turn
         d.config.auto_clear_inbox = d.config.auto_calendar = d.config.open_task_rewards = false;
         d.config.collect_advent_calendar = d.config.auto_gamble_silver = d.config.auto_gamble_mushrooms =
             false;
         d.config.auto_lucky_turn = true;
         // Resizing an empty backpack adds five slots without items, so the bag has room.
         d.state().character.backpack.resize(5);
       },
       tovik_sf_lib::bot::tavern::run_tavern,
       cmd::SpinWheelOfFortune{tovik_sf_core::command::FortunePayment::FreeTurn}, "tovik_sf_lib::bot::tavern",
       "Tavern: taking free Wheel of Fortune spin"},
  };
  for (const auto& c : cases) {
    // A new PortDay for both runs keeps the hold, the counts and the handlers of one from reaching
    // the other.
    for (const bool held : {false, true}) {
      SCOPED_TRACE(fmt::format("{} {}", c.name, held ? "held" : "refused"));
      tovik_sf_test::PortDay day;
      c.set(day);
      if (held) day.session.hold(c.command);
      tovik_sf_test::LogCapture log({c.target});
      bool said_before = false;
      // Runs at the moment the command goes out, so it can tell a line written before the send
      // from one written after; the count taken once the run is over can't.
      day.session.on[c.command.kind()] = [&](GameState&, const Command&) -> std::expected<void, GameError> {
        said_before = log.contains(c.line);
        return std::unexpected(GameError::server_error("not now"));
      };
      auto context = day.context();
      (void)c.body(context);
      // The literals are unsigned to match the type of the counts.
      EXPECT_EQ(day.session.count(c.command.kind()), held ? 0u : 1u);
      EXPECT_EQ(log.count(c.line), held ? 0u : 1u);
      // In the held run the handler isn't called, so the flag keeps its initial false.
      EXPECT_EQ(said_before, !held);
    }
  }
}

// The unlock's line comes before the charge check's first sample of the balance, so that it is there
// when the sample fails and nothing goes out.
TEST(LineBeforeSend, TheUnlockLineComesBeforeTheBalanceSample) {
  tovik_sf_test::PortDay day;
  quiet_achievements(day);
  // Set after quiet_achievements, which has just cleared it.
  day.config.auto_unlock_features = true;
  day.state().pending_unlocks = {{5, 0}};
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::achievements"});
  const char* line = "Achievements: Unlocking feature Unlockable { main_ident: 5, sub_ident: 0 }";
  bool said_before = false;
  // The balance sample is an Update command, so the hook sits on that kind and not on the unlock
  // itself.
  day.session.on[tovik_sf_core::command::CommandKind::Update] =
      [&](GameState&, const Command&) -> std::expected<void, GameError> {
    said_before = log.contains(line);
    // Fails the sample, which ends the attempt before the unlock is sent.
    return std::unexpected(GameError::connection_error());
  };
  auto context = day.context();
  (void)tovik_sf_lib::bot::achievements::run_achievements(context);
  // Only the Update handler can set this, so it also proves that the sample was asked for.
  EXPECT_TRUE(said_before);
  EXPECT_EQ(log.count(line), 1u);
  EXPECT_EQ(day.session.count(tovik_sf_core::command::CommandKind::UnlockFeature), 0u);
}

}  // namespace
