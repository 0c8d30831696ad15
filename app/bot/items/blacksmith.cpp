/*
 * Spends a character's blacksmith resources in a fixed order: upgrade an equipped item, upgrade a
 * companion's item, add a gem socket, dismantle a bag item. A command that was sent ends the run
 * whether it succeeded or not, while one that is held lets later steps go on. The choose functions
 * pick a candidate and build its command; run_blacksmith sends it and records refusals in
 * SmithMarks. Later runs ask those marks first, to rest for a while or to pass over an item that
 * cannot get a socket.
 */
#include "app/bot/items/blacksmith.hpp"

#include <algorithm>

#include "app/bot/engine/module_run.hpp"
#include "app/bot/items/item/locks.hpp"
#include "app/bot/registries/slot_holds.hpp"
#include "core/log.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::blacksmith {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
namespace gs = tovik_sf_core::gamestate;
using tovik_sf_core::GameError;
using tovik_sf_core::command::BlacksmithAction;
using tovik_sf_core::command::PlayerItemPlace;
using tovik_sf_core::command::PlayerItemPosition;

// The arcane floor that effective_arcane_reserve applies while the achievement is wanted and still
// open.
constexpr std::uint64_t kSongOfTheBlacksmithHoard = 10'000;
// A zero-based index into state.achievements, so the list needs at least 34 entries before it may
// be read.
constexpr std::size_t kSongOfTheBlacksmith = 33;
constexpr std::size_t kSmithInsertionSortMax = 20;

spdlog::logger& smith_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::blacksmith");
  return *logger;
}

// Lowered so that the refusal checks ignore case; the phrases they search for must therefore be
// written in lower case.
std::string smith_lower_text(const GameError& error) {
  return tovik_sf_core::wire::unicode_lower(log_gate::error_text(error));
}

tovik_sf_core::command::ItemCommandIdent smith_ident(const gs::Item& item) {
  const auto i = gs::item_ident(item);
  return {i.typ, i.full_model_id, i.price, i.mush_price};
}

std::string smith_ident_text(const gs::Item& item) {
  const auto i = gs::item_ident(item);
  return fmt::format("ItemCommandIdent {{ typ: {}, full_model_id: {}, price: {}, mush_price: {} }}", i.typ,
                     i.full_model_id, i.price, i.mush_price);
}

std::string_view smith_slot_name(EquipmentSlot slot) {
  return tovik_sf_core::command::name_of(slot);
}

std::string_view smith_companion_name(Companion companion) {
  return tovik_sf_core::command::name_of(companion);
}

const std::optional<gs::Item>& smith_item(const gs::Equipment& equipment, EquipmentSlot slot) {
  // EquipmentSlot counts from 1 and the array from 0. The result refers into the given equipment
  // and lives no longer than it.
  return equipment[static_cast<std::size_t>(slot) - 1];
}

bool smith_affordable(const gs::Blacksmith& smith, const gs::UpgradeCost& cost, const BotConfig& config,
                      std::uint64_t arcane_reserve) {
  // A negative cost has to be rejected before the casts, which would turn -1 into a huge unsigned
  // amount.
  if (cost.metal < 0 || cost.arcane < 0) return false;
  const auto m = static_cast<std::uint64_t>(cost.metal), a = static_cast<std::uint64_t>(cost.arcane);
  // The stock is compared with the cost before the subtraction, because unsigned values would
  // wrap. With 500 metal, a cost of 120 and 400 to keep, 380 would remain and the upgrade is
  // turned down; with 380 to keep it passes.
  return smith.metal >= m && smith.arcane >= a && smith.metal - m >= config.blacksmith_keep_metal &&
         smith.arcane - a >= arcane_reserve;
}

// Names one item in one slot of one owner. The item's identity is part of the key, so a refusal is
// not carried over to a different item worn there later, but an item with the same four identity
// values shares it.
std::string smith_socket_key(std::string_view character_key, std::string_view owner, EquipmentSlot slot,
                             const gs::Item& item) {
  return fmt::format("{}|{}|{}|{}", character_key, owner, smith_slot_name(slot), smith_ident_text(item));
}

