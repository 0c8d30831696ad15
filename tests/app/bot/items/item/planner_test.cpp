// The item planner: the keep rules of the selling choice, gem socketing, the stage gates, equipping
// by weights and by simulation, companions and mannequin, selling, the witch and the shops.

#include <gtest/gtest.h>

#include "app/bot/items/item/equipping.hpp"
#include "app/bot/items/item/marks.hpp"
#include "app/bot/items/item/selling.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/slot_holds.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/planner_world.hpp"

namespace {

namespace gs = tovik_sf_core::gamestate;
namespace cmd = tovik_sf_core::command::cmd;
namespace item = tovik_sf_lib::bot::item;
using item::ItemActionKind;
using item::selling::KeepReason;
using tovik_sf_core::command::EquipmentSlot;
using tovik_sf_core::command::PlayerItemPlace;
using tovik_sf_test::item_world::make_gem;
using tovik_sf_test::item_world::make_item;
using tovik_sf_test::item_world::with_socket;
using Kind = gs::ItemType::Kind;

// Dereferences the bag slot unchecked, so a caller must fill backpack[index] first. The context is
// requested anew on each call, which lets a test change the config, the clock or the bag and
// simply ask again.
KeepReason planner_reason(const tovik_sf_test::ItemWorld& w, std::size_t index) {
  return item::selling::keep_reason(*w.state.character.backpack[index], index, w.context());
}

// The items meet more than one keep rule at once, so the reason returned tells which rule is asked
// first. The hat is both locked and freshly refused, and the lock answers.
TEST(SellingChoice, RulesInTheirOrder) {
  tovik_sf_test::ItemWorld w;
  auto& bag = w.state.character.backpack;
  bag[0] = make_item(Kind::Hat, {}, 100, 1);
  w.lock(*bag[0]);
  w.regs.items.record_refused_sale(item::selling::refused_sale_key(w.key, *bag[0]));
  EXPECT_EQ(planner_reason(w, 0), KeepReason::Locked);

  bag[1] = make_item(Kind::Ring, {}, 100, 2);
  w.regs.items.record_refused_sale(item::selling::refused_sale_key(w.key, *bag[1]));
  // A refused sale holds for 3600 seconds: at 3599 the ring is still kept, and one second later
  // the refusal no longer counts.
  w.clock.advance(std::chrono::seconds(3599));
  EXPECT_EQ(planner_reason(w, 1), KeepReason::RefusedRecently);
  w.clock.advance(std::chrono::seconds(1));
  // Turned off so that the upgrade rule cannot keep the ring. Sell then shows that the refusal was
  // the last thing in the way.
  w.config.sell_ignore_better = false;
  EXPECT_EQ(planner_reason(w, 1), KeepReason::Sell);

  // Epics before gems: a gemmed epic is kept as an epic.
  bag[2] = with_socket(make_item(Kind::Belt, {}, 100, 3), gs::Gem{gs::GemType::Luck, 5});
  // The model id is what brings the belt under the epic rule here. Its gem gives a later rule
  // something to catch once epics may be sold.
  bag[2]->model_id = 60;
  w.config.sell_ignore_epics = true;
  EXPECT_EQ(planner_reason(w, 2), KeepReason::EpicsKept);
  w.config.sell_ignore_epics = false;
  EXPECT_EQ(planner_reason(w, 2), KeepReason::GemStuck);

  bag[3] = make_item(Kind::DungeonKey, {}, 100, 4);
  EXPECT_EQ(planner_reason(w, 3), KeepReason::NotSellable);
  EXPECT_EQ(item::selling::keep_reason_text(KeepReason::BottlesKept), "\"ignore bottles\" is on");
  EXPECT_EQ(item::selling::keep_reason_text(KeepReason::Upgrade),
            "it is an upgrade the equipper should be wearing");
}

TEST(SellingChoice, CopiesPotionsAndUpgrades) {
  tovik_sf_test::ItemWorld w;
  auto& bag = w.state.character.backpack;
  // Three equal scrapbooks with gaps between them: the one at the lowest bag index is kept and the
  // later two are surplus. Their order in the bag decides, not whether they are neighbours.
  for (std::size_t i : {1u, 3u, 5u})
    bag[i] = make_item(Kind::Scrapbook, {}, 0, 9);
  EXPECT_EQ(planner_reason(w, 1), KeepReason::NotSellable);
  EXPECT_EQ(planner_reason(w, 3), KeepReason::Sell);
  EXPECT_EQ(planner_reason(w, 5), KeepReason::Sell);

  auto potion = [](gs::PotionType typ, gs::PotionSize size) {
    auto it = make_item(Kind::Potion);
    it.typ.potion.typ = typ;
    it.typ.potion.size = size;
    return it;
  };
  // The class fixes the main attribute, and with it which potions are worth keeping. Constitution
  // is kept for the Warrior, Dexterity is not.
  w.state.character.class_ = gs::Class::Warrior;
  bag[0] = potion(gs::PotionType::Dexterity, gs::PotionSize::Large);  // not a Warrior's main attribute
  bag[2] = potion(gs::PotionType::Constitution, gs::PotionSize::Medium);
  bag[4] = potion(gs::PotionType::Constitution, gs::PotionSize::Medium);
  w.config.sell_ignore_better = false;
  EXPECT_EQ(planner_reason(w, 0), KeepReason::Sell);
  EXPECT_EQ(planner_reason(w, 2), KeepReason::PotionInUse);
  EXPECT_EQ(planner_reason(w, 4), KeepReason::Sell);
  // A larger potion of the same type makes the medium one at index 2 surplus, although the same
  // call kept it a moment ago. Adding one item can therefore change the verdict on another.
  bag[6] = potion(gs::PotionType::Constitution, gs::PotionSize::Large);
  EXPECT_EQ(planner_reason(w, 2), KeepReason::Sell);

  // An upgrade over the worn hat is kept only while "ignore better items" is on.
  bag[7] = make_item(Kind::Hat, {100, 0, 0, 0, 0});
  // The worn hat has 10 Strength against 100 in the bag, so the gain is far beyond doubt and only
  // the setting decides between Sell and Upgrade.
  w.state.character.equipment[0] = make_item(Kind::Hat, {10, 0, 0, 0, 0});
  EXPECT_EQ(planner_reason(w, 7), KeepReason::Sell);
  w.config.sell_ignore_better = true;
  EXPECT_EQ(planner_reason(w, 7), KeepReason::Upgrade);
  // Never an upgrade over a socketed item without a socket.
  w.state.character.equipment[0] = with_socket(make_item(Kind::Hat, {10, 0, 0, 0, 0}));
  // The setting is still on and the bag hat is still ten times stronger. The missing socket alone
  // turns Upgrade into Sell.
  EXPECT_EQ(planner_reason(w, 7), KeepReason::Sell);
}

// Builds an item with a socket that stays empty unless a gem is passed. The kind does not tie it
// to a slot: the caller chooses the equipment index, and the ratio test puts hats in all ten.
gs::Item planner_worn(Kind kind, std::optional<gs::Gem> gem = std::nullopt) {
  return with_socket(make_item(kind, {10, 0, 0, 0, 0}), gem);
}

TEST(GemSocketing, EmptySocketsFirstThenBetterGems) {
  tovik_sf_test::ItemWorld w;
  auto& ch = w.state.character;
  ch.class_ = gs::Class::Warrior;
  EXPECT_FALSE(item::next_gem_socket(w.state, w.config, w.key, item::kDefaultGemWeights));  // no gem
  // Bag index 6 is sent as ExtendedInventory position 1: the first five bag slots are the main
  // inventory, and the extended one counts from zero again, so 6 - 5 = 1.
  ch.backpack[6] = make_gem(gs::GemType::Strength, 50);
  // The weapon would gain a lot, from value 1 to 50, yet the empty hat socket is filled first.
  // Replacing a gem waits until no empty socket is left for the new one.
  ch.equipment[8] = planner_worn(Kind::Weapon, gs::Gem{gs::GemType::Strength, 1});
  ch.equipment[0] = planner_worn(Kind::Hat);  // empty socket, last in socket order
  auto next = item::next_gem_socket(w.state, w.config, w.key, item::kDefaultGemWeights);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->command.get_if<cmd::Equip>()->to_slot, EquipmentSlot::Hat);
  EXPECT_EQ(next->command.get_if<cmd::Equip>()->from_pos.place, PlayerItemPlace::ExtendedInventory);
  EXPECT_EQ(next->command.get_if<cmd::Equip>()->from_pos.position, 1u);

