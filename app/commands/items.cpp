/*
 * Serves what the page shows about a character's bag, module settings and gems, and changes item
 * locks; no game command is sent from here. Requests on the bag first resolve the index to a
 * session slot and character key under the list's lock, then take the slot's own lock to read the
 * game state. Module settings prefer the running bot's configuration over the files, while the gem
 * plan reads the files and compares them with the equipment worn. The index and bag slot lookups
 * also serve the immediate item actions, so their numbering and error texts are shared.
 */
#include "app/commands/items.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include <mutex>
#include <optional>
#include <shared_mutex>

#include "app/accounts/character_key.hpp"
#include "app/bot/engine/engine.hpp"
#include "app/bot/items/gem_ratio.hpp"
#include "app/bot/items/item/locks.hpp"
#include "app/bot/items/item/score.hpp"
#include "app/commands/character.hpp"
#include "app/config/bot_config_json.hpp"
#include "app/config/methods.hpp"
#include "app/config/settings_enums.hpp"
#include "app/dispatch/args.hpp"
#include "app/state.hpp"
#include "core/log.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::commands::items {

namespace {

using config::ModuleId;
using dispatch::ReplyJson;

// The options member is present only for a setting with a known set of choices; for others it is
// left out, not set to null.
ReplyJson module_settings_row(const std::string& key, const config::Json& value) {
  ReplyJson row = ReplyJson::object();
  row["key"] = key;
  row["value"] = ReplyJson(value);
  if (auto options = config::settings_field_options(key)) row["options"] = *options;
  return row;
}

// The running bot's configuration, else the character's files; nothing for an index without a bot
// or a session.
std::optional<config::BotConfig> module_settings_config(AppState& state, std::size_t index) {
  {
    std::shared_lock lock(state.bots->lock);
    // An entry with an empty handle counts as no bot and falls through to the files. The
    // configuration is cloned while the bots' lock is held, so the caller works on its own copy.
    if (const auto it = state.bots->bots.find(index); it != state.bots->bots.end() && it->second)
      return it->second->config->get().clone();
  }
  // The bots' lock has ended with the block above, so reading files does not hold up starting or
  // stopping a bot.
  const auto character = session_character(state, index);
  if (!character) return std::nullopt;
  const auto storage = config_storage();
  if (auto own = config::methods::load_for_character(storage, character->server_url, character->username))
    return own;
  return config::methods::load_bot_config(storage);
}

// Strength is the fallback for every main attribute other than dexterity and intelligence.
tovik_sf_lib::bot::gem_ratio::GemKind gem_plan_main_kind(tovik_sf_core::command::Class class_) {
  using K = tovik_sf_lib::bot::gem_ratio::GemKind;
  switch (tovik_sf_lib::bot::item::class_main_attribute(class_)) {
    case tovik_sf_core::command::AttributeType::Dexterity:
      return K::Dexterity;
    case tovik_sf_core::command::AttributeType::Intelligence:
      return K::Intelligence;
    default:
      return K::Strength;
  }
}

std::shared_ptr<spdlog::logger> items_commands_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::commands::items");
  return logger;
}

}  // namespace

// Only the list is locked here, and only for the lookup. The returned shared pointer keeps the
// slot alive, but the caller must still lock the slot and check that it has a session.
std::expected<std::pair<std::shared_ptr<SessionSlot>, std::string>, std::string> session_index_helper(
    AppState& state, std::uint64_t index) {
  std::shared_lock lock(state.sessions->lock);
  const auto& list = state.sessions->list;
  // Slots and infos are separate vectors read at the same index, so both lengths and both entries
  // are checked before either is used.
  if (index >= list.slots.size() || index >= list.infos.size() || !list.slots[index] || !list.infos[index])
    return std::unexpected(std::string(kInvalidSessionIndex));
  return std::pair{list.slots[index],
                   account::character_key(list.infos[index]->server, list.infos[index]->login_name)};
}

// The item pointer leads into the vector passed in. It stays valid only while the caller keeps
// that backpack alive and unchanged, which in practice means holding the slot's lock.
std::expected<std::pair<const tovik_sf_core::gamestate::Item*, tovik_sf_core::command::PlayerItemPosition>,
              std::string>