bool smith_has_no_socket(const gs::Item& item) {
  // An absent gem_slot means no socket at all; a socket without a gem is present with nothing in
  // filled and does not count here.
  return item.typ.is_equipment() && !item.gem_slot;
}

// The order decides ties: among equally upgraded items the earlier companion's is chosen, and
// sockets are tried in this order too.
constexpr std::array<Companion, 3> kSmithCompanions = {Companion::Warrior, Companion::Mage, Companion::Scout};

}  // namespace

// --- registries ------------------------------------------------------------------------------------

bool SmithMarks::resting(Marks& marks, std::string_view key) const {
  const auto marked = marks.find(key);
  if (!marked) return false;
  const auto now = clock_.steady_now();
  // A mark in the future (a clock step back) still rests.
  return *marked > now || std::chrono::floor<std::chrono::seconds>(now - *marked) < kSmithRest;
}

void SmithMarks::note_not_unlocked(std::string_view character_key, const GameError& error) {
  // Other refusals leave no mark, so callers can pass each server refusal through here without
  // sorting them first.
  if (smith_lower_text(error).find("not available") == std::string::npos) return;
  const auto now = clock_.steady_now();
  not_unlocked_.with(character_key, [&](auto& map) { map[std::string(character_key)] = now; });
  smith_log().info("Blacksmith: not unlocked for this character, asking again in 30 minutes");
}

bool SmithMarks::not_unlocked(std::string_view character_key) const {
  return resting(not_unlocked_, character_key);
}

bool SmithMarks::companion_upgrades_waiting(std::string_view character_key) const {
  return resting(companion_wait_, character_key);
}

void SmithMarks::mark_companion_wait(std::string_view character_key) {
  const auto now = clock_.steady_now();
  companion_wait_.with(character_key, [&](auto& map) { map[std::string(character_key)] = now; });
}

// Returns whether the refusal was the lasting kind, which the run uses to choose its log line.
// Such a key carries no time stamp and does not expire, unlike the resting marks.
bool SmithMarks::note_socket_refusal(std::string_view socket_key, const GameError& error) {
  if (smith_lower_text(error).find("cannot get a socket") == std::string::npos) return false;
  const std::lock_guard lock(socket_mutex_);
  no_socket_.emplace(socket_key);
  return true;
}

bool SmithMarks::socket_never_possible(std::string_view socket_key) const {
  const std::lock_guard lock(socket_mutex_);
  return no_socket_.contains(socket_key);
}

// --- choices ---------------------------------------------------------------------------------------

void sort_by_price(std::vector<PricedItem>& items, PriceOrder order) {
  // Compares prices alone and is strict, so two items of equal price are not ordered against each
  // other and keep their bag order in both sorts below.
  const auto goes_first = [order](const PricedItem& a, const PricedItem& b) {
    return order == PriceOrder::CheapestFirst ? a.second->price < b.second->price
                                              : a.second->price > b.second->price;
  };
  if (items.size() > kSmithInsertionSortMax) {
    std::stable_sort(items.begin(), items.end(), goes_first);
    return;
  }
  for (std::size_t i = 1; i < items.size(); ++i) {
    // Copied out first, because the shifting below overwrites its place.
    auto moving = items[i];
    std::size_t j = i;
    // Larger neighbours move one place right until the gap fits. Cheapest first, 30, 10, 20
    // becomes 10, 30, 20 and then 10, 20, 30.
    for (; j > 0 && goes_first(moving, items[j - 1]); --j)
      items[j] = items[j - 1];
    items[j] = moving;
  }
}

std::uint64_t effective_arcane_reserve(const gs::GameState& state, const BotConfig& config) {
  // The length is checked before the index, and a list that is too short counts as not achieved.
  const bool achieved =
      state.achievements.size() > kSongOfTheBlacksmith && state.achievements[kSongOfTheBlacksmith].achieved;
  // The larger value wins, so the achievement can raise the configured reserve but not lower it:
  // 500 becomes 10,000, while 12,000 stays.
  if (config.achievement_engine_enabled && config.achievement_song_of_the_blacksmith && !achieved)
    return std::max(config.blacksmith_keep_arcane, kSongOfTheBlacksmithHoard);
  return config.blacksmith_keep_arcane;
}

