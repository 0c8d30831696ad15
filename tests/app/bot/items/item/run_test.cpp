// The Items module run against a session whose answers a test writes down: re-planning after an
// absorbed failure, the blacksmith's level gate, refused sales, companion equips that did not take,
// the socketing series, restocks and a stop.

#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "app/bot/items/item/equipping.hpp"
#include "app/bot/items/item/marks.hpp"
#include "app/bot/items/item/mod.hpp"
#include "app/bot/items/item/selling.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "tests/support/game_session.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/planner_world.hpp"

namespace {

namespace gs = tovik_sf_core::gamestate;
namespace cmd = tovik_sf_core::command::cmd;
namespace item = tovik_sf_lib::bot::item;
using tovik_sf_core::GameError;
using tovik_sf_test::item_world::make_gem;
using tovik_sf_test::item_world::make_item;
using tovik_sf_test::item_world::with_socket;
using Kind = gs::ItemType::Kind;

struct RunWorld : tovik_sf_test::ItemWorld {
  tovik_sf_test::GameSession session;
  std::stop_source stop;
  RunWorld() {
    all_stages_off();
    session.state = state;
    session.watched_by(regs, key);
  }
  tovik_sf_lib::bot::ModuleResult run() {
    tovik_sf_lib::bot::module_run::DayContext day{session, config, regs, clock, key, stop.get_token()};
    return item::run_items(day);
  }
  gs::GameState& live() { return *session.state; }
  std::uint64_t tallied(const std::string& name) {
    const auto snapshot = regs.decision_tally.decision_tally_snapshot();
    const auto it = snapshot.find(name);
    return it == snapshot.end() ? 0 : it->second;
  }
};

TEST(ItemsRun, NothingToDoEndsAfterOneSample) {
  RunWorld w;
  w.config.auto_equip_better = true;
  EXPECT_TRUE(w.run());
  EXPECT_TRUE(w.session.sent.empty());
  EXPECT_EQ(w.tallied("item_model.sample_entered"), 1u);
  EXPECT_EQ(w.tallied("item_model.sample_bag_is_empty"), 1u);
  w.session.state.reset();
  EXPECT_EQ(w.run().error().to_string(), GameError::empty_response().to_string());
}

TEST(ItemsRun, BlacksmithNotAvailableClosesTheGateUntilALevelUp) {
  RunWorld w;
  w.config.auto_equip_gems = true;
  w.live().character.backpack[1] = with_socket(make_item(Kind::Ring), gs::Gem{gs::GemType::Luck, 3});
  w.session.steps.push_back([](gs::GameState&) {
    return std::expected<void, GameError>(
        std::unexpected(GameError::server_error("The BLACKSMITH is Not Available")));
  });
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::item"});
  EXPECT_TRUE(w.run());
  ASSERT_EQ(w.session.sent.size(), 1u);
  EXPECT_TRUE(w.session.sent[0].get_if<cmd::Blacksmith>());
  EXPECT_EQ(log.count("1 gemmed item(s) in the bag stay unsellable until then"), 1u);
  // The next run does not ask again and says why, once an hour.
  w.clock.advance(std::chrono::hours(2));
  EXPECT_TRUE(w.run());
  EXPECT_TRUE(w.run());
  EXPECT_EQ(w.session.sent.size(), 1u);
  EXPECT_EQ(log.count("This character has no blacksmith yet (it unlocks at level 90; this one is 100)"), 1u);
}

TEST(ItemsRun, RefusedSaleIsSkippedForAnHour) {
  RunWorld w;
  w.config.auto_sell_items = true;
  w.config.keep_slots_free = 0;
  w.config.sell_ignore_better = false;
  w.live().character.backpack[0] = make_item(Kind::Hat, {}, 100, 1);
  w.live().character.backpack[1] = make_item(Kind::Hat, {}, 50, 2);
  w.session.steps.push_back([](gs::GameState&) {
    return std::expected<void, GameError>(std::unexpected(GameError::server_error("no")));
  });
  // The cheaper hat goes first; once refused, this run sells nothing more.
  EXPECT_TRUE(w.run());
  ASSERT_EQ(w.session.sent.size(), 1u);
  EXPECT_EQ(w.session.sent[0].get_if<cmd::SellShop>()->item_pos.position, 1u);
  EXPECT_TRUE(w.run());
  ASSERT_EQ(w.session.sent.size(), 2u);
  EXPECT_EQ(w.session.sent[1].get_if<cmd::SellShop>()->item_pos.position, 0u);
  const auto key = item::selling::refused_sale_key(w.key, *w.live().character.backpack[1]);
  EXPECT_TRUE(w.regs.items.refused_recently(key));
  w.clock.advance(std::chrono::seconds(3600));
  EXPECT_FALSE(w.regs.items.refused_recently(key));
}

TEST(ItemsRun, AMoveWhoseAnswerLeavesTheItemsAsTheyWereWaitsForAChangeOrTheNextDay) {
  RunWorld w;
  w.config.auto_sell_items = true;
  w.config.keep_slots_free = 0;
  w.config.sell_ignore_better = false;
  w.live().character.backpack[0] = make_item(Kind::Hat, {}, 50, 1);
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::engine"});
  for (int cycle = 0; cycle < 5; ++cycle)
    EXPECT_TRUE(w.run());
  ASSERT_EQ(w.session.sent.size(), 1u);
  EXPECT_TRUE(w.session.sent[0].get_if<cmd::SellShop>());
  EXPECT_EQ(log.count("SellShop: the game's answer left what it changes as it was, so it is not sent again "
                      "until that changes or the day turns"),
            1u);
  w.live().character.backpack[1] = make_item(Kind::Ring, {}, 500, 2);  // the bag changed
  EXPECT_TRUE(w.run());
  EXPECT_EQ(w.session.sent.size(), 2u);
  EXPECT_TRUE(w.run());
  EXPECT_EQ(w.session.sent.size(), 2u);
  w.clock.advance(std::chrono::hours(24));
  EXPECT_TRUE(w.run());
  EXPECT_EQ(w.session.sent.size(), 3u);
}

TEST(ItemsRun, CompanionEquipThatDidNotTake) {
  RunWorld w;
  w.config.equip_companion = true;
  auto& companions = w.live().dungeons.companions.emplace();
  companions[0].level = 10;
  w.live().character.backpack[2] = make_item(Kind::Hat, {10, 0, 0, 0, 0}, 100, 5);
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::item"});
  // The server accepts, but the item stays in the bag.
  EXPECT_TRUE(w.run());
  EXPECT_EQ(w.session.sent.size(), 1u);
  EXPECT_EQ(log.count("accepted equipping the Warrior companion but the item is still in the bag"), 1u);
  // Six hours later, once the companion has moved (the wait holds an equip whose answer moved
  // nothing), the same equip goes out once more; proposed again within ten minutes, it did not take.
  w.clock.advance(std::chrono::hours(6));
  (*w.live().dungeons.companions)[0].level = 11;
  EXPECT_TRUE(w.run());
  EXPECT_EQ(w.session.sent.size(), 2u);
  w.regs.cooldowns.cooldown_remove(
      item::equipping::companion_equip_key(w.key, 0, *w.live().character.backpack[2]));
  (*w.live().dungeons.companions)[0].level = 12;
  EXPECT_TRUE(w.run());
  EXPECT_EQ(w.session.sent.size(), 2u);
  EXPECT_EQ(log.count("equipping the Warrior companion did not take"), 1u);
  EXPECT_EQ(w.regs.day_counters.day_counter_get("companion_equip_failed", w.key), 1u);
}

TEST(ItemsRun, SocketingSeriesStopsAtThirtyTwoAndOnAStop) {
  RunWorld w;
  w.config.auto_equip_gems = true;
  w.live().character.backpack[0] = make_gem(gs::GemType::Strength, 10);
  w.live().character.equipment[0] = with_socket(make_item(Kind::Hat));
  // Each answer moves something (the worn hat's price), yet the same socketing is planned again.
  for (int k = 0; k < 40; ++k)
    w.session.steps.push_back([](gs::GameState& s) {
      ++s.character.equipment[0]->price;
      return std::expected<void, GameError>();
    });
  EXPECT_TRUE(w.run());
  EXPECT_EQ(w.session.sent.size(), 32u);

  RunWorld v;
  v.config.auto_equip_gems = true;
  v.live().character.backpack[0] = make_gem(gs::GemType::Strength, 10);
  v.live().character.equipment[0] = with_socket(make_item(Kind::Hat));
  v.session.steps.push_back([](gs::GameState& s) {
    ++s.character.equipment[0]->price;
    return std::expected<void, GameError>();
  });
  v.session.steps.push_back([&v](gs::GameState&) {
    v.stop.request_stop();
    return std::expected<void, GameError>();
  });
  EXPECT_EQ(v.run().error().to_string(), GameError::cancelled().to_string());
  EXPECT_EQ(v.session.sent.size(), 2u);
}

// A companion's socketing says so with its send, just before it: never for one planned but held, for
// the one past the series' 32, or for one the sale stage plans on its copy of the world.
TEST(ItemsRun, ACompanionSocketingSaysSoJustBeforeEachSendAndOnlyThen) {
  const struct {
    const char* name;
    int runs;
    bool answer_moves;  // else the answer moves nothing and the socketing waits
    bool selling;       // the sale stage plans the socketings to keep their gems
    std::size_t sends;
  } cases[] = {
      {"a series of 32", 1, true, false, 32},
      {"held after an answer that moved nothing", 3, false, false, 1},
      {"planned by the sale stage too", 1, false, true, 1},
  };
  const std::string line = "Items: socketing Dexterity gem (value 20) into Warrior companion's Hat";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunWorld w;
    w.config.auto_equip_gems = true;
    auto& bag = w.live().character.backpack;
    if (c.selling) {
      w.config.auto_sell_items = true;
      w.config.keep_slots_free = 0;
    }
    bag[0] = make_gem(gs::GemType::Dexterity, 20);
    auto& companion = w.live().dungeons.companions.emplace()[0];
    companion.level = 10;
    companion.equipment[0] = with_socket(make_item(Kind::Hat));
    tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::item::companions"});
    std::vector<std::size_t> said;  // the lines written when each socketing went out
    for (int k = 0; k < 40; ++k)
      w.session.steps.push_back([&, moves = c.answer_moves](gs::GameState& s) {
        said.push_back(log.count(line));
        if (moves) ++s.character.backpack[0]->price;
        return std::expected<void, GameError>();
      });
    for (int run = 0; run < c.runs; ++run) {
      EXPECT_TRUE(w.run());
      w.clock.advance(std::chrono::seconds(20));
    }
    ASSERT_EQ(w.session.sent.size(), c.sends);
    std::vector<std::size_t> expected(c.sends);
    std::iota(expected.begin(), expected.end(), std::size_t{1});
    EXPECT_EQ(said, expected);
    EXPECT_EQ(log.count(line), c.sends);
  }
}