  // With the hat gone the weapon's filled socket is the only one left, so the same gem now goes
  // there as a replacement.
  ch.equipment[0].reset();
  next = item::next_gem_socket(w.state, w.config, w.key, item::kDefaultGemWeights);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->command.get_if<cmd::Equip>()->to_slot, EquipmentSlot::Weapon);
  w.config.gem_value_mode = tovik_sf_lib::config::GemValueMode::Disabled;
  EXPECT_FALSE(item::next_gem_socket(w.state, w.config, w.key, item::kDefaultGemWeights));

  // The weapon doubles both worths, so the difference doubles too: 2.5 points pass only doubled.
  w.config.gem_value_mode = tovik_sf_lib::config::GemValueMode::Automatic;
  const auto main = gs::AttributeType::Strength;
  EXPECT_TRUE(item::gem_replace_better(1, gs::GemType::Strength, 2, gs::GemType::Strength, main, w.config,
                                       2.0, {2.5, 0, 0, 0}));
  // Same gems, but factor 1 instead of 2. The ratio between the two worths does not depend on the
  // factor, so only a minimum difference, measured after multiplying, can make this call fail
  // where the one above passes.
  EXPECT_FALSE(item::gem_replace_better(1, gs::GemType::Strength, 2, gs::GemType::Strength, main, w.config,
                                        1.0, {2.5, 0, 0, 0}));
  // 25 % more worth is needed besides the difference.
  EXPECT_FALSE(item::gem_replace_better(100, gs::GemType::Strength, 110, gs::GemType::Strength, main,
                                        w.config, 1.0, item::kDefaultGemWeights));
}

