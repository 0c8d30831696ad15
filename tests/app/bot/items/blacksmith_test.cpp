// The Blacksmith: which upgrade, socket or dismantle one run sends (as exact request texts), the
// reserves it keeps, and the marks that rest it after a refusal.

#include "app/bot/items/blacksmith.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/bot/engine/module_run.hpp"
#include "app/bot/items/item/locks.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/bot/registries/slot_holds.hpp"
#include "tests/support/bot_day.hpp"
#include "tests/support/log_capture.hpp"

namespace {

namespace smith = tovik_sf_lib::bot::blacksmith;
namespace gs = tovik_sf_core::gamestate;
using tovik_sf_core::GameError;
using tovik_sf_core::command::Class;
using tovik_sf_core::command::EquipmentSlot;
using SmithKind = gs::ItemType::Kind;

// Builds the smallest item the smith will weigh. The full model id mixes model and price, so
// changing either usually gives another identity: model 1 at price 300 gets 310, at 301 it gets
// 311. Tests rely on this to pass off a ring as a new item.
gs::Item smith_test_item(SmithKind kind, std::uint8_t upgrades = 0, std::uint32_t price = 100,
                         std::uint32_t model = 1) {
  gs::Item item;
  item.typ = gs::ItemType::of(kind);
  item.upgrade_count = upgrades;
  item.price = price;
  item.model_id = static_cast<std::uint16_t>(model);
  item.full_model_id = model * 10 + price;
  item.attributes = {10, 0, 0, 0, 0};
  return item;
}

// One bot day with a smith at hand, 15,000 each of metal and arcane and 10 dismantle charges.
// Sockets and dismantling start switched off while upgrades stay on, so a test that wants another
// step alone has to clear blacksmith_upgrade itself.
struct SmithDay : tovik_sf_test::BotDay {
  SmithDay() : tovik_sf_test::BotDay({.item_locks = true}) {
    session.watched_by(regs, key);
    state().blacksmith = gs::Blacksmith{15'000, 15'000, 10, {}};
    config.blacksmith_add_gem_slot = false;
    config.blacksmith_dismantle = false;
  }
  void equip(EquipmentSlot slot, gs::Item item) {
    gs::slot(state().character.equipment, slot) = std::move(item);
  }
  // Each call takes a fresh context from the same day, so whatever rests or holds a step between
  // two runs has to come from the day's registries, state and clock.
  std::expected<void, GameError> run() {
    auto day = context();
    return smith::run_blacksmith(day);
  }
  // A command that cannot be encoded keeps its place as a marker instead of being dropped, so
  // indexes and counts here match session.sent.
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    for (const auto& c : session.sent)
      out.push_back(c.request_text().value_or("<unencodable>"));
    return out;
  }
};

