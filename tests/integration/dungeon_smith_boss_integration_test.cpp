// The Dungeon, Blacksmith and World Boss modules over the loopback game server, each built through
// its row of the module table: the requests each run sends, in order, and that the fake's mushroom
// balance falls only by what a run was allowed to spend.

#include <date/tz.h>
#include <gtest/gtest.h>

#include <functional>
#include <ranges>

#include "app/bot/dungeons/dungeon.hpp"
#include "app/bot/dungeons/event_marks.hpp"
#include "app/bot/dungeons/world_boss.hpp"
#include "app/bot/engine/mod.hpp"
#include "app/simulation/fight_calibration.hpp"
#include "core/gamestate/items.hpp"
#include "core/session.hpp"
#include "tests/fakes/answer_builder.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/fake_day.hpp"

namespace {

using tovik_sf_fake::AnswerBuilder;
using tovik_sf_fake::FakeGameServer;
using tovik_sf_fake::FakeWorld;
using tovik_sf_lib::config::ModuleId;
using tovik_sf_test::number_list;
using Lines = std::vector<std::string>;

// The enum value itself is the index into the constructor table, so the table's order has to match
// ModuleId. Going through the table also tests that each module sits in its own row.
tovik_sf_lib::bot::ModuleConstructor row(ModuleId module) {
  return tovik_sf_lib::bot::module_table().constructors[static_cast<std::size_t>(module)];
}

// A character on the official fake with every spend of these modules off until a case turns it on.
struct EventFakeDay : tovik_sf_test::TavernFakeDay {
  tovik_sf_test::TempDataFolder data_folder;  // fight samples go to the data folder
  FakeGameServer& game = world.official();

