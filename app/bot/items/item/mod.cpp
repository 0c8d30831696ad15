/*
 * Carries out one items pass for a character: it asks the planner for the next action from a given
 * stage on, sends it, and then either ends the pass or plans again from another stage. An ordinary
 * action that succeeds ends the pass. A held move, a refused extraction or sale, a companion equip
 * that did not take and a finished socketing series let it go on. Refusals leave marks in the
 * registries and held moves a record in held_, which the planner receives with its context in the
 * next round.
 */
#include "app/bot/items/item/mod.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/bot/items/item/equipping.hpp"
#include "app/bot/items/item/marks.hpp"
#include "app/bot/items/item/seed.hpp"
#include "app/bot/items/item/selling.hpp"
#include "app/bot/items/item/text_forms.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/level_gates.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::bot::item {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
namespace sim = tovik_sf_core::simulate;
using tovik_sf_core::GameError;
using tovik_sf_core::command::Command;
using tovik_sf_core::gamestate::GameState;

std::shared_ptr<spdlog::logger> run_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::item");
  return logger;
}

std::shared_ptr<spdlog::logger> run_diag_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::diag");
  return logger;
}

std::size_t run_gemmed_in_bag(const GameState& state) {
  return static_cast<std::size_t>(
      std::count_if(state.character.backpack.begin(), state.character.backpack.end(),
                    [](const auto& item) { return item && socket_byte(*item) < kNoSocket; }));
}

// One sample of how well the class weights predict the simulator, on a rotating candidate.
void run_item_model_sample(const ItemContext& ctx) {
  auto& tally = ctx.regs.decision_tally;
  tally.decision_tally("item_model", "sample_entered");
  const auto& ch = ctx.state.character;
  // The pointers lead into the state's own bag and shops, so they hold only while that state is
  // unchanged; nothing is sent in this function.
  std::vector<std::pair<const Item*, EquipmentSlot>> candidates;
  for (const auto& item : ch.backpack)
    if (item) fitting_slots(*item, ch.class_, candidates);
  // Taken before the shops are added, so that the tally can tell whether the bag offered a
  // candidate at all. The rotation below still runs over bag and shop candidates together.
  const std::size_t from_bag = candidates.size();
  for (const auto& shop : ctx.state.shops)
    for (const auto& item : shop.items)
      fitting_slots(item, ch.class_, candidates);
  tally.decision_tally(
      "item_model",
      from_bag ? "sample_from_bag" : (candidates.empty() ? "sample_nothing_anywhere" : "sample_from_shop"));
  if (candidates.empty()) {
    const bool any =
        std::any_of(ch.backpack.begin(), ch.backpack.end(), [](const auto& i) { return i.has_value(); });
    tally.decision_tally("item_model", any ? "sample_bag_has_nothing_for_this_class" : "sample_bag_is_empty");
    return;
  }
  // The list is not empty here, so the remainder is defined. The counter moves on by one for each
  // sample: with 5 candidates, counter 7 picks index 2 and the next sample index 3, as long as the
  // list stays the same.
  const auto& [item, slot] = candidates[ctx.regs.items.next_sample(ctx.key) % candidates.size()];
  const auto builds = sim::FighterBuild::for_character(ctx.state);
  // The judge may give no verdict; that is tallied too, so undecided samples stay apart from those
  // that count for or against the weights.
  if (const auto verdict = item_swap_judge(builds.character, slot, *item, worn_in(ch.equipment, slot)))
    weights_tally(tally, verdict->first, verdict->second);
  else
    tally.decision_tally("item_model", "sample_undecided");
}

// The move as the log names it; a sale's shop is drawn at random for each request, so it is left out.
std::string move_name(const Command& command) {
  // Bag positions count from 0, the log's slots from 1.
  if (const auto* sell = command.get_if<cmd::SellShop>())
    return fmt::format("selling the item in bag slot {}", sell->item_pos.position + 1);
  return command.request_text().value_or("?");
}