// Asks the chooser directly, without a run, so neither costs nor reserves play a part in the
// result.
TEST(Blacksmith, EquippedUpgradeTakesTheLowestCountThenTheSlotOrderUnderTheCaps) {
  struct Case {
    const char* name;
    std::vector<std::pair<EquipmentSlot, std::uint8_t>> gear;
    // 0 does not bar the weapon: in the second case a weapon with 2 upgrades is still chosen under
    // a cap of 0.
    std::uint8_t weapon_cap;
    // Empty when no equipped item may be upgraded.
    std::optional<EquipmentSlot> chosen;
  };
  // A cap is reached at equality. In the third case the weapon's 5 meets its own cap of 5 and
  // drops out, while the shield's 5 is still under the general cap; in the last case a hat at 10
  // has met that one.
  const std::vector<Case> cases = {
      {"lowest count wins over the slot order",
       {{EquipmentSlot::Weapon, 3}, {EquipmentSlot::BreastPlate, 2}},
       0,
       EquipmentSlot::BreastPlate},
      {"equal counts: weapon before shield",
       {{EquipmentSlot::Shield, 2}, {EquipmentSlot::Weapon, 2}},
       0,
       EquipmentSlot::Weapon},
      {"weapon at its own cap, shield below the general one",
       {{EquipmentSlot::Weapon, 5}, {EquipmentSlot::Shield, 5}},
       5,
       EquipmentSlot::Shield},
      {"everything at the cap", {{EquipmentSlot::Hat, 10}}, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SmithDay day;
    day.config.blacksmith_upgrade_max_count_weapon = c.weapon_cap;
    for (const auto& [slot, count] : c.gear)
      day.equip(slot, smith_test_item(slot == EquipmentSlot::Weapon   ? SmithKind::Weapon
                                      : slot == EquipmentSlot::Shield ? SmithKind::Shield
                                      : slot == EquipmentSlot::Hat    ? SmithKind::Hat
                                                                      : SmithKind::BreastPlate,
                                      count));
    const auto choice = smith::choose_equipped_upgrade(day.state(), day.config);
    // Must stop the test on a mismatch, because the comparison below dereferences both optionals
    // after testing only one.
    ASSERT_EQ(choice.has_value(), c.chosen.has_value()) << c.name;
    if (choice) {
      EXPECT_EQ(choice->slot, *c.chosen) << c.name;
    }
  }
}

TEST(Blacksmith, UpgradeSendsTheEquippedItemAndKeepsBothReserves) {
  SmithDay day;
  auto weapon = smith_test_item(SmithKind::Weapon, 3);
  day.equip(EquipmentSlot::Weapon, weapon);
  // Cost and identity come from the local copy, so they describe the weapon as it was before the
  // run.
  const auto cost = *gs::blacksmith_upgrade_cost(weapon);
  const auto ident = gs::item_ident(weapon);
  ASSERT_TRUE(day.run());
  // 1/9 addresses the equipped weapon and 204 is the upgrade; the tests below expect 202 for a
  // socket and 201 for a dismantle. The four identity values at the end tie the request to this
  // very item.
  EXPECT_EQ(day.requests(),
            (std::vector<std::string>{fmt::format("PlayerItemMove:1/9/204/-1/{}/{}/{}/{}", ident.typ,
                                                  ident.full_model_id, ident.price, ident.mush_price)}));

  // Metal down to the reserve: nothing is affordable, and the notice is throttled.
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::blacksmith"});
  // With a metal cost of zero the upgrade would stay affordable at the reserve, and the check
  // below would prove nothing.
  ASSERT_GT(cost.metal, 0);
  day.state().blacksmith->metal = day.config.blacksmith_keep_metal;
  day.session.sent.clear();
  ASSERT_TRUE(day.run());
  ASSERT_TRUE(day.run());
  EXPECT_TRUE(day.session.sent.empty());
  // The notice shows that both runs weighed the upgrade and found it too dear. An upgrade that is
  // merely waiting for a change does not log it.
  EXPECT_EQ(log.count("Blacksmith: not upgrading anything."), 1u);
}

TEST(Blacksmith, ArcaneReserveIsTenThousandWhileTheSongOfTheBlacksmithIsOpen) {
  SmithDay day;
  day.config.blacksmith_keep_arcane = 2'000;
  // The raised reserve needs the achievement still open and its switch on; the steps below take
  // away one condition at a time.
  day.config.achievement_engine_enabled = day.config.achievement_song_of_the_blacksmith = true;
  EXPECT_EQ(smith::effective_arcane_reserve(day.state(), day.config), 10'000u);  // a short list: not achieved
  // 34 entries are the fewest that make index 33, the one looked up, exist. It is there now but
  // not achieved, so the reserve stays raised.
  day.state().achievements.resize(34);
  EXPECT_EQ(smith::effective_arcane_reserve(day.state(), day.config), 10'000u);
  day.state().achievements[33].achieved = true;
  EXPECT_EQ(smith::effective_arcane_reserve(day.state(), day.config), 2'000u);
  day.state().achievements[33].achieved = false;
  // The achievement is open again here, so the switch alone brings the configured 2,000 back.
  day.config.achievement_song_of_the_blacksmith = false;
  EXPECT_EQ(smith::effective_arcane_reserve(day.state(), day.config), 2'000u);

  // 10,000 arcane leave nothing above the raised reserve; the notice names it.
  day.config.achievement_song_of_the_blacksmith = true;
  // Exactly the raised reserve. Under the configured 2,000 there would be 8,000 to spend, so a run
  // that used the plain setting would have far more room for the hat.
  day.state().blacksmith->arcane = 10'000;
  auto hat = smith_test_item(SmithKind::Hat, 3);
  day.equip(EquipmentSlot::Hat, hat);
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::blacksmith"});
  ASSERT_TRUE(day.run());
  EXPECT_TRUE(day.session.sent.empty());
  EXPECT_TRUE(log.contains("reserves are set to keep 10000 metal and 10000 arcane"));
}

TEST(Blacksmith, AnyNotAvailableRefusalRestsTheWholeModuleForThirtyMinutes) {
  SmithDay day;
  day.equip(EquipmentSlot::Weapon, smith_test_item(SmithKind::Weapon, 1));
  // A step scripts the answer to the next command. Once the steps are used up, a command succeeds
  // and leaves the state as it was, which many tests here use as the answer without effect.
  day.session.steps.push_back([](gs::GameState&) -> std::expected<void, GameError> {
    // Upper case and a leading word are deliberate: the refusal is recognised all the same, as is
    // the plain lower-case text in the dismantle test further down.
    return std::unexpected(GameError::server_error("Blacksmith NOT AVAILABLE"));
  });
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::blacksmith"});
  // The refusal is absorbed: the run reports success and leaves only the mark and the log line.
  ASSERT_TRUE(day.run());
  EXPECT_TRUE(log.contains("Blacksmith: not unlocked for this character, asking again in 30 minutes"));
  // One second short of the 30 minutes (1,800 seconds), so the module must still be resting.
  day.clock.advance(std::chrono::seconds(1'799));
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 1u);
  // After the rest the refused upgrade waits for the smith or the gear to change.
  day.clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 1u);
  // The amount does not matter; a difference of a single metal is enough for the upgrade to be
  // tried again.
  day.state().blacksmith->metal -= 1;
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 2u);
}

TEST(Blacksmith, CompanionUpgradeWithoutEffectWarnsOnceAndRestsCompanions) {
  SmithDay day;
  day.config.blacksmith_upgrade_companions = true;
  auto& companions = day.state().dungeons.companions.emplace();
  // Index 1 is the Mage, whose requests start with 102; index 2, the Scout, is used below with
  // 103.
  companions[1].level = 100;
  // Nothing is equipped on the character, so no upgrade of its own stands before the companion's.
  gs::slot(companions[1].equipment, EquipmentSlot::Gloves) = smith_test_item(SmithKind::Gloves, 4);
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::blacksmith"});
  ASSERT_TRUE(day.run());  // the answer leaves the count at 4
  ASSERT_EQ(day.requests().size(), 1u);
  EXPECT_TRUE(day.requests()[0].starts_with("PlayerItemMove:102/3/204/-1/"));
  EXPECT_EQ(log.count("Blacksmith: Mage's Gloves is still at 4 after the upgrade."), 1u);
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 1u);
  // After the rest it goes again once the world changed since that answer.
  day.clock.advance(std::chrono::seconds(1'800));
  // The elapsed rest alone would not do: the last answer changed nothing, so the upgrade also
  // waits until the gear or the metal differs.
  day.state().blacksmith->metal -= 1;
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 2u);

  // Switched off with the equipped upgrades, companion upgrades stop too.
  day.clock.advance(std::chrono::seconds(1'800));
  day.config.blacksmith_upgrade = false;
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 2u);
}

TEST(Blacksmith, SocketRefusedForGoodIsNeverAskedAgainButANewItemIsAfterTheThrottle) {
  SmithDay day;
  day.config.blacksmith_upgrade = false;
  day.config.blacksmith_add_gem_slot = true;
  day.equip(EquipmentSlot::Ring, smith_test_item(SmithKind::Ring, 0, 300));
  day.session.steps.push_back([](gs::GameState&) -> std::expected<void, GameError> {
    // This text condemns the item and not the slot, which is why another ring in the same slot
    // gets its chance below.
    return std::unexpected(GameError::server_error("this item cannot get a socket"));
  });
  ASSERT_TRUE(day.run());
  ASSERT_EQ(day.requests().size(), 1u);
  EXPECT_TRUE(day.requests()[0].starts_with("PlayerItemMove:1/7/202/-1/"));
  // An hour is well past the slot's 30-minute throttle, so the silence that follows comes from the
  // lasting mark on this ring.
  day.clock.advance(std::chrono::hours(1));
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 1u);

  // One more in price changes the identity from 310 to 311, so the mark on the refused ring does
  // not apply to this one.
  day.equip(EquipmentSlot::Ring, smith_test_item(SmithKind::Ring, 0, 301));
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 2u);
  ASSERT_TRUE(day.run());  // the slot's 30-minute throttle
  EXPECT_EQ(day.session.sent.size(), 2u);

  // Reserves are tested strictly: metal equal to the reserve offers no socket.
  day.clock.advance(std::chrono::hours(1));
  day.state().blacksmith->metal = day.config.blacksmith_keep_metal;
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 2u);
}

// An upgrade answered without a change waits for a change, and the run goes on to the dismantling
// meanwhile rather than doing nothing; a companion's item is not upgraded while the weapon still
// qualifies.
TEST(Blacksmith, AnUpgradeThatWaitsLeavesTheRunToTheDismantling) {
  SmithDay day;
  day.config.blacksmith_dismantle = true;
  day.config.blacksmith_upgrade_companions = true;
  auto& companions = day.state().dungeons.companions.emplace();
  companions[1].level = 100;
  gs::slot(companions[1].equipment, EquipmentSlot::Gloves) = smith_test_item(SmithKind::Gloves, 4);
  day.equip(EquipmentSlot::Weapon, smith_test_item(SmithKind::Weapon, 3));
  day.state().character.backpack = {smith_test_item(SmithKind::Hat, 0, 120, 2)};
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::blacksmith"});
  // The first run sends the weapon's upgrade and its answer changes nothing. The second finds it
  // waiting, passes over the Mage's gloves and takes the hat from the bag.
  ASSERT_TRUE(day.run());
  ASSERT_TRUE(day.run());
  const auto sent = day.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].starts_with("PlayerItemMove:1/9/204/")) << sent[0];
  EXPECT_TRUE(sent[1].starts_with("PlayerItemMove:2/1/201/")) << sent[1];
  EXPECT_EQ(log.count("Blacksmith: upgrading equipped"), 1u);
  // An upgrade that waits still counts as a choice, so the run must not claim that there was
  // nothing to upgrade.
  EXPECT_EQ(log.count("Blacksmith: not upgrading anything."), 0u);
}

