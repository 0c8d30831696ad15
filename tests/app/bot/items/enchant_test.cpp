// The Enchant module: one enchantment a run in the witch's order, own equipment before a companion's
// weapon and gloves, a savings goal per enchantment it cannot pay, and refusals remembered per item.

#include "app/bot/items/enchant.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/bot/items/item/text_forms.hpp"
#include "app/bot/registries/savings.hpp"
#include "tests/support/gear_day.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/port_day.hpp"

namespace {

namespace enchant = tovik_sf_lib::bot::enchant;
namespace gs = tovik_sf_core::gamestate;
using tovik_sf_core::GameError;
using tovik_sf_core::command::CommandKind;
using tovik_sf_core::command::EquipmentSlot;

gs::Item enchant_item(gs::ItemType::Kind kind, std::uint32_t model = 4) {
  gs::Item item;
  item.typ = gs::ItemType::of(kind);
  item.price = 100;
  item.full_model_id = model;
  return item;
}

// A witch with every enchantment at 600 silver and a character with 10,000 silver, a weapon and a
// breastplate.
void enchant_world(gs::GameState& state) {
  gs::Witch witch;
  witch.enchantment_price = 600;
  for (std::size_t i = 0; i < 9; ++i)
    witch.enchantments[i] = static_cast<std::uint8_t>(i + 1);
  state.witch = witch;
  state.character.silver = 10'000;
  auto& worn = state.character.equipment;
  gs::slot(worn, EquipmentSlot::Weapon) = enchant_item(gs::ItemType::Kind::Weapon);
  gs::slot(worn, EquipmentSlot::BreastPlate) = enchant_item(gs::ItemType::Kind::BreastPlate);
}

struct EnchantDay : tovik_sf_test::GearDay {
  EnchantDay() { enchant_world(state()); }
  std::optional<std::string> goals() { return regs.savings_goals.savings_goals_open(key); }
};

TEST(Enchant, OwnEquipmentGoesInTheWitchsOrderOneARun) {
  EnchantDay d;
  d.session.on[CommandKind::WitchEnchant] = [](gs::GameState& s, const auto&) {
    auto& weapon = *gs::slot(s.character.equipment, EquipmentSlot::Weapon);
    if (!weapon.enchantment) {
      weapon.enchantment = gs::Enchantment::SwordOfVengeance;
    } else {
      gs::slot(s.character.equipment, EquipmentSlot::BreastPlate)->enchantment = gs::Enchantment::MariosBeard;
    }
    return std::expected<void, GameError>{};
  };
  ASSERT_TRUE(d.run(enchant::run_enchant));
  ASSERT_TRUE(d.run(enchant::run_enchant));
  EXPECT_EQ(d.session.requests(),
            (std::vector<std::string>{"PlayerWitchEnchantItem:1/1", "PlayerWitchEnchantItem:2/1"}));
}

TEST(Enchant, ShortSilverHoldsAGoalAndTheReserveCounts) {
  EnchantDay d;
  d.state().character.silver = 1'500;
  d.config.save_money = true;
  d.config.min_gold = 10;
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::savings"});
  ASSERT_TRUE(d.run(enchant::run_enchant));
  EXPECT_TRUE(d.session.sent.empty());
  EXPECT_EQ(d.goals(), "an enchantment (600)");
  EXPECT_EQ(log.count("Saving up 600 silver for an enchantment"), 1u);
  // With the goal open, a run that finds nothing to save for clears it.
  d.state().character.equipment = {};
  ASSERT_TRUE(d.run(enchant::run_enchant));
  EXPECT_EQ(d.goals(), std::nullopt);
}

TEST(Enchant, ARefusalIsRememberedForThatItemOnly) {
  EnchantDay d;
  d.session.on[CommandKind::WitchEnchant] = [](gs::GameState&,
                                               const auto&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("Cannot Enchant this ItemType"));
  };
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::enchant"});
  ASSERT_TRUE(d.run(enchant::run_enchant));
  ASSERT_TRUE(d.run(enchant::run_enchant));
  EXPECT_EQ(d.session.requests(),
            (std::vector<std::string>{"PlayerWitchEnchantItem:1/1", "PlayerWitchEnchantItem:2/1"}));
  EXPECT_EQ(log.count("the witch will not put SwordOfVengeance on what is in that slot"), 1u);
  // The refusal is keyed by the item's full text, the fingerprint the other item caches use.
  const auto weapon_text =
      tovik_sf_lib::bot::item::item_text(*gs::slot(d.state().character.equipment, EquipmentSlot::Weapon));
  EXPECT_TRUE(d.regs.enchant_refusals.enchant_refused(
      fmt::format("{}|SwordOfVengeance|{}", d.key, tovik_sf_lib::bot::item::fingerprint(weapon_text))));
  // Another weapon has another fingerprint and is asked again.
  gs::slot(d.state().character.equipment, EquipmentSlot::Weapon) =
      enchant_item(gs::ItemType::Kind::Weapon, 9);
  d.state().character.equipment[1].reset();
  ASSERT_TRUE(d.run(enchant::run_enchant));
  EXPECT_EQ(d.session.requests().back(), "PlayerWitchEnchantItem:1/1");

