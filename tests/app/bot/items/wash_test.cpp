// The Wash module: the first unwashed equipment item the class settings allow, washed by the raw
// "PlayerToilettWash" command, and an item the server refuses skipped from then on.

#include "app/bot/items/wash.hpp"

#include <gtest/gtest.h>

#include "tests/support/gear_day.hpp"
#include "tests/support/log_capture.hpp"

namespace {

namespace wash = tovik_sf_lib::bot::wash;
namespace gs = tovik_sf_core::gamestate;
using tovik_sf_core::GameError;
using tovik_sf_core::command::Class;
using tovik_sf_core::command::CommandKind;

// The price is the same for each item, so kind and model number are what tell two items of one
// class apart.
gs::Item wash_item(std::optional<Class> made, gs::ItemType::Kind kind = gs::ItemType::Kind::Hat,
                   std::uint32_t model = 1) {
  gs::Item item;
  item.typ = gs::ItemType::of(kind);
  item.class_ = made;
  item.price = 10;
  item.full_model_id = model;
  return item;
}

struct WashDay : tovik_sf_test::GearDay {
  // Aura above 0 means there is a toilet, without which nothing is washed.
  WashDay() { state().tavern.toilet = gs::Toilet{2, 0, 10, 0}; }
  // The bag slot washed by one run, or none.
  std::optional<std::string> washed(std::vector<std::optional<gs::Item>> bag) {
    state().character.backpack = std::move(bag);
    session.sent.clear();
    EXPECT_TRUE(run(wash::run_wash));
    if (session.sent.empty()) return std::nullopt;
    return session.requests().front();
  }
};

TEST(Wash, TheClassSettingsDecideByNumber) {
  // A potion has no class and is not equipment. It shows that the switch for items without a class
  // does not open washing to everything that lacks one.
  const auto potion = [] {
    gs::Item p;
    p.typ = gs::ItemType::of(gs::ItemType::Kind::Potion);
    return p;
  }();
  struct Case {
    const char* name;
    Class character;
    bool own, other, none;
    std::vector<std::optional<gs::Item>> bag;
    std::optional<std::string> request;
  };
  // Slots are counted from 1, and gaps and potions count too. In the fourth row slot 1 has no
  // class, slot 2 is empty and slot 3 is a potion, so the Warrior item is 1/4. A Scout item is
  // another class's item for an Assassin, which is why the first row washes nothing and the second
  // does.
  const std::vector<Case> cases = {
      {"an Assassin has no own class items",
       Class::Assassin,
       true,
       false,
       false,
       {wash_item(Class::Scout), wash_item(Class::Warrior)},
       std::nullopt},
      {"other classes on: the Scout item goes",
       Class::Assassin,
       false,
       true,
       false,
       {wash_item(Class::Scout)},
       "PlayerToilettWash:1/1"},
      {"a Mage skips Mage items",
       Class::Mage,
       false,
       true,
       false,
       {wash_item(Class::Mage), wash_item(Class::Warrior)},
       "PlayerToilettWash:1/2"},
      {"items without a class need their switch",
       Class::Warrior,
       true,
       true,
       false,
       {wash_item(std::nullopt), std::nullopt, potion, wash_item(Class::Warrior)},
       "PlayerToilettWash:1/4"},
      {"the seventh slot is 1/7",
       Class::Warrior,
       true,
       true,
       true,
       {potion, potion, potion, potion, potion, potion, wash_item(std::nullopt)},
       "PlayerToilettWash:1/7"},
  };
  for (const auto& c : cases) {
    WashDay d;
    d.state().character.class_ = c.character;
    d.config.wash_items_own_class = c.own;
    d.config.wash_items_other_class = c.other;
    d.config.wash_items_no_class = c.none;
    EXPECT_EQ(d.washed(c.bag), c.request) << c.name;
  }
}

TEST(Wash, GemmedWeaponsWashedItemsAndNoToiletStay) {
  WashDay d;
  auto gemmed = wash_item(Class::Warrior, gs::ItemType::Kind::Weapon);
  gemmed.gem_slot = gs::GemSlot{gs::Gem{gs::GemType::Strength, 10}};
  // An empty socket does not make the weapon a gemmed one, so it may go with the switch off. Model
  // 2 keeps it apart from the gemmed weapon, which is washed later on this same day.
  auto empty_socket = wash_item(Class::Warrior, gs::ItemType::Kind::Weapon, 2);
  empty_socket.gem_slot = gs::GemSlot{};
  auto washed = wash_item(Class::Warrior);
  washed.is_washed = true;
  EXPECT_EQ(d.washed({gemmed, washed, empty_socket}), "PlayerToilettWash:1/3");
  d.config.wash_items_gem_weapon = true;
  EXPECT_EQ(d.washed({gemmed}), "PlayerToilettWash:1/1");
  // Aura 0 is how a missing toilet reads.
  d.state().tavern.toilet = gs::Toilet{0, 0, 10, 0};
  EXPECT_EQ(d.washed({gemmed}), std::nullopt);
}

TEST(Wash, AnItemTheAnswerLeavesUnwashedWaitsTillItMovesOrTheNextDay) {
  WashDay d;
  d.state().character.backpack = {wash_item(Class::Warrior, gs::ItemType::Kind::Hat, 1),
                                  wash_item(Class::Warrior, gs::ItemType::Kind::Hat, 2)};
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::wash"});
  // While the first item waits, the second is not washed in its place.
  for (int cycle = 0; cycle < 5; ++cycle)
    ASSERT_TRUE(d.run(wash::run_wash));
  EXPECT_EQ(d.session.requests(), (std::vector<std::string>{"PlayerToilettWash:1/1"}));
  EXPECT_EQ(log.count("Wash: the game's answer left the item in bag slot 1 unwashed, so it is not washed "
                      "again today unless it moves"),
            1u);
  auto& bag = d.state().character.backpack;
  // The moved-from place still holds a value, so it has to be reset below or the bag would keep a
  // hollow item in slot 1.
  bag.push_back(std::move(bag[0]));  // the first item moved to slot 3, the second is gone
  bag[0].reset();
  bag[1].reset();
  // The wait belongs to the item in its place: from slot 3 it is asked for once more, and then it
  // waits there, so the second run sends nothing.
  ASSERT_TRUE(d.run(wash::run_wash));
  ASSERT_TRUE(d.run(wash::run_wash));
  EXPECT_EQ(d.session.requests(),
            (std::vector<std::string>{"PlayerToilettWash:1/1", "PlayerToilettWash:1/3"}));
  // A day later the item has not moved, and the wait alone has ended: the third request names slot
  // 3 again.
  d.clock.advance(std::chrono::hours(24));
  ASSERT_TRUE(d.run(wash::run_wash));
  EXPECT_EQ(d.session.requests().size(), 3u);
  EXPECT_EQ(d.session.requests().back(), "PlayerToilettWash:1/3");
}

TEST(Wash, ARefusedItemIsSkippedForThatCharacterOnly) {
  WashDay d;
  // The wash goes out as a raw command, so its handler is registered under Custom.
  d.session.on[CommandKind::Custom] = [](gs::GameState&, const auto&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("Move not allowed"));
  };
  // Six empty places put the two items into slots 7 and 8.
  std::vector<std::optional<gs::Item>> bag(6);
  bag.push_back(wash_item(Class::Warrior, gs::ItemType::Kind::Hat, 1));
  bag.push_back(wash_item(Class::Warrior, gs::ItemType::Kind::Hat, 2));
  d.state().character.backpack = bag;
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::wash"});
  // A refused wash makes the run fail, unlike an answer that changes nothing.
  EXPECT_FALSE(d.run(wash::run_wash));
  EXPECT_TRUE(log.contains("Wash: the server will not wash the item in bag slot 7, leaving it"));
  // A refused item does not block the next one: this run goes on to slot 8. An item that was
  // merely left unwashed holds up those behind it instead.
  EXPECT_FALSE(d.run(wash::run_wash));
  EXPECT_EQ(d.session.requests(),
            (std::vector<std::string>{"PlayerToilettWash:1/7", "PlayerToilettWash:1/8"}));

  WashDay other;
  // The same item is noted as refused, but under another character's key, so this day still washes
  // it.
  other.regs.wash_refusals.note_wash_refusal("https://s2.sfgame.net/|Anna",
                                             tovik_sf_lib::bot::item::lock_identity(gs::item_ident(*bag[6])));
  EXPECT_EQ(other.washed(bag), "PlayerToilettWash:1/7");
}

}  // namespace
