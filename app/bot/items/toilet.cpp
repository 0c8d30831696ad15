/*
 * Each run sends at most one flush followed by one sale, or one drop of a bag item. run_toilet
 * takes the flush path first when the mana is full and flushing is enabled, and that path always
 * ends the run. Otherwise it filters the bag into candidates, works out the event mode and the
 * time of day, and lets the choosing functions return an index into the candidate list. The
 * choosing functions work on plain values and send nothing, so the rules can be followed apart
 * from the session.
 */
#include "app/bot/items/toilet.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "app/bot/engine/module_run.hpp"
#include "app/bot/items/blacksmith.hpp"
#include "app/bot/items/item/actions.hpp"
#include "app/bot/items/item/locks.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/bot/registries/slot_holds.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::toilet {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
namespace gs = tovik_sf_core::gamestate;

constexpr std::uint8_t kTidyToiletTime = 2;
constexpr std::uint16_t kEpicModel = 50;
constexpr auto kLateEvening = std::chrono::hours(23);

spdlog::logger& toilet_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::toilet");
  return *logger;
}

// The cheapest candidate of `pool` that passes `keep`, the first of equal prices.
template <typename Keep>
std::optional<std::size_t> toilet_cheapest(const std::vector<ToiletCandidate>& candidates, Keep keep) {
  // Holds an index rather than a price, so the strict comparison keeps the earlier of equal items:
  // prices 300, 200, 200 give index 1.
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (keep(candidates[i]) && (!best || candidates[i].price < candidates[*best].price)) best = i;
  return best;
}

}  // namespace

std::vector<ToiletCandidate> toilet_candidates(const Bag& bag, std::string_view key,
                                               const slot_holds::SlotHolds& holds) {
  std::vector<ToiletCandidate> out;
  for (std::size_t i = 0; i < bag.size(); ++i) {
    const auto& item = bag[i];
    if (!item) continue;
    // Holds apply to equipment alone; other item types go straight on to the lock test.
    if (item->typ.is_equipment() &&
        holds.is_slot_held(key, gs::equipment_slot_of(item->typ.kind).value_or(0)))
      continue;
    if (item::item_locks().is_item_locked(key, gs::item_ident(*item))) continue;
    // The bag index is stored because skipped entries make list and bag positions differ: with
    // slot 0 empty and slot 1 locked, the first candidate carries slot 2.
    out.push_back({i, item->price, item->model_id >= kEpicModel, item->gem_slot && item->gem_slot->filled});
  }
  return out;
}

// Both settings must be on before the event list matters; otherwise the mode is Off and the
// ordinary rules decide alone.
EventMode toilet_event_mode(const gs::GameState& state, const config::BotConfig& c) {
  if (!c.event_planner || !c.event_toilet_epics) return EventMode::Off;
  return event_set_contains(state.specials.events, kTidyToiletTime) ? EventMode::EventRunning
                                                                    : EventMode::Waiting;
}

std::optional<std::size_t> choose_toilet_item(const std::vector<ToiletCandidate>& candidates,
                                              const config::BotConfig& c, bool late) {
  // Tested before the pool is built, so with this setting a priced epic goes at any hour, even
  // when epics are otherwise kept until 23:00.
  if (c.toilet_epics_first)
    if (auto epic = toilet_cheapest(candidates, [](const auto& x) { return x.epic && x.price != 0; }))
      return epic;
  // Price 0 is never eligible. Before 23:00 the epic setting also removes epics: of an epic at 100
  // and a plain item at 250, the plain one is chosen, and from 23:00 the epic.
  const auto in_pool = [&](const ToiletCandidate& x) {
    return x.price != 0 && !(c.toilet_sell_epic_after_23 && !late && x.epic);
  };
  const bool gems = c.toilet_prefer_gems && std::any_of(candidates.begin(), candidates.end(),
                                                        [&](const auto& x) { return in_pool(x) && x.gem; });
  if (gems) return toilet_cheapest(candidates, [&](const auto& x) { return in_pool(x) && x.gem; });
  // Reached when no gem item was selected above. Returning nothing here postpones the drop, and a
  // later run decides again.
  if (!late && c.toilet_wait_non_gem_until_23) return std::nullopt;
  return toilet_cheapest(candidates, in_pool);
}

