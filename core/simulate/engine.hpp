#pragma once
// The fight engine: plays duels turn by turn by the class rules and fights whole battles of two
// sides many times, each battle on its own stream seeded from the calling thread's generator.

#include <cstdint>
#include <span>

#include "core/simulate/fight_rng.hpp"
#include "core/simulate/fighter.hpp"

namespace tovik_sf_core::simulate {

// Sees every damage roll that becomes a blow, with the damage the blow deals (after the class
// factors) and whether the roll was a critical hit. Used by the battle log; the plain fight loop
// runs without one.
class BlowObserver {
 public:
  virtual ~BlowObserver() = default;
  virtual void on_blow(double damage, bool critical) = 0;
};

// Fights `iterations` battles of the left side against the right side and counts the left side's
// wins. Sides fight in list order. `pvp` adds the gladiator term to critical multipliers.
SimOutcome simulate_fight(std::span<const BattleFighter> left, std::span<const BattleFighter> right,
                          std::uint32_t iterations, bool pvp);

// The attacker's whole turn by its class; true when the defender died.
bool attack(FighterState& attacker, FighterState& defender, std::uint32_t& round, FightRng& rng);
bool attack(FighterState& attacker, FighterState& defender, std::uint32_t& round, FightRng& rng,
            BlowObserver& observer);

// One ordinary blow: round + 1, hit check, ordinary roll, take_hit.
bool plain_attack(FighterState& attacker, FighterState& defender, std::uint32_t& round, FightRng& rng);

// False when the defender evades or blocks the blow.
bool hit_lands(FighterState& defender, FightRng& rng);

// True when the defender died of this damage.
bool take_hit(FighterState& defender, std::uint32_t& round, FightRng& rng, double damage);

// The Necromancer's minion acts; true when the defender died.
bool minion_attack(FighterState& attacker, FighterState& defender, std::uint32_t& round, FightRng& rng);

// One damage roll with round scaling and critical hit, from the state's values or the given ones.
double roll_damage(const FighterState& state, std::uint32_t n, FightRng& rng);
double roll_damage_with(std::uint32_t n, FightRng& rng, double min, double max, double crit_chance,
                        double crit_multiplier);

// The Berserker frenzy check before a turn; true when the turn is skipped.
bool frenzy_skips_turn(const FighterState& attacker, FighterState& defender, FightRng& rng);

}  // namespace tovik_sf_core::simulate
