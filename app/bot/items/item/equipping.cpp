/*
 * Picks the next item move by trying stages in order, and holds the equipping, gem extraction and
 * socketing stages itself. The simulated and the weighed equip share one walk over the bag, which
 * scores every pair of item and slot the character may wear. The simulated stage fights the best
 * of these pairs against dungeon opponents, remembers the verdict under a hash of the setup, and
 * tells the runner through a flag whether the weighed stage may still answer. Moves held back by
 * the run count as locked items, and socketing is planned on a copy of the state with their
 * effects taken out. Each stage returns an action or nothing, so after a pass the runner goes on
 * to the next one.
 */
#include "app/bot/items/item/equipping.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <compare>

#include "app/bot/items/item/locks.hpp"
#include "app/bot/items/item/marks.hpp"
#include "app/bot/items/item/seed.hpp"
#include "app/bot/items/item/selling.hpp"
#include "app/bot/items/item/text_forms.hpp"
#include "app/bot/registries/level_gates.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/slot_holds.hpp"
#include "core/log.hpp"
#include "core/siphash.hpp"

namespace tovik_sf_lib::bot::item::equipping {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
namespace sim = tovik_sf_core::simulate;
using tovik_sf_core::command::Command;

// The unchanged character fights as well, so one simulation has at most nine fighters.
constexpr std::size_t kSimulatedCandidates = 8;

std::shared_ptr<spdlog::logger> equipping_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::item::equipping");
  return logger;
}

std::shared_ptr<spdlog::logger> equipping_gems_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::item::gems");
  return logger;
}

// Every (bag item, slot) pair the character may wear, with the adjusted score (socket bonus and the
// extra hit points the rune would add) and the worn item's score.
template <typename Visit>
void equipping_walk(const ItemContext& ctx, Visit&& visit) {
  const auto& ch = ctx.state.character;
  const Class c = ch.class_;
  const auto mode = ctx.config.gear_compare_mode;
  const Weights w = item_weights_for_class(c);
  for (std::size_t i = 0; i < ch.backpack.size(); ++i) {
    const auto& bag_item = ch.backpack[i];
    if (!bag_item || !class_may_wear(*bag_item, c) ||
        !passes_restriction(*bag_item, ctx.config.equip_restriction_player) ||
        bag_item_locked(ctx, *bag_item))
      continue;
    for (const EquipmentSlot s : item_slots(bag_item->typ.kind, c)) {
      // A held slot rules out only this pair; the same item may still be visited for another slot.
      if (ctx.regs.slot_holds.is_slot_held(ctx.key, static_cast<std::uint8_t>(s))) continue;
      const auto& worn_item = worn_in(ch.equipment, s);
      const double fresh = item_score(*bag_item, c, mode, w);
      const double worn = worn_item ? item_score(*worn_item, c, mode, w) : 0.0;
      // An item without a socket never replaces one that has a socket, however much higher it
      // scores.
      if (worn_item && has_socket(*worn_item) && !has_socket(*bag_item)) continue;
      // Gaining a socket the slot lacks is worth a tenth of the item's score: 20 points for an
      // item of 200.
      const double bonus =
          has_socket(*bag_item) && (!worn_item || !has_socket(*worn_item)) ? fresh * 0.1 : 0.0;
      // Both values become int before the subtraction, so a weaker rune gives a negative h and
      // lowers the adjusted score.
      const int h = static_cast<int>(usable_hp_rune(bag_item, ch.equipment, s)) -
                    static_cast<int>(usable_hp_rune(worn_item, ch.equipment, s));
      // Fifteen points of rune difference are worth a tenth of the score. With fresh 300 and h 3
      // the item gains 300 * 0.1 * 3 / 15 = 6, giving 306 before the socket bonus. The product is
      // already a double when divided, so nothing is truncated.
      const double adjusted = fresh + fresh * 0.1 * h / 15 + bonus;
      // The candidate points into the state's backpack and must not outlive it or be kept across a
      // change to it.
      visit(EquipCandidate{adjusted - worn, adjusted, worn, i, s, &*bag_item});
    }
  }
}

Command equipping_equip(const EquipCandidate& c) {
  return cmd::Equip{bag_position(c.index), c.slot, command_ident(*c.item)};
}