  // Starting from everything off means a request seen in a test comes from a switch that very test
  // turned on. A new spending switch of these modules belongs in this list too, or its default
  // would leak into the expected requests.
  EventFakeDay() {
    config.auto_dungeon = config.auto_tower = config.auto_dungeon_portal = false;
    config.auto_class_dungeon = config.auto_twister = false;
    config.use_mushrooms_dungeon = config.use_mushrooms_tower = false;
    config.portal_after_quests = false;
    config.dungeon_min_level_diff_enabled = config.dungeon_max_level_diff_enabled = false;
    config.dungeon_choice_precise = config.dungeon_choice_by_xp = config.dungeon_priority_enabled = false;
    config.blacksmith_upgrade = config.blacksmith_upgrade_companions = false;
    config.blacksmith_add_gem_slot = config.blacksmith_add_gem_slot_companions = false;
    config.blacksmith_dismantle = false;
    config.auto_world_boss = false;
    config.world_boss_auto_upgrade = config.world_boss_reroll_upgrade_shop = false;
    // The game charges a mushroom for a dungeon or Tower fight whose mushroom flag is set.
    const auto flagged = [](std::string_view arguments) { return arguments.ends_with("/1"); };
    // The predicate looks at the end of the arguments: "1/1" costs a mushroom and takes the
    // balance from 50 to 49, while "1/0" and "100/0" are free.
    game.charge_mushrooms("PlayerDungeonBattle", 1, flagged);
    game.charge_mushrooms("PlayerTowerBattle", 1, flagged);
  }
  // Runs once the login (which pauses a second or two on this clock) is through.
  std::function<void()> after_login;
  // Hides the base class's login to fix the server and host. The hook runs last because the login
  // itself moves the clock, so a scene that needs an exact time has to set it afterwards.
  void login(AnswerBuilder state) {
    TavernFakeDay::login(game, FakeWorld::kOfficialHost, state);
    if (after_login) after_login();
  }
  // A command without arguments keeps its colon, so a plain poll reads "Poll:" in the expected
  // lists.
  Lines requests() const {
    Lines out;
    for (const auto& r : game.requests())
      out.push_back(r.command + ":" + r.arguments);
    return out;
  }
  // For runs that must report success. The assertion sits in a helper, so a failure is recorded
  // but ends just this helper, and the test body goes on. A test that expects a run to return
  // false calls the base class's run directly.
  void run(ModuleId module) { ASSERT_TRUE(TavernFakeDay::run(row(module))); }
};

// The character save: level and the five base attributes.
std::string dungeon_save(std::uint16_t level, std::int64_t attributes) {
  return number_list(60, {{1, 4711},
                          {3, level},
                          {30, attributes},
                          {31, attributes},
                          {32, attributes},
                          {33, attributes},
                          {34, attributes}});
}

// "dungeonprogresslight" with these dungeons open at these stages, the others locked.
std::string light_progress(std::initializer_list<std::pair<std::size_t, std::int64_t>> open) {
  // Minus one marks a locked dungeon and 0 an open one with no stage done. The pair {14, 3} puts 3
  // at index 14 and leaves the other 36 entries at -1. A number has to be below 37, as the write
  // is not range-checked.
  std::vector<std::int64_t> n(37, -1);
  for (auto [number, stages] : open)
    n[number] = stages;
  return fmt::format("{}", fmt::join(n, "/"));
}

// "characterstatus" idle, the next free dungeon fight at `stamp` (0: none given).
std::string free_fight_at(AnswerBuilder::Stamp stamp) {
  return number_list(23, {{21, stamp}});
}

// --- Dungeon ---------------------------------------------------------------------------------------

struct DungeonScene {
  std::string name;
  // Called before the login, so it can change the config, add to the login answer and queue
  // scripted answers on the fake. What it adds comes after the test's defaults and takes their
  // place.
  std::function<void(EventFakeDay&, AnswerBuilder&)> setup;
  Lines requests;
  // The default of 50 is the untouched balance, so a scene names a figure here just when it
  // expects a mushroom to be spent.
  std::uint32_t mushrooms_after = 50;
  int runs = 1;
  std::function<void(EventFakeDay&, int run)> between{};  // after each run but the last
};

// Builds the whole table anew on each call. The small steps below are combined by `both`, so a
// scene spells out just what sets it apart.
std::vector<DungeonScene> dungeon_scenes() {
  const auto dungeons_on = [](EventFakeDay& d, AnswerBuilder& a) {
    d.config.auto_dungeon = true;
    // Progress is indexed from 0 but requests count from 1: the dungeon at index 0 is fought as
    // "PlayerDungeonBattle:1/...".
    a.add("dungeonprogresslight", light_progress({{0, 0}}));
  };
  // Ready 10 s ago, so the free fight counts as back.
  const auto fight_back = [](EventFakeDay& d, AnswerBuilder& a) {
    a.add("characterstatus", free_fight_at(d.now() - 10));
  };
  const auto fight_pending = [](EventFakeDay& d, AnswerBuilder& a) {
    a.add("characterstatus", free_fight_at(d.now() + 1800));
  };
  const auto strong = [](EventFakeDay&, AnswerBuilder& a) {
    // Makes the character strong enough that the expected win chance justifies a mushroom. Without
    // it a scene could stay silent because of poor odds and not because of the switch or reserve
    // it is about.
    a.add("ownplayersavecharacter", dungeon_save(400, 1'000'000));
  };
  // The free fight's time lies `past` behind the clock when the run starts.
  const auto after = [](std::chrono::milliseconds past) {
    // The fight time is put 60 s ahead of the login, and the clock is then set straight to that
    // time plus `past`. With a login at T the stamp is T+60, and 9.9 s past it means a run at
    // T+69.9. This keeps the login's own pauses out of the 10 s limit, where 9.9 s must still hold
    // back and 10 s must fight.
    return [past](EventFakeDay& d, AnswerBuilder& a) {
      const auto at = d.now() + 60;
      a.add("characterstatus", free_fight_at(at));
      // The hook holds the day by reference, which is sound because it is stored in that same day
      // and runs during its login.
      d.after_login = [&d, at, past] {
        d.clock.set_system_now(std::chrono::system_clock::time_point(std::chrono::seconds(at)) + past);
      };
    };
  };
  const auto both = [](auto... steps) {
    // The comma fold runs the steps from left to right, so a later step can override what an
    // earlier one set.
    return [=](EventFakeDay& d, AnswerBuilder& a) { (steps(d, a), ...); };
  };
  return {
      {"every switch off",
       [](EventFakeDay&, AnswerBuilder& a) { a.add("characterstatus", free_fight_at(0)); },
       {}},
      {"held back: no free fight and no mushrooms", both(dungeons_on, fight_pending), {}},
      {"free fight 5 s past its time",
       both(dungeons_on, after(std::chrono::seconds(5))),
       {"PlayerDungeonOpen:"}},
      {"free fight 9.9 s past its time",
       both(dungeons_on, after(std::chrono::milliseconds(9'900))),
       {"PlayerDungeonOpen:"}},
      {"free fight 10 s past its time",
       both(dungeons_on, after(std::chrono::seconds(10))),
       {"PlayerDungeonOpen:", "PlayerDungeonBattle:1/0"}},
      {"a mushroom: switch on, guard allows",
       both(dungeons_on, fight_pending, strong,
            [](EventFakeDay& d, AnswerBuilder&) { d.config.use_mushrooms_dungeon = true; }),
       {"PlayerDungeonOpen:", "PlayerDungeonBattle:1/1"},
       49},
      {"a mushroom: the reserve refuses",
       both(dungeons_on, fight_pending, strong,
            [](EventFakeDay& d, AnswerBuilder&) {
              // The switch is on and the odds are good, so the reserve alone decides: with 50
              // mushrooms and 50 to keep, spending one would leave 49. The dungeons are still
              // opened, since that costs nothing.
              d.config.use_mushrooms_dungeon = true;
              d.config.min_mushrooms = 50;
            }),
       {"PlayerDungeonOpen:"}},
      {"a mushroom for the Tower: its own switch on",
       both(fight_pending, strong,
            [](EventFakeDay& d, AnswerBuilder& a) {
              // The dungeon switches stay off, which shows that the Tower has its own mushroom
              // permission. Three floors done at index 14 means that floor 4 is asked for, with
              // the mushroom flag set.
              d.config.auto_tower = d.config.use_mushrooms_tower = true;
              a.add("dungeonprogresslight", light_progress({{14, 3}}));
            }),
       {"PlayerDungeonOpen:", "PlayerTowerBattle:4/1"},
       49},
      {"the best wins too seldom for a mushroom: parked",
       both(fight_pending,
            [](EventFakeDay& d, AnswerBuilder& a) {
              // A level 100 character with attributes of 100 faces the dungeon at index 36. The
              // first run opens the dungeons and finds the odds too poor to pay for; the second
              // sends nothing, because the first parked the module.
              d.config.auto_dungeon = d.config.use_mushrooms_dungeon = true;
              a.add("dungeonprogresslight", light_progress({{36, 0}}));
              a.add("ownplayersavecharacter", dungeon_save(100, 100));
            }),
       {"PlayerDungeonOpen:"},
       50,
       2},
      {"the Tower at 99 asks floor 100",
       both(fight_back,
            [](EventFakeDay& d, AnswerBuilder& a) {
              // The floor asked for is the progress plus one, here 99 + 1 = 100, and the free
              // fight is back, so the flag is 0.
              d.config.auto_tower = true;
              a.add("dungeonprogresslight", light_progress({{14, 99}}));
            }),
       {"PlayerDungeonOpen:", "PlayerTowerBattle:100/0"}},
      {"a full bag",
       both(dungeons_on, fight_back,
            [](EventFakeDay&, AnswerBuilder& a) {
              // All five slots hold an item, so there is no room for loot and the run stops after
              // opening the dungeons, although the free fight is ready.
              a.add("backpack", tovik_sf_test::items({{6, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}}));
            }),
       {"PlayerDungeonOpen:"}},
      {"battle not free marks nothing: the next run asks again",
       both(dungeons_on, fight_back,
            [](EventFakeDay& d, AnswerBuilder&) {
              // This refusal says nothing about the dungeon or the character, so it must not park
              // or block anything. The same two requests are therefore expected from both runs.
              d.game.script("PlayerDungeonBattle", {"Error:battle not free"});
            }),
       {"PlayerDungeonOpen:", "PlayerDungeonBattle:1/0", "PlayerDungeonOpen:", "PlayerDungeonBattle:1/0"},
       50,
       2},
      {"a portal refused as too low waits for the level-up",
       [](EventFakeDay& d, AnswerBuilder& a) {
         // The pending free fight, half an hour away, does not hold the portal back. In the
         // expected list the Poll is the one sent between runs: the two requests before it are the
         // first run's, and the three after it are the third run's.
         d.config.auto_dungeon_portal = true;
         a.add("characterstatus", free_fight_at(d.now() + 1800));
         a.add("ownplayersavecharacter", dungeon_save(200, 100));
         d.game.script("PlayerPortalBattle", {"Error:level too low"});
       },
       {"PlayerDungeonOpen:", "PlayerPortalBattle:", "Poll:", "PlayerDungeonOpen:", "PlayerPortalBattle:",
        "PlayerDungeonOpen:"},
       50,
       3,
       [](EventFakeDay& d, int run) {
         // The second run finds the portal refused at this level and sends nothing; then the level rises.
         if (run != 1) return;
         // The new level has to be scripted before the update is sent, as the update's answer is
         // what carries it into the session. Level 201 differs from the refused 200, which lifts
         // the block.
         AnswerBuilder level_up;
         level_up.add("ownplayersavecharacter", dungeon_save(201, 100));
         d.game.script("Poll", {.state = level_up.text()});
         ASSERT_TRUE(d.slot->session->send_command(tovik_sf_core::command::cmd::Update{}, {}));
       }},
  };
}

// The parameter is a scene's index in dungeon_scenes().
class DungeonSceneTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DungeonSceneTest, SendsWhatItsSwitchesTheFreeFightAndTheGuardAllow) {
  const auto scene = dungeon_scenes().at(GetParam());
  EventFakeDay day;
  AnswerBuilder state;
  // These defaults go in before the scene's setup so that the scene can replace them: level 200
  // with modest attributes, and five empty bag slots so that a full bag holds no other scene back.
  state.add("ownplayersavecharacter", dungeon_save(200, 100));
  state.add("backpack", tovik_sf_test::items({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}));
  scene.setup(day, state);
  day.login(state);
  for (int i = 0; i < scene.runs; ++i) {
    day.run(ModuleId::Dungeon);
    // Skipped after the last run, where a change could no longer affect a request but might still
    // add one to the list.
    if (i + 1 < scene.runs && scene.between) scene.between(day, i);
  }
  auto requests = day.requests();
  EXPECT_EQ(requests, scene.requests) << scene.name;
  EXPECT_EQ(day.game.mushrooms(), scene.mushrooms_after) << scene.name;
  // The scene is recognised by its name, so renaming it drops this check. The mark is looked up by
  // character, level and number of open dungeons; 100 is the level from this scene's own save.
  if (scene.name.find("parked") != std::string::npos) {
    EXPECT_TRUE(day.regs.dungeon.dungeon_parked(day.context().character_key(), 100,
                                                tovik_sf_lib::bot::dungeon::open_dungeon_count(day.state())));
  }
}

// The range is taken from the table's size, so a new scene gets its test without a change here.
INSTANTIATE_TEST_SUITE_P(DungeonSmithBossIntegration, DungeonSceneTest,
                         ::testing::Range<std::size_t>(0, dungeon_scenes().size()));

// --- Blacksmith ------------------------------------------------------------------------------------

// One item as the game writes it: wire type, model, upgrades, price and one attribute of 10; a
// model of 1000 or more binds the item to class model / 1000.
std::string smith_item(std::int64_t type, std::int64_t model, std::int64_t upgrades, std::int64_t price) {
  return number_list(19, {{0, type}, {3, model}, {7, 1}, {10, 10}, {13, price}, {14, 2}, {15, upgrades}});
}
std::string no_item() {
  return number_list(19);
}
// The ten equipment entries in slot order (Hat ... Weapon, Shield), empty but for `set`.
std::string equipment(std::initializer_list<std::pair<std::size_t, std::string>> set) {
  // Slot numbers start at 1 and the list at 0, so a slot must lie between 1 and 10. Slot 9, the
  // weapon, lands at index 8.
  std::vector<std::string> slots(10, no_item());
  for (const auto& [slot, item] : set)
    slots[slot - 1] = item;
  return fmt::format("{}", fmt::join(slots, "/"));
}

// "PlayerItemMove:{place}/{position}/{action}/-1/{ident}" of an equipped (place 1) or bag (2) item.
std::string smith_request(const tovik_sf_core::gamestate::Item& item, int place, std::size_t position,
                          int action) {
  // The identity is computed from the item as the session parsed it, so the expectation follows
  // the item's real data. Position counts from 1; action 204 is the upgrade and 201 the
  // dismantling in these scenes.
  const auto ident = tovik_sf_core::gamestate::item_ident(item);
  return fmt::format("PlayerItemMove:{}/{}/{}/-1/{}/{}/{}/{}", place, position, action, ident.typ,
                     ident.full_model_id, ident.price, ident.mush_price);
}
// Takes the slot number counted from 1. The slot must be filled, because the entry is dereferenced
// without a check.
const tovik_sf_core::gamestate::Item& equipped(const EventFakeDay& d, std::size_t slot) {
  return *d.state().character.equipment.at(slot - 1);
}
// Counts from 0, unlike the request: the item at index 1 is sent as position 2. The slot must be
// filled here as well.
const tovik_sf_core::gamestate::Item& in_bag(const EventFakeDay& d, std::size_t slot) {
  return *d.state().character.backpack.at(slot);
}

struct SmithScene {
  std::string name;
  std::function<void(EventFakeDay&, AnswerBuilder&)> setup;
  // A function and not a fixed list, because the item identities in the requests exist only once
  // the login has been parsed.
  std::function<Lines(const EventFakeDay&)> requests;
};

// Equipment slot numbers.
constexpr std::size_t kHat = 1, kBreastPlate = 2, kWeapon = 9, kShield = 10;

std::vector<SmithScene> smith_scenes() {
  const auto upgrades = [](EventFakeDay& d) { d.config.blacksmith_upgrade = true; };
  const auto dismantles = [](std::uint32_t max_value) {
    // A maximum of 0 means no limit: with it a 120 item is taken, whereas a maximum of 100 leaves
    // the same bag alone.
    return [max_value](EventFakeDay& d) {
      d.config.blacksmith_dismantle = true;
      d.config.blacksmith_dismantle_max_value = max_value;
    };
  };
  // The bag holds the given item first, then two that tie at 120, then two empty slots. The tie
  // shows that the earlier slot wins, and the first item is what a scene varies. `charges` becomes
  // the first number of the smith entry.
  const auto cheap_bag = [](std::string first, std::int64_t charges) {
    return [first, charges](AnswerBuilder& a) {
      a.add("backpack", fmt::format("{}/{}/{}/{}/{}", first, smith_item(6, 2, 0, 120),
                                    smith_item(8, 3, 0, 120), no_item(), no_item()));
      a.add("smith", fmt::format("{}/0", charges));
    };
  };
  // The arcane an upgrade of this item leaves: one short of 10,000 after it.
  const auto arcane_short_of_ten_thousand = [](EventFakeDay& d, AnswerBuilder& a) {
    d.config.blacksmith_keep_arcane = 2'000;
    // The achievement engine is on in both scenes that use this, so the song's own switch is the
    // one thing that differs between them.
    d.config.achievement_engine_enabled = true;
    const auto item = smith_item(1, 5, 3, 100);
    a.add("ownplayersaveequipment", equipment({{kWeapon, item}}));
    std::vector<std::int64_t> n;
    // Turns the item's text back into numbers so that the cost is worked out for the very item the
    // character wears.
    for (const auto part : std::string_view(item) | std::views::split('/'))
      n.push_back(std::stoll(std::string(part.begin(), part.end())));
    const auto cost =
        tovik_sf_core::gamestate::blacksmith_upgrade_cost(**tovik_sf_core::gamestate::Item::parse(n));
    // Were the cost 40 arcane, the fake would hold 10,039 and an upgrade would leave 9,999. That
    // is well above the 2,000 to keep but one below the 10,000 needed for the song.
    d.game.set_resource(10, static_cast<std::int64_t>(10'000 + cost->arcane - 1));
  };
  return {
      {"the lowest count goes first",
       [=](EventFakeDay& d, AnswerBuilder& a) {
         upgrades(d);
         // The weapon is listed first but has 3 upgrades against the breast plate's 2, so picking
         // by list order would fail here.
         a.add("ownplayersaveequipment",
               equipment({{kWeapon, smith_item(1, 5, 3, 100)}, {kBreastPlate, smith_item(3, 6, 2, 100)}}));
       },
       [=](const EventFakeDay& d) {
         return Lines{smith_request(equipped(d, kBreastPlate), 1, kBreastPlate, 204)};
       }},
      {"the weapon's own cap",
       [=](EventFakeDay& d, AnswerBuilder& a) {
         upgrades(d);
         // Both items have 5 upgrades. The weapon has reached its cap of 5, while the shield does
         // not fall under that cap and is upgraded instead.
         d.config.blacksmith_upgrade_max_count_weapon = 5;
         a.add("ownplayersaveequipment",
               equipment({{kWeapon, smith_item(1, 5, 5, 100)}, {kShield, smith_item(2, 6, 5, 100)}}));
       },
       [=](const EventFakeDay& d) { return Lines{smith_request(equipped(d, kShield), 1, kShield, 204)}; }},
      {"arcane kept at 10,000 while the Song of the Blacksmith is open",
       [=](EventFakeDay& d, AnswerBuilder& a) {
         upgrades(d);
         arcane_short_of_ten_thousand(d, a);
         d.config.achievement_song_of_the_blacksmith = true;
       },
       [](const EventFakeDay&) { return Lines{}; }},
      {"the same arcane with the song not worked on",
       [=](EventFakeDay& d, AnswerBuilder& a) {
         upgrades(d);
         arcane_short_of_ten_thousand(d, a);
       },
       [=](const EventFakeDay& d) { return Lines{smith_request(equipped(d, kWeapon), 1, kWeapon, 204)}; }},
      {"dismantle 500, 120, 120: the first 120",
       [=](EventFakeDay& d, AnswerBuilder& a) {
         // Value decides before position: the 500 item lies first, yet the cheaper one behind it
         // is taken.
         dismantles(0)(d);
         cheap_bag(smith_item(7, 1, 0, 500), 10)(a);
       },
       [=](const EventFakeDay& d) { return Lines{smith_request(in_bag(d, 1), 2, 2, 201)}; }},
      {"dismantle at most 100: nothing",
       [=](EventFakeDay& d, AnswerBuilder& a) {
         dismantles(100)(d);
         cheap_bag(smith_item(7, 1, 0, 500), 10)(a);
       },
       [](const EventFakeDay&) { return Lines{}; }},
      {"a Mage weapon with one charge left waits",
       [=](EventFakeDay& d, AnswerBuilder& a) {
         dismantles(0)(d);
         // Model 1,001 binds the weapon to class 1,001 / 1,000 = 1. At 50 it is the cheapest item,
         // but with a single charge left it is passed over and the first 120 item goes instead.
         cheap_bag(smith_item(1, 1'001, 0, 50), 1)(a);
       },
       [=](const EventFakeDay& d) { return Lines{smith_request(in_bag(d, 1), 2, 2, 201)}; }},
      {"NOT AVAILABLE rests the module for 30 minutes",
       [=](EventFakeDay& d, AnswerBuilder& a) {
         upgrades(d);
         a.add("ownplayersaveequipment", equipment({{kHat, smith_item(6, 5, 0, 100)}}));
         // One refusal is queued, for the first of this scene's four runs.
         d.game.script("PlayerItemMove", {"Error:NOT AVAILABLE"});
       },
       [=](const EventFakeDay& d) {
         // Now, 29 minutes later (nothing), 31 minutes later (nothing: the same smith and gear the
         // game refused), and once the metal changed.
         const auto upgrade = smith_request(equipped(d, kHat), 1, kHat, 204);
         return Lines{upgrade, upgrade};
       }},
  };
}

class SmithSceneTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SmithSceneTest, SpendsMetalAndArcaneOnOneThingAboveTheReserves) {
  const auto scene = smith_scenes().at(GetParam());
  EventFakeDay day;
  // Set before the scene's setup, so that a scene can still choose a different amount of arcane.
  day.game.set_resource(9, 15'000);   // metal
  day.game.set_resource(10, 15'000);  // arcane
  AnswerBuilder state;
  state.add("smith", "10/0");
  state.add("backpack", tovik_sf_test::items({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}));
  scene.setup(day, state);
  day.login(state);
  // Named by the items as they lay before the run: a dismantled one is gone from the bag after it.
  const auto expected = scene.requests(day);
  day.run(ModuleId::Blacksmith);
  // Also matched by name. The runs fall at 0, 29 and 31 minutes, on either side of the 30 minute
  // rest, and a fourth follows at 31.
  if (scene.name.starts_with("NOT AVAILABLE")) {
    day.clock.advance(std::chrono::minutes(29));
    day.run(ModuleId::Blacksmith);
    day.clock.advance(std::chrono::minutes(2));
    day.run(ModuleId::Blacksmith);
    // Changes the session's copy of the metal directly, without a request. The rest is already
    // over by now, so what still held the module back was the unchanged smith and gear, and a
    // difference of 1 is enough to make it ask again.
    day.slot->session->game_state->blacksmith->metal -= 1;
    day.run(ModuleId::Blacksmith);
  }
  EXPECT_EQ(day.requests(), expected) << scene.name;
  EXPECT_EQ(day.game.mushrooms(), 50u) << scene.name;
}

INSTANTIATE_TEST_SUITE_P(DungeonSmithBossIntegration, SmithSceneTest,
                         ::testing::Range<std::size_t>(0, smith_scenes().size()));

// --- World Boss ------------------------------------------------------------------------------------

// A joined character in a running battle: catapult built (breaking an hour from now) or not,
// ammunition loaded, and these upgrade offers (type, gold).
AnswerBuilder boss_state(EventFakeDay& d, bool catapult,
                         std::initializer_list<std::pair<std::int64_t, std::int64_t>> offers = {}) {
  AnswerBuilder a;
  a.add("ownplayersavecharacter", dungeon_save(200, 100));
  a.add("wbcharacter", number_list(15, {{3, 1}}));
  a.add("wbtower", "1/0/0/0");
  // The first field is the time the catapult breaks; without a catapult the list carries no such
  // time, which makes the module try to build one.
  a.add("wbupgrade", catapult ? number_list(17, {{0, d.now() + 3600}, {1, 2}, {3, 1}}) : number_list(17));
  a.add("wbammo", "1/50/0");
  std::vector<std::int64_t> store;
  for (auto [typ, gold] : offers)
    store.insert(store.end(), {typ, 0, 0, gold, 5, 10, 1});
  // With no offers the entry is left out altogether and not sent as empty text.
  if (!store.empty()) a.add("wbupgradestore", fmt::format("{}", fmt::join(store, "/")));
  return a;
}

TEST(DungeonSmithBossIntegration, WorldBossProbesAnUnjoinedCharacterOncePer600Seconds) {
  EventFakeDay day;
  day.config.auto_world_boss = true;
  AnswerBuilder state;
  state.add("ownplayersavecharacter", dungeon_save(5, 100));
  // The event status the game shows while the boss is out; the character has no part yet.
  state.add("eventstatus", fmt::format("5/1/{}/{}/0", day.now() - 3600, day.now() + 3600));
  day.login(state);
  day.game.script("WorldBossEnter", {"Error:nope"});
  day.run(ModuleId::WorldBoss);
  // One second short of the wait, so this run must send nothing. The next second makes it exactly
  // 600, and that already counts as over.
  day.clock.advance(std::chrono::seconds(599));
  day.run(ModuleId::WorldBoss);
  day.clock.advance(std::chrono::seconds(1));
  day.game.script("WorldBossEnter", {"Error:nope"});
  day.run(ModuleId::WorldBoss);
  EXPECT_EQ(day.requests(), (Lines{"WorldBossEnter:", "WorldBossEnter:"}));
  EXPECT_EQ(day.game.mushrooms(), 50u);
}

TEST(DungeonSmithBossIntegration, WorldBossCatapultAsksTenHoursThenOneLessDownToFour) {
  EventFakeDay day;
  day.config.auto_world_boss = true;
  day.login(boss_state(day, false));
  Lines hours;
  // Seven runs cover 10 down to 4 hours. A refused unlock makes the run return false, so the base
  // class's run is called here and not the helper that asserts success.
  for (int run = 0; run < 7; ++run) {
    day.game.script("WorldBossUpgradeUnlock", {"Error:not now"});
    EXPECT_FALSE(day.TavernFakeDay::run(row(ModuleId::WorldBoss)));
  }
  // Four hours refused, the same ask waits for the world boss's world to change.
  EXPECT_TRUE(day.TavernFakeDay::run(row(ModuleId::WorldBoss)));
  // The runs send other requests too, so the unlocks are filtered out and just the hours after the
  // colon are kept.
  for (const auto& r : day.requests())
    if (r.starts_with("WorldBossUpgradeUnlock:")) hours.push_back(r.substr(r.find(':') + 1));
  EXPECT_EQ(hours, (Lines{"10", "9", "8", "7", "6", "5", "4"}));
  EXPECT_EQ(day.game.mushrooms(), 50u);
}

TEST(DungeonSmithBossIntegration, WorldBossLatchesBuyingOffWhenAPurchaseCostAMushroom) {
  EventFakeDay day;
  day.config.auto_world_boss = day.config.world_boss_auto_upgrade = true;
  day.game.set_resource(2, 1'000'000);  // silver
  // The game takes a mushroom although the purchase asked for none.
  day.game.charge_mushrooms("WorldBossUpgradeBuy", 1);
  // Two offers are on sale, so a second purchase would be possible. The expected list shows one
  // buy, of type 1, and then a poll: the charge stops the buying within the same run.
  day.login(boss_state(day, true, {{1, 100}, {3, 100}}));
  day.run(ModuleId::WorldBoss);
  EXPECT_EQ(day.requests(), (Lines{"WorldBossEventPoll:", "WorldBossOpenChest:0", "WorldBossEnter:", "Poll:",
                                   "WorldBossEnter:", "WorldBossUpgradeBuy:1/1", "Poll:"}));
  const auto key = day.context().character_key();
  // The block is written to a file as the character's key on a line of its own, so it does not
  // depend on the memory of this one run.
  EXPECT_EQ(*tovik_sf_lib::files::read(*day.regs.event_marks.wb_upgrade_blocked_path()), key + "\n");

  // Cleared so that the loop below looks at the second run's requests alone. The final 49 is the
  // first purchase's charge and nothing more.
  day.game.clear_requests();
  day.clock.advance(std::chrono::minutes(20));
  day.run(ModuleId::WorldBoss);
  for (const auto& r : day.requests())
    EXPECT_FALSE(r.starts_with("WorldBossUpgradeBuy:")) << r;
  EXPECT_EQ(day.game.mushrooms(), 49u);
}

}  // namespace