TEST(GemSocketing, RatioAndCompanions) {
  tovik_sf_test::ItemWorld w;
  w.config.equip_gems_ratio_enabled = true;
  w.config.gem_ratio_strength = 1;
  w.config.gem_ratio_luck = 1;
  gs::Equipment worn{};
  for (std::size_t s = 0; s < 10; ++s)
    worn[s] =
        planner_worn(Kind::Hat, s < 5 ? std::optional(gs::Gem{gs::GemType::Strength, 5}) : std::nullopt);
  // Strength and Luck share the sockets 1 to 1, which gives each five of the ten. Strength already
  // fills its five, so a sixth does not fit, while Luck has none yet and does.
  const auto ratio = item::gem_ratio_of(w.config);
  EXPECT_FALSE(item::gem_fits_ratio(ratio, worn, item::ratio_position(gs::GemType::Strength), true, true));
  EXPECT_TRUE(item::gem_fits_ratio(ratio, worn, item::ratio_position(gs::GemType::Luck), true, true));
  // Dexterity has no share in the ratio, so such a gem is not wanted at all, whatever its value.
  EXPECT_FALSE(item::gem_kind_wanted(gs::GemType::Dexterity, w.config, gs::Class::Warrior));

  // A dynamic main share alone wants only the class's main attribute.
  w.config.gem_ratio_strength = w.config.gem_ratio_luck = 0;
  w.config.gem_ratio_main = 2;
  EXPECT_TRUE(item::gem_kind_wanted(gs::GemType::Intelligence, w.config, gs::Class::Mage));
  EXPECT_FALSE(item::gem_kind_wanted(gs::GemType::Strength, w.config, gs::Class::Mage));

  tovik_sf_test::ItemWorld v;
  v.state.character.backpack[0] = make_gem(gs::GemType::Dexterity, 20);
  auto& companions = v.state.dungeons.companions.emplace();
  companions[0].equipment[0] = planner_worn(Kind::Hat);
  EXPECT_FALSE(item::next_gem_socket(v.state, v.config, v.key, item::kDefaultGemWeights));  // level 0
  // A companion at level 0 is passed over even with an empty socket. Raising the level is the only
  // change between the refusal above and the plan below.
  companions[0].level = 10;
  const auto next = item::next_gem_socket(v.state, v.config, v.key, item::kDefaultGemWeights);
  // The check for a plan must stand on the left: && stops there when the optional is empty, so the
  // command is not read from nothing.
  ASSERT_TRUE(next && next->command.get_if<cmd::EquipCompanion>());
  EXPECT_EQ(next->command.get_if<cmd::EquipCompanion>()->to_companion,
            tovik_sf_core::command::Companion::Warrior);

  // For the Warrior companion a dexterity and an intelligence gem of one value tie: the bag's order
  // decides, not the Mage's own ranking, which puts intelligence first.
  tovik_sf_test::ItemWorld tie;
  tie.state.character.class_ = gs::Class::Mage;
  tie.state.character.backpack[1] = make_gem(gs::GemType::Dexterity, 20);
  tie.state.character.backpack[2] = make_gem(gs::GemType::Intelligence, 20);
  auto& tied = tie.state.dungeons.companions.emplace();
  // Only this companion gets a level, so the hat's socket is the one place where the two gems
  // compete.
  tied[0].level = 10;
  tied[0].equipment[0] = planner_worn(Kind::Hat);
  const auto first = item::next_gem_socket(tie.state, tie.config, tie.key, item::kDefaultGemWeights);
  ASSERT_TRUE(first && first->command.get_if<cmd::EquipCompanion>());
  EXPECT_EQ(first->command.get_if<cmd::EquipCompanion>()->from_pos.position, 1u);
}