// The stage that plans past a held action of this kind: the next stage, but the simulator and the
// class weights are one step of equipping the character, and the swap changes the mannequin's set the
// rune stage would fill. A held restock is the last stage.
std::optional<std::uint8_t> stage_past(ItemActionKind kind) {
  // Action kinds and stages share one numbering, which the default case relies on: the stage after
  // a kind is its number plus 1. A reordering of the kinds must keep the two in step.
  switch (kind) {
    case ItemActionKind::EquipSimulated:
    case ItemActionKind::EquipWeighed:
      return static_cast<std::uint8_t>(ItemActionKind::CompanionEquip);
    case ItemActionKind::MannequinSwap:
      return static_cast<std::uint8_t>(ItemActionKind::BuySpecialItem);
    case ItemActionKind::RestockShop:
      return std::nullopt;
    default:
      return static_cast<std::uint8_t>(static_cast<std::uint8_t>(kind) + 1);
  }
}

// The record of a move that waits: the item it names, and an equip's slot.
HeldMove held_record(ItemActionKind kind, const Command& command) {
  // A command of a type not listed here leaves only the kind set. Companion and slot are filled
  // just for the equips, because the same item could go to another wearer or slot.
  HeldMove move;
  move.kind = kind;
  if (const auto* extract = command.get_if<cmd::Blacksmith>()) {
    move.item = extract->item_ident;
  } else if (const auto* equip = command.get_if<cmd::EquipCompanion>()) {
    move.item = equip->item_ident;
    move.companion = static_cast<std::uint8_t>(equip->to_companion);
    move.slot = equip->to_slot;
  } else if (const auto* worn = command.get_if<cmd::Equip>()) {
    move.item = worn->item_ident;
    move.slot = worn->to_slot;
  } else if (const auto* sell = command.get_if<cmd::SellShop>()) {
    move.item = sell->item_ident;
  } else if (const auto* buy = command.get_if<cmd::BuyShop>()) {
    move.item = buy->item_ident;
  } else if (const auto* rune = command.get_if<cmd::EquipMannequin>()) {
    move.item = rune->item_ident;
  }
  return move;
}

// One pass over one character's items. The context is held by reference and must outlive the
// object, while the held moves belong to this pass alone.
class ItemsRun {
 public:
  explicit ItemsRun(module_run::DayContext& day) : day_(day) {}

  // Each turn of the loop plans one action on the current state. It ends on a stop, a lost state,
  // an empty plan, a held move with no stage after it, or a result that sets no new stage.
  ModuleResult run() {
    const auto& c = day_.config;
    if (c.auto_sell_items || c.auto_equip_gems) {
      const auto* state = day_.state();
      if (!state) return std::unexpected(module_run::no_state());
      // The same gate name is used in carry_out, which records the level there when the server
      // reports no blacksmith.
      const std::string gate = day_.key + "|gem_extract";
      const std::uint16_t level = state->character.level;
      const std::size_t gemmed = run_gemmed_in_bag(*state);
      const bool blocked = day_.regs.level_gates.level_gate_blocked(gate, level);
      // The throttle is asked last, so it is reached only when there are gemmed items and the gate
      // is closed, that is, when there is something to warn about.
      if (gemmed > 0 && blocked && day_.regs.log_gate.log_throttled(gate + "|no_smith", 60)) {
        if (c.sell_gemmed_when_stuck)
          run_log()->warn(
              "This character has no blacksmith yet (it unlocks at level 90; this one is {}), so a socketed "
              "gem "
              "can never be taken out. \"Sell gemmed items when the gem cannot be extracted\" is ON, so the "
              "{} "
              "gemmed item(s) in the bag are sold WITH their gems.",
              level, gemmed);
        else
          run_log()->warn(
              "This character has no blacksmith yet (it unlocks at level 90; this one is {}), so a socketed "
              "gem "
              "can never be taken out, and a gemmed item is never sold, because that would destroy the gem. "
              "{} "
              "item(s) in the bag are stuck behind this and the bag will not empty on its own. Either wait "
              "for "
              "level 90, take the gems out yourself, or turn on \"sell gemmed items when the gem cannot be "
              "extracted\", which SELLS THE GEM WITH THE ITEM.",
              level, gemmed);
      }
    }
    std::uint8_t stage = item_stage::kStart;
    for (;;) {
      if (day_.stop.stop_requested()) return std::unexpected(GameError::cancelled());
      // Fetched anew on each turn, since the action sent in the turn before may have changed the
      // state.
      const auto* state = day_.state();
      if (!state) return std::unexpected(module_run::no_state());
      // The held moves go along so that the planner can take into account what is still waiting.
      const ItemContext ctx{*state, c, day_.key, day_.regs, held_};
      auto action = equipping::run(ctx, stage);
      // The sample is taken before anything is sent, on the very state the planner saw. The bound
      // on the stage leaves it out of rounds that resume further on.
      if (c.auto_equip_better && stage <= item_stage::kExtractFailed &&
          (!action || static_cast<std::uint8_t>(action->kind) >= 3))
        run_item_model_sample(ctx);
      if (!action) return {};
      // Stays empty unless the action's handling wants planning to go on; the stage put in it is
      // where the next turn starts.
      std::optional<std::uint8_t> again;
      ModuleResult result;
      if (action->kind == ItemActionKind::SocketGems) {
        // Each socketing of the series is watched on its own.
        result = socketing_series(std::move(*action), again);
      } else {
        const auto kind = action->kind;
        // The port's wait is asked first: a held move leaves nothing behind, no line, try, mark or
        // tally. The rest of the work goes on past it, as past one that failed; what the held move
        // would change stays as it is.
        if (module_run::port_holds(day_.session, action->command)) {
          run_log()->trace("Items: waiting, the last answer to {} moved nothing", move_name(action->command));
          const auto past = stage_past(kind);
          // Each held move must raise the stage. Without this check, a kind whose following stage
          // is not beyond the current one could be planned and held again without end.
          if (!past || *past <= stage) return {};
          held_.push_back(held_record(kind, action->command));
          stage = *past;
          continue;
        }
        // The announcement comes after the wait was asked and right before the send, so the log
        // names no move that was merely held.
        if (action->announce) action->announce();
        result = carry_out(ctx, std::move(*action), again);
      }
      // Without a new stage the result is final, error or not. A sale that went through therefore
      // ends the pass, and the next sale is left to a later one.
      if (!again) return result;
      stage = *again;
    }
  }