// Picks the affordable item with the fewest upgrades, to raise the equipment evenly. Nothing is
// sent or marked here.
std::optional<UpgradeChoice> choose_equipped_upgrade(const gs::GameState& state, const BotConfig& config) {
  if (!state.blacksmith) return std::nullopt;
  const auto reserve = effective_arcane_reserve(state, config);
  std::optional<UpgradeChoice> best;
  for (const auto slot : kSmithSlotOrder) {
    const auto& item = smith_item(state.character.equipment, slot);
    if (!item) continue;
    // A weapon limit of 0 means no limit of its own, and the general one applies.
    const std::uint8_t cap = slot == EquipmentSlot::Weapon && config.blacksmith_upgrade_max_count_weapon != 0
                                 ? config.blacksmith_upgrade_max_count_weapon
                                 : config.blacksmith_upgrade_max_count;
    if (item->upgrade_count >= cap) continue;
    const auto cost = gs::blacksmith_upgrade_cost(*item);
    // An item that costs too much is passed over and does not end the search, so a more upgraded
    // but affordable item can still be chosen.
    if (!cost || !smith_affordable(*state.blacksmith, *cost, config, reserve)) continue;
    // On a tie the earlier slot stays: with upgrade counts of 3, 1 and 1 the second item is
    // chosen.
    if (best && best->old_count <= item->upgrade_count) continue;
    best = UpgradeChoice{
        std::nullopt,
        slot,
        item->upgrade_count,
        static_cast<std::uint64_t>(cost->metal),
        static_cast<std::uint64_t>(cost->arcane),
        cmd::Blacksmith{PlayerItemPosition{PlayerItemPlace::Equipment, static_cast<std::uint64_t>(slot) - 1},
                        BlacksmithAction::Upgrade, smith_ident(*item)}};
  }
  return best;
}

// Works like the equipped choice, but one best candidate is kept across all companions, so the
// least upgraded affordable item of the whole group goes first.
std::optional<UpgradeChoice> choose_companion_upgrade(const gs::GameState& state, const BotConfig& config) {
  const auto& companions = state.dungeons.companions;
  if (!state.blacksmith || !companions) return std::nullopt;
  const auto reserve = effective_arcane_reserve(state, config);
  // A companion limit of 0 falls back to the general one.
  const std::uint8_t cap = config.blacksmith_upgrade_max_count_companions != 0
                               ? config.blacksmith_upgrade_max_count_companions
                               : config.blacksmith_upgrade_max_count;
  std::optional<UpgradeChoice> best;
  for (const auto companion : kSmithCompanions) {
    // Companion is used as an index directly, while EquipmentSlot needs one taken off.
    const auto& record = (*companions)[static_cast<std::size_t>(companion)];
    // A companion without a level is skipped together with its equipment.
    if (record.level <= 0) continue;
    for (const auto slot : kSmithSlotOrder) {
      const auto& item = smith_item(record.equipment, slot);
      if (!item || !item->typ.is_equipment() || item->upgrade_count >= cap) continue;
      const auto cost = gs::blacksmith_upgrade_cost(*item);
      if (!cost || !smith_affordable(*state.blacksmith, *cost, config, reserve)) continue;
      if (best && best->old_count <= item->upgrade_count) continue;
      best = UpgradeChoice{
          companion,
          slot,
          item->upgrade_count,
          static_cast<std::uint64_t>(cost->metal),
          static_cast<std::uint64_t>(cost->arcane),
          cmd::BlacksmithCompanion{companion, slot, BlacksmithAction::Upgrade, smith_ident(*item)}};
    }
  }
  return best;
}

