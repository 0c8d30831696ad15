/*
 * Turns duels into battles and battles into a win ratio. simulate_fight seeds a fresh stream for
 * each battle, then either plays a single duel itself, when both sides hold one fighter, or hands
 * the battle to fight_battle, which keeps the survivor of a duel and brings in the loser's
 * successor. Both paths end in fight_duel from the rule templates, and both stop the run at the
 * first broken result. MatchupCache carries starting states from battle to battle within one call.
 */
#include "core/simulate/engine.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/simulate/constants.hpp"
#include "core/simulate/engine_rules.hpp"

namespace tovik_sf_core::simulate {
namespace {

using namespace rules;

// Passes the templates' statically bound blow calls on to a virtual BlowObserver. It holds a
// reference, so the observer must outlive the call it is used in.
struct VirtualObserver {
  BlowObserver& target;
  void on_blow(double damage, bool critical) { target.on_blow(damage, critical); }
};

enum class BattleEnd { LeftWon, RightWon, Broken };

// States for each (fighter, opponent) pair of one simulation, keyed by the pair's positions in the
// sides so that two fighters can never share an entry.
class MatchupCache {
 public:
  // Finds the pair's fresh state by a scan of the filled entries and builds it on first use. Once
  // the table is full the result sits in overflow_, which the next miss overwrites, so a caller
  // must copy or use the reference before asking again, as fight_battle does.
  const FighterState& get(std::uint64_t key, const BattleFighter& fighter, const BattleFighter& opponent,
                          bool pvp) {
    for (std::size_t i = 0; i < size_; ++i) {
      if (keys_[i] == key) return states_[i];
    }
    if (size_ < kMatchupCacheLimit) {
      keys_[size_] = key;
      states_[size_] = FighterState::make(fighter, opponent, pvp);
      return states_[size_++];
    }
    overflow_ = FighterState::make(fighter, opponent, pvp);
    return overflow_;
  }

