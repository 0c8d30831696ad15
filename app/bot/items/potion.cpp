/*
 * Picks and sends the potion commands of a run. run_potion tries selling, drinking and buying in
 * that order on one snapshot of the game state, and a step that gets an answer, success or error,
 * ends the run. A held command is no answer: after a held sale or drink the next step still gets
 * its turn, while a held purchase ends the run. Bottle sizes are compared through potion_effect,
 * both for drinking and for buying. What must outlast a run, such as refused drinks and the last
 * report, lives in PotionMarks, where each kind of mark has its own mutex.
 */
#include "app/bot/items/potion.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "app/bot/engine/module_run.hpp"
#include "app/bot/items/item/actions.hpp"
#include "app/bot/items/item/locks.hpp"
#include "app/bot/items/item/selling.hpp"
#include "app/bot/items/item/text_forms.hpp"
#include "app/bot/items/skills_basket.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/registries/registries.hpp"
#include "core/log.hpp"
#include "core/protocol/family.hpp"
#include "core/server_url.hpp"

namespace tovik_sf_lib::bot::potion {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
namespace gs = tovik_sf_core::gamestate;
using gs::PotionSize;
using gs::PotionType;

spdlog::logger& potion_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::potion");
  return *logger;
}

// Null for an empty slot and for an item of another kind. Otherwise the pointer reaches into the
// slot itself, so it is good only while the bag stays as it is.
const gs::Potion* potion_of(const std::optional<gs::Item>& item) {
  return item && item->typ.kind == gs::ItemType::Kind::Potion ? &item->typ.potion : nullptr;
}

bool potion_is_main(PotionType typ) {
  return typ == PotionType::Strength || typ == PotionType::Dexterity || typ == PotionType::Intelligence;
}

// The cast relies on PotionType listing the main attributes in AttributeType's order but one
// number lower: attribute 1, Strength, must come out as potion kind 0.
PotionType potion_main_kind(gs::Class c) {
  return static_cast<PotionType>(static_cast<std::uint8_t>(skills::main_attribute(c)) - 1);
}

// All three main kinds share one switch; whether the kind suits the class is for the caller to
// check. Eternal life leaves the switch statement and takes the last return.
bool potion_drink_switch(PotionType typ, const config::BotConfig& c) {
  switch (typ) {
    case PotionType::Strength:
    case PotionType::Dexterity:
    case PotionType::Intelligence:
      return c.auto_use_main_potions;
    case PotionType::Constitution:
      return c.auto_use_const_potions;
    case PotionType::Luck:
      return c.auto_use_luck_potions;
    case PotionType::EternalLife:
      break;
  }
  return c.auto_use_life_potions;
}

bool potion_size_switch(PotionSize size, const config::BotConfig& c) {
  switch (size) {
    case PotionSize::Small:
      return c.buy_bottles_small;
    case PotionSize::Medium:
      return c.buy_bottles_medium;
    case PotionSize::Large:
      break;
  }
  return c.buy_bottles_xxl;
}

// The first active potion of the kind.
const gs::Potion* potion_active(const gs::ActivePotions& active, PotionType typ) {
  for (const auto& slot : active)
    if (slot && slot->typ == typ) return &*slot;
  return nullptr;
}

// Mushroom price for a life potion whose offer names none. The server is the part of the character
// key before the first '|', or the whole key when it has none, and the rules of its family give
// the price. A server part that is no URL gives none, and the offer then counts as sold for
// silver.
std::optional<std::uint32_t> potion_unpriced_life_price(std::string_view character_key) {
  const auto server = character_key.substr(0, character_key.find('|'));
  const auto url = tovik_sf_core::Url::parse(server);
  if (!url) return std::nullopt;
  return tovik_sf_core::protocol::server_family_for_url(*url).rules().unpriced_life_potion_mushrooms;
}

std::optional<std::size_t> potion_first_empty(const std::vector<std::optional<gs::Item>>& bag) {
  for (std::size_t i = 0; i < bag.size(); ++i)
    if (!bag[i]) return i;
  return std::nullopt;
}