// An upgrade or a companion's socket whose answer changed nothing, or could not be read, is not sent
// again while the gear it works on and the metal stay as they were, however long the rest and the
// throttle; an unreadable answer is no refusal. Meanwhile the run goes on as with nothing to do
// there: past a held upgrade to the equipped sockets, past a held socket to the dismantling.
TEST(Blacksmith, AHeldCompanionUpgradeOrSocketGoesOnToTheNextStep) {
  const struct {
    const char* name;
    // Plain function pointers, so the lambdas cannot capture; everything a case needs has to go
    // through the day it is given.
    void (*set)(SmithDay&);
    const char* request;
    // Applied only after the first request has been answered, so the first run has just the
    // candidate under test to send.
    void (*later)(SmithDay&);  // a candidate of the step the run goes on to
    const char* later_request;
  } cases[] = {
      {"equipped upgrade",
       [](SmithDay& day) {
         auto weapon = smith_test_item(SmithKind::Weapon, 3);
         // An empty socket is still a socket. It takes the weapon out of the socket step, which
         // leaves the Scout's ring as the candidate there.
         weapon.gem_slot = gs::GemSlot{};
         day.equip(EquipmentSlot::Weapon, weapon);
       },
       "PlayerItemMove:1/9/204/",
       [](SmithDay& day) {
         day.config.blacksmith_add_gem_slot = day.config.blacksmith_add_gem_slot_companions = true;
         auto& scout = day.state().dungeons.companions.emplace()[2];
         scout.level = 100;
         gs::slot(scout.equipment, EquipmentSlot::Ring) = smith_test_item(SmithKind::Ring, 0, 300);
       },
       "PlayerItemMove:103/7/202/"},
      {"companion upgrade",
       [](SmithDay& day) {
         day.config.blacksmith_upgrade_companions = day.config.blacksmith_add_gem_slot = true;
         auto& mage = day.state().dungeons.companions.emplace()[1];
         mage.level = 100;
         auto gloves = smith_test_item(SmithKind::Gloves, 4);
         gloves.gem_slot = gs::GemSlot{};
         gs::slot(mage.equipment, EquipmentSlot::Gloves) = gloves;
       },
       "PlayerItemMove:102/3/204/",
       [](SmithDay& day) { day.equip(EquipmentSlot::Ring, smith_test_item(SmithKind::Ring, 10, 300)); },
       "PlayerItemMove:1/7/202/"},
      {"companion socket",
       [](SmithDay& day) {
         day.config.blacksmith_upgrade = false;
         day.config.blacksmith_add_gem_slot = true;
         auto& scout = day.state().dungeons.companions.emplace()[2];
         scout.level = 100;
         gs::slot(scout.equipment, EquipmentSlot::Ring) = smith_test_item(SmithKind::Ring, 0, 300);
       },
       "PlayerItemMove:103/7/202/",
       [](SmithDay& day) {
         day.config.blacksmith_dismantle = true;
         day.state().character.backpack = {smith_test_item(SmithKind::Hat, 0, 120, 2)};
       },
       "PlayerItemMove:2/1/201/"},
  };
  for (const auto& c : cases)
    for (const bool unreadable : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (unreadable ? ", unreadable" : ", unchanged"));
      SmithDay day;
      c.set(day);
      // Without this step the answer is a success that changes nothing, the other half of each
      // case.
      if (unreadable)
        day.session.steps.push_back([](gs::GameState&) -> std::expected<void, GameError> {
          return std::unexpected(GameError::parsing_error("answer", "?"));
        });
      // Past the companion rest and the slot's throttle, yet within the first hold of an unreadable
      // answer.
      const auto step = unreadable ? std::chrono::minutes(1) : std::chrono::minutes(31);
      tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::blacksmith"});
      ASSERT_TRUE(day.run());
      ASSERT_EQ(day.requests().size(), 1u);
      EXPECT_TRUE(day.requests()[0].starts_with(c.request)) << day.requests()[0];
      c.later(day);
      day.clock.advance(step);
      ASSERT_TRUE(day.run());
      ASSERT_EQ(day.requests().size(), 2u);
      EXPECT_TRUE(day.requests()[1].starts_with(c.later_request)) << day.requests()[1];
      // With the advance before it this makes four steps: 124 minutes for the unchanged answer, 4
      // for the unreadable one. The held request must stay unsent throughout.
      for (int cycle = 0; cycle < 3; ++cycle) {
        day.clock.advance(step);
        ASSERT_TRUE(day.run());
      }
      const auto requests = day.requests();
      // Counts only the held request, since the later step is free to send again in these cycles.
      EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                              [&](const std::string& r) { return r.starts_with(c.request); }),
                1);
      EXPECT_FALSE(log.contains("refused"));
    }
}