TEST(ItemsRun, RestockCountsTheDayAndNeverSpendsBelowZero) {
  RunWorld w;
  w.config.shop_refresh_with_mushrooms = true;
  w.config.shop_refresh_max_per_day = 3;
  w.config.min_mushrooms = 0;
  w.live().character.mushrooms = 40;
  w.session.steps.push_back([](gs::GameState& s) {
    s.character.mushrooms = 45;
    return std::expected<void, GameError>();
  });
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::item"});
  EXPECT_TRUE(w.run());
  ASSERT_EQ(w.session.sent.size(), 1u);
  EXPECT_TRUE(log.contains("so the Weapon shop was restocked for 0 mushroom(s). 1 of 3 today."));
  EXPECT_TRUE(w.run());
  EXPECT_EQ(w.session.sent[1].get_if<cmd::RefreshShop>()->shop, tovik_sf_core::command::ShopType::Magic);
}

// Every item action goes through the wait: answered without a change, or with an answer that cannot
// be read, it does not go out again in the next runs. Between runs each case lifts what else would keep
// the action back (the extraction's hourly retry, the companion equip's ten-minute "did not take"), so
// only the wait is left to hold it.
TEST(ItemsRun, NoItemActionGoesOutAgainWhileItsAnswerChangedNothing) {
  const auto twenty_seconds = [](RunWorld& w) { w.clock.advance(std::chrono::seconds(20)); };
  const struct {
    const char* name;
    void (*set)(RunWorld&);
    bool unreadable;
    void (*between)(RunWorld&);
  } cases[] = {
      {"gem extraction",
       [](RunWorld& w) {
         w.config.auto_equip_gems = true;
         w.live().character.backpack[1] = with_socket(make_item(Kind::Ring), gs::Gem{gs::GemType::Luck, 3});
       },
       false, [](RunWorld& w) { w.clock.advance(item::kExtractRetryAfter); }},
      {"socketing",
       [](RunWorld& w) {
         w.config.auto_equip_gems = true;
         w.live().character.backpack[0] = make_gem(gs::GemType::Strength, 10);
         w.live().character.equipment[0] = with_socket(make_item(Kind::Hat));
       },
       false, twenty_seconds},
      {"restock",
       [](RunWorld& w) {
         w.config.shop_refresh_with_mushrooms = true;
         w.config.shop_refresh_max_per_day = 10;
         w.config.min_mushrooms = 0;
         w.live().character.mushrooms = 40;
       },
       false, twenty_seconds},
      {"companion equip",
       [](RunWorld& w) {
         w.config.equip_companion = true;
         w.live().dungeons.companions.emplace()[0].level = 10;
         w.live().character.backpack[2] = make_item(Kind::Hat, {10, 0, 0, 0, 0}, 100, 5);
       },
       true,
       [](RunWorld& w) {
         w.regs.cooldowns.cooldown_remove(
             item::equipping::companion_equip_key(w.key, 0, *w.live().character.backpack[2]) + "|tried");
         w.clock.advance(std::chrono::seconds(20));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunWorld w;
    c.set(w);
    if (c.unreadable)
      for (int k = 0; k < 10; ++k)
        w.session.steps.push_back([](gs::GameState&) {
          return std::expected<void, GameError>(std::unexpected(GameError::parsing_error("answer", "?")));
        });
    for (int cycle = 0; cycle < 5; ++cycle) {
      (void)w.run();
      c.between(w);
    }
    std::map<std::string, int> sends;
    for (const auto& command : w.session.sent)
      ++sends[command.request_text().value_or("?")];
    ASSERT_FALSE(sends.empty());
    for (const auto& [request, count] : sends)
      EXPECT_EQ(count, 1) << request;
  }
}

// An extraction or a sale whose answer cannot be read is no refusal: nothing is logged or marked as
// one, the run ends with the error, and the wait holds the action back.
TEST(ItemsRun, AnUnreadableAnswerToAnExtractionOrASaleIsNoRefusal) {
  const struct {
    const char* name;
    void (*set)(RunWorld&);
    const char* refusal;
  } cases[] = {
      {"extraction",
       [](RunWorld& w) {
         w.config.auto_equip_gems = true;
         w.live().character.backpack[1] = with_socket(make_item(Kind::Ring), gs::Gem{gs::GemType::Luck, 3});
       },
       "The blacksmith refused to extract a gem"},
      {"sale",
       [](RunWorld& w) {
         w.config.auto_sell_items = true;
         w.config.keep_slots_free = 0;
         w.config.sell_ignore_better = false;
         w.live().character.backpack[0] = make_item(Kind::Hat, {}, 50, 1);
       },
       "the server refused to buy an item"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunWorld w;
    c.set(w);
    w.session.steps.push_back([](gs::GameState&) {
      return std::expected<void, GameError>(std::unexpected(GameError::parsing_error("answer", "?")));
    });
    tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::item"});
    EXPECT_FALSE(w.run());
    ASSERT_EQ(w.session.sent.size(), 1u);
    EXPECT_FALSE(log.contains(c.refusal));
    w.clock.advance(std::chrono::seconds(20));
    EXPECT_TRUE(w.run());
    EXPECT_EQ(w.session.sent.size(), 1u);
  }
}

// An extraction the wait holds back is no try of the blacksmith: planned again every hour against an
// answer that changed nothing, it never makes the gem count as stuck, so "sell gemmed items when the
// gem cannot be extracted" does not sell the item with its gem after a single request.
TEST(ItemsRun, AHeldExtractionIsNoTryAndNeverSellsTheGemWithTheItem) {
  RunWorld w;
  w.config.auto_equip_gems = w.config.auto_sell_items = w.config.sell_gemmed_when_stuck = true;
  w.config.keep_slots_free = 0;
  w.config.sell_ignore_better = false;
  w.live().character.backpack[1] = with_socket(make_item(Kind::Ring), gs::Gem{gs::GemType::Luck, 3});
  for (const int minutes : {60, 60, 45, 60, 45}) {
    EXPECT_TRUE(w.run());
    w.clock.advance(std::chrono::minutes(minutes));
  }
  EXPECT_TRUE(w.run());
  ASSERT_EQ(w.session.sent.size(), 1u);
  EXPECT_TRUE(w.session.sent[0].get_if<cmd::Blacksmith>());
}

// A companion equip the wait holds back lets the run go on to the later stages, but none of them
// acts on what the equip would change: its bag item is not sold, dropped or moved to the mannequin,
// nothing is bought or socketed for that companion's slot; another slot still gets its purchase.
TEST(ItemsRun, AHeldCompanionEquipKeepsItsItemAndSlotForTheRestOfTheRun) {
  const struct {
    const char* name;
    void (*set)(RunWorld&);
    std::optional<std::uint64_t> bought;  // the weapon shop's position bought past the held equip
  } cases[] = {
      {"sale",
       [](RunWorld& w) {
         w.config.auto_sell_items = true;
         w.config.keep_slots_free = 0;
         w.config.sell_ignore_better = false;
       },
       std::nullopt},
      {"witch",
       [](RunWorld& w) {
         w.config.sell_item_to_witch = true;
         w.live().witch.emplace().required_item = tovik_sf_core::command::EquipmentSlot::Hat;
       },
       std::nullopt},
      {"mannequin rune",
       [](RunWorld& w) {
         w.config.auto_rune_mannequin = true;
         w.live().character.mannequin.emplace();
         w.live().character.backpack[2]->rune = gs::Rune{gs::RuneType::QuestXP, 5};
       },
       std::nullopt},
      {"socketing the worn item the equip replaces",
       [](RunWorld& w) {
         w.config.auto_equip_gems = true;
         w.live().character.backpack[0] = make_gem(gs::GemType::Strength, 10);
         auto& worn = gs::slot((*w.live().dungeons.companions)[0].equipment,
                               tovik_sf_core::command::EquipmentSlot::Hat);
         worn = with_socket(*worn);
       },
       std::nullopt},
      {"purchases for the companion: the hat's slot is left, the amulet's is not",
       [](RunWorld& w) {
         w.config.buy_better_items_companion = true;
         w.live().character.silver = 100'000;
         w.live().shops[0].items[0] = make_item(Kind::Hat, {50, 0, 0, 0, 0}, 100, 6);
         w.live().shops[0].items[1] = make_item(Kind::Amulet, {50, 0, 0, 0, 0}, 100, 7);
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunWorld w;
    w.config.equip_companion = true;
    auto& warrior = w.live().dungeons.companions.emplace()[0];
    warrior.level = 10;
    gs::slot(warrior.equipment, tovik_sf_core::command::EquipmentSlot::Hat) =
        make_item(Kind::Hat, {1, 0, 0, 0, 0}, 100, 4);
    w.live().character.backpack[2] = with_socket(make_item(Kind::Hat, {10, 0, 0, 0, 0}, 100, 5));
    c.set(w);
    // The equip's answer cannot be read: it waits, and the next run plans past it.
    w.session.steps.push_back([](gs::GameState&) {
      return std::expected<void, GameError>(std::unexpected(GameError::parsing_error("answer", "?")));
    });
    EXPECT_FALSE(w.run());
    ASSERT_EQ(w.session.sent.size(), 1u);
    ASSERT_TRUE(w.session.sent[0].get_if<cmd::EquipCompanion>());
    w.clock.advance(std::chrono::seconds(20));
    EXPECT_TRUE(w.run());
    if (!c.bought) {
      EXPECT_EQ(w.session.sent.size(), 1u) << w.session.sent.back().request_text().value_or("?");
      continue;
    }
    ASSERT_EQ(w.session.sent.size(), 2u);
    const auto* buy = w.session.sent[1].get_if<cmd::BuyShop>();
    ASSERT_TRUE(buy) << w.session.sent[1].request_text().value_or("?");
    EXPECT_EQ(buy->shop_pos.pos, *c.bought);
  }
}

// A held sale or gem extraction lets the run plan past it, but no later stage acts on its item: the
// item a held sale wants is not dropped for the witch, moved to the mannequin or socketed, and an item
// whose extraction is held is neither given to a companion nor sold with its gem.
TEST(ItemsRun, AHeldSaleOrExtractionKeepsItsItemForTheRestOfTheRun) {
  const auto an_hour = [](RunWorld& w) { w.clock.advance(item::kExtractRetryAfter); };
  const auto sale = [](RunWorld& w) {
    w.config.auto_sell_items = true;
    w.config.keep_slots_free = 0;
    w.config.sell_ignore_better = false;
  };
  const struct {
    const char* name;
    void (*set)(RunWorld&);
    bool extraction;  // else the sale goes first
  } cases[] = {
      {"sale, then the witch",
       [](RunWorld& w) {
         w.config.sell_item_to_witch = true;
         w.live().witch.emplace().required_item = tovik_sf_core::command::EquipmentSlot::Hat;
         w.live().character.backpack[0] = make_item(Kind::Hat, {}, 50, 1);
       },
       false},
      {"sale, then the mannequin's rune",
       [](RunWorld& w) {
         w.config.auto_rune_mannequin = true;
         w.live().character.mannequin.emplace();
         auto hat = make_item(Kind::Hat, {}, 50, 1);
         hat.rune = gs::Rune{gs::RuneType::QuestXP, 5};
         w.live().character.backpack[0] = hat;
       },
       false},
      {"sale of the weakest gem of a full bag, then socketing it",
       [](RunWorld& w) {
         w.config.auto_equip_gems = true;
         auto& bag = w.live().character.backpack;
         for (auto& slot : bag)
           slot = make_item(Kind::DungeonKey);
         bag[0] = make_gem(gs::GemType::Strength, 10);
         w.live().character.equipment[0] = with_socket(make_item(Kind::Hat));
       },
       false},
      {"extraction, then a companion equip",
       [](RunWorld& w) {
         w.config.auto_equip_gems = w.config.equip_companion = true;
         w.config.auto_sell_items = false;
         w.live().dungeons.companions.emplace()[0].level = 10;
         w.live().character.backpack[2] =
             with_socket(make_item(Kind::Hat, {10, 0, 0, 0, 0}, 100, 5), gs::Gem{gs::GemType::Luck, 3});
       },
       true},
      {"extraction given up, then a sale with the gem",
       [](RunWorld& w) {
         w.config.auto_equip_gems = w.config.sell_gemmed_when_stuck = true;
         auto& ring = w.live().character.backpack[1] =
             with_socket(make_item(Kind::Ring), gs::Gem{gs::GemType::Luck, 3});
         for (std::uint32_t k = 0; k < item::kExtractGiveUpTries; ++k)
           w.regs.items.record_extract_attempt(item::selling::refused_sale_key(w.key, *ring));
         w.clock.advance(item::kExtractRetryAfter);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunWorld w;
    sale(w);
    c.set(w);
    // The first run's move is answered without a change; the next run holds it and plans past it.
    EXPECT_TRUE(w.run());
    ASSERT_EQ(w.session.sent.size(), 1u);
    if (c.extraction)
      ASSERT_TRUE(w.session.sent[0].get_if<cmd::Blacksmith>());
    else
      ASSERT_TRUE(w.session.sent[0].get_if<cmd::SellShop>());
    an_hour(w);
    EXPECT_TRUE(w.run());
    EXPECT_EQ(w.session.sent.size(), 1u) << w.session.sent.back().request_text().value_or("?");
  }
}

// An equip the wait holds back lets the run go on to the later stages: a full bag still gets its sale
// and the shops their purchase, but neither the equip's bag item nor its slot is acted on.
TEST(ItemsRun, AHeldEquipLetsTheRunGoOnWithoutItsItemAndSlot) {
  const struct {
    const char* name;
    void (*set)(RunWorld&);
    bool sold;                            // else a purchase follows, or nothing
    std::optional<std::uint64_t> bought;  // the weapon shop's position bought past the held equip
  } cases[] = {
      {"sale with a full bag",
       [](RunWorld& w) {
         w.config.auto_sell_items = true;
         w.config.keep_slots_free = 0;
         w.config.sell_ignore_better = false;
         auto& bag = w.live().character.backpack;
         for (auto& slot : bag)
           if (!slot) slot = make_item(Kind::DungeonKey);
         bag[3] = make_item(Kind::Ring, {}, 50, 1);
       },
       true, std::nullopt},
      {"purchases: the hat's slot is left, the amulet's is not",
       [](RunWorld& w) {
         w.config.auto_buy_better_items = true;
         w.live().character.silver = 100'000;
         w.live().shops[0].items[0] = make_item(Kind::Hat, {50, 0, 0, 0, 0}, 100, 6);
         w.live().shops[0].items[1] = make_item(Kind::Amulet, {50, 0, 0, 0, 0}, 100, 7);
       },
       false, 1},
      {"the mannequin's swap",
       [](RunWorld& w) {
         w.config.use_manequin = true;
         w.live().character.mannequin.emplace()[1] = make_item(Kind::BreastPlate, {50, 0, 0, 0, 0});
       },
       false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunWorld w;
    w.config.auto_equip_better = true;
    w.live().character.backpack[2] = make_item(Kind::Hat, {10, 0, 0, 0, 0}, 100, 5);
    c.set(w);
    // The equip's answer changes nothing: the next run holds it and plans past it.
    EXPECT_TRUE(w.run());
    ASSERT_EQ(w.session.sent.size(), 1u);
    ASSERT_TRUE(w.session.sent[0].get_if<cmd::Equip>());
    w.clock.advance(std::chrono::seconds(20));
    EXPECT_TRUE(w.run());
    if (!c.sold && !c.bought) {
      EXPECT_EQ(w.session.sent.size(), 1u) << w.session.sent.back().request_text().value_or("?");
      continue;
    }
    ASSERT_EQ(w.session.sent.size(), 2u);
    if (c.sold) {
      const auto* sale = w.session.sent[1].get_if<cmd::SellShop>();
      ASSERT_TRUE(sale) << w.session.sent[1].request_text().value_or("?");
      EXPECT_EQ(sale->item_pos.position, 3u);
      continue;
    }
    const auto* buy = w.session.sent[1].get_if<cmd::BuyShop>();
    ASSERT_TRUE(buy) << w.session.sent[1].request_text().value_or("?");
    EXPECT_EQ(buy->shop_pos.pos, *c.bought);
  }
}

// The mushroom spending intent of a special item is written with the purchase, not each time the
// waiting purchase is planned again.
TEST(ItemsRun, AMushroomPurchaseThatWaitsWritesItsIntentOnce) {
  RunWorld w;
  w.config.buy_hourglass = true;
  w.config.event_planner = false;
  w.config.buy_better_items_mushrooms = true;
  w.config.max_item_mushroom_price = 10;
  w.config.min_mushrooms = 0;
  w.live().character.silver = 0;
  w.live().character.mushrooms = 20;
  w.live().shops[1].items[3] = make_item(Kind::QuickSandGlass, {}, 1'000'000, 3);
  w.live().shops[1].items[3].mushroom_price = 5;
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::diag"});
  for (int cycle = 0; cycle < 5; ++cycle)
    EXPECT_TRUE(w.run());
  ASSERT_EQ(w.session.sent.size(), 1u);
  EXPECT_TRUE(w.session.sent[0].get_if<cmd::BuyShop>());
  EXPECT_EQ(
      log.count("[SPEND mushrooms] module=shop amount=5 balance=20->? reserve=0 reason=buy_special_item "
                "(intent)"),
      1u);
}

// The planner's line that a sale happens is written when the sale goes out, not each time the
// waiting sale is planned again.
TEST(ItemsRun, ASaleThatWaitsWritesItsLineOnce) {
  RunWorld w;
  w.config.auto_sell_items = true;
  w.config.keep_slots_free = 2;
  w.config.sell_ignore_gems = false;
  w.config.equip_gems_manual_selection = true;
  w.config.equip_gem_strength = false;
  w.live().character.backpack[0] = make_gem(gs::GemType::Strength, 10);
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::item::selling"});
  for (int cycle = 0; cycle < 5; ++cycle)
    EXPECT_TRUE(w.run());
  ASSERT_EQ(w.session.sent.size(), 1u);
  EXPECT_TRUE(w.session.sent[0].get_if<cmd::SellShop>());
  EXPECT_EQ(log.count("its type is not one you keep, so the free-slot reserve does not hold it"), 1u);
}

TEST(ItemsRun, MannequinSwapLogsBothScores) {
  RunWorld w;
  w.config.use_manequin = true;
  auto& ch = w.live().character;
  ch.mannequin.emplace()[0] = make_item(Kind::Hat, {50, 0, 0, 0, 0});
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::item"});
  EXPECT_TRUE(w.run());
  EXPECT_TRUE(w.session.sent.at(0).get_if<cmd::SwapMannequin>());
  EXPECT_TRUE(log.contains("stored set scores 150 vs 0 (class-weighted"));
}

}  // namespace