bag_slot_item(const std::vector<std::optional<tovik_sf_core::gamestate::Item>>& backpack, std::uint8_t slot) {
  using tovik_sf_core::command::PlayerItemPlace;
  if (slot >= backpack.size()) return std::unexpected(fmt::format("There is no bag slot {}", slot));
  if (!backpack[slot]) return std::unexpected(std::string("That slot is empty"));
  tovik_sf_core::command::PlayerItemPosition position;
  // The bag counts straight through, while the command counts from zero within each place. Slot 4
  // is position 4 of the main inventory, slot 5 is position 0 of the extended one, and slot 7 is
  // position 2 there.
  position.place = slot < 5 ? PlayerItemPlace::MainInventory : PlayerItemPlace::ExtendedInventory;
  position.position = slot < 5 ? slot : slot - 5u;
  return std::pair{&*backpack[slot], position};
}

CommandResult get_locked_slots(CommandContext& call, const dispatch::args::get_locked_slots& args) {
  const auto found = session_index_helper(*call.state, args.index);
  if (!found) return std::unexpected(found.error());
  const auto& [slot, key] = *found;
  std::shared_lock lock(slot->lock);
  if (!slot->session || !slot->session->game_state) return std::unexpected(std::string("No game state"));
  ReplyJson slots = ReplyJson::array();
  const auto& backpack = slot->session->game_state->character.backpack;
  // Locks are looked up by the item's identity, not by where it lies. The numbers returned are
  // positions in the whole backpack, the same numbering bag_slot_item accepts.
  for (std::size_t i = 0; i < backpack.size(); ++i)
    if (backpack[i] && tovik_sf_lib::bot::item::item_locks().is_item_locked(
                           key, tovik_sf_core::gamestate::item_ident(*backpack[i])))
      slots.push_back(i);
  return slots;
}

CommandResult set_item_locked(CommandContext& call, const dispatch::args::set_item_locked& args) {
  const auto found = session_index_helper(*call.state, args.index);
  if (!found) return std::unexpected(found.error());
  const auto& [slot, key] = *found;
  // A shared lock is enough even though a lock setting changes: the session is only read, and the
  // setting is kept in item_locks().
  std::shared_lock lock(slot->lock);
  if (!slot->session || !slot->session->game_state) return std::unexpected(std::string("No game state"));
  const auto item = bag_slot_item(slot->session->game_state->character.backpack, args.slot);
  if (!item) return std::unexpected(item.error());
  const auto identity =
      tovik_sf_lib::bot::item::lock_identity(tovik_sf_core::gamestate::item_ident(*item->first));
  const auto name = item->first->typ.debug_text();
  // The inner value is the item's resulting lock state, which is both logged and returned to the
  // page.
  const auto result = tovik_sf_lib::bot::item::item_locks().set_item_lock(key, identity, args.locked);
  // A failed save keeps the change for this run only; the page must say so.
  if (!result)
    return std::unexpected(fmt::format(
        "Item locks could not be saved ({}): the change lasts until the program ends", result.error()));
  items_commands_log()->info("{}: {} {} (slot {}, key {})", key, *result ? "locked" : "unlocked", name,
                             args.slot, identity);
  return *result;
}

// The same list for every character: it follows the default module order and uses neither the call
// nor its arguments.
CommandResult get_module_catalogue(CommandContext&, const dispatch::args::get_module_catalogue&) {
  ReplyJson entries = ReplyJson::array();
  for (const auto module : tovik_sf_lib::bot::default_module_order()) {
    const auto group = tovik_sf_lib::bot::module_group(module);
    ReplyJson entry = ReplyJson::object();
    entry["id"] = config::module_serde_name(module);
    entry["label"] = config::module_display_name(module);
    entry["group"] = group;
    entry["group_name"] = tovik_sf_lib::bot::module_group_name(group);
    const auto key = config::module_switch_key(module);
    // Always present, with null marking a module that has no switch.
    entry["setting"] = key ? ReplyJson(*key) : ReplyJson(nullptr);
    entries.push_back(std::move(entry));
  }
  return entries;
}