std::optional<std::size_t> choose_toilet_item_event(const std::vector<ToiletCandidate>& candidates,
                                                    const config::BotConfig& c, bool late, EventMode mode) {
  switch (mode) {
    case EventMode::Off:
      return choose_toilet_item(candidates, c, late);
    case EventMode::EventRunning:
      if (auto epic = toilet_cheapest(candidates, [](const auto& x) { return x.epic && x.price != 0; }))
        return epic;
      return choose_toilet_item(candidates, c, late);
    case EventMode::Waiting:
      break;
  }
  // Waiting works on a copy of the settings, since epics first would otherwise spend the epics
  // being saved.
  config::BotConfig without = c;
  without.toilet_epics_first = false;
  std::vector<ToiletCandidate> plain;
  std::vector<std::size_t> where;
  // Epics are left out and `where` keeps the original index of what remains. For epic, plain,
  // plain it holds 1 and 2, so a pick of 0 is returned as 1.
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].epic) continue;
    plain.push_back(candidates[i]);
    where.push_back(i);
  }
  if (auto pick = choose_toilet_item(plain, without, late)) return where[*pick];
  // When no plain item qualifies, the full list is tried, so an epic can still go while waiting if
  // the remaining settings allow it.
  return choose_toilet_item(candidates, without, late);
}

std::vector<std::size_t> bag_positions(const Bag& bag) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < bag.size(); ++i)
    if (bag[i]) out.push_back(i);
  return out;
}

bool after_23(tovik_sf_core::LocalDateTime now) {
  // Time since local midnight: 22:59:59 is still early, 23:00:00 is late, and at 00:00:00 the
  // difference drops to zero and the day counts as early again.
  const auto midnight = std::chrono::floor<std::chrono::days>(now);
  return now - midnight >= kLateEvening;
}

std::expected<void, tovik_sf_core::GameError> run_toilet(module_run::DayContext& day) {
  const auto& c = day.config;
  const auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  if (!state->tavern.toilet || state->tavern.toilet->aura == 0) return {};
  const gs::Toilet toilet = *state->tavern.toilet;

  // The minimum of 1 keeps a toilet with zero total and zero current mana from counting as full.
  // This stands ahead of the sacrifice check, so a flush does not need a sacrifice left.
  if (c.toilet_flush && toilet.mana_total >= 1 && toilet.mana_currently >= toilet.mana_total) {
    // Occupied slots must be recorded before the flush, because the new item is recognised by
    // lying in a slot that was empty then.
    const auto before = bag_positions(state->character.backpack);
    auto flushed = day.session.send(cmd::ToiletFlush{});
    if (module_run::held(flushed)) return {};
    if (!flushed) return flushed;
    if (!c.toilet_flush_sell) return {};
    // The state is fetched again after the send, so the search below sees the bag as it is after
    // the flush.
    state = day.state();
    if (!state) return std::unexpected(module_run::no_state());
    const auto& bag = state->character.backpack;
    for (std::size_t i = 0; i < bag.size(); ++i) {
      // The first newly filled slot is sold and the loop returns there. With slots 0 and 2 filled
      // before and 0, 1 and 2 after, slot 1 is sold.
      if (!bag[i] || std::find(before.begin(), before.end(), i) != before.end()) continue;
      const auto gold = bag[i]->price / 100;
      // Held, nothing is sold: the run ends without the line.
      return module_run::send_with_line(
          day.session, cmd::SellShop{item::bag_position(i), gs::command_ident(*bag[i])},
          [&] { toilet_log().info("Toilet: selling the flushed item ({} gold)", gold); });
    }
    toilet_log().debug("Toilet: flushed, but no new item to sell in the response");
    return {};
  }
  if (toilet.sacrifices_left == 0) return {};

  const auto candidates = toilet_candidates(state->character.backpack, day.key, day.regs.slot_holds);
  const EventMode mode = toilet_event_mode(*state, c);
  const auto chosen = choose_toilet_item_event(candidates, c, after_23(day.now()), mode);
  if (!chosen) return {};
  // `chosen` indexes the candidates; the bag position to send comes from the candidate's slot.
  const auto& candidate = candidates[*chosen];
  const bool tidy_epic = candidate.epic && mode == EventMode::EventRunning;
  auto dropped =
      module_run::send_with_line(day.session, cmd::ToiletDrop{item::bag_position(candidate.slot)}, [&] {
        if (tidy_epic) toilet_log().info("Toilet: Tidy Toilet Time, sacrificing an epic for twice the mana");
      });
  if (module_run::held(dropped)) return {};
  return dropped;
}

std::unique_ptr<ModuleFuture> toilet_module(const RunContext& context, const config::BotConfig& config) {
  return module_run::locked_run(
      context, config, [](const config::BotConfig& c) { return c.auto_toilet; }, run_toilet);
}

}  // namespace tovik_sf_lib::bot::toilet
