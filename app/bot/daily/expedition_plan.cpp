/*
 * Rates encounters with a number and picks the highest. plan_expedition starts from heroism and
 * adds what the thing is worth given the held items, the encounters remaining and the open target;
 * choose_encounter_by_plan compares these scores. Two lookups feed it: the item chains, whose last
 * step is the payoff, and the items that a bounty asks for. Nothing is stored between calls, so
 * the same context gives the same choice.
 */
#include "app/bot/daily/expedition_plan.hpp"

#include <cmath>

namespace tovik_sf_lib::bot::expedition_plan {

namespace {

using T = ExpeditionThing;

// Step numbers are the heroism the plan expects from that step. The list is static, so the chain
// pointers that expedition_chain hands out stay valid. A thing stands in one chain at most, which
// makes the first match the right one.
const std::vector<ItemChain>& plan_chains() {
  static const std::vector<ItemChain> chains = {
      {{{T::Bait, -2}, {T::Dragon, 10}}, 0, 5},
      {{{T::CampFire, 3}, {T::Phoenix, 5}}, 0, 0},
      {{{T::UnicornHorn, 1}, {T::Donkey, 3}, {T::Rainbow, 5}, {T::Unicorn, 7}}, 0, 10},
      {{{T::SmallHurdle, -1}, {T::BigHurdle, -2}, {T::WinnersPodium, 15}}, 0, 10},
      {{{T::Socks, 0}, {T::ClothPile, 0}, {T::RevealingCouple, 12}}, 0, 10},
      {{{T::Well, 2}, {T::Girl, -5}, {T::Balloons, 15}}, 0, 10},
      {{{T::Hand, -5}, {T::Feet, -5}, {T::Body, -5}, {T::Klaus, 35}}, 3, 15},
  };
  return chains;
}

// What a bounty asks for; the dummy bounty asks for any of three.
std::vector<T> plan_bounty_wants(T bounty) {
  switch (bounty) {
    case T::DummyBounty:
      return {T::Dummy1, T::Dummy2, T::Dummy3};
    case T::ToiletPaperBounty:
      return {T::ToiletPaper};
    case T::DragonBounty:
      return {T::Dragon};
    case T::BurntCampfireBounty:
      return {T::BurntCampfire};
    case T::UnicornBounty:
      return {T::Unicorn};
    case T::WinnerPodiumBounty:
      return {T::WinnersPodium};
    case T::RevealingCoupleBounty:
      return {T::RevealingCouple};
    case T::BrokenSwordBounty:
      return {T::BrokenSword};
    case T::BaloonBounty:
      return {T::Balloons};
    case T::FrogBounty:
      return {T::RoyalFrog};
    case T::KlausBounty:
      return {T::Klaus};
    case T::MermanBounty:
      return {T::Merman};
    case T::BarkeeperBounty:
      return {T::Barkeeper};
    case T::StanBounty:
      return {T::RidingStan};
    case T::LoveBirdBounty:
      return {T::LoveBirds};
    default:
      return {};
  }
}

bool plan_held(const PlanContext& context, T thing) {
  for (const auto& slot : context.items)
    if (slot && *slot == thing) return true;
  return false;
}

std::optional<T> plan_held_bounty(const PlanContext& context) {
  for (const auto& slot : context.items)
    if (slot && is_bounty(*slot)) return *slot;
  return std::nullopt;
}

bool plan_bounty_asks(std::optional<T> bounty, T thing) {
  if (!bounty) return false;
  for (T wanted : plan_bounty_wants(*bounty))
    if (wanted == thing) return true;
  return false;
}

}  // namespace

bool is_bounty(ExpeditionThing thing) {
  const auto n = static_cast<std::uint16_t>(thing);
  // Three numbers inside the range are not bounties and are left out one by one.
  return n >= 1000 && n <= 1017 && n != 1005 && n != 1006 && n != 1013;
}

std::optional<std::pair<const ItemChain*, std::size_t>> expedition_chain(ExpeditionThing thing) {
  for (const auto& chain : plan_chains())
    for (std::size_t i = 0; i < chain.steps.size(); ++i)
      if (chain.steps[i].first == thing) return std::pair{&chain, i};
  return std::nullopt;
}

double plan_expedition(std::int32_t heroism, ExpeditionThing thing, const PlanContext& context) {
  double score = heroism;
  const auto bounty = plan_held_bounty(context);
  if (plan_bounty_asks(bounty, thing)) score += 10;
  if (is_bounty(thing)) {
    // A second bounty, or one with fewer than two encounters remaining, earns nothing beyond its
    // heroism.
    if (bounty || context.remaining < 2) return score;
    if (thing == T::DummyBounty) return score + 8 - 2;
    double value = 0;
    const auto wants = plan_bounty_wants(thing);
    if (!wants.empty()) {
      if (auto found = expedition_chain(wants.front())) {
        const auto& [chain, p] = *found;
        std::size_t missing = 0;
        // Counts the steps up to and including the wanted item that are not held. For the dragon
        // bounty with bait held, 1 is missing, so with 5 remaining the value is 0.7 and the bounty
        // adds 10 * 0.7 - 2 = 5. With nothing held it adds 10 * 0.49 - 2 = 2.9.
        for (std::size_t i = 0; i <= p; ++i)
          if (!plan_held(context, chain->steps[i].first)) ++missing;
        value = context.remaining > missing ? std::pow(0.7, static_cast<double>(missing)) : 0.0;
      }
    }
    return score + 10 * value - 2;
  }
  if (auto found = expedition_chain(thing)) {
    const auto& [chain, p] = *found;
    const std::size_t last = chain->steps.size() - 1;
    // The payoff itself gets no chain bonus, since no later step is left to reach.
    if (p != last) {
      double sum = 0;
      std::size_t n = 0;
      // Free steps come in any order, so the other ones not yet held are still to do, and then the
      // payoff. For Hand with Feet held that is Body and Klaus: sum 30, n 2.
      if (p < chain->free_steps) {
        for (std::size_t i = 0; i < chain->free_steps; ++i) {
          if (i == p || plan_held(context, chain->steps[i].first)) continue;
          sum += chain->steps[i].second;
          ++n;
        }
        sum += chain->steps[last].second;
        n += 1;
      } else {
        for (std::size_t i = p + 1; i <= last; ++i) {
          sum += chain->steps[i].second;
          ++n;
        }
      }
      // The steps still to do must be strictly fewer than the encounters remaining, or the chain
      // adds nothing.
      if (n < context.remaining) {
        double v = sum;
        const T payoff = chain->steps[last].first;
        if (payoff == context.target && context.target_open) v += chain->target_bonus;
        if (plan_bounty_asks(bounty, payoff)) v += 10;
        // Two points are taken off per step still to do, and the rest is discounted by 0.7. A
        // small hurdle has sum -2 + 15 = 13 and n 2, so it adds (13 - 4) * 0.7 = 6.3 without
        // target or bounty.
        score += (v - 2.0 * static_cast<double>(n)) * 0.7;
      }
    }
  }
  for (const auto& slot : context.items) {
    if (!slot || !expedition_chain(*slot)) continue;
    if (thing == T::Cake) score -= 2;
    if (thing == T::CupCake) score -= 1;
    // One held chain item is enough for the deduction; more of them do not add to it.
    break;
  }
  return score;
}

std::size_t choose_encounter_by_plan(
    std::span<const tovik_sf_core::gamestate::ExpeditionEncounter> encounters, const PlanContext& context) {
  // The result is 0 here too, so a caller must check for an empty list before using it as an
  // index.
  if (encounters.empty()) return 0;
  std::size_t best = 0;
  double best_score = plan_expedition(encounters[0].heroism, encounters[0].typ, context);
  for (std::size_t i = 1; i < encounters.size(); ++i) {
    const double score = plan_expedition(encounters[i].heroism, encounters[i].typ, context);
    // Scores carry rounding errors from the factor 0.7, so differences up to 1e-9 count as equal
    // and heroism decides.
    if (score > best_score + 1e-9 ||
        (std::abs(score - best_score) <= 1e-9 && encounters[i].heroism > encounters[best].heroism)) {
      best = i;
      best_score = score;
    }
  }
  return best;
}

}  // namespace tovik_sf_lib::bot::expedition_plan