// Entry 0 is the character as equipped now and entry n is candidate n - 1. Entries without fights
// are ignored; if none fought, `tied` stays unset and the caller takes that as no verdict.
SimVerdict equipping_judge(const std::vector<sim::BasketScore>& scores) {
  SimVerdict verdict;
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < scores.size(); ++i)
    if (scores[i].fights > 0 && (!best || scores[i].win_ratio >= scores[*best].win_ratio)) best = i;
  if (!best) return verdict;
  auto& tied = verdict.tied.emplace();
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if (scores[i].fights == 0) continue;
    // An entry ties with the best when the gap in win ratio fits within three standard deviations
    // of the difference. For 0.60 against 0.52 with variances 0.0004 and 0.0005, the band is 3 *
    // 0.03 = 0.09, wider than the gap of 0.08, so they tie.
    const double band = 3 * std::sqrt(scores[*best].variance + scores[i].variance);
    if (band >= scores[*best].win_ratio - scores[i].win_ratio) tied.push_back(i);
  }
  if (tied.empty()) {
    // A variance that is not a number leaves even the best outside its own band.
    verdict.tied.reset();
    return verdict;
  }
  // The worn set wins whenever it is among the tied, so a change needs a clear gain. Otherwise the
  // lowest index wins, which is the tied candidate with the largest difference by weights, because
  // the list arrives sorted that way.
  verdict.chosen = std::find(tied.begin(), tied.end(), 0) != tied.end() ? 0 : tied.front();
  verdict.chosen_ratio = scores[verdict.chosen].win_ratio;
  return verdict;
}

}  // namespace

// The stored verdict names its choice by position in `kept`, so the candidates' order has to be
// part of the key. The caller also passes the result to the simulation as its seed.
std::uint64_t simulated_setup_hash(const ItemContext& ctx, const std::vector<EquipCandidate>& kept) {
  tovik_sf_core::siphash::Hasher13 hasher;
  hasher.write_u64(sim_seed(ctx.state, seed_purpose::kEquipping));
  hasher.write_text(equipment_text(ctx.state.character.equipment));
  // Writing the slot beside the item keeps one bag item offered for two slots from looking like
  // the same candidate twice.
  for (const auto& c : kept) {
    hasher.write_u64(c.index);
    std::string text(tovik_sf_core::command::name_of(c.slot));
    text += ' ';
    append_item_text(text, *c.item);
    hasher.write_text(text);
  }
  hasher.write_text(light_dungeons_text(ctx.state.dungeons.light) +
                    shadow_dungeons_text(ctx.state.dungeons.shadow));
  return hasher.finish();
}

std::vector<EquipCandidate> simulated_candidates(const ItemContext& ctx) {
  std::vector<EquipCandidate> kept;
  equipping_walk(ctx, [&](const EquipCandidate& c) {
    // Candidates somewhat worse by weights are let in, since the fights may rate them higher:
    // against a worn score of 200, an adjusted 180 is enough.
    if (c.adjusted >= c.worn * 0.9) kept.push_back(c);
  });
  // strong_order ranks even values that are not numbers, which keeps the comparison valid for the
  // sort. The stable sort leaves equal differences in walk order, so the list and its hash repeat
  // for the same state.
  std::stable_sort(kept.begin(), kept.end(), [](const EquipCandidate& a, const EquipCandidate& b) {
    return std::strong_order(a.difference, b.difference) > 0;
  });
  // Cut only after sorting, or bag position instead of difference would decide who is dropped.
  if (kept.size() > kSimulatedCandidates) kept.resize(kSimulatedCandidates);
  return kept;
}

bool bag_item_locked(const ItemContext& ctx, const Item& item) {
  // Held purchases lock nothing here, because held_move passes over the moves that buy.
  return ctx.held_move(item) ||
         item_locks().is_item_locked(ctx.key, tovik_sf_core::gamestate::item_ident(item));
}

std::string companion_equip_key(std::string_view character_key, std::uint8_t companion, const Item& item) {
  return fmt::format("{}|companion_equip|{}|{}", character_key, companion_display(companion),
                     item_ident_display(tovik_sf_core::gamestate::item_ident(item)));
}