// Sells or buys through the port's wait; none while it holds. While it holds the step sends nothing
// else: the next bottle is not the one the step chose. `line`, when given, goes to the debug log as
// the trade goes out, never for a held one.
std::optional<std::expected<void, tovik_sf_core::GameError>> potion_trade(
    module_run::DayContext& day, const tovik_sf_core::command::Command& trade, std::string_view line = {}) {
  auto sent = module_run::send_with_line(day.session, trade, [&] {
    if (!line.empty()) potion_log().debug("{}", line);
  });
  // The result has two layers: an empty optional means held, while the expected inside carries the
  // server's answer. A refused trade is therefore still an answer, and the callers pass its error
  // on.
  if (module_run::held(sent)) return std::nullopt;
  return sent;
}

// Collects the bag potions the settings allow, orders them, and sends the first that may be drunk
// now. No value means that nothing was drunk and the run may go on to buying; a value, even an
// error, ends the run.
std::optional<std::expected<void, tovik_sf_core::GameError>> potion_drink(module_run::DayContext& day,
                                                                          const gs::GameState& state) {
  const auto& c = day.config;
  const auto& bag = state.character.backpack;
  const PotionType main = potion_main_kind(state.character.class_);
  struct Drink {
    std::size_t slot;
    int group;
    double effect;
  };
  std::vector<Drink> drinks;
  for (std::size_t i = 0; i < bag.size(); ++i) {
    const auto* p = potion_of(bag[i]);
    if (!p || !potion_drink_switch(p->typ, c)) continue;
    // A main potion of another class is never drunk, although the main switch covers all three
    // kinds.
    if (potion_is_main(p->typ) && p->typ != main) continue;
    // Lower groups go first: life, then main, then constitution, then luck.
    const int group = p->typ == PotionType::EternalLife    ? 0
                      : p->typ == PotionType::Constitution ? 2
                      : p->typ == PotionType::Luck         ? 3
                                                           : 1;
    drinks.push_back({i, group, potion_effect(p->size)});
  }
  // The group outranks the size, so a Small main potion (0.10) comes before a Large luck potion
  // (0.25). Within a group the bigger bottle leads, and equal ones keep their bag order.
  std::stable_sort(drinks.begin(), drinks.end(), [](const Drink& a, const Drink& b) {
    return a.group != b.group ? a.group < b.group : a.effect > b.effect;
  });
  const auto& active = state.character.active_potions;
  const bool free_slot = std::any_of(active.begin(), active.end(), [](const auto& slot) { return !slot; });
  const Drink* chosen = nullptr;
  for (const auto& drink : drinks) {
    const auto* running = potion_active(active, bag[drink.slot]->typ.potion.typ);
    // A kind that is already active needs a bottle at least as big, and no free slot: with Medium
    // (0.15) running, Small (0.10) is passed over while Medium and Large qualify. A kind that is
    // not active needs a free slot.
    if (running ? drink.effect >= potion_effect(running->size) : free_slot) {
      chosen = &drink;
      break;
    }
  }
  if (!chosen) return std::nullopt;
  const tovik_sf_core::command::Command use =
      cmd::UsePotion{item::bag_position(chosen->slot), gs::command_ident(*bag[chosen->slot])};
  // The key holds the command's whole text, so a hold covers one character and this very command;
  // a command with another text is not held back by it.
  const std::string hold_key = fmt::format("{}|{}", day.key, use.debug_text());
  auto& marks = day.regs.potions;
  // While the hold lasts the run goes on to buying; the next bottle in the order is not tried in
  // its place.
  if (marks.downgrade_held(hold_key)) return std::nullopt;
  auto sent = day.session.send(use);
  if (module_run::held(sent)) return std::nullopt;
  if (sent) return sent;
  // This one refusal is known only by its wording. Every other error goes to the caller unchanged,
  // and no hold is set for it.
  if (sent.error().to_string().find("no potion downgrade") == std::string::npos) return sent;
  marks.hold_downgrade(hold_key);
  potion_log().info(
      "Potion: the game says this bottle would be a downgrade; leaving it for an hour rather than asking "
      "again "
      "every minute");
  // The refusal is dealt with by the hold, so it is reported as success. As a value it also ends
  // the run, and nothing is bought in the same run.
  return std::expected<void, tovik_sf_core::GameError>{};
}