TEST(ItemPlanner, StageGatesAndWeightedEquip) {
  tovik_sf_test::ItemWorld w;
  // Switches the stages off so that a returned action can be traced to the setting turned on next.
  // The other planner tests start the same way.
  w.all_stages_off();
  w.config.auto_equip_better = true;
  auto& ch = w.state.character;
  ch.class_ = gs::Class::Warrior;
  ch.equipment[0] = make_item(Kind::Hat, {100, 0, 0, 0, 0}, 100, 1);  // 300
  ch.backpack[4] = make_item(Kind::Hat, {104, 0, 0, 0, 0}, 100, 2);   // 312: 4 %
  EXPECT_FALSE(item::equipping::run(w.context(), 0));
  // The score is 3 per point of Strength here, so 104 gives 312 against 300, a gain of 4 %, and is
  // refused. 105 gives 315, exactly 5 %, and passes: the threshold itself is enough.
  ch.backpack[4]->attributes[0] = 105;  // 315: 5 %
  auto action = item::equipping::run(w.context(), 0);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->kind, ItemActionKind::EquipWeighed);
  EXPECT_EQ(action->command.get_if<cmd::Equip>()->from_pos.place, PlayerItemPlace::MainInventory);
  EXPECT_EQ(action->command.get_if<cmd::Equip>()->from_pos.position, 4u);
  // The second argument is the first stage to be asked. Weighted equipping lies before stage 3, so
  // starting there finds nothing although the better hat is still in the bag.
  EXPECT_FALSE(item::equipping::run(w.context(), 3));  // stages 0 to 2 skipped

  // A held slot and a locked item are left alone.
  w.regs.slot_holds.hold_slot(w.key, 1, w.clock.system_now() + std::chrono::hours(1));
  EXPECT_FALSE(item::equipping::run(w.context(), 0));
  w.clock.advance(std::chrono::hours(1));
  ASSERT_TRUE(item::equipping::run(w.context(), 0));
  w.lock(*ch.backpack[4]);
  EXPECT_FALSE(item::equipping::run(w.context(), 0));

  // An empty slot takes any positive score; restocking runs at any stage.
  ch.backpack[6] = make_item(Kind::Belt, {1, 0, 0, 0, 0}, 100, 3);
  EXPECT_EQ(item::equipping::run(w.context(), 0)->kind, ItemActionKind::EquipWeighed);
  w.config.shop_refresh_with_mushrooms = true;
  w.config.shop_refresh_max_per_day = 3;
  ch.mushrooms = 100;
  // Starting at stage 5 skips weighted equipping; otherwise the belt would answer before the
  // restocking.
  action = item::equipping::run(w.context(), 5);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->kind, ItemActionKind::RestockShop);
  // Planning a restock does not count as one. If the plan above had raised the counter, these two
  // would make three, the daily cap, and the next run would return nothing.
  w.regs.day_counters.day_counter_increment("shop_refresh", w.key, 2);
  EXPECT_EQ(item::equipping::run(w.context(), 13)->command.get_if<cmd::RefreshShop>()->shop,
            tovik_sf_core::command::ShopType::Weapon);
  // The third restock reaches the cap of 3, and reaching it is enough to stop.
  w.regs.day_counters.day_counter_increment("shop_refresh", w.key, 1);
  EXPECT_FALSE(item::equipping::run(w.context(), 13));
}

TEST(ItemPlanner, GemExtractionOncePerHour) {
  tovik_sf_test::ItemWorld w;
  w.all_stages_off();
  w.config.auto_equip_gems = true;
  auto& ch = w.state.character;
  ch.backpack[2] = with_socket(make_item(Kind::Ring), gs::Gem{gs::GemType::Luck, 9});
  auto action = item::equipping::run(w.context(), 0);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->kind, ItemActionKind::ExtractGem);
  // Planned but not sent, it is no attempt yet; once sent (the run records it), an hour passes first.
  EXPECT_TRUE(item::equipping::run(w.context(), 0));
  // The attempt uses the same key function as a refused sale, but goes into a record of its own.
  // From here to 3600 seconds later the ring's gem is left alone.
  w.regs.items.record_extract_attempt(item::selling::refused_sale_key(w.key, *ch.backpack[2]));
  EXPECT_FALSE(item::equipping::run(w.context(), 0));
  w.clock.advance(std::chrono::seconds(3600));
  EXPECT_TRUE(item::equipping::run(w.context(), 0));
  // Extraction belongs to stage 0, so a run starting at stage 1 does not plan it, even though the
  // hour has passed.
  EXPECT_FALSE(item::equipping::run(w.context(), 1));

  // Without gem automation the gem comes out only when the emptied item would be sold.
  tovik_sf_test::ItemWorld v;
  v.all_stages_off();
  v.config.auto_sell_items = true;
  v.config.keep_slots_free = 0;
  // The ring is enchanted as well as gemmed. While enchanted items are kept, it would stay in the
  // bag even without its gem, so taking the gem out would gain nothing and no action is planned.
  v.config.sell_ignore_enchanted = true;
  auto gemmed = with_socket(make_item(Kind::Ring), gs::Gem{gs::GemType::Luck, 9});
  gemmed.enchantment = gs::Enchantment::MariosBeard;
  v.state.character.backpack[0] = gemmed;
  EXPECT_FALSE(item::equipping::run(v.context(), 0));
  v.config.sell_ignore_enchanted = false;
  EXPECT_EQ(item::equipping::run(v.context(), 0)->kind, ItemActionKind::ExtractGem);
  // Extraction needs the blacksmith in the game state. Without one the same ring yields no plan.
  v.state.blacksmith.reset();
  EXPECT_FALSE(item::equipping::run(v.context(), 0));
}

