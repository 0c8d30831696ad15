/*
 * Washes at most one bag item per run. run_wash walks the bag in slot order, passes over items
 * that the settings or an earlier refusal exclude, and sends the command for the first one left.
 * WashRefusals remembers, per character, the items the server rejected, so a later run can move on
 * to the next item. Its methods take the same mutex.
 */
#include "app/bot/items/wash.hpp"

#include <fmt/format.h>

#include "app/bot/engine/module_run.hpp"
#include "app/bot/registries/registries.hpp"
#include "core/log.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::wash {

namespace {

namespace gs = tovik_sf_core::gamestate;

spdlog::logger& wash_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::wash");
  return *logger;
}

// The key leaves out the slot, so a refusal follows an item that is moved. Items equal in all four
// values share one key.
std::string wash_item_key(const gs::Item& item) {
  const auto ident = gs::item_ident(item);
  return fmt::format("{}/{}/{}/{}", ident.typ, ident.full_model_id, ident.price, ident.mush_price);
}

// An item without a class has its own setting and is decided first, so the comparison below never
// reads an absent class.
bool wash_class_allows(const gs::Item& item, gs::Class character, const config::BotConfig& c) {
  if (!item.class_) return c.wash_items_no_class;
  return static_cast<std::uint8_t>(*item.class_) == static_cast<std::uint8_t>(character)
             ? c.wash_items_own_class
             : c.wash_items_other_class;
}

}  // namespace

bool WashRefusals::wash_refused(std::string_view character_key, std::string_view item_key) const {
  std::lock_guard lock(mutex_);
  const auto found = refused_.find(character_key);
  return found != refused_.end() && found->second.contains(item_key);
}

void WashRefusals::note_wash_refusal(std::string_view character_key, std::string_view item_key) {
  std::lock_guard lock(mutex_);
  // Creates the character's entry on first use; noting the same item again changes nothing.
  refused_[std::string(character_key)].emplace(item_key);
}

std::expected<void, tovik_sf_core::GameError> run_wash(module_run::DayContext& day) {
  const auto& c = day.config;
  const auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  if (!state->tavern.toilet || state->tavern.toilet->aura == 0) return {};
  auto& refusals = day.regs.wash_refusals;
  const auto& bag = state->character.backpack;
  for (std::size_t i = 0; i < bag.size(); ++i) {
    const auto& item = bag[i];
    if (!item || item->is_washed || !item->typ.is_equipment()) continue;
    const std::string key = wash_item_key(*item);
    if (refusals.wash_refused(day.key, key)) continue;
    if (!wash_class_allows(*item, state->character.class_, c)) continue;
    const bool gemmed = item->gem_slot && item->gem_slot->filled;
    // Applies to weapons with a filled socket; other gemmed equipment is not held back by this
    // setting.
    if (item->typ.kind == gs::ItemType::Kind::Weapon && gemmed && !c.wash_items_gem_weapon) continue;
    // A wash the game answered by leaving the item unwashed where it was is not sent again for it
    // today. While it waits nothing is washed: the first slot that passes is the one chosen, and the
    // next item is not.
    // The trigger: this item, unwashed, in this slot.
    const auto unwashed_here = [i, &key](const gs::GameState& s) {
      const auto& now_bag = s.character.backpack;
      // The bounds check comes first because the bag in `s` may be shorter than the one walked
      // here.
      const bool here =
          i < now_bag.size() && now_bag[i] && !now_bag[i]->is_washed && wash_item_key(*now_bag[i]) == key;
      return here ? fmt::format("{}", i) : std::string();
    };
    // The command counts bag slots from one, so index 0 is sent as "1/1".
    auto watched = module_run::send_watched(
        day, "wash|" + key, unwashed_here,
        tovik_sf_core::command::cmd::Custom{std::string(kWashCommand), {fmt::format("1/{}", i + 1)}},
        "tovik_sf_lib::bot::wash",
        fmt::format("Wash: the game's answer left the item in bag slot {} unwashed, so it is not washed "
                    "again today unless it moves",
                    i + 1));
    if (watched.waited) return {};
    auto& sent = watched.sent;
    // Returning after one successful wash also means the loop never continues over a bag the
    // response may have changed.
    if (sent) return {};
    // Lowercased so that the match below does not depend on the capitals in the error text. Other
    // errors leave no refusal, so the item stays eligible.
    const std::string text = tovik_sf_core::wire::unicode_lower(sent.error().to_string());
    if (text.find("move not allowed") != std::string::npos) {
      wash_log().info("Wash: the server will not wash the item in bag slot {}, leaving it", i + 1);
      refusals.note_wash_refusal(day.key, key);
    }
    // The error is passed on even when the refusal was noted; the next run then skips this item.
    return sent;
  }
  return {};
}

std::unique_ptr<ModuleFuture> wash_module(const RunContext& context, const config::BotConfig& config) {
  // run_wash does not test `wash_items` itself; the setting is supplied here as the condition.
  return module_run::locked_run(
      context, config, [](const config::BotConfig& c) { return c.wash_items; }, run_wash);
}

}  // namespace tovik_sf_lib::bot::wash