// Mushrooms the spending limit still allows in the current period. The period's start is worked
// out from the ledger's own day, so that the entries and the start follow the same calendar.
std::uint32_t potion_budget_left(module_run::DayContext& day, const gs::GameState& state) {
  const auto& c = day.config;
  auto& ledger = day.regs.mushroom_ledger;
  const auto start = mushroom_budget::period_start_of(ledger.today(), c.mushroom_budget_period);
  return mushroom_budget::left_this_period(ledger.mushroom_ledger_read(day.key), start,
                                           state.character.mushrooms, c.mushroom_budget_amount);
}

}  // namespace

// Turns the percentage into a fraction, 25 into 0.25. Equal sizes give exactly the same double,
// which the equality test in run_potion depends on.
double potion_effect(PotionSize size) {
  return item::selling::potion_size_percent(size) / 100.0;
}

bool PotionMarks::notice_buy_switch(std::string_view character_key) {
  std::lock_guard lock(noticed_mutex_);
  // Test and insertion are one step under the lock, so of two runs for the same character only one
  // gets true. The name is not removed again while the marks live.
  return noticed_.emplace(character_key).second;
}

bool PotionMarks::downgrade_held(std::string_view hold_key) const {
  std::lock_guard lock(holds_mutex_);
  const auto found = holds_.find(hold_key);
  if (found == holds_.end()) return false;
  const auto now = clock_.steady_now();
  // A stored time later than the reading still counts as held and keeps the subtraction from going
  // negative. With the hold set at second 0, the bottle is held at 3,599 and free at 3,600.
  return found->second > now || now - found->second < kDowngradeHold;
}

void PotionMarks::hold_downgrade(std::string_view hold_key) {
  std::lock_guard lock(holds_mutex_);
  // A second refusal of the same command overwrites the time, so the hour starts again.
  holds_.insert_or_assign(std::string(hold_key), clock_.steady_now());
}

void PotionMarks::report_nothing_bought(std::string_view character_key,
                                        const std::vector<std::string>& reasons) {
  // The whole joined text is compared, figures included. A changed silver amount in one of the
  // reasons is therefore enough for a new report.
  const std::string text = fmt::format("{}", fmt::join(reasons, "; "));
  {
    // The lock covers only the comparison and the update; the message is written after it is
    // released, so logging does not hold up other characters.
    std::lock_guard lock(reports_mutex_);
    auto [it, inserted] = reports_.try_emplace(std::string(character_key), text);
    if (!inserted) {
      if (it->second == text) return;
      it->second = text;
    }
  }
  potion_log().info("Potion: nothing bought from the magic shop. {}", text);
}

