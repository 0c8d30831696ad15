/*
 * Weighs a fight against an escape and turns the two doors on offer into scores, with health
 * counted in percent. ld_door_settings copies the configuration into the plain settings that
 * ld_door_scores takes, and ld_door_scores asks ld_fight_or_flee about monster doors when both
 * climb and rechner are on. That path also reads the learned statistics through gelernt_store, so
 * its scores can shift as fights are recorded. A door's score can depend on its neighbour, so the
 * two are scored as a pair.
 */
#include "app/bot/legendary_dungeon/decide.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovik_sf_lib::bot::legendary_dungeon {

namespace {

namespace gs = tovik_sf_core::gamestate;
using tovik_sf_core::command::DoorType;

// Health percent reserved for each floor left before the boss, indexed by ld_band: floors 1 to 25
// use 2, 26 to 50 use 10, 51 to 75 use 11 and later ones 13.
constexpr std::array<std::int64_t, 4> kLdDoorNeedStep = {2, 10, 11, 13};

// Stops at 4294967295: a keep_keys close to that, plus 3, would otherwise wrap to a tiny number
// and make a small key count look plentiful.
std::uint32_t ld_saturating_add(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t sum = std::uint64_t{a} + b;
  return sum > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(sum);
}

}  // namespace

LdFightVerdict ld_fight_or_flee(const LdEstimate& e, double lp) {
  LdFightVerdict v;
  v.lp = lp;
  // The chance of dying falls in a straight line from 1 at low, the upper loss mirrored below the
  // mean, to 0 at kampf_oben. With kampf 10 and kampf_oben 16, low is 4, so lp 10 gives 6 / 12 =
  // 0.5.
  if (e.kampf > 0) {
    const double low = std::max(2 * e.kampf - e.kampf_oben, 0.0);
    if (lp <= low)
      v.tod_kampf = 1;
    else if (lp >= e.kampf_oben || e.kampf_oben <= low)
      v.tod_kampf = 0;
    else
      v.tod_kampf = (e.kampf_oben - lp) / (e.kampf_oben - low);
  }
  // Escape damage has no upper value of its own, so it borrows the fight's ratio of upper to mean,
  // at least 1. With 16 over 10 and flucht_schaden 8, high is 12.8 and low2 is 3.2, so lp 8 gives
  // d = 4.8 / 9.6 = 0.5.
  const double high = std::max(e.kampf_oben / std::max(e.kampf, 1e-9), 1.0) * e.flucht_schaden;
  const double low2 = std::max(2 * e.flucht_schaden - high, 0.0);
  double d = 0;
  if (lp <= low2)
    d = 1;
  else if (lp >= high || high <= low2)
    d = 0;
  else
    d = (high - lp) / (high - low2);
  v.tod_flucht = d * e.flucht_fehl;
  v.schluessel_wert = e.keys < ld_saturating_add(e.keep_keys, 3) ? 0.52 * e.flucht : 0;
  const double fight_loss = std::isnan(lp) ? e.kampf : std::min(e.kampf, lp);
  v.verlust_kampf = lp * v.tod_kampf + fight_loss * (1 - v.tod_kampf);
  // Dividing tod_flucht by flucht_fehl recovers d, so the second term is the damage of a failed
  // escape that is survived; 1e-9 keeps a zero flucht_fehl from dividing by zero.
  v.verlust_flucht = lp * v.tod_flucht + (1 - v.tod_flucht / std::max(e.flucht_fehl, 1e-9)) *
                                             std::min(e.flucht_schaden, lp) * e.flucht_fehl;
  // The key value is credited only for the share of fights survived. An equal loss on both sides
  // means fleeing, because the comparison is strict.
  v.kaempfen = v.verlust_flucht > v.verlust_kampf - (1 - v.tod_kampf) * v.schluessel_wert;
  return v;
}

LdDoorSettings ld_door_settings(const config::BotConfig& c) {
  return LdDoorSettings{c.legendary_dungeon_keep_keys,
                        static_cast<std::uint8_t>(std::min<unsigned>(c.legendary_dungeon_trial_risk, 100)),
                        c.legendary_dungeon_escape_hp_percent,
                        c.legendary_dungeon_take_sacrificial,
                        c.legendary_dungeon_take_cursed,
                        c.legendary_dungeon_take_hungry,
                        c.legendary_dungeon_climb,
                        c.legendary_dungeon_rechner};
}