CommandResult get_module_settings(CommandContext& call, const dispatch::args::get_module_settings& args) {
  // The name is wrapped as a JSON value to go through the configuration's own module reader, so no
  // second table of names is kept here.
  const auto module = config::module_id_from_value(config::Json(args.name));
  if (!module)
    return std::unexpected(fmt::format("There is no module called {}", dispatch::quoted_arg(args.name)));

  const auto bot_config = module_settings_config(*call.state, args.index);
  if (!bot_config) return std::unexpected(std::string(kInvalidSessionIndex));
  // As JSON, the settings can be searched by key, so a new setting can show up here by its name
  // alone.
  const auto value = config::bot_config_to_value(*bot_config);

  ReplyJson rows = ReplyJson::array();
  const auto switch_key = config::module_switch_key(*module);
  // The module's switch goes first, whatever its place in the configuration; the loop below skips
  // that key so it is not listed twice.
  if (switch_key) {
    if (const auto found = value.find(*switch_key); found != value.end())
      rows.push_back(module_settings_row(std::string(*switch_key), *found));
  }
  const auto word = config::module_setting_word(*module);
  for (const auto& [key, member] : value.items()) {
    if (switch_key && key == *switch_key) continue;
    // The word may stand anywhere in the key, so one setting can be listed under more than one
    // module if its key contains both words.
    if (key.find(word) != std::string::npos) rows.push_back(module_settings_row(key, member));
  }
  return rows;
}

CommandResult gem_plan(CommandContext& call, const dispatch::args::gem_plan& args) {
  namespace gr = tovik_sf_lib::bot::gem_ratio;
  const auto slot = session_at(*call.state->sessions, args.index);
  if (!slot) return std::unexpected(std::string(kInvalidSessionIndex));
  std::shared_lock lock(slot->lock);
  // A session without a game state gives null and not an error; only a missing slot is an error.
  if (!slot->session || !slot->session->game_state) return nullptr;
  const auto& session = *slot->session;
  const auto storage = config_storage();
  auto config = config::methods::load_for_character(storage, session.server_url.text, session.label());
  if (!config) config = config::methods::load_bot_config(storage);

  const auto& character = session.game_state->character;
  const auto main = gem_plan_main_kind(character.class_);
  // The order of these five weights has to agree with GemKind, because the main kind is used as an
  // index into them below.
  gr::AttributeShares weights = {config->gem_ratio_strength, config->gem_ratio_dexterity,
                                 config->gem_ratio_constitution, config->gem_ratio_intelligence,
                                 config->gem_ratio_luck};
  if (config->gem_ratio_dynamic && config->gem_ratio_main > 0) {
    auto& weight = weights[static_cast<std::size_t>(main)];
    // Adds the bonus to the main attribute's weight: 20 with a bonus of 30 becomes 50. The sum is
    // made in 64 bits and capped, so large settings stop at the 32-bit maximum and do not wrap to
    // a small weight.
    weight = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{weight} + config->gem_ratio_main, UINT32_MAX));
  }
  const auto tally = gr::gem_tally(character.equipment);
  const auto shares = gr::apportion_gems(weights, tally.sockets);
  // The switch alone is not enough: some weight, or the separate setting for black gems, must be
  // above zero. The rows are filled in either way, so the page can show a plan that is not active.
  const bool active = config->equip_gems_ratio_enabled &&
                      (std::any_of(weights.begin(), weights.end(), [](auto w) { return w > 0; }) ||
                       config->gem_ratio_black > 0);

  ReplyJson rows = ReplyJson::array();
  for (std::size_t k = 0; k < gr::kGemKinds; ++k) {
    const auto kind = static_cast<gr::GemKind>(k);
    ReplyJson row = ReplyJson::object();
    row["kind"] = gr::gem_kind_name(kind);
    row["is_main"] = kind == main;
    // A kind beyond the end of the shares has no target of its own and shows 0, while its present
    // count is still reported.
    row["target"] = k < shares.size() ? shares[k] : 0;
    row["have"] = tally.gems[k];
    rows.push_back(std::move(row));
  }
  ReplyJson reply = ReplyJson::object();
  reply["sockets"] = tally.sockets;
  reply["active"] = active;
  reply["rows"] = std::move(rows);
  return reply;
}

}  // namespace tovik_sf_lib::commands::items