// A held equipped socket keeps its slot the step's choice however soon the run comes back: no other
// equipped slot and no companion's slot gets a socket in its place, and the run goes on to the
// dismantling.
TEST(Blacksmith, AHeldEquippedSocketTakesNoOtherSlotInItsPlace) {
  const struct {
    const char* name;
    void (*other)(SmithDay&);  // a socket candidate after the weapon
  } cases[] = {
      {"another equipped slot",
       [](SmithDay& day) { day.equip(EquipmentSlot::Ring, smith_test_item(SmithKind::Ring, 0, 300)); }},
      {"a companion's slot",
       [](SmithDay& day) {
         day.config.blacksmith_add_gem_slot_companions = true;
         auto& scout = day.state().dungeons.companions.emplace()[2];
         scout.level = 100;
         gs::slot(scout.equipment, EquipmentSlot::Ring) = smith_test_item(SmithKind::Ring, 0, 300);
       }},
  };
  for (const auto& c : cases)
    for (const bool unreadable : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (unreadable ? ", unreadable" : ", unchanged"));
      SmithDay day;
      day.config.blacksmith_upgrade = false;
      day.config.blacksmith_add_gem_slot = day.config.blacksmith_dismantle = true;
      day.equip(EquipmentSlot::Weapon, smith_test_item(SmithKind::Weapon));
      day.state().character.backpack = {smith_test_item(SmithKind::Hat, 0, 120, 2)};
      // Unlike in the test above, the rival candidate is there from the first run, so the weapon
      // has to win the choice and then keep it.
      c.other(day);
      if (unreadable)
        day.session.steps.push_back([](gs::GameState&) -> std::expected<void, GameError> {
          return std::unexpected(GameError::parsing_error("answer", "?"));
        });
      tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::blacksmith"});
      ASSERT_TRUE(day.run());
      for (int cycle = 0; cycle < 3; ++cycle) {
        day.clock.advance(std::chrono::minutes(1));
        ASSERT_TRUE(day.run());
      }
      const auto requests = day.requests();
      // Four runs, two requests: the first sends the socket and the second the dismantle. The last
      // two send nothing, because the dismantle changed neither bag nor metal and so waits as
      // well.
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_TRUE(requests[0].starts_with("PlayerItemMove:1/9/202/")) << requests[0];
      EXPECT_TRUE(requests[1].starts_with("PlayerItemMove:2/1/201/")) << requests[1];
      EXPECT_EQ(log.count("Blacksmith: adding a gem slot"), 1u);
      EXPECT_FALSE(log.contains("refused"));
    }
}

