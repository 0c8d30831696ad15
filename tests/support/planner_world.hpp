/*
 * Builds items for planner tests and the world they are planned in. ItemWorld points the
 * process-wide time zone and item locks at its own UTC zone and temporary folder, then resets both
 * when it ends, so two of them must not overlap. A test adjusts state and config first, then
 * passes context() to the planner.
 */
#pragma once
// A character, its settings and a fresh set of registries for the item planner's tests, with the
// item locks read from the test's own folder.

#include <date/tz.h>

#include "app/bot/items/item/context.hpp"
#include "app/bot/items/item/locks.hpp"
#include "core/misc.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_test {

namespace item_world {
namespace gs = tovik_sf_core::gamestate;
using Kind = gs::ItemType::Kind;

inline gs::Item make_item(Kind kind, std::array<std::uint32_t, 5> attributes = {}, std::uint32_t price = 100,
                          std::uint32_t model = 1) {
  gs::Item it;
  it.typ = gs::ItemType::of(kind);
  it.attributes = attributes;
  it.price = price;
  it.full_model_id = model;
  it.model_id = 1;
  return it;
}

// The gem's type and value sit inside the item type, so they are set after make_item has built the
// plain Gem item.
inline gs::Item make_gem(gs::GemType type, std::uint32_t value, std::uint32_t model = 7) {
  auto it = make_item(Kind::Gem, {}, 10, model);
  it.typ.gem = gs::Gem{type, value};
  return it;
}

// Takes the item by value, so the caller's stays unchanged; without a gem the result has an empty
// socket, which differs from having no socket at all.
inline gs::Item with_socket(gs::Item it, std::optional<gs::Gem> gem = std::nullopt) {
  it.gem_slot = gs::GemSlot{gem};
  return it;
}
}  // namespace item_world

struct ItemWorld {
  TempDir dir;
  FakeClock clock{FakeClock::default_start() + std::chrono::hours(12)};
  const date::time_zone* zone = date::locate_zone("UTC");
  // Built from clock, dir and zone, so it must stay declared after them.
  tovik_sf_lib::bot::Registries regs{clock, tovik_sf_lib::files::fixed_data_folder(dir.path()), zone};
  tovik_sf_core::gamestate::GameState state;
  tovik_sf_lib::config::BotConfig config;
  std::string key = "https://s1.sfgame.net/|Anna";

  ItemWorld() {
    tovik_sf_core::set_local_time_zone_for_testing(zone);
    tovik_sf_lib::bot::item::reset_item_locks_for_testing(tovik_sf_lib::files::fixed_data_folder(dir.path()));
    state.character.name = "Anna";
    state.character.level = 100;
    state.character.backpack.resize(8);
    state.blacksmith.emplace().dismantle_left = 5;
  }
  ~ItemWorld() {
    tovik_sf_lib::bot::item::reset_item_locks_for_testing(tovik_sf_lib::files::default_data_folder());
    tovik_sf_core::set_local_time_zone_for_testing(nullptr);
  }
  tovik_sf_lib::bot::item::ItemContext context() const {
    // The cast lets a const world hand out writable registries; state, config and key are this
    // world's own members, so it must outlive the planner's use of them.
    return {state, config, key, const_cast<tovik_sf_lib::bot::Registries&>(regs)};
  }
  // Locks under the same key that context() passes on. ASSERT_TRUE only leaves this function on
  // failure, so the calling test runs on.
  void lock(const tovik_sf_core::gamestate::Item& it) {
    ASSERT_TRUE(tovik_sf_lib::bot::item::item_locks().set_item_lock(
        key, tovik_sf_lib::bot::item::lock_identity(tovik_sf_core::gamestate::item_ident(it)), true));
  }
  // Nothing on but what a test switches on.
  void all_stages_off() {
    auto& c = config;
    c.auto_equip_gems = c.auto_sell_items = c.auto_equip_better = c.equip_by_simulation = false;
    c.equip_companion = c.auto_dungeon_companion_equip = c.buy_better_items_companion = false;
    c.auto_buy_better_items = c.use_manequin = c.auto_rune_mannequin = false;
    c.buy_scrapbook = c.buy_hourglass = c.buy_mannequin = c.buy_dungeon_keys = c.buy_pet_eggs = false;
    c.sell_item_to_witch = c.shop_refresh_with_mushrooms = false;
  }
};

}  // namespace tovik_sf_test