std::optional<ItemAction> extract_gem_stage(const ItemContext& ctx) {
  const auto& state = ctx.state;
  const std::string gate = std::string(ctx.key) + "|gem_extract";
  // The gate is asked with the current level and closes the whole stage, before the blacksmith or
  // the bag is looked at.
  if (ctx.regs.level_gates.level_gate_blocked(gate, state.character.level)) return std::nullopt;
  if (!state.blacksmith) {
    if (ctx.regs.log_gate.log_throttled(std::string(ctx.key) + "|extract_no_blacksmith", 60))
      equipping_gems_log()->info(
          "A gemmed item cannot be sold until the gem is out, but this character has no blacksmith yet. The "
          "item "
          "stays in the bag rather than being sold with the gem inside, which would destroy it. Turn on "
          "\"sell "
          "gemmed items when the gem cannot be extracted\" if you would rather lose the gem than the slot.");
    return std::nullopt;
  }
  if (state.blacksmith->dismantle_left == 0) {
    if (ctx.regs.log_gate.log_throttled(std::string(ctx.key) + "|extract_no_allowance", 60))
      equipping_gems_log()->info(
          "The blacksmith has no dismantles left today, so a socketed gem cannot be extracted. Any gemmed "
          "item "
          "waits in the bag until tomorrow. Selling it now would destroy the gem.");
    return std::nullopt;
  }
  const auto& bag = state.character.backpack;
  for (std::size_t i = 0; i < bag.size(); ++i) {
    const auto& item = bag[i];
    if (!item || socket_byte(*item) >= kNoSocket || bag_item_locked(ctx, *item)) continue;
    const std::string attempt = selling::refused_sale_key(ctx.key, *item);
    // A recent attempt skips only this item, so one stubborn item does not block extraction from
    // those behind it.
    if (ctx.regs.items.extract_tried_recently(attempt)) continue;
    // With gem equipping on, the gem itself is reason enough to extract. With it off, the sale
    // rules are asked about a copy with an empty socket, as the real item would be judged with its
    // gem still inside.
    if (!ctx.config.auto_equip_gems) {
      // Only worth it when the item, once empty, would be sold.
      Item emptied = *item;
      emptied.gem_slot = tovik_sf_core::gamestate::GemSlot{};
      if (selling::keep_reason(emptied, i, ctx) != selling::KeepReason::Sell) continue;
    }
    // The attempt counts when the request goes out (the run records it): a proposal the wait holds
    // back is no try of the blacksmith.
    return ItemAction{cmd::Blacksmith{bag_position(i), tovik_sf_core::command::BlacksmithAction::GemExtract,
                                      command_ident(*item)},
                      ItemActionKind::ExtractGem};
  }
  return std::nullopt;
}

// The flag stays true when the fights cannot tell: no opponents, no fights counted, or every
// fighter tied. It turns false when no candidate comes close to the worn set or when the worn set
// wins, so the weights cannot overrule that result.
std::optional<ItemAction> simulated_equip_stage(const ItemContext& ctx, bool& weights_may_decide) {
  weights_may_decide = true;
  const auto basket = item_basket(ctx.state, ctx.config.auto_dungeon, ctx.config.auto_tower);
  if (basket.empty()) return std::nullopt;
  const auto kept = simulated_candidates(ctx);
  if (kept.empty()) {
    weights_may_decide = false;
    return std::nullopt;
  }

  const std::uint64_t setup = simulated_setup_hash(ctx, kept);
  auto verdict = ctx.regs.items.sim_verdict(setup);
  // Fights are run only for a setup not yet in the memo. Later calls with the same hash reuse the
  // verdict but still go through the tallies below.
  if (!verdict) {
    const auto builds = sim::FighterBuild::for_character(ctx.state);
    std::vector<sim::BattleFighter> fighters;
    // The unchanged character has to go in first: equipping_judge treats entry 0 as keeping the
    // worn set, and the choice is mapped back to `kept` by subtracting one.
    fighters.push_back(sim::BattleFighter::from_build(builds.character));
    for (const auto& c : kept)
      fighters.push_back(fighter_with_item(builds.character, c.slot, *c.item));
    std::vector<sim::BattleFighter> companions;
    if (builds.companions)
      for (const auto& b : *builds.companions)
        companions.push_back(sim::BattleFighter::from_build(b));
    verdict = equipping_judge(sim::basket_win_ratios(fighters, companions, basket, setup));
    ctx.regs.items.store_sim_verdict(setup, *verdict);
  }
  const std::size_t fighters = kept.size() + 1;
  if (!verdict->tied) return std::nullopt;
  auto& tally = ctx.regs.decision_tally;
  // When every fighter ties, the result says nothing about the items, so the decision passes to
  // the weights instead of counting as a win for the worn set.
  if (verdict->tied->size() == fighters) {
    tally.decision_tally("item_model", "sim_no_signal");
    return std::nullopt;
  }
  if (verdict->chosen == 0) {
    tally.decision_tally("item_model",
                         kept.front().difference > 0 ? "sim_kept_what_weights_would_swap" : "sim_kept");
    weights_may_decide = false;
    return std::nullopt;
  }
  // Choice 1 is the front of `kept`, the candidate with the largest difference by weights.
  tally.decision_tally("item_model", verdict->chosen == 1 ? "sim_agreed_with_weights" : "sim_chose_another");
  const auto& chosen = kept[verdict->chosen - 1];
  // The message captures copies, so it does not depend on `kept` or `verdict`, which end with this
  // function.
  return announced(ItemAction{equipping_equip(chosen), ItemActionKind::EquipSimulated},
                   [preferred = chosen.item->typ.debug_text(), in_slot = chosen.slot,
                    won = verdict->chosen_ratio, opponents = basket.size()] {
                     equipping_log()->info(
                         "Items: the simulator prefers {} in {} ({:.0f} % won against {} dungeon opponents)",
                         preferred, tovik_sf_core::command::name_of(in_slot), won * 100, opponents);
                   });
}