std::optional<SocketChoice> choose_equipped_socket(gs::GameState& state, const BotConfig& config,
                                                   std::string_view character_key,
                                                   log_gate::ThrottledLogGate& gate, const SmithMarks& marks,
                                                   const SocketHeld& held) {
  // Both stocks must be strictly above their reserves; a stock equal to its reserve already stops
  // the search. The socket's own cost is not compared here.
  if (!state.blacksmith || state.blacksmith->metal <= config.blacksmith_keep_metal ||
      state.blacksmith->arcane <= effective_arcane_reserve(state, config))
    return std::nullopt;
  for (const auto slot : kSmithSlotOrder) {
    const auto& item = smith_item(state.character.equipment, slot);
    if (!item || !smith_has_no_socket(*item)) continue;
    auto key = smith_socket_key(character_key, "own", slot, *item);
    // Asked before the throttle, so an item that cannot get a socket does not use up its slot's
    // turn.
    if (marks.socket_never_possible(key)) continue;
    tovik_sf_core::command::Command command =
        cmd::Blacksmith{PlayerItemPosition{PlayerItemPlace::Equipment, static_cast<std::uint64_t>(slot) - 1},
                        BlacksmithAction::SocketUpgrade, smith_ident(*item)};
    // A held command is returned without touching the throttle, and an empty held function counts
    // as not held. Otherwise the gate must let this slot through; when it does not, the search
    // moves on, so a slot tried recently does not block the ones after it.
    if ((!held || !held(command)) &&
        !gate.log_throttled(fmt::format("{}|socket|{}", character_key, smith_slot_name(slot)), 30))
      continue;
    // The key travels with the command so that a refusal can be recorded for exactly this item,
    // even after the state has changed.
    return SocketChoice{std::nullopt, slot, std::move(key), std::move(command)};
  }
  return std::nullopt;
}

std::optional<SocketChoice> choose_companion_socket(gs::GameState& state, const BotConfig& config,
                                                    std::string_view character_key,
                                                    log_gate::ThrottledLogGate& gate, const SmithMarks& marks,
                                                    const SocketHeld& held) {
  const auto& companions = state.dungeons.companions;
  // The companions are tested last but before their first use below, so the dereference in the
  // loop is covered.
  if (!state.blacksmith || state.blacksmith->metal <= config.blacksmith_keep_metal ||
      state.blacksmith->arcane <= effective_arcane_reserve(state, config) || !companions)
    return std::nullopt;
  for (const auto companion : kSmithCompanions) {
    const auto& record = (*companions)[static_cast<std::size_t>(companion)];
    if (record.level <= 0) continue;
    const auto owner = smith_companion_name(companion);
    for (const auto slot : kSmithSlotOrder) {
      const auto& item = smith_item(record.equipment, slot);
      if (!item || !smith_has_no_socket(*item)) continue;
      auto key = smith_socket_key(character_key, owner, slot, *item);
      if (marks.socket_never_possible(key)) continue;
      tovik_sf_core::command::Command command =
          cmd::BlacksmithCompanion{companion, slot, BlacksmithAction::SocketUpgrade, smith_ident(*item)};
      // Same rule as for equipped sockets, but the throttle key has its own prefix and the owner's
      // name, so each companion's slot waits apart from the character's own.
      if ((!held || !held(command)) &&
          !gate.log_throttled(fmt::format("{}|csocket|{}|{}", character_key, owner, smith_slot_name(slot)),
                              30))
        continue;
      return SocketChoice{companion, slot, std::move(key), std::move(command)};
    }
  }
  return std::nullopt;
}

// --- the run ---------------------------------------------------------------------------------------

