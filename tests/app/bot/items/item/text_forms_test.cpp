// The item texts the planner's memo key hashes, the short display forms, the simulation seed and
// the weights tally's verdicts.

#include <gtest/gtest.h>

#include "app/bot/items/attribute_worth.hpp"
#include "app/bot/items/item/seed.hpp"
#include "app/bot/items/item/text_forms.hpp"
#include "core/simulate/monsters.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace gs = tovik_sf_core::gamestate;
namespace item = tovik_sf_lib::bot::item;

TEST(ItemText, FieldsInOrderWithTheirOptionalForms) {
  // Fields not set here must still appear in the text with their defaults. The whole string is
  // compared because it feeds a hash: a moved field or a changed space would give a different key.
  gs::Item it;
  it.typ = gs::ItemType::of(gs::ItemType::Kind::Hat);
  it.price = 150;
  it.attributes = {1, 2, 3, 4, 5};
  EXPECT_EQ(
      item::item_text(it),
      "Item { typ: Hat, price: 150, mushroom_price: 0, full_model_id: 0, model_id: 0, class: None, "
      "type_specific_val: 0, attributes: {Strength: 1, Dexterity: 2, Intelligence: 3, Constitution: 4, "
      "Luck: 5}, gem_slot: None, rune: None, enchantment: None, color: 0, upgrade_count: 0, item_quality: 0, "
      "is_washed: false }");
  // A default GemSlot is a socket without a gem and reads Some(Empty), whereas an item without a
  // socket reads None. The two must stay distinct, since only the first can take a gem.
  it.gem_slot = gs::GemSlot{};
  it.class_ = gs::Class::Mage;
  it.rune = gs::Rune{gs::RuneType::QuestXP, 4};
  it.enchantment = gs::Enchantment::MariosBeard;
  const auto text = item::item_text(it);
  for (const char* part : {"gem_slot: Some(Empty)", "class: Some(Mage)",
                           "rune: Some(Rune { typ: QuestXP, value: 4 })", "enchantment: Some(MariosBeard)"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  it.gem_slot = gs::GemSlot{gs::Gem{gs::GemType::Luck, 7}};
  EXPECT_NE(item::item_text(it).find("gem_slot: Some(Filled(Gem { typ: Luck, value: 7 }))"),
            std::string::npos);

  // The copies differ in is_washed alone, and their fingerprints must differ too, or a memo keyed
  // on them could return one item's result for the other.
  auto washed = it;
  washed.is_washed = true;
  EXPECT_NE(item::fingerprint(item::item_text(it)), item::fingerprint(item::item_text(washed)));

  gs::Equipment worn{};
  // The hat is put in slot 1 on purpose: the slot's name comes from its index, not from the item,
  // so the text reads BreastPlate with an item of typ Hat inside.
  worn[1] = it;
  EXPECT_TRUE(
      item::equipment_text(worn).starts_with("Equipment({Hat: None, BreastPlate: Some(Item { typ: Hat"));
  EXPECT_TRUE(item::equipment_text(worn).ends_with("Shield: None})"));
}

TEST(ItemText, DungeonProgressNamesEveryDungeonOnce) {
  gs::DungeonProgressList light{};
  light[18] = {gs::DungeonProgress::Kind::Open, 3};  // NordicGods
  light[0] = {gs::DungeonProgress::Kind::Finished, 0};
  const auto text = item::light_dungeons_text(light);
  EXPECT_TRUE(text.starts_with("{DesecratedCatacombs: Finished, MinesOfGloria: Locked"));
  EXPECT_NE(text.find("NordicGods: Open { finished: 3 }"), std::string::npos);
  // The fight simulator's keys (by progress index) name the same dungeons in the same order.
  std::string expected_light = "{";
  // NordicGods is entry 18 of the progress list but entry 17 of the keys, so the two numberings
  // are not interchangeable. Reading the expected state from light[i] would put Open one name too
  // late.
  for (std::size_t i = 0; i < tovik_sf_core::simulate::kLightDungeonCount; ++i) {
    if (i) expected_light += ", ";
    expected_light += tovik_sf_core::simulate::kLightDungeonKeys[i];
    expected_light += i == 0 ? ": Finished" : (i == 17 ? ": Open { finished: 3 }" : ": Locked");
  }
  EXPECT_EQ(text, expected_light + "}");
  std::string expected_shadow = "{";
  // A default progress list reads Locked throughout, so this loop checks just the shadow names,
  // their order and the separators.
  for (std::size_t i = 0; i < tovik_sf_core::simulate::kShadowDungeonCount; ++i) {
    if (i) expected_shadow += ", ";
    expected_shadow += tovik_sf_core::simulate::kShadowDungeonKeys[i];
    expected_shadow += ": Locked";
  }
  EXPECT_EQ(item::shadow_dungeons_text(gs::DungeonProgressList{}), expected_shadow + "}");
}

TEST(ItemText, DisplayForms) {
  EXPECT_EQ(item::companion_display(0), "Warrior");
  EXPECT_EQ(item::companion_display(2), "Scout");
  EXPECT_EQ(item::shop_display(3), "Weapon");
  EXPECT_EQ(item::shop_display(4), "Magic");
  // The four ident fields are joined by slashes in the order given. Keys for recorded extraction
  // tries are built from this form, so changing it would detach the tries from their item.
  EXPECT_EQ(item::item_ident_display(gs::ItemCommandIdent{6, 1234, 150, 0}), "6/1234/150/0");
  EXPECT_EQ(item::gem_display(gs::GemType::All), "All");
}

TEST(SimSeed, FollowsTheCharacterAndThePurpose) {
  gs::GameState state;
  state.character.name = "Anna";
  state.character.level = 120;
  state.character.attribute_basis = {10, 20, 30, 40, 50};
  // The same state and purpose must give the same seed again, while two purposes on one state must
  // differ, so that their fights don't share random numbers.
  const auto seed = item::sim_seed(state, item::seed_purpose::kEquipping);
  EXPECT_EQ(seed, item::sim_seed(state, item::seed_purpose::kEquipping));
  EXPECT_NE(item::sim_seed(state, item::seed_purpose::kSkillsBasket),
            item::sim_seed(state, item::seed_purpose::kSkillsMirror));
  // A single point in the last attribute is enough to change the seed.
  state.character.attribute_basis[4] += 1;
  EXPECT_NE(item::sim_seed(state, item::seed_purpose::kEquipping), seed);
}

// The tags are part of what makes a decision's random numbers: the same texts give the same fights.
TEST(SimSeed, PurposeTags) {
  const std::vector<std::pair<std::string_view, std::string_view>> tags = {
      {item::seed_purpose::kSkillsBasket, "skills-basket"},
      {item::seed_purpose::kSkillsMirror, "skills-mirror"},
      {item::seed_purpose::kDungeonChoice, "dungeon choice"},
  };
  for (const auto& [tag, text] : tags)
    EXPECT_EQ(tag, text);
}

TEST(WeightsTally, Outcomes) {
  struct Case {
    double score;
    double win;
    std::string_view outcome;
  };
  // The margin is tested on its size before the signs matter: 0.106 either way is too close, 0.107
  // is a verdict. Then the signs must match, so -1 with -0.2 agrees. A score of 0 with a win
  // counts as disagreed, not as a tie.
  const Case cases[] = {
      {5, 0.106, "too_close_to_call"},  {5, -0.106, "too_close_to_call"}, {5, 0.107, "weights_agreed"},
      {-5, 0.107, "weights_disagreed"}, {0, 0.107, "weights_disagreed"},  {-1, -0.2, "weights_agreed"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(item::weights_outcome(c.score, c.win), c.outcome) << c.score << " " << c.win;
}

TEST(AttributeWorth, GainsBecomeWeights) {
  namespace worth = tovik_sf_lib::bot::attribute_worth;
  // The main gain is scaled to 3.0 and the others in proportion: 0.02 / 0.10 * 3 = 0.6 for
  // constitution and 0.05 / 0.10 * 3 = 1.5 for luck. The weight for other is 0.5, with no gain of
  // its own.
  const auto measured = worth::weights_from_gains({0.10, 0.02, 0.05}, 0.01);
  ASSERT_TRUE(measured);
  EXPECT_DOUBLE_EQ(measured->main, 3.0);
  EXPECT_DOUBLE_EQ(measured->constitution, 0.6);
  EXPECT_DOUBLE_EQ(measured->luck, 1.5);
  EXPECT_DOUBLE_EQ(measured->other, 0.5);
  // In proportion 0.095 would give 2.85, but it lies within 0.01 of the main gain and is treated
  // as equal, hence 3.0. The 0.01 would give 0.3 and is raised to the floor of 0.5.
  EXPECT_EQ(worth::weights_from_gains({0.10, 0.095, 0.01}, 0.01), (item::Weights{3.0, 3.0, 0.5, 0.5}));
  // A negative gain ends at the same floor, so a weight never turns negative here.
  EXPECT_EQ(worth::weights_from_gains({0.10, -0.05, 0.05}, 0.01)->constitution, 0.5);
  // No gain rises above the 0.01 passed as second argument, so there is nothing to scale by and
  // the result is empty.
  EXPECT_FALSE(worth::weights_from_gains({0.01, 0.0, -0.01}, 0.01));

  gs::GameState state;
  state.character.class_ = gs::Class::Warrior;
  // A tenth of 200 would be 20, yet 25 is expected: a lower bound applies. At 900 the tenth, 90,
  // is above it and is used as it is.
  state.character.attribute_basis[0] = 200;
  EXPECT_EQ(worth::worth_points(state), 25u);
  state.character.attribute_basis[0] = 900;
  EXPECT_EQ(worth::worth_points(state), 90u);
}

TEST(AttributeWorth, NoSignalIsKeptForTheHour) {
  namespace worth = tovik_sf_lib::bot::attribute_worth;
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock;
  // The memo runs on the fake clock, so advancing that clock is what ages its entries.
  worth::WorthMemo memo(clock);
  tovik_sf_lib::bot::decision_tally::DecisionTally tally(tovik_sf_lib::files::fixed_data_folder(dir.path()));
  gs::GameState state;  // every dungeon locked: an empty basket
  state.character.name = "Anna";
  EXPECT_FALSE(worth::measure(memo, tally, state, true, true));
  // The second call also returns nothing, but the tally stays at 1: the failed measurement was
  // remembered and not repeated.
  EXPECT_FALSE(worth::measure(memo, tally, state, true, true));
  EXPECT_EQ(tally.decision_tally_snapshot().at("gems.worth_no_signal"), 1u);
  // Exactly 3600 seconds is already enough for the entry to lapse, so the next call measures again
  // and the count goes to 2.
  clock.advance(std::chrono::seconds(3600));
  EXPECT_FALSE(worth::measure(memo, tally, state, true, true));
  EXPECT_EQ(tally.decision_tally_snapshot().at("gems.worth_no_signal"), 2u);
}

}  // namespace
