// The fake world spends what the game spends for the free actions (a dice game, a wash, a pet duel,
// a calendar door, a unit upgrade, an item move), and the modules that send them, run for several
// cycles against it, send each no more often than the world lets them.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/bot/daily/dice_game.hpp"
#include "app/bot/daily/tavern.hpp"
#include "app/bot/fortress_pets/pets.hpp"
#include "app/bot/items/wash.hpp"
#include "core/command/command.hpp"
#include "tests/support/fake_day.hpp"

namespace {

namespace cmd = tovik_sf_core::command::cmd;
namespace gs = tovik_sf_core::gamestate;
using tovik_sf_fake::AnswerBuilder;
using tovik_sf_fake::FakeWorld;
using tovik_sf_test::TavernFakeDay;

// A day on the official fake with a login answer in which the free actions are ready to take.
// calendar_next_in is counted in seconds from now, so the default of -60 opens the calendar door a
// minute before the test begins.
struct FreeActionsDay : TavernFakeDay {
  explicit FreeActionsDay(std::int64_t calendar_next_in = -60) {
    AnswerBuilder login;
    // Times set a minute in the past count as already due. The dice game, the duel and, by
    // default, the calendar can therefore go at once.
    login.status({.calendar_collected = 3, .calendar_next = now() + calendar_next_in})
        .dice(now() - 60, 10)
        .pets({.levels = {{1, 10}, {21, 10}},
               .opponent = 9,
               .opponent_pets = 5,
               .next_free_battle = now() - 60})
        .add("arcanetoilet", "3/40/0/1000")
        .add("backpack", tovik_sf_test::items({{6, 1}, {0, 0}, {3, 2}}))
        .add("ownplayersaveequipment", tovik_sf_test::number_list(19 * 10))
        .add("underworldupgradeprice", "2/300/20/3/400/30/4/500/40")
        .add("owntower", tovik_sf_test::number_list(476, {{448, 1}}));  // the Heart of Darkness
    // The souls are set on the game itself and must be there before the login. 30 of them cover
    // the first upgrade price of 20 but not a second one of 30.
    game().set_resource(11, 30);                                        // souls
    TavernFakeDay::login(game(), FakeWorld::kOfficialHost, login);
  }
  tovik_sf_fake::FakeGameServer& game() { return world.official(); }
  // A refusal is recorded as a test failure but does not stop the test, and the state is returned
  // either way. Commands expected to be refused go to the session directly instead.
  const gs::GameState& send(const tovik_sf_core::command::Command& command) {
    auto sent = slot->session->send_command(command);
    EXPECT_TRUE(sent) << sent.error().to_string();
    return state();
  }
  // Counts by command name alone, whatever the arguments were, over the list the game has kept.
  std::size_t sent(std::string_view command) {
    const auto names = game().commands();
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), command));
  }
};

