#include "core/simulate/engine.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/simulate/constants.hpp"

namespace tovik_sf_core::simulate {
namespace {

// The plain fight loop's observer: every call vanishes when inlined.
struct NoObserver {
  void on_blow(double, bool) {}
};

struct VirtualObserver {
  BlowObserver& target;
  void on_blow(double damage, bool critical) { target.on_blow(damage, critical); }
};

struct Roll {
  double damage;
  bool critical;
};

inline Roll roll(std::uint32_t n, FightRng& rng, double lo, double hi, double chance, double multiplier) {
  const double r1 = rng.unit();
  const double r2 = rng.unit();
  // (n - 1) in doubles: a blow at round 0 scales by 5/6.
  double damage = (lo + (hi + 1 - lo) * r1) * ((static_cast<double>(n) - 1) * kRoundScale + 1);
  const bool critical = r2 < chance;
  if (critical) damage *= multiplier;
  return {damage, critical};
}

inline Roll roll_state(const FighterState& s, std::uint32_t n, FightRng& rng) {
  return roll(n, rng, s.damage_min, s.damage_max, s.crit_chance, s.crit_multiplier);
}

inline bool default_take_hit(FighterState& d, double damage) {
  d.health -= damage;
  return d.health <= 0;
}

inline bool take_hit_impl(FighterState& d, std::uint32_t& round, FightRng& rng, double damage) {
  switch (d.fighter_class) {
    case Class::DemonHunter: {
      d.health -= damage;
      if (d.health > 0) return false;
      if (d.opponent_is_mage) return true;
      std::uint32_t& revives = d.class_state.demon_hunter.revives;
      const double chance = static_cast<double>(revives) * -0.11 + 0.44;
      if (chance <= 0) return true;
      if (rng.unit() >= chance) return true;
      d.health = std::fmax(0.9 - 0.1 * static_cast<double>(revives), 0.1) * d.max_health;
      ++round;
      ++revives;
      return false;
    }
    case Class::Paladin: {
      const PaladinState& p = d.class_state.paladin;
      if (p.stance == 2) {
        const double reduction = p.armor_reduction;
        damage *= (1 - std::fmin(reduction, kPaladinStanceTwoArmorCap)) / (1 - reduction);
      } else if (p.stance == 1 && !d.opponent_is_mage) {
        if (rng.percent() < 50) {
          const double missing = std::fmax(d.max_health - d.health, 0.0);
          d.health += std::fmin(missing, 0.3 * damage);
          return false;
        }
      }
      return default_take_hit(d, damage);
    }
    case Class::Bloodweaver: {
      d.health -= damage;
      if (d.health > 0) return false;
      BloodweaverState& b = d.class_state.bloodweaver;
      if (b.revived || d.opponent_is_mage) return true;
      d.health = std::fmin(0.4 + 0.1 * static_cast<double>(b.blood_strikes), 1.0) * d.max_health;
      b.revived = true;
      b.primed = false;
      b.blood_strikes = 0;
      return false;
    }
    default:
      return default_take_hit(d, damage);
  }
}

inline bool hit_lands_impl(FighterState& d, FightRng& rng) {
  switch (d.fighter_class) {
    case Class::Warrior:
      return !(static_cast<std::int32_t>(rng.percent()) < d.class_state.warrior.block_chance);
    case Class::Scout:
    case Class::Assassin:
      return rng.coin() == 0;
    case Class::Druid: {
      DruidState& s = d.class_state.druid;
      if (s.raging) return true;
      if (rng.percent() < 35) {
        s.rage_ready = true;
        return false;
      }
      return true;
    }
    case Class::Paladin:
      switch (d.class_state.paladin.stance) {
        case 1:
          return true;
        case 2:
          return !(rng.percent() < 25);
        default:
          return !(rng.percent() < 30);
      }
    case Class::Necromancer:
      if (d.class_state.necromancer.minion == 2 && !d.opponent_is_mage) return !(rng.percent() < 25);
      return true;
    case Class::PlagueDoctor: {
      const std::uint64_t dose = d.class_state.plague_doctor.dose_turns;
      const std::uint32_t threshold = dose >= 4 ? 20 : 20 + 15 * static_cast<std::uint32_t>(dose);
      return !(rng.percent() < threshold);
    }
    case Class::Bloodweaver:
      if (d.class_state.bloodweaver.revived && !d.opponent_is_mage) return !(rng.percent() < 30);
      return true;
    case Class::Mage:
    case Class::BattleMage:
    case Class::Berserker:
    case Class::DemonHunter:
    case Class::Bard:
      return true;
  }
  return true;
}

template <class Obs>
inline bool deal(FighterState& d, std::uint32_t& round, FightRng& rng, Obs& obs, double damage,
                 bool critical) {
  obs.on_blow(damage, critical);
  return take_hit_impl(d, round, rng, damage);
}

template <class Obs>
inline bool plain_impl(FighterState& a, FighterState& d, std::uint32_t& round, FightRng& rng, Obs& obs) {
  const std::uint32_t n = ++round;
  if (!hit_lands_impl(d, rng)) return false;
  const Roll r = roll_state(a, n, rng);
  return deal(d, round, rng, obs, r.damage, r.critical);
}

template <class Obs>
bool minion_impl(FighterState& a, FighterState& d, std::uint32_t& round, FightRng& rng, Obs& obs) {
  if (a.fighter_class != Class::Necromancer) return false;
  NecromancerState& s = a.class_state.necromancer;
  if (s.minion == kNoMinion) return false;
  const std::uint8_t kind = s.minion;
  const std::uint32_t n = ++round;
  --s.minion_turns;
  bool left = false;
  if (s.minion_turns == 0) {
    if (kind == 0 && s.minion_extended <= 0 && rng.coin() == 0) {
      s.minion_turns = 1;
      ++s.minion_extended;
    } else {
      s.minion = kNoMinion;
      s.minion_extended = 0;
      left = true;
    }
  }
  if (!hit_lands_impl(d, rng)) return false;
  double chance = a.crit_chance;
  double multiplier = a.crit_multiplier;
  if (kind == 1) {
    chance = std::fmin(chance + 0.1, 0.6);
    multiplier = multiplier * 0.5 * 2.5;
  }
  const Roll r = roll(n, rng, a.damage_min, a.damage_max, chance, multiplier);
  const double f = s.matchup_factor;
  double factor = 1.0;
  if (left) {
    factor = 0;
  } else if (kind == 0) {
    factor = (0.25 + f) / f;
  } else if (kind == 1) {
    factor = (1.0 + f) / f;
  }
  return deal(d, round, rng, obs, r.damage * factor, r.critical);
}

template <class Obs>
bool attack_impl(FighterState& a, FighterState& d, std::uint32_t& round, FightRng& rng, Obs& obs) {
  const bool against_mage = d.fighter_class == Class::Mage;
  switch (a.fighter_class) {
    case Class::Warrior:
    case Class::Scout:
    case Class::BattleMage:
    case Class::Berserker:
    case Class::DemonHunter:
      return plain_impl(a, d, round, rng, obs);

    case Class::Mage: {
      const Roll r = roll_state(a, round, rng);
      return deal(d, round, rng, obs, r.damage, r.critical);
    }

    case Class::Assassin: {
      std::uint32_t n = ++round;
      if (hit_lands_impl(d, rng)) {
        const Roll r = roll_state(a, n, rng);
        if (deal(d, round, rng, obs, r.damage, r.critical)) return true;
      }
      n = ++round;
      if (hit_lands_impl(d, rng)) {
        const AssassinState& s = a.class_state.assassin;
        const Roll r = roll(n, rng, s.second_min, s.second_max, a.crit_chance, a.crit_multiplier);
        return deal(d, round, rng, obs, r.damage, r.critical);
      }
      return false;
    }

    case Class::Paladin: {
      if (against_mage) return plain_impl(a, d, round, rng, obs);
      PaladinState& s = a.class_state.paladin;
      const std::uint32_t n = ++round;
      if (rng.coin() == 0) s.stance = static_cast<std::uint8_t>((s.stance + 1) % 3);
      if (!hit_lands_impl(d, rng)) return false;
      const Roll r = roll_state(a, n, rng);
      return deal(d, round, rng, obs, r.damage * kPaladinStanceFactors[s.stance], r.critical);
    }

    case Class::Druid: {
      if (against_mage) return plain_impl(a, d, round, rng, obs);
      DruidState& s = a.class_state.druid;
      if (s.rage_ready) {
        s.raging = true;
        s.rage_ready = false;
        const std::uint32_t n = ++round;
        if (!hit_lands_impl(d, rng)) return false;
        const Roll r =
            roll(n, rng, a.damage_min, a.damage_max, s.rage_crit_chance, a.crit_multiplier * 6 * 0.5);
        return deal(d, round, rng, obs, r.damage, r.critical);
      }
      s.raging = false;
      if (rng.unit() >= s.swoop_chance) return plain_impl(a, d, round, rng, obs);
      const std::uint32_t n = ++round;
      s.swoop_chance = std::fmin(s.swoop_chance + kDruidSwoopStep, kDruidSwoopCap);
      if (hit_lands_impl(d, rng)) {
        const Roll r = roll_state(a, n, rng);
        if (deal(d, round, rng, obs, r.damage * s.swoop_factor, r.critical)) return true;
      }
      return plain_impl(a, d, round, rng, obs);
    }

    case Class::Bard: {
      if (against_mage) return plain_impl(a, d, round, rng, obs);
      BardState& s = a.class_state.bard;
      if (s.song_turns <= 0 && s.turns_to_next_song <= 0) {
        const BardSong& song = kBardSongs[rng.one_of_four()];
        s.song_factor = song.factor;
        s.song_turns = song.turns;
        s.turns_to_next_song = kBardSongPause;
      } else if (s.song_turns == 0) {
        s.song_factor = 1.0;
      }
      --s.song_turns;
      --s.turns_to_next_song;
      if (!hit_lands_impl(d, rng)) return false;
      const Roll r = roll_state(a, round, rng);
      return deal(d, round, rng, obs, r.damage * s.song_factor, r.critical);
    }

    case Class::Necromancer: {
      if (against_mage) return plain_impl(a, d, round, rng, obs);
      NecromancerState& s = a.class_state.necromancer;
      const std::uint32_t n = ++round;
      if (s.minion == kNoMinion && rng.coin() == 0) {
        const std::uint32_t kind = rng.one_of_three();
        s.minion = static_cast<std::uint8_t>(kind);
        s.minion_turns = kMinionTurns[kind];
        return minion_impl(a, d, round, rng, obs);
      }
      if (hit_lands_impl(d, rng)) {
        const Roll r = roll_state(a, n, rng);
        if (deal(d, round, rng, obs, r.damage, r.critical)) return true;
      }
      return minion_impl(a, d, round, rng, obs);
    }

    case Class::PlagueDoctor: {
      if (against_mage) return plain_impl(a, d, round, rng, obs);
      PlagueDoctorState& s = a.class_state.plague_doctor;
      if (s.dose_turns == 0) {
        if (rng.coin() == 1) return plain_impl(a, d, round, rng, obs);
        const std::uint32_t n = ++round;
        if (!hit_lands_impl(d, rng)) return false;
        s.dose_turns = 3;
        const Roll r = roll_state(a, n, rng);
        return deal(d, round, rng, obs, r.damage * s.dose_factors[2], r.critical);
      }
      const std::uint64_t k = std::min<std::uint64_t>(s.dose_turns, 3);
      const std::uint32_t n = ++round;
      s.dose_turns = k - 1;
      const Roll r = roll_state(a, n, rng);
      const double damage = r.damage * s.dose_factors[k - 1];
      bool dead;
      if (d.fighter_class == Class::Paladin) {
        // The dose works past the Paladin's stance.
        obs.on_blow(damage, r.critical);
        dead = default_take_hit(d, damage);
      } else {
        dead = deal(d, round, rng, obs, damage, r.critical);
      }
      if (dead) return true;
      return plain_impl(a, d, round, rng, obs);
    }

    case Class::Bloodweaver: {
      if (against_mage) return plain_impl(a, d, round, rng, obs);
      BloodweaverState& s = a.class_state.bloodweaver;
      if (s.revived) {
        if (rng.coin() == 1) return plain_impl(a, d, round, rng, obs);
        const std::uint32_t n = ++round;
        if (!hit_lands_impl(d, rng)) return false;
        const Roll r = roll_state(a, n, rng);
        return deal(d, round, rng, obs, r.damage * 2.1, r.critical);
      }
      if (!s.primed && rng.unit() >= 0.3) return plain_impl(a, d, round, rng, obs);
      s.primed = false;
      s.blood_strikes = static_cast<std::uint8_t>(std::min(s.blood_strikes + 1, 3));
      a.health = a.health + a.health * -0.1;
      const std::uint32_t n = ++round;
      if (hit_lands_impl(d, rng)) {
        const Roll r = roll_state(a, n, rng);
        if (deal(d, round, rng, obs, r.damage * 1.5, r.critical)) return true;
      }
      return plain_impl(a, d, round, rng, obs);
    }
  }
  return false;
}

inline bool frenzy_skips(const FighterState& a, FighterState& d, FightRng& rng) {
  if (d.fighter_class != Class::Berserker || a.fighter_class == Class::Mage) return false;
  std::uint32_t& frenzy = d.class_state.berserker.frenzy;
  if (frenzy >= kBerserkerFrenzyCap || rng.coin() == 1) {
    frenzy = 0;
    return false;
  }
  ++frenzy;
  return true;
}

// States for each (fighter, opponent) pair of one simulation, keyed by the pair's positions in the
// sides so that two fighters can never share an entry.
class MatchupCache {
 public:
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

enum class BattleEnd { LeftWon, RightWon, Broken };
enum class DuelEnd { OpenerWon, OtherWon, Broken };

// One duel from the opening fireballs to a death, or broken at the pass limit.

DuelEnd fight_duel(FighterState& opener, FighterState& other, FightRng& rng) {
  NoObserver obs;
  std::uint32_t round = 0;
  if (opener.fighter_class == Class::BattleMage) {
    round = 1;
    if (take_hit_impl(other, round, rng, opener.class_state.battle_mage.fireball)) return DuelEnd::OpenerWon;
  }
  if (other.fighter_class == Class::BattleMage) {
    ++round;
    if (take_hit_impl(opener, round, rng, other.class_state.battle_mage.fireball)) return DuelEnd::OtherWon;
  }
  for (std::uint32_t pass = 0; pass < kMaxPassesPerDuel; ++pass) {
    if (!frenzy_skips(opener, other, rng) && attack_impl(opener, other, round, rng, obs)) {
      return DuelEnd::OpenerWon;
    }
    if (!frenzy_skips(other, opener, rng) && attack_impl(other, opener, round, rng, obs)) {
      return DuelEnd::OtherWon;
    }
  }
  return DuelEnd::Broken;
}

BattleEnd fight_battle(std::span<const BattleFighter> left, std::span<const BattleFighter> right, bool pvp,
                       MatchupCache& cache, FightRng& rng) {
  // Cache keys: the side in bit 0, the fighter's position above it, the opponent's in the high half.
  auto left_key = [](std::uint64_t l, std::uint64_t r) { return (r << 32) | (l << 1); };
  auto right_key = [](std::uint64_t r, std::uint64_t l) { return (l << 32) | (r << 1) | 1u; };
  FighterState ls;
  FighterState rs;
  bool have_left = false;
  bool have_right = false;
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
      ls = cache.get(left_key(li - 1, ri - 1), lf, rf, pvp);
      rs = cache.get(right_key(ri - 1, li - 1), rf, lf, pvp);
    } else if (left_new) {
      rs.refresh(rf, lf, pvp);
      ls = cache.get(left_key(li - 1, ri - 1), lf, rf, pvp);
    } else {
      ls.refresh(lf, rf, pvp);
      rs = cache.get(right_key(ri - 1, li - 1), rf, lf, pvp);
    }
    have_left = have_right = true;