std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>> ld_door_scores(
    const std::array<gs::Door, 2>& doors, std::uint32_t keys, std::uint32_t share, std::uint32_t floor,
    const LdDoorSettings& s) {
  bool fight_ok = true, climb_ok = true;
  if (s.climb) {
    const auto band = ld_band(floor);
    const bool boss_floor = floor % 25 == 0;
    const std::uint32_t to_boss = boss_floor ? 0 : 25 - floor % 25;
    const std::uint32_t weak = std::min<std::uint32_t>(s.escape_hp_percent, 100);
    if (!s.rechner) {
      if (weak >= share) {
        fight_ok = climb_ok = false;
      } else {
        const std::int64_t margin = std::max<std::int64_t>(std::int64_t{share} - 14, 0);
        // On floor 20 the boss is 5 floors away, so need is 2 * 5 + 22 = 32 and a share of 46 just
        // passes after the 14 held back.
        const std::int64_t need =
            boss_floor ? 22 : std::min<std::int64_t>(kLdDoorNeedStep[band] * to_boss + 22, 100);
        climb_ok = margin >= need;
        fight_ok = keys < ld_saturating_add(s.keep_keys, 3) ? climb_ok : false;
      }
    } else {
      const auto m = gelernt_store().band_means(band);
      const auto boss = gelernt_store().band_means(ld_band(boss_floor ? floor : floor + to_boss)).boss;
      LdEstimate e;
      e.kampf = m.fight;
      e.kampf_oben = m.fight_upper;
      e.flucht_fehl = std::clamp(m.flee_fail, 0.0, 1.0);
      e.flucht_schaden = m.flee_damage;
      e.flucht = e.flucht_schaden * e.flucht_fehl;
      e.boss = boss;
      e.keys = keys;
      e.keep_keys = s.keep_keys;
      const double per_floor = std::isnan(e.kampf) ? e.flucht : std::min(e.kampf, e.flucht);
      const double weg = boss + to_boss * 0.5 * per_floor;
      if (share <= weak) {
        fight_ok = climb_ok = false;
      } else {
        const double lp = share;
        fight_ok = ld_fight_or_flee(e, lp).kaempfen;
        // While health covers the way to the boss, it must still do so after a bad fight: with weg
        // 40 and kampf_oben 10, lp 50 passes and 45 does not. Below weg it need only exceed a bad
        // fight plus one failed escape.
        climb_ok = lp >= weg ? lp - e.kampf_oben >= weg : lp - e.kampf_oben > e.flucht_schaden;
      }
    }
  }
  const bool desperate = share < 25 && s.climb;
  const auto score = [&](const gs::Door& door, const gs::Door& other) -> std::optional<std::int32_t> {
    // An unwanted door type still gets its score when the other door is no real alternative, being
    // of the same type or blocked.
    const auto allowed = [&](bool setting) {
      return setting || other.typ == door.typ || other.typ == DoorType::Blocked;
    };
    switch (door.typ) {
      case DoorType::Monster1:
      case DoorType::Monster2:
      case DoorType::Monster3:
        return fight_ok ? 50 : 22;
      case DoorType::Boss1:
      case DoorType::Boss2:
        return 100;
      case DoorType::Blocked:
        return std::nullopt;
      case DoorType::MysteryDoor:
        return 25;
      case DoorType::LockedDoor:
        // Nearly dead and climbing waives only the keys kept back: a door needs its keys.
        if (keys >= 1 && (keys - 1 >= s.keep_keys || desperate)) return 40;
        return std::nullopt;
      case DoorType::OpenDoor:
        return 30;
      case DoorType::EpicDoor:
        if (keys >= 1) return 90;
        return std::nullopt;
      case DoorType::DoubleLockedDoor:
        if (keys >= 2 && (keys - 2 >= s.keep_keys || desperate)) return 35;
        return std::nullopt;
      case DoorType::GoldenDoor:
        return 60;
      case DoorType::SacrificialDoor:
        if (allowed(s.take_sacrificial)) return 10;
        return std::nullopt;
      case DoorType::CursedDoor:
        if (allowed(s.take_cursed)) return 1;
        return std::nullopt;
      case DoorType::KeyMasterShop:
        return 70;
      case DoorType::BlessingDoor:
        return climb_ok ? 80 : 22;
      case DoorType::Wheel:
        return 20;
      case DoorType::Wood:
      case DoorType::Stone:
      case DoorType::Souls:
      case DoorType::Metal:
      case DoorType::Arcane:
      case DoorType::QuicksandGlasses:
        if (allowed(s.take_hungry)) return 8;
        return std::nullopt;
      case DoorType::TrialRoom1:
      case DoorType::TrialRoom2:
      case DoorType::TrialRoom3:
      case DoorType::TrialRoom4:
      case DoorType::TrialRoom5: {
        const auto k = static_cast<std::int64_t>(door.typ) - static_cast<std::int64_t>(DoorType::TrialRoom1);
        // At risk 50 and k 2 the limit is 170 - 100 - 20 = 50: a share of 49 scores 20 and 50
        // scores 55. The ends 0 and 100 ignore health altogether.
        const std::int64_t risk = std::min<std::uint8_t>(s.trial_risk, 100);
        if (risk == 0) return 20;
        if (risk == 100) return 55;
        return std::int64_t{share} < 170 - 2 * risk - 10 * k ? 20 : 55;
      }
      case DoorType::TrialRoomExit:
        return 45;
      default:
        return 28;
    }
  };
  const auto trapped = [](const gs::Door& door, std::optional<std::int32_t> value) {
    // A trap lowers a score but never removes it, so a cursed door can end at 1 - 15 = -14; a door
    // without a score stays without one.
    if (value && door.trap) *value -= 15;
    return value;
  };
  return {trapped(doors[0], score(doors[0], doors[1])), trapped(doors[1], score(doors[1], doors[0]))};
}

}  // namespace tovik_sf_lib::bot::legendary_dungeon