TEST(FreeActionsIntegration, TheFakeWorldSpendsWhatEachActionSpends) {
  FreeActionsDay day;
  using tovik_sf_core::command::RollDicePrice;
  // This reference is taken once and read after each command, so the checks rely on the answers
  // updating the same state object in place.
  const auto& s = day.state();
  EXPECT_EQ(s.tavern.dice_game.remaining, 10u);

  cmd::RollDice roll{RollDicePrice::Free, {}};
  // An opening roll keeps no die, so the whole array is marked ReRoll. It costs one of the ten
  // games and puts the next free one 600 seconds ahead.
  roll.dices.fill(gs::DiceType::ReRoll);
  day.send(roll);
  EXPECT_EQ(s.tavern.dice_game.remaining, 9u);
  ASSERT_TRUE(s.tavern.dice_game.next_free);
  EXPECT_EQ(s.tavern.dice_game.next_free->time_since_epoch().count(), day.now() + 600);
  EXPECT_FALSE(s.tavern.dice_game.current_dice.empty());

  // The second number counts bag slots from one, so 3 washes backpack[2] and leaves backpack[0] as
  // it was.
  day.send(cmd::Custom{"PlayerToilettWash", {"1/3"}});
  EXPECT_TRUE(s.character.backpack[2]->is_washed);
  EXPECT_FALSE(s.character.backpack[0]->is_washed);

  // The opponent number must be the 9 the login announced. Shadow is the first habitat, so only
  // habitats[0] is marked, and the next free duel moves an hour on.
  day.send(cmd::FightPetOpponent{tovik_sf_core::command::HabitatType::Shadow, 9});
  EXPECT_TRUE(s.pets->habitats[0].battled_opponent);
  EXPECT_FALSE(s.pets->habitats[1].battled_opponent);
  ASSERT_TRUE(s.pets->opponent.next_free_battle);
  EXPECT_EQ(s.pets->opponent.next_free_battle->time_since_epoch().count(), day.now() + 3600);
  EXPECT_FALSE(day.slot->session->send_command(
      cmd::FightPetOpponent{tovik_sf_core::command::HabitatType::Shadow, 9}));  // once a day

  // A copy, not a reference, because the next command changes the counter it is compared with.
  const auto collected = s.specials.calendar.collected;
  day.send(cmd::CollectCalendar{});
  EXPECT_EQ(s.specials.calendar.collected, collected + 1);
  ASSERT_TRUE(s.specials.calendar.next_possible);
  EXPECT_EQ(s.specials.calendar.next_possible->time_since_epoch().count(), day.now() + 86'400);
  EXPECT_FALSE(day.slot->session->send_command(cmd::CollectCalendar{}));  // not twice a day

  day.send(cmd::UnderworldUnitUpgrade{tovik_sf_core::command::UnderworldUnitType::Goblin});
  ASSERT_TRUE(s.underworld);
  // The first price entry takes 300 silver and 20 souls, so 30 souls become 10. The next level
  // asks for 30 souls, which is why the repeat below fails.
  EXPECT_EQ(s.underworld->souls_current, 10u);
  EXPECT_EQ(s.character.silver, 700u);
  EXPECT_EQ(s.underworld->units[0].upgraded_amount, 1u);
  EXPECT_EQ(s.underworld->units[0].upgrade_next_lvl, 3u);
  EXPECT_FALSE(day.slot->session->send_command(
      cmd::UnderworldUnitUpgrade{tovik_sf_core::command::UnderworldUnitType::Goblin}));  // 20 souls short

  // Worn from the bag's first slot, then sold from the third.
  const auto hat = gs::item_ident(*s.character.backpack[0]);
  // The item's identity was copied before this move because the move empties the slot it was read
  // from. The command itself also carries the item's ident beside its position.
  day.send(cmd::Equip{{tovik_sf_core::command::PlayerItemPlace::MainInventory, 0},
                      tovik_sf_core::command::EquipmentSlot::Hat,
                      gs::command_ident(*s.character.backpack[0])});
  EXPECT_FALSE(s.character.backpack[0]);
  ASSERT_TRUE(s.character.equipment[0]);
  EXPECT_EQ(gs::item_ident(*s.character.equipment[0]), hat);
  day.send(cmd::SellShop{{tovik_sf_core::command::PlayerItemPlace::MainInventory, 2},
                         gs::command_ident(*s.character.backpack[2])});
  EXPECT_FALSE(s.character.backpack[2]);
}

TEST(FreeActionsIntegration, ModulesSendTheirFreeActionsOnlyAsOftenAsTheWorldAllows) {
  FreeActionsDay day;
  day.config.auto_dice_game = true;
  // With no further tries the game is expected to take two rolls, the opening one and the one that
  // keeps the dice.
  day.config.dice_game_max_try = 0;
  day.config.auto_calendar = true;
  day.config.calendar_collect_type = tovik_sf_lib::config::CalendarCollectType::All;
  day.config.auto_pets = day.config.auto_pets_arena = true;
  // Switched off so that no other pet command mixes with the duel being counted.
  day.config.auto_pets_dungeons = day.config.auto_pets_feed = day.config.juice_enable = false;
  day.config.pets_arena_all_habitats = false;
  day.config.wash_items = day.config.wash_items_no_class = true;
  // The steps add up to 25 seconds, far below the 600 of the dice wait and the 3,600 of the duel.
  // A repeated free action in a later cycle would show in the counts below.
  for (int cycle = 0; cycle < 5; ++cycle) {
    day.clock.advance(std::chrono::seconds(5));
    ASSERT_TRUE(day.run(tovik_sf_lib::bot::dice_game::dice_game_module));
    ASSERT_TRUE(day.run(tovik_sf_lib::bot::tavern::tavern_module));
    ASSERT_TRUE(day.run(tovik_sf_lib::bot::pets::pets_module));
    ASSERT_TRUE(day.run(tovik_sf_lib::bot::wash::wash_module));
  }
  EXPECT_EQ(day.sent("RollDice"), 2u);  // a new game and its keeping roll
  EXPECT_EQ(day.sent("PlayerOpenCalender"), 1u);
  EXPECT_EQ(day.sent("PetsPvPFight"), 1u);       // the free duel; the paid ones are off
  EXPECT_EQ(day.sent("PlayerToilettWash"), 2u);  // the two items, once each
  // Ten minutes on, the next free game.
  day.clock.advance(std::chrono::minutes(10));
  // One run after the jump adds one roll to the two already counted, the opening of the next game.
  ASSERT_TRUE(day.run(tovik_sf_lib::bot::dice_game::dice_game_module));
  EXPECT_EQ(day.sent("RollDice"), 3u);
}

}  // namespace
