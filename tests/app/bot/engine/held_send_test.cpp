// A send the wait for a changed world holds leaves nothing behind: the step asks the port first, and
// its line, try, mark, throttle or count comes only with a command that goes out. A refused command
// still has them.

#include <gtest/gtest.h>

#include <functional>

#include "app/bot/daily/cityguard.hpp"
#include "app/bot/daily/tavern.hpp"
#include "app/bot/items/item/equipping.hpp"
#include "app/bot/items/item/marks.hpp"
#include "app/bot/items/item/mod.hpp"
#include "app/bot/items/item/text_forms.hpp"
#include "app/bot/items/potion.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/tavern_marks.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/planner_world.hpp"
#include "tests/support/port_day.hpp"

namespace {

namespace cmd = tovik_sf_core::command::cmd;
namespace gs = tovik_sf_core::gamestate;
namespace item = tovik_sf_lib::bot::item;
using tovik_sf_core::GameError;
using tovik_sf_core::command::Command;
using tovik_sf_core::command::EquipmentSlot;
using HeldDay = tovik_sf_test::PortDay;
using tovik_sf_test::item_world::make_gem;
using tovik_sf_test::item_world::make_item;
using tovik_sf_test::item_world::with_socket;
using HeldItemKind = gs::ItemType::Kind;
using Body = tovik_sf_lib::bot::ModuleResult (*)(tovik_sf_lib::bot::module_run::DayContext&);

// The Items run with every stage off but what a row switches on, on a level 100 character.
void held_items_day(HeldDay& d) {
  // Stages left on could send commands or write lines of their own, so a row calls this first and
  // then switches on just what it needs.
  auto& c = d.config;
  c.auto_equip_gems = c.auto_sell_items = c.auto_equip_better = c.equip_by_simulation = false;
  c.equip_companion = c.auto_dungeon_companion_equip = c.buy_better_items_companion = false;
  c.auto_buy_better_items = c.use_manequin = c.auto_rune_mannequin = false;
  c.buy_scrapbook = c.buy_hourglass = c.buy_mannequin = c.buy_dungeon_keys = c.buy_pet_eggs = false;
  c.sell_item_to_witch = c.shop_refresh_with_mushrooms = false;
  auto& ch = d.state().character;
  ch.name = "Anna";
  ch.level = 100;
  // Rows write to bag slots by index, so the eight empty slots must exist before a row fills one.
  ch.backpack.resize(8);
  // The extraction row sends a Blacksmith command, so the optional blacksmith state is created
  // with dismantles left.
  d.state().blacksmith.emplace().dismantle_left = 5;
}

const gs::Item& held_bag_item(HeldDay& d, std::size_t i) {
  // The slot is dereferenced unchecked: the row's set must have filled it. The reference points
  // into the day's state, so it holds only while that slot is left alone.
  return *d.state().character.backpack[i];
}

// The order of use matters: set prepares the day, command then builds the expected command from
// that state, left takes a first reading, and only then does body run. The target names the log
// source to listen to, which is not always the module under test.
struct HeldRow {
  const char* name;
  std::function<void(HeldDay&)> set;
  Body body;
  std::function<Command(HeldDay&)> command;
  const char* target;
  const char* line;                           // empty: the row has no line
  std::function<std::string(HeldDay&)> left;  // what the step leaves behind besides its line, if any
};

// The local time of the day's clock, to the second.
tovik_sf_core::LocalTime held_local_now(HeldDay& d) {
  // The seconds since the epoch are taken over without a zone shift. Event times built from this
  // stay relative to the clock the modules read, whatever the real time is.
  return tovik_sf_core::LocalTime{
      std::chrono::floor<std::chrono::seconds>(d.context().now().time_since_epoch())};
}

// Each row runs both held and refused. The refused run proves that the setup really reaches the
// step; without it, a row that never got there would pass the held run for the wrong reason.
TEST(HeldSend, AStepTheWaitHoldsWritesNoLineAndLeavesNoTryMarkOrThrottle) {
  const HeldRow rows[] = {
      {"items: a gem extraction's try",
       [](HeldDay& d) {
         held_items_day(d);
         d.config.auto_equip_gems = true;
         d.state().character.backpack[1] =
             with_socket(make_item(HeldItemKind::Ring), gs::Gem{gs::GemType::Luck, 3});
       },
       item::run_items,
       [](HeldDay& d) -> Command {
         // The command carries the item's identity as well as its position, so it must be built
         // after the ring is in slot 1.
         return cmd::Blacksmith{item::bag_position(1), tovik_sf_core::command::BlacksmithAction::GemExtract,
                                gs::command_ident(held_bag_item(d, 1))};
       },
       "tovik_sf_lib::bot::item", "",
       [](HeldDay& d) {
         // This key must have the same form as the one the extraction step stores: account key,
         // bar, item identity. If the forms drift apart, the refused run fails because no try is
         // found.
         const auto key = d.key + "|" + item::item_ident_display(gs::command_ident(held_bag_item(d, 1)));
         return d.regs.items.extract_tried_recently(key) ? std::string("tried") : std::string();
       }},
      {"items: a companion equip's mark",
       [](HeldDay& d) {
         held_items_day(d);
         d.config.equip_companion = true;
         // Index 0 is the companion that the command names as Warrior, and the mark's key below
         // uses the same 0.
         d.state().dungeons.companions.emplace()[0].level = 10;
         d.state().character.backpack[2] = make_item(HeldItemKind::Hat, {10, 0, 0, 0, 0}, 100, 5);
       },
       item::run_items,
       [](HeldDay& d) -> Command {
         return cmd::EquipCompanion{item::bag_position(2), EquipmentSlot::Hat,
                                    gs::command_ident(held_bag_item(d, 2)),
                                    tovik_sf_core::command::Companion::Warrior};
       },
       "tovik_sf_lib::bot::item", "",
       [](HeldDay& d) {
         // The mark is kept as a cooldown under the equip key with "|tried" added, so it is looked
         // up with the window that the item code uses.
         const auto key = item::equipping::companion_equip_key(d.key, 0, held_bag_item(d, 2)) + "|tried";
         return d.regs.cooldowns.cooldown_active(key, item::kCompanionTakeWindow) ? std::string("marked")
                                                                                  : std::string();
       }},
      {"items: a mushroom purchase's intent",
       [](HeldDay& d) {
         held_items_day(d);
         d.config.buy_hourglass = true;
         d.config.event_planner = false;
         d.config.buy_better_items_mushrooms = true;
         // The price of 5 is within the limit of 10, and 20 mushrooms less 5 leaves 15, above the
         // minimum of 0. With silver at zero, the mushroom settings have to allow the purchase.
         d.config.max_item_mushroom_price = 10;
         d.config.min_mushrooms = 0;
         d.state().character.silver = 0;
         d.state().character.mushrooms = 20;
         d.state().shops[1].items[3] = make_item(HeldItemKind::QuickSandGlass, {}, 1'000'000, 3);
         d.state().shops[1].items[3].mushroom_price = 5;
       },
       item::run_items,
       [](HeldDay& d) -> Command {
         // The bag is empty in this row, so the purchase is expected to go to its first position.
         return cmd::BuyShop{{d.state().shops[1].typ, 3},
                             item::bag_position(0),
                             gs::command_ident(d.state().shops[1].items[3])};
       },
       "tovik_sf_lib::bot::diag", "reason=buy_special_item (intent)", nullptr},
      {"items: a sale's line",
       [](HeldDay& d) {
         held_items_day(d);
         d.config.auto_sell_items = true;
         // Seven of the eight slots are free, more than the two to keep, so lack of room is not
         // the reason for the sale. With manual selection on and Strength off, the gem's type is
         // not wanted, which is the reason the line gives.
         d.config.keep_slots_free = 2;
         d.config.sell_ignore_gems = false;
         d.config.equip_gems_manual_selection = true;
         d.config.equip_gem_strength = false;
         d.state().character.backpack[0] = make_gem(gs::GemType::Strength, 10);
       },
       item::run_items,
       [](HeldDay& d) -> Command {
         return cmd::SellShop{item::bag_position(0), gs::command_ident(held_bag_item(d, 0))};
       },
       "tovik_sf_lib::bot::item::selling", "its type is not one you keep", nullptr},
      {"items: the mannequin's line",
       [](HeldDay& d) {
         held_items_day(d);
         d.config.use_manequin = true;
         // The mannequin gets a hat while the row gives the character no gear, so there is
         // something to gain from a swap.
         d.state().character.mannequin.emplace()[0] = make_item(HeldItemKind::Hat, {50, 0, 0, 0, 0});
       },
       item::run_items, [](HeldDay&) -> Command { return cmd::SwapMannequin{}; }, "tovik_sf_lib::bot::item",
       "Mannequin: swapping equipment", nullptr},
      {"potion: a purchase's line",
       [](HeldDay& d) {
         // This row does not use held_items_day, so it sets its own class, silver and bag and
         // turns off the other potion settings itself.
         auto& ch = d.state().character;
         ch.class_ = tovik_sf_core::command::Class::Mage;
         ch.silver = 100'000;
         ch.backpack.assign(10, std::nullopt);
         d.config.auto_buy_bottles = true;
         d.config.use_bottles = d.config.auto_sell_items = d.config.auto_use_life_potions = false;
         d.config.buy_main_potions = d.config.buy_const_potions = false;
         // Luck is the one potion kind left on, so the Luck offer placed below is the one that can
         // be bought.
         d.config.buy_luck_potions = true;
         d.config.min_mushrooms = 0;
         d.config.mushroom_budget_enabled = false;
         auto& offer = d.state().shops[1].items[4];
         offer.typ = gs::ItemType::of(HeldItemKind::Potion);
         offer.typ.potion = {gs::PotionType::Luck, gs::PotionSize::Medium, {}};
         offer.price = 50;
         // The model id is built from type and size, with three ids for each type, so it agrees
         // with the potion fields set above.
         offer.full_model_id = 16 + static_cast<std::uint32_t>(gs::PotionType::Luck) * 3 +
                               static_cast<std::uint32_t>(gs::PotionSize::Medium);
         offer.mushroom_price = tovik_sf_lib::bot::potion::kNoMushroomPrice;
       },
       tovik_sf_lib::bot::potion::run_potion,
       [](HeldDay& d) -> Command {
         return cmd::BuyShop{{d.state().shops[1].typ, 4},
                             item::bag_position(0),
                             gs::command_ident(d.state().shops[1].items[4])};
       },
       "tovik_sf_lib::bot::potion", "Potions: Buying", nullptr},
      {"city guard: the gold event's line and throttle",
       [](HeldDay& d) {
         d.config.auto_quest = d.config.auto_arena = d.config.auto_dungeon = false;
         // Eight hours are configured, but the gold event ends in five. The expected shift is four
         // hours, which is over before the event is.
         d.config.cityguard_hours = 8;
         d.config.event_planner = d.config.event_city_guard = true;
         auto& events = d.state().specials.events;
         events.active.insert(gs::Event::GloriousGoldGalore);
         events.ends = held_local_now(d) + std::chrono::hours(5);
       },
       tovik_sf_lib::bot::cityguard::run_cityguard, [](HeldDay&) -> Command { return cmd::StartWork{4}; },
       "tovik_sf_lib::bot::cityguard", "the gold event ends at",
       [](HeldDay& d) {
         // The gate is asked once before the run and once after it. Asking must not count as
         // passing, or the first reading would itself cause the throttle seen by the second.
         return d.regs.log_gate.would_pass(d.key + "|watch_gold_event", 30) ? std::string()
                                                                            : std::string("throttled");
       }},
      {"tavern: a turn of the 32-field wheel, whose line comes before the wheel is entered",
       [](HeldDay& d) {
         // The other tavern chores are switched off so that the free turn is what this row
         // exercises.
         d.config.auto_clear_inbox = d.config.auto_calendar = d.config.open_task_rewards = false;
         d.config.collect_advent_calendar = d.config.auto_gamble_silver = d.config.auto_gamble_mushrooms =
             false;
         d.config.auto_lucky_turn = true;
         d.state().character.backpack.resize(5);
       },
       tovik_sf_lib::bot::tavern::run_tavern,
       [](HeldDay&) -> Command {
         return cmd::SpinWheel{0, tovik_sf_core::command::FortunePayment::FreeTurn};
       },
       "tovik_sf_lib::bot::tavern", "Tavern: taking free Wheel of Fortune spin", nullptr},
      {"calendar: collecting the same calendar after all",
       [](HeldDay& d) {
         d.config.auto_calendar = true;
         d.config.collect_advent_calendar = false;
         // The wanted type is Mushroom while the calendar offers only Experience, which is a
         // reason to leave it.
         d.config.calendar_collect_type = tovik_sf_lib::config::CalendarCollectType::Mushroom;
         auto& calendar = d.state().specials.calendar;
         calendar.next_possible = held_local_now(d) - std::chrono::hours(1);
         calendar.rewards = {{gs::CalendarRewardType::Experience, {}, {}, {}, 10}};
         const auto today =
             std::chrono::floor<std::chrono::days>(d.context().now()).time_since_epoch().count();
         auto& chores = d.regs.tavern_chores;
         const auto lock = chores.lock_calendar_left();
         // The registry is told that this same calendar, known by its fingerprint, was already
         // left yesterday. That past day turns a further wait into collecting it. The caller must
         // hold the lock for this call, and it is released when set returns, before the body runs.
         chores.set_calendar_left_locked(
             d.key, {tovik_sf_lib::bot::tavern::calendar_fingerprint(calendar.rewards), today - 1});
       },
       [](tovik_sf_lib::bot::module_run::DayContext& day) -> tovik_sf_lib::bot::ModuleResult {
         // run_calendar may return no result, so an empty one stands in to fit the Body signature.
         // The lambda captures nothing, which lets it convert to a plain function pointer.
         return tovik_sf_lib::bot::tavern::run_calendar(day).value_or(tovik_sf_lib::bot::ModuleResult{});
       },
       [](HeldDay&) -> Command { return cmd::CollectCalendar{}; }, "tovik_sf_lib::bot::tavern",
       "Collecting it after all.", nullptr},
  };
  for (const auto& row : rows) {
    for (const bool held : {false, true}) {
      SCOPED_TRACE(fmt::format("{}, {}", row.name, held ? "held" : "refused"));
      // Each run gets a fresh day, because a try, mark or throttle left by one run would change
      // the next.
      HeldDay day({.item_locks = true});
      row.set(day);
      const auto command = row.command(day);
      // The hold is placed on this exact command, and before the body runs, so the step finds it
      // when it asks the port.
      if (held) day.session.hold(command);
      const auto before = row.left ? row.left(day) : std::string();
      // Capturing starts after the setup, so only lines written by the run are counted.
      tovik_sf_test::LogCapture log({row.target});
      // The refusal answers every command of this kind, whatever its fields. The command still
      // goes out and is recorded as sent, which is what separates a refusal from a hold.
      day.session.on[command.kind()] = [&](gs::GameState&, const Command&) -> std::expected<void, GameError> {
        return std::unexpected(GameError::server_error("not now"));
      };
      auto context = day.context();
      (void)row.body(context);
      std::size_t sent = 0;
      // Commands are compared by their full text, not just their kind, so other commands the body
      // sends do not disturb the count.
      for (const auto& c : day.session.sent)
        sent += c.debug_text() == command.debug_text() ? 1 : 0;
      EXPECT_EQ(sent, held ? 0u : 1u);
      if (*row.line) {
        // A refused step must write its line exactly once, so a line repeated by a second attempt
        // fails as well.
        EXPECT_EQ(log.count(row.line), held ? 0u : 1u);
      }
      if (!row.left) continue;
      // The held run is compared with the reading taken before it rather than with a fixed value,
      // so left may return any text that changes when a trace appears.
      if (held)
        EXPECT_EQ(row.left(day), before);
      else
        EXPECT_NE(row.left(day), before);
    }
  }
}

}  // namespace