TEST(ItemPlanner, SimulatorWithoutSignalLeavesItToTheWeights) {
  tovik_sf_test::ItemWorld w;
  w.all_stages_off();
  w.config.auto_equip_better = w.config.equip_by_simulation = true;
  auto& ch = w.state.character;
  ch.level = 1;
  // An open dungeon gives the simulator a fight to try. The result is the same loss for each
  // amulet, so it cannot rank them and the weights choose.
  w.state.dungeons.light[0] = {gs::DungeonProgress::Kind::Open, 0};
  for (std::size_t i = 0; i < 8; ++i)
    ch.backpack[i] = make_item(Kind::Amulet, {static_cast<std::uint32_t>(i + 1), 0, 0, 0, 0}, 100, 50 + i);
  // A level-1 character with no attributes loses every fight, whatever it wears.
  const auto action = item::equipping::run(w.context(), 0);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->kind, ItemActionKind::EquipWeighed);
  EXPECT_EQ(action->command.get_if<cmd::Equip>()->from_pos.position, 2u);  // the best: bag index 7
  EXPECT_EQ(w.regs.decision_tally.decision_tally_snapshot().at("item_model.sim_no_signal"), 1u);
  item::equipping::run(w.context(), 0);  // the memo answers, and the tally counts again
  EXPECT_EQ(w.regs.decision_tally.decision_tally_snapshot().at("item_model.sim_no_signal"), 2u);
}

// Stage 1 over ten hats within 90 % of the worn one: the best eight by difference are simulated, and
// the simulator's verdict (here from its memo, as an earlier run left it) decides.
TEST(ItemPlanner, SimulatorKeepsAgreesOrChoosesAnother) {
  tovik_sf_test::ItemWorld w;
  w.all_stages_off();
  w.config.auto_equip_better = w.config.equip_by_simulation = true;
  auto& ch = w.state.character;
  ch.class_ = gs::Class::Warrior;
  w.state.dungeons.light[0] = {gs::DungeonProgress::Kind::Open, 0};
  ch.equipment[0] = make_item(Kind::Hat, {100, 0, 0, 0, 0}, 100, 1);  // 300
  // Ten hats are two more than the simulator's limit of eight candidates, so the trimming has
  // something to cut.
  ch.backpack.resize(10);
  for (std::uint32_t i = 0; i < 10; ++i)  // 91 to 109 Strength: 273 to 327, each at least 270
    ch.backpack[i] = make_item(Kind::Hat, {91 + 2 * i, 0, 0, 0, 0}, 100, 10 + i);

  // The difference is signed, so the largest gain comes first: index 9 scores 327, or +27, and
  // index 2 scores 285, or -15. Indexes 0 and 1, at -27 and -21, fall out.
  const auto kept = item::equipping::simulated_candidates(w.context());
  ASSERT_EQ(kept.size(), 8u);
  EXPECT_EQ(kept.front().index, 9u);
  EXPECT_EQ(kept.back().index, 2u);  // bag items 0 and 1 are trimmed

  // The verdicts below are stored under this hash, and the run must arrive at the same one to find
  // them. Bag, equipment and candidates therefore stay unchanged from here on.
  const auto setup = item::equipping::simulated_setup_hash(w.context(), kept);
  // Takes a new snapshot on each call and reads a missing counter as 0, since an outcome that has
  // not happened yet has no entry.
  const auto tally = [&](const char* outcome) {
    const auto counts = w.regs.decision_tally.decision_tally_snapshot();
    const auto it = counts.find(std::string("item_model.") + outcome);
    return it == counts.end() ? 0u : it->second;
  };
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::item::equipping"});

  // The worn hat is in the tied set: it stays, and the weights do not get to swap it.
  w.regs.items.store_sim_verdict(setup, {std::vector<std::size_t>{0, 1}, 0, 0.5});
  EXPECT_FALSE(item::equipping::run(w.context(), 0));
  EXPECT_EQ(tally("sim_kept_what_weights_would_swap"), 1u);

  // The weights' first choice (bag item 9) wins.
  w.regs.items.store_sim_verdict(setup, {std::vector<std::size_t>{1, 2}, 1, 0.8});
  auto action = item::equipping::run(w.context(), 0);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->kind, ItemActionKind::EquipSimulated);
  EXPECT_EQ(action->command.get_if<cmd::Equip>()->from_pos.place, PlayerItemPlace::ExtendedInventory);
  EXPECT_EQ(action->command.get_if<cmd::Equip>()->from_pos.position, 4u);
  EXPECT_EQ(tally("sim_agreed_with_weights"), 1u);

  // Another candidate wins: fighter 3 is the third kept, bag item 7.
  w.regs.items.store_sim_verdict(setup, {std::vector<std::size_t>{3}, 3, 0.9});
  action = item::equipping::run(w.context(), 0);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->kind, ItemActionKind::EquipSimulated);
  EXPECT_EQ(action->command.get_if<cmd::Equip>()->from_pos.position, 2u);
  EXPECT_EQ(tally("sim_chose_another"), 1u);
  // The line is the move's: written when the move is sent, not when it is planned.
  EXPECT_FALSE(log.contains("Items: the simulator prefers"));
  // The planner only attaches the log line to the action as a callback. The test calls it in place
  // of the sender, and the text appears only then.
  ASSERT_TRUE(action->announce);
  action->announce();
  EXPECT_TRUE(log.contains("Items: the simulator prefers Hat in Hat (90 % won against"));
}

