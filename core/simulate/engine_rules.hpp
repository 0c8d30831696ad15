/*
 * Plays one duel as a chain of random draws. fight_duel runs fight_duel_steps, which deals the
 * fireballs and then alternates the two fighters' turns; attack_impl picks the turn by the
 * attacker's class, hit_lands_impl applies the defender's evasion, roll makes the damage, and
 * take_hit_impl applies it and may revive the defender. The whole duel shares one round counter
 * and one stream, so adding, dropping or reordering a draw changes the outcome of a given seed.
 */
#pragma once
// The turn rules of the fight engine as templates over the random stream and the blow observer, so
// the plain fight loop compiles without an observer and tests can drive the rules with a scripted
// stream. Included by the engine and its tests only.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "core/simulate/constants.hpp"
#include "core/simulate/fighter.hpp"

namespace tovik_sf_core::simulate::rules {

// The per-blow helpers are forced inline: as calls they cost a third of a turn.
#define TSF_FIGHT_INLINE inline __attribute__((always_inline))

// The plain fight loop's observer: every call vanishes when inlined.
struct NoObserver {
  void on_blow(double, bool) {}
};

struct Roll {
  double damage;
  bool critical;
};

// Takes two draws whatever the chance, so the stream moves on by the same amount for a critical
// and a normal roll. With lo 10, hi 19, r1 0.5 and n 7 the damage is (10 + 10 * 0.5) * 2 = 30, and
// a multiplier of 2 makes a critical 60.
template <class Rng>
TSF_FIGHT_INLINE Roll roll(std::uint32_t n, Rng& rng, double lo, double hi, double chance,
                           double multiplier) {
  const double r1 = rng.unit();
  const double r2 = rng.unit();
  // (n - 1) in doubles: a blow at round 0 scales by 5/6.
  double damage = (lo + (hi + 1 - lo) * r1) * ((static_cast<double>(n) - 1) * kRoundScale + 1);
  const bool critical = r2 < chance;
  // A select, not a branch: the critical draw is a coin flip the predictor cannot learn.
  damage *= critical ? multiplier : 1.0;
  return {damage, critical};
}

template <class Rng>
TSF_FIGHT_INLINE Roll roll_state(const FighterState& s, std::uint32_t n, Rng& rng) {
  return roll(n, rng, s.damage_min, s.damage_max, s.crit_chance, s.crit_multiplier);
}

TSF_FIGHT_INLINE bool default_take_hit(FighterState& d, double damage) {
  d.health -= damage;
  return d.health <= 0;
}

template <class Rng>
TSF_FIGHT_INLINE bool take_hit_impl(FighterState& d, std::uint32_t& round, Rng& rng, double damage) {
  switch (d.fighter_class) {
    case Class::DemonHunter: {
      d.health -= damage;
      if (d.health > 0) return false;
      if (d.opponent_is_mage) return true;
      std::uint32_t& revives = d.class_state.demon_hunter.revives;
      // The chance falls from 0.44 by 0.11 a revival, and the health brought back falls from 90
      // percent of the maximum by 10 points: after two revivals they are 0.22 and 70 percent.
      // After four the chance is 0 and death comes without a draw.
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
        // Trades a factor of 1 - reduction for one with the reduction held to 0.2: at 0.45 the
        // damage grows by 0.8 / 0.55, about 1.45 times; at 0.2 or below it stays as it is.
        damage *= (1 - std::fmin(reduction, kPaladinStanceTwoArmorCap)) / (1 - reduction);
      } else if (p.stance == 1 && !d.opponent_is_mage) {
        // A draw below 50 turns the blow into healing, 30 percent of its damage but not past
        // max_health: a blow of 1000 at 900 of 1000 health restores 100.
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
      // Each blood strike adds a tenth to the health brought back: two give 0.6 of the maximum.
      // attack_impl stops the count at 3, which gives 0.7.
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

// Classes without evasion draw nothing here, so the number of draws in a turn depends on the
// defender's class and state.
template <class Rng>
TSF_FIGHT_INLINE bool hit_lands_impl(FighterState& d, Rng& rng) {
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
      // Evasion by dose_turns: 20 percent at 0, then 35, 50 and 65 at 1, 2 and 3, and 20 again
      // from 4 on.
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

// The observer hears the damage before take_hit_impl treats it, so a blow that a Paladin's stance
// rescales or turns into healing is reported at its incoming value.
template <class Rng, class Obs>
TSF_FIGHT_INLINE bool deal(FighterState& d, std::uint32_t& round, Rng& rng, Obs& obs, double damage,
                           bool critical) {
  obs.on_blow(damage, critical);
  return take_hit_impl(d, round, rng, damage);
}

template <class Rng, class Obs>
TSF_FIGHT_INLINE bool plain_impl(FighterState& a, FighterState& d, std::uint32_t& round, Rng& rng, Obs& obs) {
  const std::uint32_t n = ++round;
  if (!hit_lands_impl(d, rng)) return false;
  const Roll r = roll_state(a, n, rng);
  return deal(d, round, rng, obs, r.damage, r.critical);
}

template <class Rng, class Obs>
TSF_FIGHT_INLINE bool minion_impl(FighterState& a, FighterState& d, std::uint32_t& round, Rng& rng,
                                  Obs& obs) {
  if (a.fighter_class != Class::Necromancer) return false;
  NecromancerState& s = a.class_state.necromancer;
  if (s.minion == kNoMinion) return false;
  const std::uint8_t kind = s.minion;
  const std::uint32_t n = ++round;
  --s.minion_turns;
  bool left = false;
  if (s.minion_turns == 0) {
    // Kind 0 can win one more turn on a coin when its time runs out; minion_extended then rules
    // out a second extension. Otherwise the last call clears the minion, and its roll goes out
    // with factor 0.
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
  // On damage that already carries f, dividing by it swaps f for f plus a bonus: with f at 0.5,
  // kind 0 gives 1.5 and kind 1 gives 3. f must not be 0. Kind 2 keeps 1.0; its gain is the
  // evasion in hit_lands_impl.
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

// Runs one turn, which may hold several blows, and stops as soon as one of them kills. The six
// cases that test against_mage drop their special turn for plain_impl when the defender is a Mage.
template <class Rng, class Obs>
TSF_FIGHT_INLINE bool attack_impl(FighterState& a, FighterState& d, std::uint32_t& round, Rng& rng,
                                  Obs& obs) {
  const bool against_mage = d.fighter_class == Class::Mage;
  switch (a.fighter_class) {
    case Class::Warrior:
    case Class::Scout:
    case Class::BattleMage:
    case Class::Berserker:
    case Class::DemonHunter:
      return plain_impl(a, d, round, rng, obs);

    case Class::Mage: {
      // No hit check and no step of round: the Mage rolls at the count that other actions have
      // reached, which is 0 if nothing has raised it yet.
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
      // The stance moves on before the roll, so this blow already takes the new factor, and the
      // opponent's next blow meets the new stance.
      if (rng.coin() == 0) s.stance = static_cast<std::uint8_t>((s.stance + 1) % 3);
      if (!hit_lands_impl(d, rng)) return false;
      const Roll r = roll_state(a, n, rng);
      return deal(d, round, rng, obs, r.damage * kPaladinStanceFactors[s.stance], r.critical);
    }

    case Class::Druid: {
      if (against_mage) return plain_impl(a, d, round, rng, obs);
      DruidState& s = a.class_state.druid;
      if (s.rage_ready) {
        // raging holds until the Druid's next turn, so the opponent's blows in between cannot be
        // evaded. The rage turn is a single blow whose critical multiplier is tripled.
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
      // The chance grows with the attempt, hit or not: 0.15 becomes 0.2, up to 0.5. A plain blow
      // follows if the swoop does not kill.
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
      // Starting with both counters at 0, a song of 3 turns plays on turns 1 to 3, turn 4 falls
      // back to 1.0, and turn 5 picks the next; a song of 4 turns is followed at once by another.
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
      // The coin is tossed only without a minion. Summoning takes the place of the Necromancer's
      // own blow, and the minion acts at once.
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
        // Set only when the throw lands, it gives three more dose turns: the throw uses
        // dose_factors[2], the next turns use indexes 2, 1 and 0. Those later doses skip the hit
        // check, and a plain blow follows each one that does not kill.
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
      // The strike costs a tenth of the current health, 1000 becoming 900, so the cost alone does
      // not kill.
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

template <class Rng>
TSF_FIGHT_INLINE bool frenzy_skips(const FighterState& a, FighterState& d, Rng& rng) {
  if (d.fighter_class != Class::Berserker || a.fighter_class == Class::Mage) return false;
  std::uint32_t& frenzy = d.class_state.berserker.frenzy;
  // A coin of 0 lets the Berserker cancel the opponent's turn, and it may do so again the next
  // time. After 14 skips in a row the count resets without a coin, which bounds the chain.
  if (frenzy >= kBerserkerFrenzyCap || rng.coin() == 1) {
    frenzy = 0;
    return false;
  }
  ++frenzy;
  return true;
}

enum class DuelEnd { OpenerWon, OtherWon, Broken };

// Classes whose turn is one plain blow, that no frenzy skips and that take a blow without a rule of
// their own.
TSF_FIGHT_INLINE bool is_plain(Class c) {
  // A class added here must fit plain_blow, which knows the evasion of Warrior and Scout and takes
  // all damage through default_take_hit.
  return c == Class::Warrior || c == Class::Scout || c == Class::BattleMage;
}

// plain_impl's blow with only the plain classes' evasion and hit rules: the duel loop of every class
// pair pays for its three class switches a turn, and the arena's common pairings are plain.
template <class Rng, class Obs>
TSF_FIGHT_INLINE bool plain_blow(FighterState& a, FighterState& d, std::uint32_t& round, Rng& rng, Obs& obs) {
  const std::uint32_t n = ++round;
  if (d.fighter_class == Class::Warrior) {
    if (static_cast<std::int32_t>(rng.percent()) < d.class_state.warrior.block_chance) return false;
  } else if (d.fighter_class == Class::Scout) {
    if (rng.coin() != 0) return false;
  }
  const Roll r = roll_state(a, n, rng);
  obs.on_blow(r.damage, r.critical);
  return default_take_hit(d, r.damage);
}

// One duel from the opening fireballs to a death, or broken at the pass limit.

template <class Rng, class Obs>
TSF_FIGHT_INLINE DuelEnd fight_duel_steps(FighterState& opener, FighterState& other, Rng& rng, Obs& obs) {
  std::uint32_t round = 0;
  if (opener.fighter_class == Class::BattleMage) {
    round = 1;
    // A fireball skips the hit check and the observer but goes through take_hit_impl, so a revival
    // can answer it. The opener's comes first and can end the duel before the other side throws.
    if (take_hit_impl(other, round, rng, opener.class_state.battle_mage.fireball)) return DuelEnd::OpenerWon;
  }
  if (other.fighter_class == Class::BattleMage) {
    ++round;
    if (take_hit_impl(opener, round, rng, other.class_state.battle_mage.fireball)) return DuelEnd::OtherWon;
  }
  if (is_plain(opener.fighter_class) && is_plain(other.fighter_class)) {
    // Both sides strike and take plain blows: the same draws in the same order, in a loop of its own.
    for (std::uint32_t pass = 0; pass < kMaxPassesPerDuel; ++pass) {
      if (plain_blow(opener, other, round, rng, obs)) return DuelEnd::OpenerWon;
      if (plain_blow(other, opener, round, rng, obs)) return DuelEnd::OtherWon;
    }
    return DuelEnd::Broken;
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

template <class Rng, class Obs>
DuelEnd fight_duel(FighterState& opener, FighterState& other, Rng& stream, Obs& obs) {
  // A local copy keeps the stream's state in a register for the whole duel.
  Rng rng = stream;
  const DuelEnd end = fight_duel_steps(opener, other, rng, obs);
  // Without this the next duel of the same battle would repeat this one's draws. The fighters are
  // changed in place, so the winner carries its health on.
  stream = rng;
  return end;
}

#undef TSF_FIGHT_INLINE

}  // namespace tovik_sf_core::simulate::rules