 private:
  // A failed send after a stop ends the run: nothing more is sent.
  bool stopped() const { return day_.stop.stop_requested(); }
  // Only the server's own refusal is handled in place; an answer that could not be read ends the run
  // with its error, so that the wait holds the action back.
  static bool server_refused(const ModuleResult& sent) {
    // Reads the error, so it may be called only on a failed result; the callers test for success
    // first.
    return sent.error().kind() == tovik_sf_core::GameError::Kind::ServerError;
  }

  // Sends one action and sorts its outcome. An error that is handled here is turned into an empty
  // success with `again` set; any other result goes back unchanged with `again` empty, which ends
  // the pass.
  ModuleResult carry_out(const ItemContext& ctx, ItemAction action, std::optional<std::uint8_t>& again) {
    const auto& c = day_.config;
    switch (action.kind) {
      case ItemActionKind::ExtractGem: {
        // Level and gem count are read before the send, so the gate and the warning describe the
        // state the request was planned on.
        const std::uint16_t level = ctx.state.character.level;
        const std::size_t gemmed = run_gemmed_in_bag(ctx.state);
        const std::string gate = day_.key + "|gem_extract";
        // Counted before the send, so the try stands whatever the answer is. ItemMemory builds
        // both the retry pause and the giving up on this count.
        if (const auto* extract = action.command.get_if<cmd::Blacksmith>())
          day_.regs.items.record_extract_attempt(day_.key + "|" + item_ident_display(extract->item_ident));
        auto sent = day_.session.send(action.command);
        // The order matters: success returns at once, a stop passes the error on, and only then is
        // the error's kind looked at.
        if (sent || stopped() || !server_refused(sent)) return sent;
        const std::string text = sent.error().to_string();
        const std::string lower = tovik_sf_core::ascii_lower(text);
        // Both parts must occur, the smith's name and one of the two phrases. A refusal for
        // another reason must not close the gate, since that would hold back extraction for the
        // character and not just for this item.
        if (lower.find("blacksmith") != std::string::npos &&
            (lower.find("not available") != std::string::npos ||
             lower.find("unavailable") != std::string::npos)) {
          day_.regs.level_gates.level_gate_record(gate, level);
          run_log()->warn(
              "The blacksmith is not available to this character ({}), so no gem can be taken out of an "
              "item. Not "
              "asking again until it levels up. {} gemmed item(s) in the bag stay unsellable until then.",
              text, gemmed);
        } else if (day_.regs.log_gate.log_throttled(day_.key + "|extract_failed", 60)) {
          run_log()->warn(
              "The blacksmith refused to extract a gem ({}). Continuing with selling and equipping; the "
              "gemmed item "
              "stays in the bag unless \"sell gemmed items when the gem cannot be extracted\" is on.",
              text);
        }
        // The refusal is swallowed here, so that one stuck gem does not keep selling and equipping
        // from being planned.
        again = item_stage::kExtractFailed;
        return {};
      }
      case ItemActionKind::EquipWeighed:
        // Tallied before the send, while the state still shows the gear the choice was made
        // against.
        tally_weighed_equip(day_.regs.decision_tally, ctx.state, action.command);
        return day_.session.send(action.command);
      case ItemActionKind::CompanionEquip:
        if (const auto* equip = action.command.get_if<cmd::EquipCompanion>())
          return companion_equip(*equip, action.command, again);
        return day_.session.send(action.command);
      case ItemActionKind::Sell: {
        std::string refused_key;
        // The key has the form ItemMemory expects, with the item's identity after the last bar. It
        // stays empty for a command that is no shop sale, and then no refusal is recorded.
        if (const auto* sell = action.command.get_if<cmd::SellShop>())
          refused_key = day_.key + "|" + item_ident_display(sell->item_ident);
        auto sent = day_.session.send(action.command);
        if (sent || stopped() || !server_refused(sent)) return sent;
        if (!refused_key.empty()) day_.regs.items.record_refused_sale(refused_key);
        run_log()->warn(
            "Items: the server refused to buy an item ({}). Skipping it and continuing: it will be offered "
            "again in "
            "an hour.",
            sent.error().to_string());
        // The mark was stored first, so when planning resumes the refused item can already be
        // recognised by it.
        again = item_stage::kSaleRefused;
        return {};
      }
      case ItemActionKind::MannequinSwap: {
        const auto& ch = ctx.state.character;
        // Both scores serve the log lines only and do not decide the swap, which was planned
        // before. Without a mannequin they are 0.
        const double worn =
            ch.mannequin ? equipment_score(ch.equipment, ch.class_, c.gear_compare_mode) : 0.0;
        const double stored =
            ch.mannequin ? equipment_score(*ch.mannequin, ch.class_, c.gear_compare_mode) : 0.0;
        run_log()->info(
            "Mannequin: swapping equipment: stored set scores {:.0f} vs {:.0f} (class-weighted, main "
            "attribute not "
            "regressed)",
            stored, worn);
        if (c.diagnostic_logging)
          run_diag_log()->info(
              "[DECIDE {}] {}", "items",
              fmt::format("action=swap_mannequin body={:.0f} mannequin={:.0f} margin={}", worn, stored, 1.1));
        return day_.session.send(action.command);
      }
      case ItemActionKind::RestockShop: {
        // Copied before the send, as the cost is worked out from the difference afterwards.
        const std::uint32_t before = ctx.state.character.mushrooms;
        const auto* refresh = action.command.get_if<cmd::RefreshShop>();
        const std::uint8_t shop = refresh ? static_cast<std::uint8_t>(refresh->shop) : 3;
        auto sent = day_.session.send(action.command);
        if (!sent) return sent;
        const auto* after_state = day_.state();
        // If no state is left after the send, the old amount stands in and the logged cost is 0.
        const std::uint32_t after = after_state ? after_state->character.mushrooms : before;
        // Reached only after a successful send, so a failed restock does not use up the day's
        // allowance.
        const std::uint32_t count = day_.regs.day_counters.day_counter_increment("shop_refresh", day_.key, 1);
        // The comparison keeps the unsigned difference from wrapping: 12 before and 11 after logs
        // 1, while 12 before and 15 after logs 0.
        run_log()->info(
            "Shop: neither shelf held anything, so the {} shop was restocked for {} mushroom(s). {} of {} "
            "today.",
            shop_display(shop), before > after ? before - after : 0, count, c.shop_refresh_max_per_day);
        return {};
      }
      default:
        return day_.session.send(action.command);
    }
  }