TEST(ItemPlanner, CompanionsAndMannequin) {
  tovik_sf_test::ItemWorld w;
  w.all_stages_off();
  w.config.equip_companion = true;
  auto& ch = w.state.character;
  auto& companions = w.state.dungeons.companions.emplace();
  // Two companions are ready, so the Mage's hat has to be matched by class. Going by the first
  // companion with an empty slot would give it to the Warrior.
  companions[0].level = companions[1].level = 10;
  auto mage_hat = make_item(Kind::Hat, {0, 0, 10, 0, 0});
  mage_hat.class_ = gs::Class::Mage;
  ch.backpack[3] = mage_hat;
  auto action = item::equipping::run(w.context(), 0);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->command.get_if<cmd::EquipCompanion>()->to_companion,
            tovik_sf_core::command::Companion::Mage);
  // The limit is exclusive: with 3 set, an item upgraded 3 times is already refused. Zero switches
  // the limit off rather than refusing upgraded items.
  w.config.equip_companion_max_upgrade_count = 3;
  ch.backpack[3]->upgrade_count = 3;
  EXPECT_FALSE(item::equipping::run(w.context(), 0));
  w.config.equip_companion_max_upgrade_count = 0;
  EXPECT_TRUE(item::equipping::run(w.context(), 0));
  w.config.equip_companion = false;

  w.config.use_manequin = true;
  auto& stored = ch.mannequin.emplace();
  ch.equipment[0] = make_item(Kind::Hat, {100, 0, 0, 0, 0});  // 300
  stored[0] = make_item(Kind::Hat, {110, 0, 0, 0, 0});        // 330: exactly 1.1 times
  EXPECT_FALSE(item::equipping::run(w.context(), 0));
  // A swap needs more than 1.1 times the worn score. 110 Strength gives 330, just 1.1 times 300,
  // and stays; 111 gives 333 and is swapped in.
  stored[0]->attributes[0] = 111;
  EXPECT_EQ(item::equipping::run(w.context(), 0)->kind, ItemActionKind::MannequinSwap);
  // Off again, because the stronger hat is still stored and would otherwise keep offering a swap
  // ahead of the rune checks.
  w.config.use_manequin = false;

  w.config.auto_rune_mannequin = true;
  auto runed = [](Kind kind, gs::RuneType rune, std::uint8_t value, std::uint32_t model) {
    auto it = make_item(kind, {}, 100, model);
    it.rune = gs::Rune{rune, value};
    return it;
  };
  ch.backpack[0] = runed(Kind::Ring, gs::RuneType::QuestGold, 50, 11);
  // This ring is the wrong choice on purpose: the talisman stored below already covers QuestXP, so
  // the QuestGold ring at index 0 has to be picked.
  ch.backpack[1] = runed(Kind::Ring, gs::RuneType::QuestXP, 1, 12);
  stored[7] = runed(Kind::Talisman, gs::RuneType::QuestXP, 10, 13);  // QuestXP is full elsewhere
  action = item::equipping::run(w.context(), 0);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->kind, ItemActionKind::MannequinRune);
  EXPECT_EQ(action->command.get_if<cmd::EquipMannequin>()->from_pos.position, 0u);
  // The mannequin now has an equal QuestGold ring, so the one in the bag adds nothing, and the
  // QuestXP ring is still ruled out by the talisman. No move is left.
  stored[6] = runed(Kind::Ring, gs::RuneType::QuestGold, 50, 14);
  EXPECT_FALSE(item::equipping::run(w.context(), 0));
}