std::expected<void, tovik_sf_core::GameError> run_potion(module_run::DayContext& day) {
  const auto& c = day.config;
  const auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  // With both master switches off not even the sale below is tried.
  if (!c.auto_buy_bottles && !c.use_bottles) return {};
  const auto& bag = state->character.backpack;
  const PotionType main = potion_main_kind(state->character.class_);

  // Tries at most one sale a run, of the first unlocked main potion that belongs to another class.
  // Class numbers above 12 skip this step.
  if (c.auto_sell_items && static_cast<std::uint8_t>(state->character.class_) <= 12) {
    for (std::size_t i = 0; i < bag.size(); ++i) {
      const auto* p = potion_of(bag[i]);
      if (!p || !potion_is_main(p->typ) || p->typ == main) continue;
      // A potion the user locked stays, as everywhere else items are sold or dropped.
      if (item::item_locks().is_item_locked(day.key, gs::item_ident(*bag[i]))) continue;
      // Held, the sale step has nothing to do this run and the run goes on to drinking.
      if (auto sold = potion_trade(day, cmd::SellShop{item::bag_position(i), gs::command_ident(*bag[i])}))
        return *sold;
      // Reached only when the sale was held. Leaving the loop keeps a second potion from being
      // offered in place of the held one.
      break;
    }
  }

  // No value covers a bag without a suitable bottle, a held command and a refused drink still on
  // hold; in all three cases buying is considered next.
  if (c.use_bottles && !bag.empty())
    if (auto drunk = potion_drink(day, *state)) return *drunk;

  if (!c.auto_buy_bottles) {
    const bool any_buy = c.buy_bottles_small || c.buy_bottles_medium || c.buy_bottles_xxl ||
                         c.buy_main_potions || c.buy_const_potions || c.buy_luck_potions;
    // The mark is asked for last, so a character with none of these switches on does not use up
    // its single notice.
    if (any_buy && day.regs.potions.notice_buy_switch(day.key))
      potion_log().info(
          "Potion: potions are switched on for buying, but the master switch \"Buy Potions\" is off, so "
          "nothing "
          "is bought. It sits at the top of \"Potions - Buying\" in the settings.");
    return {};
  }

  std::vector<std::string> reasons;
  // The order here is the buying priority: the first kind with an offer that passes every check
  // gets the purchase. Life potions have no buying switch in this list; the switch for drinking
  // them decides.
  std::vector<PotionType> wanted;
  if (c.auto_use_life_potions) wanted.push_back(PotionType::EternalLife);
  if (c.buy_main_potions) wanted.push_back(main);
  if (c.buy_const_potions) wanted.push_back(PotionType::Constitution);
  if (c.buy_luck_potions) wanted.push_back(PotionType::Luck);
  if (wanted.empty())
    reasons.emplace_back("no potion type is switched on for buying (main, constitution, luck)");

  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // The setting is in gold and the balance in silver, 100 to 1. A setting too large to multiply
  // becomes the maximum, which reserves everything instead of wrapping to a small number.
  const std::uint64_t reserve = c.min_gold > kMax / 100 ? kMax : c.min_gold * 100;
  const std::uint64_t silver = state->character.silver;
  // With 12,000 silver and a reserve of 50 gold (5,000), 7,000 is spendable. A balance at or below
  // the reserve gives 0, since the unsigned subtraction would wrap.
  const std::uint64_t spendable = !c.save_money ? silver : silver > reserve ? silver - reserve : 0;
  // With all three size switches off there is no filter, and any size may be bought.
  const bool size_filter = c.buy_bottles_small || c.buy_bottles_medium || c.buy_bottles_xxl;
  const std::uint32_t mushrooms = state->character.mushrooms;
  const auto& shop = state->shops[1];

  for (const PotionType kind : wanted) {
    const auto kind_name = gs::name_of(kind);
    // Shop positions are kept instead of the offers, because the buy command has to name the
    // position.
    std::vector<std::size_t> accepted;
    for (std::size_t pos = 0; pos < shop.items.size(); ++pos) {
      const auto& offer = shop.items[pos];
      if (offer.typ.kind != gs::ItemType::Kind::Potion || offer.typ.potion.typ != kind) continue;
      const auto size_name = gs::name_of(offer.typ.potion.size);
      if (size_filter && !potion_size_switch(offer.typ.potion.size, c)) {
        reasons.push_back(fmt::format("{} {}: this bottle size is switched off", size_name, kind_name));
        continue;
      }
      std::optional<std::uint32_t> m;
      if (offer.mushroom_price != kNoMushroomPrice)
        m = offer.mushroom_price;
      else if (kind == PotionType::EternalLife)
        m = potion_unpriced_life_price(day.key);
      // An offer with no mushroom price, or a price of 0, is judged by its silver price alone.
      if (!m || *m == 0) {
        if (spendable >= offer.price) {
          accepted.push_back(pos);
          continue;
        }
        potion_log().debug("Potion: {} costs {} but only {} is spendable (silver {}, reserve on: {})",
                           kind_name, offer.price, spendable, silver, c.save_money);
        reasons.push_back(
            fmt::format("{} {}: it costs {} and only {} gold is spendable (of {}, reserve on: {})", size_name,
                        kind_name, offer.price, spendable, silver, c.save_money));
        continue;
      }
      // The checks run from the switch to the reserve to the spending limit, and the ledger is
      // read only when the first two pass. With 30 mushrooms, a price of 10 and a reserve of 25,
      // the 20 left over are too few and the offer is refused.
      if (!c.buy_life_potions_with_mush) {
        reasons.push_back(
            fmt::format("{} {}: it costs mushrooms and buying with mushrooms is off", size_name, kind_name));
      } else if ((mushrooms > *m ? mushrooms - *m : 0) < c.min_mushrooms) {
        reasons.push_back(fmt::format("{} {}: {} mushrooms would leave less than the reserve of {}",
                                      size_name, kind_name, *m, c.min_mushrooms));
      } else if (c.mushroom_budget_enabled && potion_budget_left(day, *state) < *m) {
        reasons.push_back(
            fmt::format("{} {}: {} mushrooms would go past the spending limit", size_name, kind_name, *m));
      } else {
        accepted.push_back(pos);
      }
    }
    if (accepted.empty()) {
      potion_log().debug(
          "Potion: the magic shop has nothing for {} that passes the size, price and mushroom filters",
          kind_name);
      continue;
    }
    // The biggest bottle is tried first; equal sizes keep their shop order.
    std::stable_sort(accepted.begin(), accepted.end(), [&](std::size_t a, std::size_t b) {
      return potion_effect(shop.items[a].typ.potion.size) > potion_effect(shop.items[b].typ.potion.size);
    });
    const auto* running = potion_active(state->character.active_potions, kind);
    const gs::Potion* in_bag = nullptr;
    for (const auto& slot : bag)
      if (const auto* p = potion_of(slot); p && p->typ == kind) {
        in_bag = p;
        break;
      }
    for (const std::size_t pos : accepted) {
      const auto& offer = shop.items[pos];
      const double effect = potion_effect(offer.typ.potion.size);
      const auto size_name = gs::name_of(offer.typ.potion.size);
      // Only a bigger active potion rules the offer out. One of the same size passes, so a spare
      // can be bought while the potion is still running.
      if (running && potion_effect(running->size) > effect) {
        reasons.push_back(fmt::format("{} {}: the one already active is bigger ({})", size_name, kind_name,
                                      gs::name_of(running->size)));
        continue;
      }
      if (in_bag && potion_effect(in_bag->size) > effect) {
        reasons.push_back(fmt::format("{} {}: a bigger one is already in the bag ({})", size_name, kind_name,
                                      gs::name_of(in_bag->size)));
        continue;
      }
      // Together with the check above, an offer has to beat the bottle in the bag: with Small
      // there, Medium passes, and with Medium there, neither Small nor Medium does.
      if (in_bag && potion_effect(in_bag->size) == effect) {
        reasons.push_back(fmt::format("{} {}: the same one is already in the bag", size_name, kind_name));
        continue;
      }
      const auto empty = potion_first_empty(bag);
      if (!empty) {
        reasons.push_back(
            fmt::format("{} {}: the bag is full, so there is nowhere to put it", size_name, kind_name));
        // No other offer of this kind would find room either, so the loop stops. The kinds that
        // follow are still examined and add their reasons.
        break;
      }
      // Held, nothing is bought this run: neither a smaller bottle nor another kind.
      auto bought = potion_trade(day,
                                 cmd::BuyShop{tovik_sf_core::command::ShopPosition{shop.typ, pos},
                                              item::bag_position(*empty), gs::command_ident(offer)},
                                 fmt::format("Potions: Buying {} {} potion from shop", size_name, kind_name));
      if (!bought) return {};
      // A refused purchase ends the run as well, and its error goes to the caller.
      return *bought;
    }
  }
  // Reached only when no purchase was sent or held. Without reasons, for example when the shop has
  // no bottle of a wanted kind, the last report stays as it was.
  if (!reasons.empty()) day.regs.potions.report_nothing_bought(day.key, reasons);
  return {};
}

// The predicate argument is null here, because run_potion reads its two switches itself.
std::unique_ptr<ModuleFuture> potion_module(const RunContext& context, const config::BotConfig& config) {
  return module_run::locked_run(context, config, nullptr, run_potion);
}

}  // namespace tovik_sf_lib::bot::potion