namespace {

using SmithResult = std::expected<void, GameError>;

// Gives null when the state, the companions or the item is absent. The pointer leads into the
// state passed in, so use it before anything may change that state.
const gs::Item* smith_companion_item(const gs::GameState* state, Companion companion, EquipmentSlot slot) {
  if (!state || !state->dungeons.companions) return nullptr;
  const auto& item =
      smith_item((*state->dungeons.companions)[static_cast<std::size_t>(companion)].equipment, slot);
  return item ? &*item : nullptr;
}

// The bag is one list here but two places in the command: index 4 is place 4 of the main
// inventory, index 5 is place 0 of the extended one and index 7 its place 2.
PlayerItemPosition smith_bag_position(std::size_t index) {
  if (index < 5) return {PlayerItemPlace::MainInventory, index};
  return {PlayerItemPlace::ExtendedInventory, index - 5};
}

// Only the server's own refusal is logged and marked as one; an answer that could not be read is held
// back by the wait instead.
bool smith_refused(const module_run::Sent& sent) {
  return !sent && !module_run::held(sent) && sent.error().kind() == GameError::Kind::ServerError;
}

// Dismantles at most one bag item per call: it gathers the items that nothing protects, sorts them
// by price and takes the first that passes the value limit and the charge check.
SmithResult smith_dismantle(module_run::DayContext& day) {
  const auto& c = day.config;
  auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  if (!state->blacksmith || state->blacksmith->dismantle_left == 0) return {};
  const auto& bag = state->character.backpack;
  // std::none_of is true for an empty range, so without the first test a bag with no places at all
  // would count as full.
  const bool full = !bag.empty() &&
                    std::none_of(bag.begin(), bag.end(), [](const auto& slot) { return !slot.has_value(); });
  if (!full && !c.blacksmith_dismantle_on_non_full) return {};
  std::vector<PricedItem> candidates;
  for (std::size_t i = 0; i < bag.size(); ++i) {
    const auto& item = bag[i];
    if (!item || !item->typ.is_equipment()) continue;
    if (day.regs.slot_holds.is_slot_held(day.key, gs::equipment_slot_of(item->typ.kind).value_or(0)))
      continue;
    // Locks are looked up by the item's identity rather than its bag position, so a lock still
    // applies after the item has moved.
    if (item::item_locks().is_item_locked(day.key, gs::item_ident(*item))) continue;
    // Only a socket with a gem in it keeps an item out; an empty socket does not protect it.
    if (item->gem_slot && item->gem_slot->filled) continue;
    if (item->enchantment || item->model_id >= 50) continue;
    // Keeps a pointer into the backpack, so the state must not change until the command below has
    // copied the item's identity.
    candidates.emplace_back(i, &*item);
  }
  sort_by_price(candidates);
  const auto left = state->blacksmith->dismantle_left;
  const PricedItem* chosen = nullptr;
  for (const auto& candidate : candidates) {
    const auto& item = *candidate.second;
    // A maximum value of 0 means no limit. The check skips the item and does not end the loop, so
    // it works for either sort order.
    if (c.blacksmith_dismantle_max_value != 0 && item.price > c.blacksmith_dismantle_max_value) continue;
    // The game takes two charges for these.
    if (item.typ.kind == gs::ItemType::Kind::Weapon &&
        (item.class_ == tovik_sf_core::command::Class::Mage ||
         item.class_ == tovik_sf_core::command::Class::Scout) &&
        left <= 1) {
      smith_log().debug("Blacksmith: skipping Scout/Mage weapon: needs 2 dismantle charges, {} left", left);
      continue;
    }
    chosen = &candidate;
    break;
  }
  if (!chosen) return {};
  // Uses the original bag index stored with the candidate, as sorting has changed its place in the
  // list.
  const cmd::Blacksmith command{smith_bag_position(chosen->first), BlacksmithAction::Dismantle,
                                smith_ident(*chosen->second)};
  const auto sent = day.session.send(command);
  if (module_run::held(sent)) return {};
  if (!sent) {
    // This refusal rests the module and counts as a normal end; other errors go back to the
    // caller.
    if (smith_lower_text(sent.error()).find("not available") != std::string::npos) {
      day.regs.smith.note_not_unlocked(day.key, sent.error());
      return {};
    }
    return std::unexpected(sent.error());
  }
  return {};
}

}  // namespace