TEST(ItemPlanner, SellingOrdersReserveAndGemFallback) {
  tovik_sf_test::ItemWorld w;
  w.all_stages_off();
  w.config.auto_sell_items = true;
  w.config.sell_ignore_better = false;
  auto& bag = w.state.character.backpack;
  {
    tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::item::selling"});
    w.config.keep_slots_free = 10;
    EXPECT_FALSE(item::equipping::run(w.context(), 0));
    EXPECT_TRUE(log.contains(
        "Not selling on https://s1.sfgame.net/|Anna: 8 of 8 bag slots are free and \"keep "
        "slots free\" is 8 (you asked for 10, but the bag only holds 8, so 8 is what applies)."));
  }
  // Zero does not mean waiting for a full bag: five of the eight slots stay free below, and an
  // item is sold in each case.
  w.config.keep_slots_free = 0;
  // Hats 0 and 1 are equally weak and differ only in price, while hat 2 is the strongest and the
  // cheapest. Each sorting rule thus picks a different hat.
  bag[0] = make_item(Kind::Hat, {10, 0, 0, 0, 0}, 300, 1);
  bag[1] = make_item(Kind::Hat, {10, 0, 0, 0, 0}, 200, 2);
  bag[2] = make_item(Kind::Hat, {50, 0, 0, 0, 0}, 100, 3);
  struct Case {
    bool worst_first;
    bool most_expensive;
    std::uint64_t sold;
  };
  // Worst first outranks the price setting: hats 0 and 1 tie, and the cheaper one goes even with
  // most expensive switched on. Without it the price alone decides, 300 for hat 0 or 100 for hat
  // 2.
  for (const Case c : {Case{true, true, 1}, Case{false, true, 0}, Case{false, false, 2}}) {
    w.config.sell_worst_first = c.worst_first;
    w.config.sell_most_expensive = c.most_expensive;
    const auto action = item::equipping::run(w.context(), 0);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->command.get_if<cmd::SellShop>()->item_pos.position, c.sold) << c.worst_first;
  }

  // Everything protected: the weakest kept gem goes, unless the socketing plan needs it.
  tovik_sf_test::ItemWorld v;
  v.all_stages_off();
  v.config.auto_sell_items = true;
  v.config.keep_slots_free = 2;
  auto& vb = v.state.character.backpack;
  // Two gems in three slots leave one free where two are wanted, so something has to be sold
  // although both items are protected.
  vb.resize(3);
  vb[0] = make_gem(gs::GemType::All, 10, 1);  // worth 85
  vb[1] = make_gem(gs::GemType::Luck, 50, 2);
  v.state.character.equipment[0] = planner_worn(Kind::Hat);
  v.config.auto_equip_gems = true;
  {
    tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::item::selling"});
    // Starting at stage 4 skips the socketing itself. The sale still asks which gem would be
    // socketed next and spares it, so the Luck gem goes although the All gem is worth less.
    auto action = item::equipping::run(v.context(), 4);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->command.get_if<cmd::SellShop>()->item_pos.position, 1u);  // the All gem goes in the hat
    // With no free slot left the All gem loses that protection and is sold as the weakest. The
    // shard is not offered in its place.
    vb[2] = make_item(Kind::Shard);  // the bag is full now: the plan is not asked
    action = item::equipping::run(v.context(), 4);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->command.get_if<cmd::SellShop>()->item_pos.position, 0u);
    // The line belongs to the sale: written when it is sent.
    EXPECT_FALSE(log.contains("(value 85 for your main attribute)"));
    ASSERT_TRUE(action->announce);
    action->announce();
    EXPECT_TRUE(log.contains("(value 85 for your main attribute)"));
  }
}