  // Any other failure ends the run with it and stores nothing.
  EnchantDay e;
  e.session.on[CommandKind::WitchEnchant] = [](gs::GameState&,
                                               const auto&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::connection_error());
  };
  EXPECT_FALSE(e.run(enchant::run_enchant));
  EXPECT_FALSE(e.run(enchant::run_enchant));
  EXPECT_EQ(e.session.count(CommandKind::WitchEnchant), 2u);
}

TEST(Enchant, CompanionsGetOnlyWeaponAndGloves) {
  EnchantDay d;
  for (auto& item : d.state().character.equipment)
    if (item) item->enchantment = gs::Enchantment::SwordOfVengeance;
  std::array<gs::CompanionRecord, 3> companions{};
  gs::slot(companions[1].equipment, EquipmentSlot::BreastPlate) =
      enchant_item(gs::ItemType::Kind::BreastPlate);
  gs::slot(companions[1].equipment, EquipmentSlot::Weapon) = enchant_item(gs::ItemType::Kind::Weapon);
  d.state().dungeons.companions = companions;
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::enchant"});
  ASSERT_TRUE(d.run(enchant::run_enchant));
  EXPECT_EQ(d.session.requests(), (std::vector<std::string>{"PlayerWitchEnchantItem:1/102"}));
  EXPECT_TRUE(log.contains("Enchant: Enchanting Mage companion's Weapon slot"));

  // Held (its answer left the world as it was): nothing goes to the witch, so no line says it does and
  // no other slot or companion goes instead.
  tovik_sf_test::PortDay held({.item_locks = true});
  enchant_world(held.state());
  for (auto& item : held.state().character.equipment)
    if (item) item->enchantment = gs::Enchantment::SwordOfVengeance;
  gs::slot(companions[2].equipment, EquipmentSlot::Gloves) = enchant_item(gs::ItemType::Kind::Gloves);
  held.state().dungeons.companions = companions;
  ASSERT_TRUE(held.run(enchant::run_enchant));
  EXPECT_EQ(held.session.requests(), (std::vector<std::string>{"PlayerWitchEnchantItem:1/102"}));
  held.session.sent.clear();
  tovik_sf_test::LogCapture held_log({"tovik_sf_lib::bot::enchant"});
  const auto ended = held.run(enchant::run_enchant);
  ASSERT_FALSE(ended);
  EXPECT_TRUE(tovik_sf_lib::bot::module_run::held(ended.error()));
  EXPECT_TRUE(held.session.sent.empty());
  EXPECT_FALSE(held_log.contains("Enchant: Enchanting"));

  EnchantDay gone;
  gone.regs.savings_goals.savings_goal_hold(gone.key, 600, "an enchantment");
  gone.state().witch.reset();
  ASSERT_TRUE(gone.run(enchant::run_enchant));
  EXPECT_TRUE(gone.session.sent.empty());
  EXPECT_EQ(gone.goals(), std::nullopt);
}

}  // namespace
