// The Potion module: the sale of a potion the class cannot use (a locked one stays), the drinking
// order, and the shop's mushroom offers held back by their switch, the reserve and the spending limit.

#include "app/bot/items/potion.hpp"

#include <gtest/gtest.h>

#include "tests/support/gear_day.hpp"
#include "tests/support/log_capture.hpp"

namespace {

namespace potion = tovik_sf_lib::bot::potion;
namespace gs = tovik_sf_core::gamestate;
namespace cmd = tovik_sf_core::command::cmd;
using gs::PotionSize;
using gs::PotionType;
using tovik_sf_core::command::Class;
using tovik_sf_core::command::CommandKind;
using tovik_sf_core::command::PlayerItemPlace;

gs::Item potion_item(PotionType typ, PotionSize size, std::uint32_t price = 50) {
  gs::Item item;
  item.typ = gs::ItemType::of(gs::ItemType::Kind::Potion);
  item.typ.potion = {typ, size, {}};
  item.price = price;
  item.full_model_id = 16 + static_cast<std::uint32_t>(typ) * 3 + static_cast<std::uint32_t>(size);
  item.mushroom_price = potion::kNoMushroomPrice;
  return item;
}

struct PotionDay : tovik_sf_test::GearDay {
  PotionDay() {
    session.watched_by(regs, key);
    state().character.class_ = Class::Mage;
    state().character.silver = 100'000;
    state().character.mushrooms = 30;
    state().character.backpack.assign(10, std::nullopt);
    config.auto_buy_bottles = config.use_bottles = true;
    config.auto_sell_items = false;
    config.buy_main_potions = config.buy_const_potions = config.buy_luck_potions = false;
    config.auto_use_life_potions = false;
    config.min_mushrooms = 0;
    config.mushroom_budget_enabled = false;
  }
  auto& bag() { return state().character.backpack; }
};

TEST(Potion, APotionOfAnotherClassIsSoldUnlessLocked) {
  PotionDay d;
  d.config.auto_sell_items = true;
  d.config.auto_buy_bottles = false;
  d.bag()[7] = potion_item(PotionType::Dexterity, PotionSize::Small);
  d.bag()[3] = potion_item(PotionType::Intelligence, PotionSize::Large);  // the Mage's own
  ASSERT_TRUE(d.run(potion::run_potion));
  ASSERT_EQ(d.session.sent.size(), 1u);
  const auto* sale = d.session.sent[0].get_if<cmd::SellShop>();
  ASSERT_NE(sale, nullptr);
  EXPECT_EQ(sale->item_pos,
            (tovik_sf_core::command::PlayerItemPosition{PlayerItemPlace::ExtendedInventory, 2}));

  PotionDay locked;
  locked.config.auto_sell_items = true;
  locked.config.auto_buy_bottles = false;
  locked.bag()[7] = potion_item(PotionType::Dexterity, PotionSize::Small);
  locked.lock(*locked.bag()[7]);
  ASSERT_TRUE(locked.run(potion::run_potion));
  EXPECT_TRUE(locked.session.sent.empty());
}

TEST(Potion, DrinksLifeFirstAndNeverABottleSmallerThanTheActiveOne) {
  PotionDay d;
  d.config.auto_buy_bottles = false;
  d.bag()[0] = potion_item(PotionType::Constitution, PotionSize::Large);
  d.bag()[4] = potion_item(PotionType::EternalLife, PotionSize::Small);
  d.config.auto_use_life_potions = true;
  ASSERT_TRUE(d.run(potion::run_potion));
  ASSERT_EQ(d.session.sent.size(), 1u);
  EXPECT_EQ(d.session.sent[0].get_if<cmd::UsePotion>()->from.position, 4u);

  struct Case {
    PotionSize in_bag;
    bool drunk;
  };
  for (const Case c : {Case{PotionSize::Medium, false}, Case{PotionSize::Large, true}}) {
    PotionDay e;
    e.config.auto_buy_bottles = false;
    e.state().character.active_potions[1] = gs::Potion{PotionType::Luck, PotionSize::Large, {}};
    e.bag()[2] = potion_item(PotionType::Luck, c.in_bag);
    ASSERT_TRUE(e.run(potion::run_potion));
    EXPECT_EQ(e.session.count(CommandKind::UsePotion), c.drunk ? 1u : 0u);
  }

  // A refused downgrade is held for an hour; after it the drink waits for the bottle or the potion
  // slots to change, as the game would refuse it again against the same ones.
  PotionDay held;
  held.config.auto_buy_bottles = false;
  held.bag()[1] = potion_item(PotionType::Constitution, PotionSize::Small);
  held.session.on[CommandKind::UsePotion] = [](gs::GameState&,
                                               const auto&) -> std::expected<void, tovik_sf_core::GameError> {
    return std::unexpected(tovik_sf_core::GameError::server_error("no potion downgrade"));
  };
  ASSERT_TRUE(held.run(potion::run_potion));
  ASSERT_TRUE(held.run(potion::run_potion));
  EXPECT_EQ(held.session.count(CommandKind::UsePotion), 1u);
  held.clock.advance(potion::kDowngradeHold);
  ASSERT_TRUE(held.run(potion::run_potion));
  EXPECT_EQ(held.session.count(CommandKind::UsePotion), 1u);
  held.state().character.active_potions[2] = gs::Potion{PotionType::Luck, PotionSize::Small, {}, 1'000};
  ASSERT_TRUE(held.run(potion::run_potion));
  EXPECT_EQ(held.session.count(CommandKind::UsePotion), 2u);
}

// A drink whose answer changed nothing waits, even while the server clock's offset flips by a second
// between answers and the local expiry times move with it.
TEST(Potion, ADrinkThatChangedNothingWaitsThoughTheServerClockRuns) {
  PotionDay d;
  d.config.auto_buy_bottles = false;
  d.state().character.active_potions[0] = gs::Potion{PotionType::Intelligence, PotionSize::Small, {}};
  d.state().character.active_potions[0]->expires =
      tovik_sf_core::LocalTime{std::chrono::seconds(2'000'000'000)};
  d.bag()[2] = potion_item(PotionType::Intelligence, PotionSize::Large);
  d.session.on[CommandKind::UsePotion] = [](gs::GameState& s,
                                            const auto&) -> std::expected<void, tovik_sf_core::GameError> {
    // The same expiry stamp, converted with an offset one second further on.
    s.server_time_diff = s.server_time_diff == 0 ? -1 : 0;
    *s.character.active_potions[0]->expires += std::chrono::seconds(s.server_time_diff == -1 ? 1 : -1);
    return {};
  };
  for (int cycle = 0; cycle < 6; ++cycle) {
    ASSERT_TRUE(d.run(potion::run_potion));
    // The next answer to anything else flips the offset back, as a running clock does.
    d.state().server_time_diff = d.state().server_time_diff == 0 ? -1 : 0;
    *d.state().character.active_potions[0]->expires +=
        std::chrono::seconds(d.state().server_time_diff == -1 ? 1 : -1);
  }
  EXPECT_EQ(d.session.count(CommandKind::UsePotion), 1u);
}

TEST(Potion, MushroomOffersWaitForTheirSwitchReserveAndBudget) {
  struct Case {
    const char* name;
    bool with_mushrooms;
    std::uint32_t reserve;
    std::optional<std::uint32_t> budget;
    std::string reason;  // empty: bought
  };
  const std::vector<Case> cases = {
      {"switch off", false, 0, std::nullopt,
       "Small EternalLife: it costs mushrooms and buying with mushrooms is off"},
      {"reserve", true, 25, std::nullopt,
       "Small EternalLife: 10 mushrooms would leave less than the reserve of 25"},
      {"budget", true, 0, 5, "Small EternalLife: 10 mushrooms would go past the spending limit"},
      {"allowed", true, 20, 10, ""},
  };
  for (const auto& c : cases) {
    PotionDay d;
    d.config.use_bottles = false;
    d.config.auto_use_life_potions = true;
    d.config.buy_life_potions_with_mush = c.with_mushrooms;
    d.config.min_mushrooms = c.reserve;
    d.config.mushroom_budget_enabled = c.budget.has_value();
    d.config.mushroom_budget_amount = c.budget.value_or(0);
    auto offer = potion_item(PotionType::EternalLife, PotionSize::Small, 0);
    offer.mushroom_price = 10;
    d.state().shops[1].items[2] = offer;
    tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::potion"});
    ASSERT_TRUE(d.run(potion::run_potion)) << c.name;
    EXPECT_EQ(d.session.count(CommandKind::BuyShop), c.reason.empty() ? 1u : 0u) << c.name;
    if (!c.reason.empty()) {
      EXPECT_TRUE(log.contains("Potion: nothing bought from the magic shop. " + c.reason)) << c.name;
    }
  }
}

// A sale or a purchase whose answer moves nothing waits for a change instead of going out each run,
// and while it waits the run takes no other bottle in its place: neither the next potion to sell nor a
// smaller offer or another kind to buy.
TEST(Potion, ASaleOrAPurchaseThatMovedNothingWaitsAndNoOtherBottleGoesInstead) {
  const std::pair<const char*, CommandKind> cases[] = {{"sale", CommandKind::SellShop},
                                                       {"purchase", CommandKind::BuyShop}};
  for (const auto& [name, kind] : cases) {
    PotionDay d;
    if (kind == CommandKind::SellShop) {
      d.config.auto_sell_items = true;
      d.config.auto_buy_bottles = false;
      d.bag()[2] = potion_item(PotionType::Dexterity, PotionSize::Small);
      d.bag()[7] = potion_item(PotionType::Strength, PotionSize::Large);
    } else {
      d.config.use_bottles = false;
      d.config.auto_use_life_potions = d.config.buy_life_potions_with_mush = true;
      d.config.buy_luck_potions = true;
      auto offer = potion_item(PotionType::EternalLife, PotionSize::Large, 0);
      offer.mushroom_price = 10;
      d.state().shops[1].items[2] = offer;
      auto smaller = potion_item(PotionType::EternalLife, PotionSize::Small, 0);
      smaller.mushroom_price = 5;
      d.state().shops[1].items[0] = smaller;
      d.state().shops[1].items[4] = potion_item(PotionType::Luck, PotionSize::Medium);
    }
    // The first choice: bag slot 3 to sell, the Large offer in shop slot 3 to buy.
    const auto first_choice = [&](std::size_t i) {
      if (const auto* sale = d.session.sent[i].get_if<cmd::SellShop>())
        return sale->item_pos ==
               tovik_sf_core::command::PlayerItemPosition{PlayerItemPlace::MainInventory, 2};
      const auto* buy = d.session.sent[i].get_if<cmd::BuyShop>();
      return buy && buy->shop_pos.pos == 2;
    };
    for (int cycle = 0; cycle < 5; ++cycle)
      ASSERT_TRUE(d.run(potion::run_potion)) << name;
    EXPECT_EQ(d.session.sent.size(), 1u) << name;
    if (d.session.sent.size() != 1) continue;
    EXPECT_TRUE(first_choice(0)) << name;
    d.state().character.honor += 10;  // nothing the trade moves or reads: still waiting
    ASSERT_TRUE(d.run(potion::run_potion)) << name;
    EXPECT_EQ(d.session.sent.size(), 1u) << name;
    d.bag()[0] = potion_item(PotionType::Luck, PotionSize::Small);  // the bag changed
    ASSERT_TRUE(d.run(potion::run_potion)) << name;
    ASSERT_EQ(d.session.sent.size(), 2u) << name;
    EXPECT_TRUE(first_choice(1)) << name;
  }
}

// A purchase the game refused waits for what it reads: once the silver it spends has risen, the run
// plans it again.
TEST(Potion, ARefusedPurchaseGoesOutAgainOnceTheSilverRose) {
  PotionDay d;
  d.config.use_bottles = false;
  d.config.buy_luck_potions = true;
  d.state().shops[1].items[4] = potion_item(PotionType::Luck, PotionSize::Medium);
  d.session.on[CommandKind::BuyShop] = [](gs::GameState&,
                                          const auto&) -> std::expected<void, tovik_sf_core::GameError> {
    return std::unexpected(tovik_sf_core::GameError::server_error("not enough silver"));
  };
  (void)d.run(potion::run_potion);
  (void)d.run(potion::run_potion);
  EXPECT_EQ(d.session.count(CommandKind::BuyShop), 1u);
  d.state().character.silver += 1'000;
  (void)d.run(potion::run_potion);
  EXPECT_EQ(d.session.count(CommandKind::BuyShop), 2u);
}

// A held sale leaves the run to the next step, as when there is nothing to sell.
TEST(Potion, AHeldSaleLeavesTheRunToDrinking) {
  PotionDay d;
  d.config.auto_sell_items = true;
  d.config.auto_buy_bottles = false;
  d.bag()[2] = potion_item(PotionType::Dexterity, PotionSize::Small);
  d.bag()[4] = potion_item(PotionType::Intelligence, PotionSize::Small);
  d.session.on[CommandKind::UsePotion] = [](gs::GameState& s,
                                            const auto&) -> std::expected<void, tovik_sf_core::GameError> {
    s.character.backpack[4].reset();
    s.character.active_potions[0] = gs::Potion{PotionType::Intelligence, PotionSize::Small, {}};
    return {};
  };
  ASSERT_TRUE(d.run(potion::run_potion));
  ASSERT_TRUE(d.run(potion::run_potion));
  EXPECT_EQ(d.session.count(CommandKind::SellShop), 1u);
  EXPECT_EQ(d.session.count(CommandKind::UsePotion), 1u);
}

TEST(Potion, TheNothingBoughtLineRepeatsOnlyWhenItsReasonsChange) {
  PotionDay d;
  d.config.use_bottles = false;
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::potion"});
  ASSERT_TRUE(d.run(potion::run_potion));
  ASSERT_TRUE(d.run(potion::run_potion));
  EXPECT_EQ(log.count("no potion type is switched on for buying (main, constitution, luck)"), 1u);
  d.config.buy_luck_potions = true;
  d.state().shops[1].items[0] = potion_item(PotionType::Luck, PotionSize::Large);
  d.bag().assign(3, potion_item(PotionType::Strength, PotionSize::Small));
  ASSERT_TRUE(d.run(potion::run_potion));
  EXPECT_TRUE(log.contains("Large Luck: the bag is full, so there is nowhere to put it"));
  EXPECT_EQ(d.session.count(CommandKind::BuyShop), 0u);
}

}  // namespace