TEST(ItemPlanner, BagItemsAndWitch) {
  tovik_sf_test::ItemWorld w;
  w.all_stages_off();
  auto& bag = w.state.character.backpack;
  // The key is used even though the stages are off, so this step does not hang on one of those
  // settings. The same holds for the shard, which goes first when both are in the bag.
  bag[3] = make_item(Kind::ToiletKey);
  EXPECT_TRUE(item::equipping::run(w.context(), 0)->command.get_if<cmd::ToiletOpen>());
  bag[1] = make_item(Kind::Shard);
  EXPECT_EQ(item::equipping::run(w.context(), 0)->command.get_if<cmd::Equip>()->to_slot,
            EquipmentSlot::Talisman);
  bag[1].reset();
  bag[3].reset();

  w.config.sell_item_to_witch = true;
  w.state.witch.emplace().required_item = EquipmentSlot::Gloves;
  // The gloves at 0, 1, 2 and 4 each have one reason to be spared: an enchantment, the model id, a
  // gem or a lock. They are also cheaper than the two added later, so ignoring a reason would show
  // up as a wrong pick.
  bag[0] = make_item(Kind::Gloves, {}, 50, 1);
  bag[0]->enchantment = gs::Enchantment::MariosBeard;
  bag[1] = make_item(Kind::Gloves, {}, 40, 2);
  bag[1]->model_id = 50;
  bag[2] = with_socket(make_item(Kind::Gloves, {}, 30, 3), gs::Gem{gs::GemType::Luck, 1});
  bag[4] = make_item(Kind::Gloves, {}, 20, 4);
  w.lock(*bag[4]);
  EXPECT_FALSE(item::equipping::run(w.context(), 0));
  bag[5] = make_item(Kind::Gloves, {}, 90, 5);
  // Of the two gloves the witch may have, the cheaper goes: 80 at bag index 6, sent as extended
  // position 6 - 5 = 1.
  bag[6] = make_item(Kind::Gloves, {}, 80, 6);
  EXPECT_EQ(item::equipping::run(w.context(), 0)->command.get_if<cmd::WitchDropCauldron>()->item_pos.position,
            1u);
}

TEST(ItemPlanner, ShopPurchases) {
  tovik_sf_test::ItemWorld w;
  w.all_stages_off();
  w.config.auto_buy_better_items = true;
  auto& ch = w.state.character;
  // Overwrites the offers with shards priced far above the silver used here, so that only the
  // offers placed by hand can be bought.
  for (auto& shop : w.state.shops)
    for (auto& offer : shop.items)
      offer = make_item(Kind::Shard, {}, 1'000'000, 99);
  w.state.shops[1].items[2] = make_item(Kind::Hat, {10, 0, 0, 0, 0}, 0, 1);
  w.state.shops[1].items[4] = make_item(Kind::Belt, {10, 0, 0, 0, 0}, 500, 2);
  ch.silver = 900;
  w.config.save_money = true;
  // One gold is 100 silver, so the reserve is 1000 and the 900 in hand lies below it. The belt at
  // 500 is out of reach despite the silver, and only the hat at price 0 can be taken.
  w.config.min_gold = 10;  // 1000: nothing at hand, only free items
  auto action = item::equipping::run(w.context(), 0);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->command.get_if<cmd::BuyShop>()->shop_pos.pos, 2u);
  EXPECT_EQ(action->command.get_if<cmd::BuyShop>()->new_pos.position, 0u);

  // A mushroom item only on mushrooms the guard grants.
  w.state.shops[1].items[2] = make_item(Kind::Hat, {10, 0, 0, 0, 0}, 0, 1);
  w.state.shops[1].items[2].mushroom_price = 5;
  w.config.buy_better_items_mushrooms = true;
  w.config.max_item_mushroom_price = 10;
  w.config.min_mushrooms = 0;
  // The hat costs 5 mushrooms, within the limit of 10. With 4 it is refused and with 5 it is
  // bought, so spending down to the minimum of 0 is allowed.
  ch.mushrooms = 4;
  EXPECT_FALSE(item::equipping::run(w.context(), 0));
  ch.mushrooms = 5;
  EXPECT_TRUE(item::equipping::run(w.context(), 0));

  // Nothing better: the first item within the album cap and the money at hand.
  w.state.shops[1].items[2] = make_item(Kind::Shard, {}, 1'000'000, 99);
  w.config.save_money = false;
  ch.silver = 10'000;
  w.config.buy_all_items_without_mushrooms = true;
  w.config.buy_all_items_max_gold = 50;
  // The cap of 50 gold is 5000 silver, and the potion costs exactly that, so the cap is inclusive.
  // It is bought ahead of the 4000 shard because the shops are searched in order, not by price.
  w.state.shops[0].items[5] = make_item(Kind::Potion, {}, 5000, 3);
  w.state.shops[1].items[4] = make_item(Kind::Shard, {}, 4000, 4);
  action = item::equipping::run(w.context(), 0);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->command.get_if<cmd::BuyShop>()->shop_pos.typ, tovik_sf_core::command::ShopType::Weapon);
  EXPECT_EQ(action->command.get_if<cmd::BuyShop>()->shop_pos.pos, 5u);

  // A purchase needs a free bag slot. The potion is still affordable and within the cap, but with
  // the bag full of rings nothing is bought.
  for (auto& slot : ch.backpack)
    slot = make_item(Kind::Ring, {}, 1, 77);
  EXPECT_FALSE(item::equipping::run(w.context(), 6));
}

}  // namespace