    bool left_opens;
    if (ls.first_strike != rs.first_strike) {
      left_opens = ls.first_strike;
    } else {
      left_opens = rng.coin() == 0;
    }
    const DuelEnd end = left_opens ? fight_duel(ls, rs, rng) : fight_duel(rs, ls, rng);
    if (end == DuelEnd::Broken) return BattleEnd::Broken;
    const bool left_won = (end == DuelEnd::OpenerWon) == left_opens;
    if (left_won) {
      have_right = false;
    } else {
      have_left = false;
    }
    if (++duels >= kMaxDuelsPerBattle) return BattleEnd::Broken;
  }
}

}  // namespace

SimOutcome simulate_fight(std::span<const BattleFighter> left, std::span<const BattleFighter> right,
                          std::uint32_t iterations, bool pvp) {
  SimOutcome out;
  if (left.empty() || right.empty() || iterations == 0) return out;
  MatchupCache cache;
  for (std::uint32_t i = 0; i < iterations; ++i) {
    FightRng rng{thread_next()};
    const BattleEnd end = fight_battle(left, right, pvp, cache, rng);
    if (end == BattleEnd::Broken) break;
    ++out.fights;
    if (end == BattleEnd::LeftWon) ++out.wins;
  }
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

bool plain_attack(FighterState& attacker, FighterState& defender, std::uint32_t& round, FightRng& rng) {
  NoObserver obs;
  return plain_impl(attacker, defender, round, rng, obs);
}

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