TEST(Blacksmith, DismantleTakesTheCheapestAllowedBagItem) {
  struct Case {
    const char* name;
    // 0 means no limit: the first case dismantles an item worth 120 under it.
    std::uint32_t max_value;
    std::uint8_t charges;
    bool mage_weapon_first;
    // Zero-based index into the bag; the request counts from 1, hence the added one below.
    std::optional<std::size_t> slot;
  };
  // With one charge the Mage weapon at 50 is passed over, and of the hat at 130 and the amulet at
  // 120 the amulet at index 2 goes. With two charges the weapon is simply the cheapest.
  const std::vector<Case> cases = {
      {"500, 120, 120: the first 120", 0, 10, false, 1},
      {"a cap of 100 leaves all", 100, 10, false, std::nullopt},
      {"a Mage weapon needs two charges", 0, 1, true, 2},
      {"with two charges the weapon goes", 0, 2, true, 0},
  };
  for (const auto& c : cases) {
    SmithDay day;
    day.config.blacksmith_upgrade = false;
    day.config.blacksmith_dismantle = true;
    day.config.blacksmith_dismantle_max_value = c.max_value;
    day.state().blacksmith->dismantle_left = c.charges;
    auto& bag = day.state().character.backpack;
    auto first = smith_test_item(SmithKind::Belt, 0, 500);
    if (c.mage_weapon_first) {
      first = smith_test_item(SmithKind::Weapon, 0, 50);
      first.class_ = Class::Mage;
    }
    bag = {first, smith_test_item(SmithKind::Hat, 0, 120, 2), smith_test_item(SmithKind::Amulet, 0, 120, 3)};
    // Breaks the tie at 120. Otherwise the hat at index 1 would win by position and the case could
    // not tell a pick by price from a pick by order.
    if (c.mage_weapon_first) bag[1]->price = 130;
    tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::blacksmith"});
    ASSERT_TRUE(day.run()) << c.name;
    if (!c.slot) {
      EXPECT_TRUE(day.session.sent.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(day.session.sent.size(), 1u) << c.name;
    // Reading the item after the run is sound because no step is scripted: the answer leaves the
    // bag untouched.
    const auto ident = gs::item_ident(*bag[*c.slot]);
    EXPECT_EQ(day.requests()[0], fmt::format("PlayerItemMove:2/{}/201/-1/{}/{}/{}/{}", *c.slot + 1, ident.typ,
                                             ident.full_model_id, ident.price, ident.mush_price))
        << c.name;
    EXPECT_EQ(log.contains("skipping Scout/Mage weapon: needs 2 dismantle charges, 1 left"), c.charges == 1)
        << c.name;
  }
}

TEST(Blacksmith, DismantleNeverTouchesKeptItemsAndWaitsForAFullBagWhenAsked) {
  SmithDay day;
  day.config.blacksmith_upgrade = false;
  day.config.blacksmith_dismantle = true;
  // The kept items cost 10 to 14 and the potion 1, all less than the belt at 15. If any one of
  // these protections failed, that item would be sent in place of the belt.
  auto gemmed = smith_test_item(SmithKind::Hat, 0, 10, 1);
  gemmed.gem_slot = gs::GemSlot{gs::Gem{}};
  auto enchanted = smith_test_item(SmithKind::Gloves, 0, 11, 2);
  enchanted.enchantment = gs::Enchantment::MariosBeard;
  // Model 50 is what sets this ring apart; it has no gem, enchantment, lock or hold.
  auto epic = smith_test_item(SmithKind::Ring, 0, 12, 50);
  auto locked = smith_test_item(SmithKind::Amulet, 0, 13, 4);
  auto held = smith_test_item(SmithKind::FootWear, 0, 14, 5);
  auto empty_socket = smith_test_item(SmithKind::Belt, 0, 15, 6);
  // A socket without a gem does not protect an item, so the belt is the one that may go.
  empty_socket.gem_slot = gs::GemSlot{};
  auto potion = smith_test_item(SmithKind::Potion, 0, 1, 7);
  // The empty last place is what makes the bag count as not full.
  day.state().character.backpack = {gemmed, enchanted, epic,         locked,
                                    held,   potion,    empty_socket, std::nullopt};
  const auto locked_ident = gs::item_ident(locked);
  ASSERT_TRUE(tovik_sf_lib::bot::item::item_locks().set_item_lock(
      day.key, tovik_sf_lib::bot::item::lock_identity(locked_ident), true));
  // Slot 4 is zero-based and holds the footwear. The hold outlasts the test, whose clock moves by
  // only an hour.
  day.regs.slot_holds.hold_slot(day.key, 4, day.clock.system_now() + std::chrono::hours(24));

  day.config.blacksmith_dismantle_on_non_full = false;
  ASSERT_TRUE(day.run());
  EXPECT_TRUE(day.session.sent.empty());

  day.config.blacksmith_dismantle_on_non_full = true;
  // The dismantle yields metal, as the game's answer does: the next item is worth a try.
  day.session.steps.push_back([](gs::GameState& s) -> std::expected<void, GameError> {
    if (!s.blacksmith) s.blacksmith.emplace();
    s.blacksmith->metal += 10;
    return {};
  });
  ASSERT_TRUE(day.run());
  ASSERT_EQ(day.requests().size(), 1u);
  // The belt is at index 6. The first five places are addressed as 2/1 to 2/5 and the next ones
  // start again at 5/1, so index 6 becomes 5/2.
  EXPECT_TRUE(day.requests()[0].starts_with("PlayerItemMove:5/2/201/-1/")) << day.requests()[0];

  // Another refusal ends the run with its error, and against the same bag and metal the dismantle
  // waits; once they change, "not available" rests the module instead.
  day.session.steps.push_back([](gs::GameState&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("bag busy"));
  });
  // Unlike "not available", an unknown refusal is passed on to the caller.
  EXPECT_FALSE(day.run());
  // Succeeds without sending, as the count of 2 below confirms: the same dismantle is being held.
  EXPECT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 2u);
  day.state().blacksmith->metal += 1;
  day.session.steps.push_back([](gs::GameState&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("not available"));
  });
  EXPECT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 3u);
  EXPECT_TRUE(day.regs.smith.not_unlocked(day.key));

  day.session.state.reset();
  // Gets past the 30-minute rest just set, so the run goes far enough to notice that there is no
  // game state and returns the error.
  day.clock.advance(std::chrono::hours(1));
  EXPECT_EQ(day.run().error().kind(), GameError::Kind::EmptyResponse);
}

