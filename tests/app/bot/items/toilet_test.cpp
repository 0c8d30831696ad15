// The Toilet: which bag item a run drops (prices, gems, epics, 23:00 and the event modes), the flush
// and the sale of what it brought, and the items it never touches.

#include "app/bot/items/toilet.hpp"

#include <gtest/gtest.h>

#include "app/bot/registries/slot_holds.hpp"
#include "app/bot/shared/bag_position.hpp"
#include "tests/support/gear_day.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/port_day.hpp"

namespace {

namespace toilet = tovik_sf_lib::bot::toilet;
namespace gs = tovik_sf_core::gamestate;
using toilet::ToiletCandidate;

// Builds an item whose identity follows its price: equal prices give the same full model number,
// different prices different ones. Tests that need to tell items apart must give them different
// prices.
gs::Item toilet_item(std::uint32_t price, bool epic = false, bool gem = false,
                     gs::ItemType::Kind kind = gs::ItemType::Kind::Hat) {
  gs::Item item;
  item.typ = gs::ItemType::of(kind);
  item.price = price;
  item.full_model_id = price + 7;
  item.model_id = epic ? 55 : 3;
  if (gem) item.gem_slot = gs::GemSlot{gs::Gem{gs::GemType::Luck, 40}};
  return item;
}

// 10 of 100 mana leaves the toilet far from full, so a run drops an item unless a test fills it
// first.
struct ToiletDay : tovik_sf_test::GearDay {
  ToiletDay() {
    session.watched_by(regs, key);
    state().tavern.toilet = gs::Toilet{3, 10, 100, 1};
    config.toilet_prefer_gems = true;
    config.toilet_sell_epic_after_23 = true;
  }
  void bag(std::vector<std::optional<gs::Item>> items) { state().character.backpack = std::move(items); }
};

TEST(Toilet, ChoosesByPriceGemsEpicsAndTheHour) {
  // A candidate holds its bag index, its price, whether it is epic and whether it has a gem. The
  // gem item costs 200 and is neither cheapest nor dearest, so the gem rule and the price rule
  // give different answers.
  const std::vector<ToiletCandidate> plain = {
      {0, 300, false, false}, {1, 200, false, true}, {2, 100, false, false}};
  const std::vector<ToiletCandidate> epics = {{0, 300, true, false}, {1, 150, true, false}};
  const std::vector<ToiletCandidate> no_gem = {{0, 300, false, false}, {1, 100, false, false}};
  const std::vector<ToiletCandidate> free_epic = {{0, 0, true, false}, {1, 80, false, false}};
  struct Case {
    const char* name;
    // Points at one of the lists above, which must outlive the table.
    const std::vector<ToiletCandidate>* candidates;
    bool prefer_gems, wait_for_23, epics_first, late;
    std::optional<std::size_t> chosen;
  };
  // Among epics the cheapest goes too, 150 before 300. In the last row the epic at price 0 is
  // passed over although epics are first and it is late, and the plain item at 80 goes.
  const std::vector<Case> cases = {
      {"gem preferred", &plain, true, false, false, false, 1},
      {"cheapest without the gem rule", &plain, false, false, false, false, 2},
      {"no gem, waiting for 23:00", &no_gem, true, true, false, false, std::nullopt},
      {"no gem at 23:00", &no_gem, true, true, false, true, 1},
      {"epics only after 23:00", &epics, false, false, false, true, 1},
      {"epics held before 23:00", &epics, false, false, false, false, std::nullopt},
      {"epics first at any hour", &epics, false, false, true, false, 1},
      {"price 0 never goes, not even as the epic", &free_epic, false, false, true, true, 1},
  };
  for (const auto& c : cases) {
    tovik_sf_lib::bot::BotConfig config;
    config.toilet_prefer_gems = c.prefer_gems;
    config.toilet_wait_non_gem_until_23 = c.wait_for_23;
    config.toilet_epics_first = c.epics_first;
    // On in each row, so that for epics it is the late flag or the epics-first switch that makes
    // the difference.
    config.toilet_sell_epic_after_23 = true;
    EXPECT_EQ(toilet::choose_toilet_item(*c.candidates, config, c.late), c.chosen) << c.name;
  }
}

TEST(Toilet, TheEveningStartsAtElevenInThePinnedZone) {
  using namespace std::chrono;
  const local_days day{days(20'439)};
  // The hour is read as local time and the border belongs to the evening: one second before 23:00
  // is still too early, 23:00 sharp is not.
  EXPECT_FALSE(toilet::after_23(tovik_sf_core::LocalDateTime(day + hours(22) + minutes(59) + seconds(59))));
  EXPECT_TRUE(toilet::after_23(tovik_sf_core::LocalDateTime(day + hours(23))));

  ToiletDay d;
  d.config.toilet_prefer_gems = false;
  // Waiting for 23:00 works with the gem rule off as well: neither item has a gem, and nothing is
  // dropped until the hour comes.
  d.config.toilet_wait_non_gem_until_23 = true;
  d.bag({toilet_item(300), toilet_item(100)});
  d.set_local_time(std::chrono::hours(22) + std::chrono::minutes(59) + std::chrono::seconds(59));
  ASSERT_TRUE(d.run(toilet::run_toilet));
  EXPECT_TRUE(d.session.sent.empty());
  d.set_local_time(std::chrono::hours(23));
  ASSERT_TRUE(d.run(toilet::run_toilet));
  // The second number is the bag slot counted from 1, so 2 is the item at index 1, the cheaper one
  // at 100.
  EXPECT_EQ(d.session.requests(), (std::vector<std::string>{"PlayerToilettLoad:2/2"}));
}

TEST(Toilet, EventModesSaveEpicsForTidyToiletTime) {
  const std::vector<ToiletCandidate> bag = {
      {0, 90, false, false}, {1, 500, true, false}, {2, 400, true, false}};
  tovik_sf_lib::bot::BotConfig config;
  // Epics first is on although Waiting has to ignore it; with it off, the plain item's win there
  // would prove nothing.
  config.toilet_epics_first = true;
  config.toilet_sell_epic_after_23 = false;
  // Running: the cheapest epic, before any cheaper plain item.
  EXPECT_EQ(toilet::choose_toilet_item_event(bag, config, false, toilet::EventMode::EventRunning), 2u);
  // Waiting: epics first is ignored, plain items go first, an epic only when no plain one is chosen.
  EXPECT_EQ(toilet::choose_toilet_item_event(bag, config, false, toilet::EventMode::Waiting), 0u);
  // With no plain item in the bag, waiting does not block the drop, and the cheaper epic at 400
  // goes.
  const std::vector<ToiletCandidate> only_epics = {{0, 500, true, false}, {1, 400, true, false}};
  EXPECT_EQ(toilet::choose_toilet_item_event(only_epics, config, false, toilet::EventMode::Waiting), 1u);

  ToiletDay d;
  // The switches alone change nothing: the event must also be active, as inserted below. Then the
  // epic at 500 goes before the plain item at 90.
  d.config.event_planner = d.config.event_toilet_epics = true;
  d.config.toilet_prefer_gems = false;
  d.state().specials.events.active.insert(gs::Event::TidyToiletTime);
  d.bag({toilet_item(90), toilet_item(500, true)});
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::toilet"});
  ASSERT_TRUE(d.run(toilet::run_toilet));
  EXPECT_EQ(d.session.requests(), (std::vector<std::string>{"PlayerToilettLoad:2/2"}));
  EXPECT_TRUE(log.contains("Toilet: Tidy Toilet Time, sacrificing an epic for twice the mana"));
}

TEST(Toilet, LockedAndHeldItemsNeverGo) {
  ToiletDay d;
  d.config.toilet_prefer_gems = false;
  const auto locked = toilet_item(10);
  d.lock(locked);
  // The two cheapest items are barred for different reasons, the lock for slot 1 and the slot hold
  // for the ring in slot 2, so the dearest of the three goes.
  d.bag({locked, toilet_item(20, false, false, gs::ItemType::Kind::Ring), toilet_item(30)});
  // 7 names an equipment slot, not a place in the bag: the bag has three places, and it is the
  // ring that stays.
  d.regs.slot_holds.hold_slot(d.key, 7, d.clock.system_now() + std::chrono::hours(48));
  ASSERT_TRUE(d.run(toilet::run_toilet));
  EXPECT_EQ(d.session.requests(), (std::vector<std::string>{"PlayerToilettLoad:2/3"}));
}

TEST(Toilet, AFullToiletIsFlushedAndOnlyTheNewItemSold) {
  ToiletDay d;
  // 120 of 100 mana counts as full, so the run flushes instead of dropping.
  d.state().tavern.toilet = gs::Toilet{3, 120, 100, 0};
  // The two items at 300 have the same identity and stand on both sides of the gap. The sale must
  // find what the flush added and not take one of these.
  d.bag({toilet_item(300), std::nullopt, toilet_item(300)});
  d.session.on[tovik_sf_core::command::CommandKind::ToiletFlush] = [](gs::GameState& s, const auto&) {
    s.character.backpack[1] = toilet_item(4'567);
    return std::expected<void, tovik_sf_core::GameError>{};
  };
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::toilet"});
  ASSERT_TRUE(d.run(toilet::run_toilet));
  // Asserted, because the second command is read by index below.
  ASSERT_EQ(d.session.sent.size(), 2u);
  EXPECT_EQ(d.session.requests()[0], "PlayerToilettFlush:");
  const auto* sale = d.session.sent[1].get_if<tovik_sf_core::command::cmd::SellShop>();
  ASSERT_NE(sale, nullptr);
  // The command counts bag places from 0, unlike the request text: 1 is the gap the flush filled.
  EXPECT_EQ(sale->item_pos.position, 1u);
  // The price of 4'567 silver is shown in whole gold, 100 silver each, with the rest dropped.
  EXPECT_TRUE(log.contains("Toilet: selling the flushed item (45 gold)"));

  // A held sale (its answer left the world after the flush as it was) sells nothing: the run ends
  // without the line.
  tovik_sf_test::PortDay held({.item_locks = true});
  held.config = d.config;
  held.state().tavern.toilet = gs::Toilet{3, 120, 100, 0};
  auto& bag = held.state().character.backpack;
  bag = {toilet_item(300), toilet_item(4'567)};
  // The hold has to be taken while the bag looks as it will after the flush, with the item at
  // index 1. Only then is the item removed, so that the flush can bring it back and the sale meets
  // the very state it is held for.
  held.session.hold(tovik_sf_core::command::cmd::SellShop{tovik_sf_lib::bot::item::bag_position(1),
                                                          gs::command_ident(*bag[1])});
  // Empties the place but keeps it in the vector, since the flush handler writes to index 1.
  bag[1].reset();
  held.session.on = d.session.on;
  tovik_sf_test::LogCapture held_log({"tovik_sf_lib::bot::toilet"});
  const auto ended = held.run(toilet::run_toilet);
  // Here the run does end in an error, but one that module_run::held recognises as a wait and not
  // as a failure.
  ASSERT_FALSE(ended);
  EXPECT_TRUE(tovik_sf_lib::bot::module_run::held(ended.error()));
  EXPECT_EQ(held.session.requests(), (std::vector<std::string>{"PlayerToilettFlush:"}));
  EXPECT_FALSE(held_log.contains("selling the flushed item"));

  // Aura 0 or no toilet: nothing at all; mana_total 0 is never full.
  for (const gs::Toilet t : {gs::Toilet{0, 120, 100, 5}, gs::Toilet{2, 0, 0, 1}}) {
    ToiletDay e;
    e.state().tavern.toilet = t;
    e.bag({toilet_item(50)});
    ASSERT_TRUE(e.run(toilet::run_toilet));
    EXPECT_EQ(e.session.requests(),
              t.aura == 0 ? std::vector<std::string>{} : std::vector<std::string>{"PlayerToilettLoad:2/1"});
  }
}

TEST(Toilet, AFlushOrDropWhoseAnswerChangesNothingWritesItsLinesOnlyWhenItGoesOut) {
  // The flush: the answer brought nothing, so the line says so; the next run holds the flush and
  // writes nothing.
  ToiletDay flush;
  flush.state().tavern.toilet = gs::Toilet{3, 120, 100, 0};
  flush.bag({toilet_item(300)});
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::toilet"});
  // No handler is set, so the state after the flush equals the state before it. The second run
  // meets the same full toilet and must not send the flush again.
  for (int run = 0; run < 2; ++run)
    ASSERT_TRUE(flush.run(toilet::run_toilet));
  EXPECT_EQ(flush.session.requests(), (std::vector<std::string>{"PlayerToilettFlush:"}));
  EXPECT_EQ(log.count("Toilet: flushed, but no new item to sell in the response"), 1u);

  // The Tidy Toilet Time drop: its line goes with the drop, not with the run the wait holds back.
  ToiletDay drop;
  drop.config.event_planner = drop.config.event_toilet_epics = true;
  drop.config.toilet_prefer_gems = false;
  drop.state().specials.events.active.insert(gs::Event::TidyToiletTime);
  drop.bag({toilet_item(90), toilet_item(500, true)});
  // The bag keeps the epic, as the answer changes nothing. The second run would choose it again,
  // and its log line must wait along with the command.
  for (int run = 0; run < 2; ++run)
    ASSERT_TRUE(drop.run(toilet::run_toilet));
  EXPECT_EQ(drop.session.requests(), (std::vector<std::string>{"PlayerToilettLoad:2/2"}));
  EXPECT_EQ(log.count("Toilet: Tidy Toilet Time, sacrificing an epic for twice the mana"), 1u);
}

}  // namespace