  // Equips a companion and checks that the item really left the bag, because an accepted request
  // alone does not prove it. Two cooldown keys are used per companion and item: k2 says that it
  // was tried, k1 that it did not take.
  ModuleResult companion_equip(const cmd::EquipCompanion& equip, const Command& command,
                               std::optional<std::uint8_t>& again) {
    const auto companion = static_cast<std::uint8_t>(equip.to_companion);
    const auto& id = equip.item_ident;
    const std::string k1 = fmt::format("{}|companion_equip|{}|{}", day_.key, companion_display(companion),
                                       item_ident_display(id));
    const std::string k2 = k1 + "|tried";
    auto& regs = day_.regs;
    if (regs.cooldowns.cooldown_active(k2, kCompanionTakeWindow)) {
      // Proposed again within ten minutes: the last one did not take.
      regs.cooldowns.cooldown_mark(k1);
      // The first two failures of a day each warn about their item, the third warns that
      // companions get nothing more that day, and later ones are silent.
      const std::uint32_t n = regs.day_counters.day_counter_increment("companion_equip_failed", day_.key, 1);
      const std::uint32_t today = regs.day_counters.day_counter_get("companion_equip_failed", day_.key);
      if (today < 3)
        run_log()->warn(
            "Items: equipping the {} companion did not take (the item is still in the bag). Not trying that "
            "item on "
            "it again for six hours.",
            companion_display(companion));
      else if (n == 3)
        run_log()->warn(
            "Items: {} companion equips today did not take. This server does not seem to take them, so "
            "companions "
            "get nothing more until tomorrow.",
            n);
      again = item_stage::kCompanionDidNotTake;
      return {};
    }
    // Marked before the send, so a request that fails also counts as tried when the same equip is
    // proposed again within the window.
    regs.cooldowns.cooldown_mark(k2);
    auto sent = day_.session.send(command);
    if (!sent) return sent;
    // From here on the state after the send is compared with the request. Each early return means
    // that the item cannot be shown to be still in its old place, and the equip then passes as
    // done.
    const auto* state = day_.state();
    if (!state || state->character.backpack.empty()) return {};
    const auto& bag = state->character.backpack;
    const auto index = bag_index(equip.from_pos);
    if (!index || *index >= bag.size() || !bag[*index]) return {};
    if (equip.from_pos.place == tovik_sf_core::command::PlayerItemPlace::ExtendedInventory && bag.size() <= 5)
      return {};
    // Another item in the same place, such as the piece worn before, means that the equip took.
    if (command_ident(*bag[*index]) != id) return {};
    // The item is still there, so the failure is marked at once and does not wait for a second
    // proposal.
    regs.cooldowns.cooldown_mark(k1);
    run_log()->warn(
        "Items: the server accepted equipping the {} companion but the item is still in the bag. Not trying "
        "that "
        "item on it again for six hours.",
        companion_display(companion));
    again = item_stage::kCompanionDidNotTake;
    return {};
  }