TEST(Blacksmith, SortByPriceIsStableForShortAndLongLists) {
  // An unstable sort may happen to keep the order of equal items in a short list, so longer ones
  // are tried too.
  for (const std::size_t n : {5u, 21u, 60u}) {
    std::vector<gs::Item> items(n);
    // Prices repeat as 0, 3, 2, 1, which gives many ties in every list for stability to show.
    for (std::size_t i = 0; i < n; ++i)
      items[i].price = static_cast<std::uint32_t>((i * 7) % 4);
    // Read as a signed 32-bit number this would be negative and sort first; it has to come last,
    // which the final check confirms through index 0.
    items[0].price = 4'000'000'000u;  // compared unsigned
    std::vector<smith::PricedItem> list;
    // The list points into items, so that vector must not grow or move while the list is in use.
    for (std::size_t i = 0; i < n; ++i)
      list.emplace_back(i, &items[i]);
    smith::sort_by_price(list);
    for (std::size_t i = 1; i < n; ++i) {
      const auto a = list[i - 1].second->price, b = list[i].second->price;
      // Among equal prices the original index has to rise, which is exactly what a stable sort
      // guarantees.
      EXPECT_TRUE(a < b || (a == b && list[i - 1].first < list[i].first)) << n << " at " << i;
    }
    EXPECT_EQ(list.back().first, 0u);
  }
}

}  // namespace