 private:
  std::array<std::uint64_t, kMatchupCacheLimit> keys_{};
  std::array<FighterState, kMatchupCacheLimit> states_{};
  FighterState overflow_{};
  std::size_t size_ = 0;
};

// `ls` and `rs` are the sides' current states, handed in so a battle does not pay for clearing them.
BattleEnd fight_battle(std::span<const BattleFighter> left, std::span<const BattleFighter> right, bool pvp,
                       MatchupCache& cache, FightRng& rng, FighterState& ls, FighterState& rs) {
  // Cache keys: the side in bit 0, the fighter's position above it, the opponent's in the high half.
  auto left_key = [](std::uint64_t l, std::uint64_t r) { return (r << 32) | (l << 1); };
  // Bit 0 keeps the two views of a pairing apart: left fighter 1 against right fighter 2 is (2 <<
  // 32) | 2 from the left and (1 << 32) | 5 from the right.
  auto right_key = [](std::uint64_t r, std::uint64_t l) { return (l << 32) | (r << 1) | 1u; };
  bool have_left = false;
  bool have_right = false;
  // li and ri count the fighters brought in so far, so the one now fighting stands at li - 1 or ri
  // - 1.
  std::size_t li = 0;
  std::size_t ri = 0;
  std::uint32_t duels = 0;
  for (;;) {
    bool left_new = false;
    bool right_new = false;
    if (!have_left) {
      if (li == left.size()) return BattleEnd::RightWon;
      ++li;
      left_new = true;
    }
    if (!have_right) {
      if (ri == right.size()) return BattleEnd::LeftWon;
      ++ri;
      right_new = true;
    }
    const BattleFighter& lf = left[li - 1];
    const BattleFighter& rf = right[ri - 1];
    if (left_new && right_new) {
      // Copied, so that the duel's damage and counters stay out of the cached states.
      ls = cache.get(left_key(li - 1, ri - 1), lf, rf, pvp);
      rs = cache.get(right_key(ri - 1, li - 1), rf, lf, pvp);
    } else if (left_new) {
      // The survivor keeps its health and counters; its opponent-dependent fields come from the
      // cached fresh state of the same pairing.
      rs.refresh_from(cache.get(right_key(ri - 1, li - 1), rf, lf, pvp));
      ls = cache.get(left_key(li - 1, ri - 1), lf, rf, pvp);
    } else {
      ls.refresh_from(cache.get(left_key(li - 1, ri - 1), lf, rf, pvp));
      rs = cache.get(right_key(ri - 1, li - 1), rf, lf, pvp);
    }
    have_left = have_right = true;

    bool left_opens;
    if (ls.first_strike != rs.first_strike) {
      left_opens = ls.first_strike;
    } else {
      left_opens = rng.coin() == 0;
    }
    NoObserver obs;
    const DuelEnd end = left_opens ? fight_duel(ls, rs, rng, obs) : fight_duel(rs, ls, rng, obs);
    if (end == DuelEnd::Broken) return BattleEnd::Broken;
    // The duel's result is relative to the opener: when the right side opened and OtherWon comes
    // back, both comparisons are false and the left side has won.
    const bool left_won = (end == DuelEnd::OpenerWon) == left_opens;
    if (left_won) {
      have_right = false;
    } else {
      have_left = false;
    }
    // The limit is tested before the loop looks for a successor, so a battle that reaches its
    // 500th duel counts as broken even if that duel beat a side's last fighter.
    if (++duels >= kMaxDuelsPerBattle) return BattleEnd::Broken;
  }
}

}  // namespace

SimOutcome simulate_fight(std::span<const BattleFighter> left, std::span<const BattleFighter> right,
                          std::uint32_t iterations, bool pvp) {
  SimOutcome out;
  if (left.empty() || right.empty() || iterations == 0) return out;
  MatchupCache cache;
  FighterState ls;
  FighterState rs;
  // The thread generator stepped locally: one output per battle, written back once.
  FightRng generator(thread_state());
  if (left.size() == 1 && right.size() == 1) {
    // One fighter a side (the arena): every battle is one duel between the same two fresh states,
    // which the general driver would take from the cache each time.
    const FighterState fresh_left = FighterState::make(left[0], right[0], pvp);
    const FighterState fresh_right = FighterState::make(right[0], left[0], pvp);
    // The flags are the same for every battle of the run, so they are compared once. A coin is
    // drawn only when they are equal, ahead of the duel's own draws, as in fight_battle.
    const bool fixed_opener = fresh_left.first_strike != fresh_right.first_strike;
    for (std::uint32_t i = 0; i < iterations; ++i) {
      FightRng rng(generator.next());
      const bool left_opens = fixed_opener ? fresh_left.first_strike : rng.coin() == 0;
      ls = fresh_left;
      rs = fresh_right;
      NoObserver obs;
      const DuelEnd end = left_opens ? fight_duel(ls, rs, rng, obs) : fight_duel(rs, ls, rng, obs);
      if (end == DuelEnd::Broken) break;
      ++out.fights;
      if ((end == DuelEnd::OpenerWon) == left_opens) ++out.wins;
    }
    // Runs after an early break too, so the next call on this thread goes on with the seed after
    // the last one drawn here.
    set_thread_state(generator.state);
    out.win_ratio = out.fights == 0 ? 0.0 : static_cast<double>(out.wins) / static_cast<double>(out.fights);
    return out;
  }
  for (std::uint32_t i = 0; i < iterations; ++i) {
    FightRng rng(generator.next());
    const BattleEnd end = fight_battle(left, right, pvp, cache, rng, ls, rs);
    if (end == BattleEnd::Broken) break;
    ++out.fights;
    if (end == BattleEnd::LeftWon) ++out.wins;
  }
  set_thread_state(generator.state);
  out.win_ratio = out.fights == 0 ? 0.0 : static_cast<double>(out.wins) / static_cast<double>(out.fights);
  return out;
}

bool attack(FighterState& attacker, FighterState& defender, std::uint32_t& round, FightRng& rng) {
  NoObserver obs;
  return attack_impl(attacker, defender, round, rng, obs);
}

bool attack(FighterState& attacker, FighterState& defender, std::uint32_t& round, FightRng& rng,
            BlowObserver& observer) {
  VirtualObserver obs{observer};
  return attack_impl(attacker, defender, round, rng, obs);
}

// Ignores the attacker's class rules, while the defender's class still decides evasion and how the
// damage is taken.
bool plain_attack(FighterState& attacker, FighterState& defender, std::uint32_t& round, FightRng& rng) {
  NoObserver obs;
  return plain_impl(attacker, defender, round, rng, obs);
}

// Not a pure query: it may draw from the stream, and a Druid's evasion sets rage_ready.
bool hit_lands(FighterState& defender, FightRng& rng) {
  return hit_lands_impl(defender, rng);
}

bool take_hit(FighterState& defender, std::uint32_t& round, FightRng& rng, double damage) {
  return take_hit_impl(defender, round, rng, damage);
}

bool minion_attack(FighterState& attacker, FighterState& defender, std::uint32_t& round, FightRng& rng) {
  NoObserver obs;
  return minion_impl(attacker, defender, round, rng, obs);
}

double roll_damage(const FighterState& state, std::uint32_t n, FightRng& rng) {
  return roll_state(state, n, rng).damage;
}

double roll_damage_with(std::uint32_t n, FightRng& rng, double min, double max, double crit_chance,
                        double crit_multiplier) {
  return roll(n, rng, min, max, crit_chance, crit_multiplier).damage;
}

bool frenzy_skips_turn(const FighterState& attacker, FighterState& defender, FightRng& rng) {
  return frenzy_skips(attacker, defender, rng);
}

}  // namespace tovik_sf_core::simulate