  // Sends socketings one after another, each planned on the state the last one left, up to
  // kSocketingsPerSeries. A held or failed one ends only the series; a stop or a lost state ends
  // the whole pass.
  ModuleResult socketing_series(ItemAction first, std::optional<std::uint8_t>& again) {
    std::optional<ItemAction> next = std::move(first);
    for (std::uint32_t sent_count = 0; next && sent_count < kSocketingsPerSeries; ++sent_count) {
      // Named before the send, for the trace line that may follow it.
      const auto name = move_name(next->command);
      auto sent = module_run::send_with_line(day_.session, next->command, next->announce);
      // Asked before the plain failure test, so a wait gets its own trace line and is not logged
      // as a stopped series.
      if (module_run::held(sent)) {
        run_log()->trace("Items: waiting, the last answer to {} moved nothing", name);
        break;
      }
      if (!sent) {
        if (stopped()) return sent;
        run_log()->debug("Items: gem socketing stopped: {}", sent.error().to_string());
        break;
      }
      // A stop that arrives during a successful send still ends the pass, with `again` left empty.
      if (stopped()) return std::unexpected(GameError::cancelled());
      const auto* state = day_.state();
      if (!state) return std::unexpected(module_run::no_state());
      const ItemContext ctx{*state, day_.config, day_.key, day_.regs, held_};
      next = equipping::next_socketing(ctx);
    }
    // Reached after a break as well, so a series cut short does not keep the later stages from
    // their turn.
    again = item_stage::kSocketingDone;
    return {};
  }

  module_run::DayContext& day_;
  // Grows by one record for each ordinary move held back in run(); a held socketing is not added.
  std::vector<HeldMove> held_;
};

}  // namespace

// Each call builds a fresh ItemsRun, so held moves are not carried from one pass to the next; what
// must last longer lives in the registries.
ModuleResult run_items(module_run::DayContext& day) {
  return ItemsRun(day).run();
}

std::unique_ptr<ModuleFuture> items_module(const RunContext& context, const config::BotConfig& config) {
  return module_run::locked_run(context, config, nullptr, run_items);
}

}  // namespace tovik_sf_lib::bot::item