std::optional<ItemAction> weighed_equip_stage(const ItemContext& ctx) {
  std::optional<EquipCandidate> best;
  equipping_walk(ctx, [&](const EquipCandidate& c) {
    // The required gain is a percentage of the worn score: 210 over 200 is 5 %. With a worn score
    // of zero the division is avoided and any positive score qualifies.
    const bool qualifies = c.worn != 0
                               ? (c.adjusted - c.worn) / c.worn * 100 >= ctx.config.min_item_boost_percent
                               : c.adjusted > 0;
    // Among those that qualify, the absolute gain decides: 400 to 430 beats 100 to 120 although
    // its percentage is smaller. Equal gains keep the first one visited.
    if (qualifies && (!best || c.difference > best->difference)) best = c;
  });
  if (!best) return std::nullopt;
  return ItemAction{equipping_equip(*best), ItemActionKind::EquipWeighed};
}

std::optional<ItemAction> next_socketing(const ItemContext& ctx) {
  // With nothing held the real state can be asked directly, which spares copying it.
  if (ctx.held.empty()) return next_gem_socket(ctx.state, ctx.config, ctx.key, ctx.gem_weights());
  // Asked on a copy in which the held moves' bag items are gone (a gem a held sale wants is not
  // socketed) and the item a held equip would replace has no socket to fill.
  auto state = ctx.state;
  // Entries are emptied, not erased, so the positions in the resulting command still match the
  // real bag.
  for (auto& item : state.character.backpack)
    if (item && ctx.held_move(*item)) item.reset();
  if (const auto* equip = ctx.held_companion_equip(); equip && state.dungeons.companions)
    if (auto& worn = tovik_sf_core::gamestate::slot((*state.dungeons.companions)[equip->companion].equipment,
                                                    equip->slot))
      worn->gem_slot.reset();
  if (const auto* equip = ctx.held_character_equip())
    if (auto& worn = tovik_sf_core::gamestate::slot(state.character.equipment, equip->slot))
      worn->gem_slot.reset();
  // Only the sockets and the bag come from the copy; the weights are still measured on the real
  // state.
  return next_gem_socket(state, ctx.config, ctx.key, ctx.gem_weights());
}

std::optional<ItemAction> socket_gems_stage(const ItemContext& ctx) {
  return next_socketing(ctx);
}

// `stage` is a lower bound: 5 skips stages 0 to 4 and tries the rest. Equipping comes before
// selling, so an item these stages would wear is answered before the sale rules see it.
std::optional<ItemAction> run(const ItemContext& ctx, std::uint8_t stage) {
  const auto& c = ctx.config;
  if (stage == 0 && (c.auto_equip_gems || c.auto_sell_items))
    if (auto a = extract_gem_stage(ctx)) return a;
  // Starts true so that the weighed stage also runs when simulation is switched off or its stage
  // is skipped.
  bool weights_may_decide = true;
  if (stage <= 1 && c.auto_equip_better && c.equip_by_simulation)
    if (auto a = simulated_equip_stage(ctx, weights_may_decide)) return a;
  if (stage <= 2 && c.auto_equip_better && weights_may_decide)
    if (auto a = weighed_equip_stage(ctx)) return a;
  if (stage <= 3 && (c.equip_companion || c.auto_dungeon_companion_equip))
    if (auto a = companion_equip_stage(ctx)) return a;
  if (stage <= 4 && c.auto_sell_items)
    if (auto a = sell_stage(ctx)) return a;
  if (stage <= 5 && c.buy_better_items_companion)
    if (auto a = buy_for_companion_stage(ctx)) return a;
  if (stage <= 6 && c.auto_buy_better_items)
    if (auto a = buy_better_item_stage(ctx)) return a;
  if (stage <= 7 && c.auto_equip_gems)
    if (auto a = socket_gems_stage(ctx)) return a;
  if (stage <= 8 && c.use_manequin)
    if (auto a = mannequin_swap_stage(ctx)) return a;
  if (stage <= 9 && c.auto_rune_mannequin)
    if (auto a = mannequin_rune_stage(ctx)) return a;
  if (stage <= 10 &&
      (c.buy_scrapbook || c.buy_hourglass || c.buy_mannequin || c.buy_dungeon_keys || c.buy_pet_eggs))
    if (auto a = buy_special_item_stage(ctx)) return a;
  if (stage <= 11)
    if (auto a = use_bag_item_stage(ctx)) return a;
  if (stage <= 12 && c.sell_item_to_witch)
    if (auto a = witch_drop_stage(ctx)) return a;
  // Has no condition on stage or settings, so it is reached whenever everything before it passed
  // or was skipped.
  return restock_shop_stage(ctx);
}

}  // namespace tovik_sf_lib::bot::item::equipping