SmithResult run_blacksmith(module_run::DayContext& day) {
  const auto& c = day.config;
  auto& marks = day.regs.smith;
  // This mark rests the whole module, so sockets and dismantling pause along with the upgrades.
  if (marks.not_unlocked(day.key)) return {};

  // A general limit of 0 switches off the companions' upgrades as well, even when they or the
  // weapon have a limit of their own.
  if (c.blacksmith_upgrade && c.blacksmith_upgrade_max_count != 0) {
    auto* state = day.state();
    if (!state) return std::unexpected(module_run::no_state());
    // Used for the messages and the reserve notice below; the choose functions work out the same
    // value themselves.
    const auto reserve = effective_arcane_reserve(*state, c);
    // An upgrade that waits for a changed world still qualifies, so no companion item is upgraded in
    // its place; the sockets and the dismantling after it may still run.
    bool upgrade_waits = false;
    if (auto choice = choose_equipped_upgrade(*state, c)) {
      const auto slot = smith_slot_name(choice->slot);
      const auto sent = module_run::send_with_line(day.session, choice->command, [&] {
        smith_log().info(
            "Blacksmith: upgrading equipped {} ({} -> {}) for {} metal / {} arcane (keeping {} metal / {} "
            "arcane in "
            "reserve for gem extraction)",
            slot, choice->old_count, choice->old_count + 1, choice->metal, choice->arcane,
            c.blacksmith_keep_metal, reserve);
      });
      if (smith_refused(sent)) {
        smith_log().info("Blacksmith: upgrade of {} refused: {}", slot, sent.error());
        marks.note_not_unlocked(day.key, sent.error());
      }
      // At most one upgrade is sent per run, and a failed one ends the run too, so the next choice
      // starts from a fresh look at the state.
      if (!module_run::held(sent)) return {};
      upgrade_waits = true;
    }
    // The throttle is spent even when the notice does not apply.
    if (!upgrade_waits && day.regs.log_gate.log_throttled(day.key + "|smith_reserve", 10) &&
        state->blacksmith &&
        (c.blacksmith_keep_metal >= state->blacksmith->metal || reserve >= state->blacksmith->arcane))
      smith_log().info(
          "Blacksmith: not upgrading anything. You have {} metal and {} arcane, and the reserves are set to "
          "keep {} "
          "metal and {} arcane back for pulling gems out of replaced gear. Lower them under Blacksmith if "
          "you "
          "would rather spend it.",
          state->blacksmith->metal, state->blacksmith->arcane, c.blacksmith_keep_metal, reserve);

    // Reached without a sent upgrade for the character, so companions get resources only when no
    // equipped item qualifies or is waiting.
    if (!upgrade_waits && c.blacksmith_upgrade_companions && !marks.companion_upgrades_waiting(day.key)) {
      if (auto choice = choose_companion_upgrade(*state, c)) {
        // choose_companion_upgrade fills the companion in each choice it returns, so it can be
        // read without a test.
        const auto companion = *choice->companion;
        const auto who = smith_companion_name(companion);
        const auto slot = smith_slot_name(choice->slot);
        const auto sent = module_run::send_with_line(day.session, choice->command, [&] {
          smith_log().info(
              "Blacksmith: upgrading {}'s {} ({} -> {}) for {} metal / {} arcane (keeping {} metal / {} "
              "arcane in reserve)",
              who, slot, choice->old_count, choice->old_count + 1, choice->metal, choice->arcane,
              c.blacksmith_keep_metal, reserve);
        });
        // Waiting for a changed world, the run goes on to the sockets as with nothing to upgrade.
        if (!module_run::held(sent)) {
          if (smith_refused(sent)) {
            smith_log().info(
                "Blacksmith: upgrade of {}'s {} refused: {}. Companion upgrades wait 30 minutes.", who, slot,
                sent.error());
            marks.note_not_unlocked(day.key, sent.error());
            // Set for any server refusal, whereas the mark above depends on the refusal's text.
            // Without it the same companion item would be chosen again on the next run.
            marks.mark_companion_wait(day.key);
            return {};
          }
          // An answer that failed in some other way proves nothing about companion upgrades, so no
          // mark is set.
          if (!sent) return {};
          const auto* after = smith_companion_item(day.state(), companion, choice->slot);
          // The state is read again after the send. If the count was 4 and is still 4, the server
          // accepted the command without effect and companion upgrades rest; at 5 the run just
          // ends. An item that is gone gives no verdict.
          if (after && after->upgrade_count <= choice->old_count) {
            smith_log().warn(
                "Blacksmith: {}'s {} is still at {} after the upgrade. The server may not upgrade companion "
                "gear; asking again in 30 minutes.",
                who, slot, choice->old_count);
            marks.mark_companion_wait(day.key);
          }
          return {};
        }
      }
    }
  }

  if (c.blacksmith_add_gem_slot) {
    auto* state = day.state();
    if (!state) return std::unexpected(module_run::no_state());
    // Asked before a slot's throttle is spent: a socket that waits keeps its slot the choice, and the
    // throttle for when it may go.
    const auto held = [&day](const tovik_sf_core::command::Command& command) {
      return module_run::port_holds(day.session, command);
    };
    // The state is passed as mutable and the choice may spend a throttle, so call this once per
    // run and use its result.
    if (auto choice = choose_equipped_socket(*state, c, day.key, day.regs.log_gate, marks, held)) {
      const auto slot = smith_slot_name(choice->slot);
      const auto sent = module_run::send_with_line(day.session, choice->command, [&] {
        smith_log().info("Blacksmith: adding a gem slot to equipped {}", slot);
      });
      if (smith_refused(sent)) {
        const auto& error = sent.error();
        // A lasting refusal is stored for this very item. Any other one leaves no socket mark, and
        // the slot comes up again once its throttle allows.
        if (marks.note_socket_refusal(choice->socket_key, error))
          smith_log().info("Blacksmith: the {} item can never get a gem socket; it is not asked about again",
                           slot);
        else
          smith_log().info("Blacksmith: gem-slot upgrade of {} refused: {}", slot, error);
        marks.note_not_unlocked(day.key, error);
      }
      // Waiting for a changed world, the run goes on to the dismantling; the companions' sockets wait
      // while an equipped slot qualifies.
      if (!module_run::held(sent)) return {};
    } else if (c.blacksmith_add_gem_slot_companions) {
      // Equipped slots that are still throttled give no choice either, so companions get their
      // turn between the character's own attempts.
      if (auto pick = choose_companion_socket(*state, c, day.key, day.regs.log_gate, marks, held)) {
        const auto companion = *pick->companion;
        const auto who = smith_companion_name(companion);
        const auto slot = smith_slot_name(pick->slot);
        const auto sent = module_run::send_with_line(day.session, pick->command, [&] {
          smith_log().info("Blacksmith: adding a gem slot to {}'s {}", who, slot);
        });
        // Waiting for a changed world, the run goes on to the dismantling.
        if (!module_run::held(sent)) {
          if (smith_refused(sent)) {
            if (marks.note_socket_refusal(pick->socket_key, sent.error()))
              smith_log().info(
                  "Blacksmith: {}'s {} item can never get a gem socket; it is not asked about again", who,
                  slot);
            else
              smith_log().info("Blacksmith: gem-slot upgrade of {}'s {} refused: {}", who, slot,
                               sent.error());
            marks.note_not_unlocked(day.key, sent.error());
            return {};
          }
          // Without a readable answer the socket check below would judge an old state, so the run
          // ends first.
          if (!sent) return {};
          const auto* after = smith_companion_item(day.state(), companion, pick->slot);
          // Here a missing item warns as well, unlike after an upgrade. No mark is set; the slot's
          // throttle spaces out the next attempt.
          if (!after || !after->gem_slot)
            smith_log().warn(
                "Blacksmith: {}'s {} still has no gem socket after the upgrade. The server may not accept "
                "companion items at the blacksmith. Retrying at most every 30 minutes.",
                who, slot);
          return {};
        }
      }
    }
  }

  // Reached when nothing above was sent, so dismantling takes place in runs without an upgrade or
  // a new socket.
  if (!c.blacksmith_dismantle) return {};
  return smith_dismantle(day);
}

std::unique_ptr<ModuleFuture> blacksmith_module(const RunContext& context, const BotConfig& config) {
  // run_blacksmith is handed over as a callback; its errors, such as a missing state, are returned
  // to locked_run.
  return module_run::locked_run(context, config, nullptr, run_blacksmith);
}

}  // namespace tovik_sf_lib::bot::blacksmith
