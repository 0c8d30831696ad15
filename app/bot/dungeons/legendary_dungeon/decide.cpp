/*
 * Turns the dungeon's current status into at most one next command, together with the texts and
 * bookkeeping that belong to it. ld_decide first settles the statuses that need no active run,
 * then hands rooms, healing and doors to their own choosers, which weigh health, keys, settings
 * and the cost estimates. The result is an LdAction: ld_command makes it a command, while
 * ld_action_line and debug_text describe it. Side effects tied to a command are queued in
 * run.on_send, so the marks and run records change as the command goes out. An empty result means
 * nothing is to be sent in this pass.
 */
#include "app/bot/dungeons/legendary_dungeon/decide.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/bot/shared/bag_position.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::legendary_dungeon {

namespace {

namespace gs = tovik_sf_core::gamestate;
using tovik_sf_core::command::DoorType;
// 128-bit room for a 64-bit health value times a percentage, which could overflow std::int64_t
// before the division. __extension__ keeps pedantic builds from complaining about the non-standard
// type.
__extension__ typedef __int128 LdWide;

// Health points in percent asked for per floor still to climb to the next boss, indexed by
// ld_band. On floor 45 the band is 1 and the boss 5 floors away, so ld_door_scores asks for 10 * 5
// + 22 = 72.
constexpr std::array<std::int64_t, 4> kLdDoorNeedStep = {2, 10, 11, 13};

// Stops at the maximum instead of wrapping: a huge keep_keys plus 3 would otherwise become a tiny
// number and turn the comparison with the held keys around.
std::uint32_t ld_saturating_add(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t sum = std::uint64_t{a} + b;
  return sum > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(sum);
}

}  // namespace

// Compares the expected loss of fighting with that of fleeing, with lp and the estimate on the
// same scale. Each risk of death falls in a straight line from 1 to 0 across a range centred on
// the mean cost. With kampf 20, kampf_oben 30 and lp 15, the range is 10 to 30 and tod_kampf is
// (30 - 15) / 20 = 0.75.
LdFightVerdict ld_fight_or_flee(const LdEstimate& e, double lp) {
  LdFightVerdict v;
  v.lp = lp;
  // Without a positive mean there is no range to place lp in, so tod_kampf keeps its initial
  // value.
  if (e.kampf > 0) {
    // The lower end mirrors the upper one around the mean and stops at 0, so a wide spread cannot
    // make it negative.
    const double low = std::max(2 * e.kampf - e.kampf_oben, 0.0);
    if (lp <= low)
      v.tod_kampf = 1;
    else if (lp >= e.kampf_oben || e.kampf_oben <= low)
      v.tod_kampf = 0;
    else
      v.tod_kampf = (e.kampf_oben - lp) / (e.kampf_oben - low);
  }
  // No upper bound for flee damage is estimated, so it borrows the fight's ratio of upper to mean:
  // 30 / 20 on a flee damage of 10 gives 15, and low2 becomes 5. The 1e-9 avoids dividing by zero,
  // and the ratio never drops below 1.
  const double high = std::max(e.kampf_oben / std::max(e.kampf, 1e-9), 1.0) * e.flucht_schaden;
  const double low2 = std::max(2 * e.flucht_schaden - high, 0.0);
  double d = 0;
  if (lp <= low2)
    d = 1;
  else if (lp >= high || high <= low2)
    d = 0;
  else
    d = (high - lp) / (high - low2);
  // d is the chance of dying from a failed escape; only the share flucht_fehl of escapes fails, so
  // both are multiplied.
  v.tod_flucht = d * e.flucht_fehl;
  // The key a won fight can bring is given a value only while fewer than keep_keys + 3 are held.
  // With keep_keys 2, the fifth key ends the bonus.
  v.schluessel_wert = e.keys < ld_saturating_add(e.keep_keys, 3) ? 0.52 * e.flucht : 0;
  const double fight_loss = std::isnan(lp) ? e.kampf : std::min(e.kampf, lp);
  v.verlust_kampf = lp * v.tod_kampf + fight_loss * (1 - v.tod_kampf);
  // Dividing tod_flucht by flucht_fehl gives back d, so the second term is the damage of a failed
  // escape that is survived. With lp 50, d 0.5, flucht_fehl 0.4 and damage 10 the loss is 50 * 0.2
  // + 0.5 * 10 * 0.4 = 12. The 1e-9 covers escapes that cannot fail.
  v.verlust_flucht = lp * v.tod_flucht + (1 - v.tod_flucht / std::max(e.flucht_fehl, 1e-9)) *
                                             std::min(e.flucht_schaden, lp) * e.flucht_fehl;
  // The key's value lowers the fight's loss only by the chance of living to collect it. The
  // comparison is strict, so equal losses mean fleeing.
  v.kaempfen = v.verlust_flucht > v.verlust_kampf - (1 - v.tod_kampf) * v.schluessel_wert;
  return v;
}

// Fills LdDoorSettings by position, so the order here must follow its declaration. The trial risk
// is capped at 100 here; the escape percentage is capped later, in ld_door_scores.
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

// Gives each door a score, the higher the better, or none when it should not or cannot be taken.
// Health and keys are judged once for both doors and give fight_ok and climb_ok, which then steer
// the monster and blessing scores. Without the climb setting both stay true and no estimate is
// consulted.
std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>> ld_door_scores(
    const std::array<gs::Door, 2>& doors, std::uint32_t keys, std::uint32_t share, std::uint32_t floor,
    const LdDoorSettings& s) {
  bool fight_ok = true, climb_ok = true;
  if (s.climb) {
    const auto band = ld_band(floor);
    // Bosses stand on multiples of 25: floor 23 has to_boss 2, floor 25 has 0 and floor 26 has 24.
    const bool boss_floor = floor % 25 == 0;
    const std::uint32_t to_boss = boss_floor ? 0 : 25 - floor % 25;
    const std::uint32_t weak = std::min<std::uint32_t>(s.escape_hp_percent, 100);
    if (!s.rechner) {
      // At or below the escape percentage neither a fight nor a blessing door earns its high
      // score.
      if (weak >= share) {
        fight_ok = climb_ok = false;
      } else {
        // Works from fixed needs, without learned numbers. At share 60 on floor 20 the margin is
        // 46 and the need 2 * 5 + 22 = 32, so climbing is fine; on floor 45 the need of 72 takes a
        // share of at least 86. The cap at 100 holds far from the boss, and the lower bound keeps
        // margin from going negative.
        const std::int64_t margin = std::max<std::int64_t>(std::int64_t{share} - 14, 0);
        const std::int64_t need =
            boss_floor ? 22 : std::min<std::int64_t>(kLdDoorNeedStep[band] * to_boss + 22, 100);
        climb_ok = margin >= need;
        // With keep_keys + 3 keys in hand monsters are no longer sought, however healthy the
        // character is; below that the fight follows climb_ok.
        fight_ok = keys < ld_saturating_add(s.keep_keys, 3) ? climb_ok : false;
      }
    } else {
      // The calculator path reads the band's means straight from the learned statistics. This
      // function is given no blessings or curses, so the costs carry no effect of theirs.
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
      // std::min hands back its first argument when a comparison with NaN fails, so a NaN fight
      // cost would spread into weg; the escape cost stands in for it.
      const double per_floor = std::isnan(e.kampf) ? e.flucht : std::min(e.kampf, e.flucht);
      // Expected cost of reaching and beating the boss, charging half of the cheaper way past a
      // monster for each floor. With boss 30, kampf 8, flucht 4 and 6 floors to go it is 30 + 6 *
      // 0.5 * 4 = 42.
      const double weg = boss + to_boss * 0.5 * per_floor;
      if (share <= weak) {
        fight_ok = climb_ok = false;
      } else {
        const double lp = share;
        fight_ok = ld_fight_or_flee(e, lp).kaempfen;
        // With enough health for the whole way, a costly fight must still leave that much; with
        // less, it must only leave more than one failed escape takes. For weg 42, kampf_oben 12
        // and flucht_schaden 10, share 60 passes with 48 >= 42 and share 40 passes with 28 > 10.
        climb_ok = lp >= weg ? lp - e.kampf_oben >= weg : lp - e.kampf_oben > e.flucht_schaden;
      }
    }
  }
  // Below 25 percent while climbing, locked doors may use up the key reserve.
  const bool desperate = share < 25 && s.climb;
  // Scores one door with a view of the other one, since an unwanted type is acceptable when the
  // neighbour offers nothing else. The numbers matter only relative to each other, so changing one
  // can reorder several door types.
  const auto score = [&](const gs::Door& door, const gs::Door& other) -> std::optional<std::int32_t> {
    // A door switched off in the settings still counts when both doors are of that type or the
    // other is blocked. Two cursed doors with take_cursed off therefore score 1 each instead of
    // none.
    const auto allowed = [&](bool setting) {
      return setting || other.typ == door.typ || other.typ == DoorType::Blocked;
    };
    switch (door.typ) {
      case DoorType::Monster1:
      case DoorType::Monster2:
      case DoorType::Monster3:
        // A monster that should be avoided drops to 22, below a mystery door's 25 and an open
        // door's 30 but still above the wheel's 20.
        return fight_ok ? 50 : 22;
      case DoorType::Boss1:
      case DoorType::Boss2:
        // The highest score of all, given without looking at health.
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
        // Only needs one key; the reserve in keep_keys is not held back for this door.
        if (keys >= 1) return 90;
        return std::nullopt;
      case DoorType::DoubleLockedDoor:
        // The test for two keys comes first because keys is unsigned and keys - 2 would wrap. With
        // keep_keys 2 the door needs 4 keys, or 2 when desperate.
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
        // Relies on the five trial rooms having consecutive values in DoorType; k then runs from 0
        // to 4.
        const auto k = static_cast<std::int64_t>(door.typ) - static_cast<std::int64_t>(DoorType::TrialRoom1);
        const std::int64_t risk = std::min<std::uint8_t>(s.trial_risk, 100);
        if (risk == 0) return 20;
        if (risk == 100) return 55;
        // The share needed for the high score falls as the risk setting and the room number rise.
        // Risk 50 in TrialRoom3 gives 170 - 100 - 20 = 50: share 49 scores 20 and share 50 scores
        // 55. Risks 0 and 100 were settled above without regard to health.
        return std::int64_t{share} < 170 - 2 * risk - 10 * k ? 20 : 55;
      }
      case DoorType::TrialRoomExit:
        return 45;
      // Door types not listed land between the mystery door's 25 and the open door's 30.
      default:
        return 28;
    }
  };
  // A trap costs 15 points but does not exclude the door: a trapped boss door falls to 85 and
  // loses to an untrapped epic door at 90. A door without a score stays without one.
  const auto trapped = [](const gs::Door& door, std::optional<std::int32_t> value) {
    if (value && door.trap) *value -= 15;
    return value;
  };
  return {trapped(doors[0], score(doors[0], doors[1])), trapped(doors[1], score(doors[1], doors[0]))};
}

// Returns 0 or 1 and so can index the doors directly. A tie goes to the first door, and so does
// the case where neither has a score.
std::size_t ld_door_choice(
    const std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>>& scores) {
  const std::int32_t first = scores.first ? std::max(*scores.first, -1) : -1;
  return scores.second && first < *scores.second ? 1 : 0;
}

LdDoorPick ld_door_pick(const LegendaryDungeon& ld, const config::BotConfig& config) {
  LdDoorPick pick;
  pick.scores =
      ld_door_scores(ld.doors, ld.keys, ld_health_share(ld), ld.current_floor, ld_door_settings(config));
  pick.position = ld_door_choice(pick.scores);
  return pick;
}

// Whole percent, rounded down: 1999 of 2000 gives 99. A maximum of zero or less, a negative share
// and one too big for 32 bits all give 0, which the callers read as no health.
std::uint32_t ld_share_of(std::int64_t hp, std::int64_t max_hp) {
  if (max_hp <= 0) return 0;
  const LdWide share = static_cast<LdWide>(hp) * 100 / max_hp;
  if (share < 0 || share > std::numeric_limits<std::uint32_t>::max()) return 0;
  return static_cast<std::uint32_t>(share);
}

// Multiplies first and divides after, dropping the fraction: 25 percent of 12,345 is 3,086. The
// product is clamped before the division, so an extreme input ends near a hundredth of the 64-bit
// limit instead of wrapping.
std::int64_t ld_percent_of(std::int64_t value, std::int64_t percent) {
  const LdWide product = static_cast<LdWide>(value) * percent;
  return static_cast<std::int64_t>(std::clamp<LdWide>(product, std::numeric_limits<std::int64_t>::min(),
                                                      std::numeric_limits<std::int64_t>::max()) /
                                   100);
}

// Measures ld_effective_health, not current_hp, against the maximum, so door scores, shop picks
// and run records share one notion of health.
std::uint32_t ld_health_share(const LegendaryDungeon& ld) {
  return ld_share_of(ld_effective_health(ld), ld.max_hp);
}

std::uint8_t ld_filled(const std::array<std::optional<gs::DungeonEffect>, 3>& slots) {
  return static_cast<std::uint8_t>(
      std::count_if(slots.begin(), slots.end(), [](const auto& s) { return s.has_value(); }));
}

// --- actions and texts -----------------------------------------------------------------------------

namespace {

namespace cmd = tovik_sf_core::command::cmd;
namespace command = tovik_sf_core::command;
using Kind = LdAction::Kind;
using Status = gs::LegendaryDungeonStatus;

spdlog::logger& ld_decide_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::legendary_dungeon::decide");
  return *logger;
}

// Lines about the course of a run go out under the bookkeeping logger's name, separate from the
// decision lines, so log filters can tell them apart.
spdlog::logger& ld_books_line() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::legendary_dungeon::bookkeeping");
  return *logger;
}

bool ld_boss_room(gs::RoomType t) {
  return t == gs::RoomType::BossRoom || t == gs::RoomType::FinalBossRoom;
}

bool ld_fight_room(gs::RoomType t) {
  return t == gs::RoomType::Generic || ld_boss_room(t) || t == gs::RoomType::Encounter;
}

template <typename T>
bool ld_one_of(T value, std::initializer_list<T> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Tests against the remaining room before adding, so the sum itself cannot wrap.
std::uint32_t ld_add_sat(std::uint32_t a, std::uint32_t b) {
  return b > std::numeric_limits<std::uint32_t>::max() - a ? std::numeric_limits<std::uint32_t>::max()
                                                           : a + b;
}

}  // namespace

// The table is indexed by the enum's value without a bounds check: its order must match
// LdAction::Kind, and a new kind needs an entry here.
std::string_view name_of(LdAction::Kind kind) {
  static constexpr std::array<std::string_view, 16> kNames = {
      "Enter",         "BuyLife",    "TakeItem", "PickGem",       "PickDoor",     "FightMonster",
      "EscapeMonster", "CollectKey", "Interact", "DeclineOffer",  "RoomInteract", "LeaveRoom",
      "BuyBlessing",   "BuyCurse",   "PlayRPC",  "ForcedContinue"};
  return kNames[static_cast<std::size_t>(kind)];
}

std::string debug_text(const LdAction& a) {
  switch (a.kind) {
    case Kind::Enter:
      return fmt::format("Enter({})", command::name_of(a.theme));
    case Kind::BuyLife:
      return fmt::format("BuyLife {{ theme: {}, mushrooms: {} }}", command::name_of(a.theme), a.amount);
    case Kind::TakeItem:
      return fmt::format("TakeItem {{ pos: {}({}), ident: {}/{}/{}/{} }}", command::name_of(a.pos.place),
                         a.pos.position, a.ident.typ, a.ident.full_model_id, a.ident.price,
                         a.ident.mush_price);
    case Kind::PickGem:
      return fmt::format("PickGem({})", command::name_of(a.gem));
    case Kind::PickDoor:
      return fmt::format("PickDoor {{ pos: {}, typ: {} }}", a.door, command::name_of(a.door_type));
    case Kind::BuyBlessing:
    case Kind::BuyCurse:
      return fmt::format("{} {{ effect: {}, keys: {} }}", name_of(a.kind), command::name_of(a.effect),
                         a.amount);
    case Kind::PlayRPC:
      return fmt::format("PlayRPC({})", command::name_of(a.hand));
    default:
      return std::string(name_of(a.kind));
  }
}

// Picks the fields that belong to the kind; amount is mushrooms for BuyLife and keys for
// BuyBlessing and BuyCurse. ForcedContinue leaves the switch and shares the final return, which
// also answers a value outside the enum.
command::Command ld_command(const LdAction& a) {
  switch (a.kind) {
    case Kind::Enter:
      return cmd::LegendaryDungeonEnter{a.theme};
    case Kind::BuyLife:
      return cmd::LegendaryDungeonBuyLife{a.theme, false, a.amount};
    case Kind::TakeItem:
      return cmd::LegendaryDungeonTakeItem{0, a.pos, a.ident};
    case Kind::PickGem:
      return cmd::LegendaryDungeonPickGem{a.gem};
    case Kind::PickDoor:
      return cmd::LegendaryDungeonPickDoor{a.door, a.door_type};
    case Kind::FightMonster:
      return cmd::LegendaryDungeonMonsterFight{};
    case Kind::EscapeMonster:
      return cmd::LegendaryDungeonMonsterEscape{};
    case Kind::CollectKey:
      return cmd::LegendaryDungeonMonsterCollectKey{};
    case Kind::Interact:
      return cmd::LegendaryDungeonEncounterInteract{};
    case Kind::DeclineOffer:
      return cmd::LegendaryDungeonEncounterLeave{};
    case Kind::RoomInteract:
      return cmd::LegendaryDungeonRoomInteract{};
    case Kind::LeaveRoom:
      return cmd::LegendaryDungeonRoomLeave{};
    case Kind::BuyBlessing:
      return cmd::LegendaryDungeonBuyBlessing{a.effect, a.amount};
    case Kind::BuyCurse:
      return cmd::LegendaryDungeonBuyCurse{a.effect, a.amount};
    case Kind::PlayRPC:
      return cmd::LegendaryDungeonPlayRPC{a.hand};
    case Kind::ForcedContinue:
      break;
  }
  return cmd::LegendaryDungeonForcedContinue{};
}

std::string ld_action_line(const LdAction& a) {
  switch (a.kind) {
    case Kind::Enter:
      return fmt::format("Legendary dungeon: entering with theme {}", command::name_of(a.theme));
    case Kind::BuyLife:
      return fmt::format("Legendary dungeon: buying 20 % life for {} mushroom(s)", a.amount);
    case Kind::TakeItem:
      return "Legendary dungeon: taking item";
    case Kind::PickGem:
      return fmt::format("Legendary dungeon: picking gem {}", command::name_of(a.gem));
    case Kind::PickDoor:
      return fmt::format("Legendary dungeon: picking door {} ({})", a.door, command::name_of(a.door_type));
    case Kind::FightMonster:
      return "Legendary dungeon: fighting monster";
    case Kind::EscapeMonster:
      return "Legendary dungeon: escaping monster";
    case Kind::CollectKey:
      return "Legendary dungeon: collecting key from defeated monster";
    case Kind::Interact:
      return "Legendary dungeon: interacting with encounter";
    case Kind::DeclineOffer:
      return "Legendary dungeon: skipping the encounter";
    case Kind::RoomInteract:
      return "Legendary dungeon: using the room";
    case Kind::LeaveRoom:
      return "Legendary dungeon: leaving room";
    case Kind::BuyBlessing:
      return fmt::format("Legendary dungeon: buying blessing {} for {} keys", command::name_of(a.effect),
                         a.amount);
    case Kind::BuyCurse:
      return fmt::format("Legendary dungeon: buying curse {} for {} keys", command::name_of(a.effect),
                         a.amount);
    case Kind::PlayRPC:
      return fmt::format("Legendary dungeon: playing RPC {}", command::name_of(a.hand));
    case Kind::ForcedContinue:
      break;
  }
  return "Legendary dungeon: forced continue";
}

// These are the five statuses ld_decide handles after its check for an active run; the two places
// have to stay in step.
bool ld_has_run(Status::Kind kind) {
  return ld_one_of(kind, {Status::Kind::DoorSelect, Status::Kind::PickGem, Status::Kind::Healing,
                          Status::Kind::Room, Status::Kind::TakeItem});
}

// Only rooms are spelled out by stage, type and encounter; the rest show their numeric value,
// which shifts if the enum is reordered. ld_fingerprint builds on this text.
std::string ld_state_label(const Status& s) {
  if (s.kind == Status::Kind::Room)
    return fmt::format("{}|{}|{}", gs::name_of(s.room_stage), gs::name_of(s.room_type),
                       gs::name_of(s.encounter.kind));
  return fmt::format("Discriminant({})", static_cast<unsigned>(s.kind));
}

// --- the choice ------------------------------------------------------------------------------------

namespace {

// Chooses between fighting and escaping under one of three rules. Without climbing only the escape
// threshold counts: at 30 percent of 5,000 health, 1,501 fights and 1,500 escapes. Climbing
// without the calculator setting asks for fewer than keep_keys + 3 keys and a passing estimate.
// With it, both the threshold and the ld_fight_or_flee verdict must favour the fight.
std::optional<LdAction> ld_monster_decision(const LegendaryDungeon& ld, gs::RoomType t,
                                            const config::BotConfig& c) {
  ld_decide_log().debug("LD: encountered monster {}, HP={}/{}", ld.encounter.monster, ld.current_hp,
                        ld.max_hp);
  const auto est = ld_calculator_estimate(ld, c);
  const auto pct = std::min<std::int64_t>(c.legendary_dungeon_escape_hp_percent, 100);
  const std::int64_t threshold = ld_percent_of(ld.max_hp, pct);
  const auto effective = ld_effective_health(ld);
  bool fight = false;
  if (!c.legendary_dungeon_climb)
    fight = effective > threshold;
  else if (!c.legendary_dungeon_rechner)
    fight = ld.keys < ld_add_sat(c.legendary_dungeon_keep_keys, 3) && ld_may_continue(est);
  else
    fight = effective > threshold && ld_fight_or_flee(est).kaempfen;
  // Boss rooms are fought whatever the rule above said.
  if (fight || ld_boss_room(t)) return LdAction::of(Kind::FightMonster);
  return LdAction::of(Kind::EscapeMonster);
}

// For encounters that have already been interacted with: only the estimate decides here, while the
// key reserve and the escape threshold are not looked at by this function.
std::optional<LdAction> ld_fight_or_escape(const LegendaryDungeon& ld, bool boss,
                                           const config::BotConfig& c) {
  if (boss || ld_may_continue(ld_calculator_estimate(ld, c))) return LdAction::of(Kind::FightMonster);
  return LdAction::of(Kind::EscapeMonster);
}

// Maps the room's stage, type and encounter to one step. The stages Interacted, Special and
// Finished return inside the switch, so the code after it handles a freshly entered room. It only
// reads the run state.
std::optional<LdAction> ld_room_choice(const Status& s, const LegendaryDungeon& ld, const LdRunState& run,
                                       const config::BotConfig& c) {
  using RT = gs::RoomType;
  using E = gs::RoomEncounter::Kind;
  const auto t = s.room_type;
  const auto e = s.encounter.kind;
  const bool boss = ld_boss_room(t);
  switch (s.room_stage) {
    case gs::RoomStatus::Interacted:
      // The first pass with a warrior skeleton tries to collect the key below. A repeat count
      // other than 0 says that nothing visible changed since, so it is then fought or escaped
      // instead of asking for the key again.
      if (e == E::WarriorSkeleton && run.repeat_count != 0) return ld_fight_or_escape(ld, boss, c);
      if (ld_fight_room(t) || ld_one_of(t, {RT::UndeadFiend, RT::Valaraukar, RT::BetaRoom, RT::FlyingTube,
                                            RT::MonsterCat1, RT::MonsterCat2})) {
        if (e == E::MageSkeleton || e == E::MimicChest) return ld_fight_or_escape(ld, boss, c);
        return LdAction::of(Kind::CollectKey);
      }
      if (ld_one_of(t, {RT::PileOfRocks, RT::PileOfWood, RT::SoulBath, RT::ArcaneSplintersCave}))
        return LdAction::of(Kind::CollectKey);
      if (t == RT::Unknown) return LdAction::of(Kind::LeaveRoom);
      return LdAction::of(Kind::ForcedContinue);
    case gs::RoomStatus::Special:
      if (t == RT::Encounter && ld_one_of(e, {E::WarriorSkeleton, E::MageSkeleton, E::MimicChest}))
        return LdAction::of(Kind::CollectKey);
      if (t == RT::RockPaperScissors) {
        auto a = LdAction::of(Kind::PlayRPC);
        a.hand = command::RpsChoice::Rock;
        return a;
      }
      return LdAction::of(Kind::ForcedContinue);
    case gs::RoomStatus::Finished:
      return LdAction::of(Kind::LeaveRoom);
    case gs::RoomStatus::Entered:
      break;
  }
  // For a room type this build does not know, only the encounter is left to go by: a monster is
  // fought without an estimate, and the rest is interacted with.
  if (t == RT::Unknown) return LdAction::of(e == E::Monster ? Kind::FightMonster : Kind::Interact);
  if (ld_fight_room(t)) {
    if (e == E::Monster) return ld_monster_decision(ld, t, c);
    return LdAction::of(Kind::Interact);
  }
  if (ld_one_of(t, {RT::Empty, RT::HoleInTheFloor, RT::TheFloorIsLava, RT::FloodedRoom}))
    return LdAction::of(Kind::ForcedContinue);
  // Buys at most one blessing per pass. The picker gets the health share, the keys, the reserve
  // and the number of blessings held; when it returns nothing, the shop is left.
  if (t == RT::KeyMasterShop) {
    if (c.legendary_dungeon_buy_blessings)
      if (const auto offer = ld_pick_blessing_offer(ld.merchant_offers, ld_health_share(ld), ld.keys,
                                                    c.legendary_dungeon_keep_keys, ld_filled(ld.blessings))) {
        auto a = LdAction::of(Kind::BuyBlessing);
        a.effect = offer->typ;
        a.amount = offer->keys;
        return a;
      }
    return LdAction::of(Kind::LeaveRoom);
  }
  if (t == RT::WheelOfFortune) return LdAction::of(Kind::LeaveRoom);
  if (t == RT::KeyToFailureShop) {
    // Curses are considered only with no keys at all in hand, and only when the setting allows it.
    if (c.legendary_dungeon_buy_curses && ld.keys == 0)
      if (const auto offer = ld_pick_curse_offer(ld.merchant_offers)) {
        auto a = LdAction::of(Kind::BuyCurse);
        a.effect = offer->typ;
        a.amount = offer->keys;
        return a;
      }
    return LdAction::of(Kind::LeaveRoom);
  }
  if (t == RT::Armory) return LdAction::of(Kind::RoomInteract);
  return LdAction::of(Kind::Interact);
}

// "%d.%m. %H:%M"
std::string ld_day_and_time(tovik_sf_core::LocalTime when) {
  // Splits the moment into its date and the time since midnight, so both come from the same local
  // value.
  const auto day = std::chrono::floor<std::chrono::days>(when);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss clock{when - day};
  return fmt::format("{:02}.{:02}. {:02}:{:02}", static_cast<unsigned>(ymd.day()),
                     static_cast<unsigned>(ymd.month()), clock.hours().count(), clock.minutes().count());
}

// Handles one healing pass in two halves: below the target it buys life or waits, and at the
// target it starts a new run if the event allows it. It stores reentry_due in the run state, which
// ld_healing_choice reads afterwards.
std::optional<LdAction> ld_healing_step(const Status& s, const LegendaryDungeon& ld, LdRunState& run,
                                        const config::BotConfig& c, LdDecideEnv& env) {
  const auto& event = env.state.legendary_dungeon;
  const auto plan = ld_healing_plan(s, ld, c, env.state, env.marks, env.guard, run.key, env.now);
  if (s.healing_known) env.marks.healing_notice(run.key, plan.healed);
  run.reentry_due = env.marks.reentry_due(run.key);

  const std::uint8_t theme = ld_theme_byte(event.theme);
  // An unknown healing state counts as not healed, so it can never lead to an Enter.
  if (!s.healing_known || plan.healed < plan.target) {
    if (plan.revive) {
      // Counted when decided, before any answer, so a lost answer can never lead to a second purchase
      // on the budget. A purchase the wait holds is the same decision again and counts nothing.
      auto decided = [&marks = env.marks, key = run.key, plan] {
        ld_decide_log().info("LD: healing with mushrooms (cost={}, {} of {} used this run)", plan.cost,
                             plan.spent,
                             plan.budget == 0 ? std::string("no cap") : fmt::format("{}", plan.budget));
        marks.add_revive_spent(key, plan.cost);
        marks.add_life_bought(key);
      };
      // 254 stands for an event without a theme. Returning here keeps the dereference of
      // event.theme below from touching an empty optional.
      if (theme == 254) {
        decided();
        return std::nullopt;
      }
      // The purchase is booked as the command goes out; the closure holds its own copies of key
      // and plan because it runs after this function has returned.
      run.on_send.push_back(std::move(decided));
      auto a = LdAction::of(Kind::BuyLife);
      a.theme = *event.theme;
      a.amount = plan.cost;
      return a;
    }
    ld_decide_log().debug("LD: healing, waiting for natural recovery (revive not permitted)");
    return std::nullopt;
  }
  if (!run.reentry_due) return std::nullopt;
  // The early line says the run goes back in: it goes with the Enter, or at once when none follows.
  std::function<void()> early;
  if (plan.healed <= 99) {
    run.early_entry = true;
    early = [healed = plan.healed, target = plan.target] {
      ld_decide_log().info("LD: {} % geheilt, Ziel {} % erreicht: wieder hinein, ohne auf 100 % zu warten.",
                           healed, target);
    };
  }
  // Used on the paths that reach the target but send no Enter, so the early line is not lost with
  // the command it would have travelled with.
  const auto no_entry = [&early] {
    if (early) early();
  };
  if (theme == 254) {
    no_entry();
    ld_books_line().info(
        "LD: ausgeheilt, aber das Spiel hat kein Thema fuer dieses Event genannt. Ohne Thema kein neuer "
        "Lauf.");
    return std::nullopt;
  }
  if (theme == 255) {
    no_entry();
    ld_books_line().warn(
        "LD: ausgeheilt, aber das Thema dieses Events kennt dieser Build nicht. Ein geratenes Thema waere "
        "ein geratener "
        "Lauf.");
    return std::nullopt;
  }
  // The end itself already counts as over: an event ending exactly now takes no new run.
  if (event.end && *event.end <= env.now) {
    no_entry();
    ld_books_line().info("LD: ausgeheilt, aber das Event nimmt seit {} keine neuen Laeufe mehr an.",
                         ld_day_and_time(*event.end));
    return std::nullopt;
  }
  // Queued ahead of the closure below, so the log tells of the early return before it tells of the
  // new run.
  if (early) run.on_send.push_back(std::move(early));
  // Going back in gives up the old run: its last open door choice is closed as a death and the run
  // counters are reset for the next one. marks is captured by reference and must outlive the
  // queue, while key and theme name are copies.
  run.on_send.push_back(
      [&marks = env.marks, key = run.key, theme_name = std::string(command::name_of(*event.theme))] {
        ld_runs_store().ld_close_pending_choice(key, true);
        marks.reset_run_counters(key);
        ld_books_line().info(
            "LD: der alte Lauf ist ausgeheilt und kommt nicht zurueck — es wird ein neuer begonnen ({}).",
            theme_name);
      });
  auto a = LdAction::of(Kind::Enter);
  a.theme = *event.theme;
  return a;
}

// The re-entry check is taken in every healing pass; with a command it is taken as that goes out.
std::optional<LdAction> ld_healing_choice(const Status& s, const LegendaryDungeon& ld, LdRunState& run,
                                          const config::BotConfig& c, LdDecideEnv& env) {
  auto action = ld_healing_step(s, ld, run, c, env);
  // Done here, once, because ld_healing_step has many exits; this way those that only wait also
  // take the check when it is due.
  if (run.reentry_due) {
    if (action)
      run.on_send.push_back([&marks = env.marks, key = run.key] { (void)marks.reentry_check(key); });
    else
      (void)env.marks.reentry_check(run.key);
  }
  return action;
}

}  // namespace

// The healed percentage at which a new run may start, from 1 to 100. The first rule that applies
// wins: a refused early entry, then a fixed setting (0 means none), then the event's closing time,
// and last the estimate.
std::uint32_t ld_reentry_target(const LegendaryDungeon& ld, const gs::LegendaryDungeonEvent& event,
                                const config::BotConfig& c, bool early_refused,
                                tovik_sf_core::LocalDateTime now) {
  if (early_refused) return 100;
  if (c.legendary_dungeon_reentry_percent != 0)
    return std::min<std::uint32_t>(c.legendary_dungeon_reentry_percent, 100);
  // With less than 45 minutes of the event left, waiting for more health would risk getting no
  // further run, so 1 percent is enough.
  if (event.end && *event.end > now && *event.end - now < std::chrono::seconds(2'700)) return 1;
  const auto est = ld_calculator_estimate(ld, c);
  // Swaps the boss's mean cost in the way to it for its upper one and adds 5. With boss_oben 45,
  // weg_bis_boss 52 and boss 30 the target is 45 + 22 + 5 = 72.
  return static_cast<std::uint32_t>(
      std::round(std::clamp(est.boss_oben + (est.weg_bis_boss - est.boss) + 5, 1.0, 100.0)));
}

// Gathers the figures for a healing pass and whether life may be bought, without booking a
// purchase. Bought life is added to the reported percentage: 45 reported plus 20 bought gives 65,
// held within 0 to 100.
LdHealingPlan ld_healing_plan(const Status& s, const LegendaryDungeon& ld, const config::BotConfig& c,
                              const gs::GameState& state, LdMarks& marks,
                              mushroom_budget::MushroomGuard& guard, std::string_view key,
                              tovik_sf_core::LocalDateTime now) {
  LdHealingPlan plan;
  const std::int64_t p = s.healing_known ? s.healed_percent : 0;
  plan.healed = static_cast<std::uint8_t>(std::clamp<std::int64_t>(p + marks.life_bought(key), 0, 100));
  plan.target = ld_reentry_target(ld, state.legendary_dungeon, c, marks.early_reentry_refused(key), now);
  plan.cost = ld.heal_quarter_cost;
  plan.budget = c.legendary_dungeon_revive_mushroom_budget;
  plan.spent = marks.revive_spent(key);
  // Life comes in steps of 20 percent, so above 80 part of a purchase would be wasted. A budget of
  // 0 means no cap; otherwise the total may reach it exactly: 20 spent plus 10 fits a budget of
  // 30, plus 11 does not. The saturating sum cannot wrap back under the budget, and the mushroom
  // guard is asked last, once the other conditions hold.
  plan.revive = s.healing_known && plan.healed < plan.target && plan.healed <= 80 && plan.cost > 0 &&
                c.use_mushrooms_legendary &&
                (plan.budget == 0 || ld_add_sat(plan.spent, plan.cost) <= plan.budget) &&
                guard.mushroom_guard(mushroom_budget::mushroom_state_of(state), c, key, plan.cost);
  return plan;
}

// Two passes with the same text count as no progress. Only the label, floor, health and keys go
// in, so a change in blessings or items alone goes unnoticed.
std::string ld_fingerprint(const Status& s, const LegendaryDungeon& ld) {
  return fmt::format("{}|{}|{}|{}", ld_state_label(s), ld.current_floor, ld.current_hp, ld.keys);
}

// 0 for a new situation, 1 when it is seen for the second time in a row, and so on; a different
// fingerprint starts over.
std::uint32_t ld_next_repeat_count(const std::optional<LdProgressMemo>& memo,
                                   const std::string& fingerprint) {
  if (!memo || memo->fingerprint != fingerprint) return 0;
  return memo->repeat_count + 1;
}

// Asks for the room step with a fresh run state that carries only the repeat count, so no caller's
// state is touched.
std::optional<LdAction> ld_room_action(const Status& s, const LegendaryDungeon& ld,
                                       std::uint32_t repeat_count, const config::BotConfig& c) {
  LdRunState run;
  run.repeat_count = repeat_count;
  return ld_room_choice(s, ld, run, c);
}

// The entry point of the decision. The first switch answers statuses that work without an active
// run; the second needs one and returns nothing when it is missing. Callers have to run the queued
// on_send steps when they send the returned action, or the records and marks fall behind the game.
std::optional<LdAction> ld_decide(const Status& s, LdRunState& run, const config::BotConfig& c,
                                  LdDecideEnv& env) {
  const auto& event = env.state.legendary_dungeon;
  const LegendaryDungeon* ld = event.active ? &*event.active : nullptr;
  switch (s.kind) {
    case Status::Kind::Unavailable:
      env.marks.reset_run_counters(run.key);
      return std::nullopt;
    case Status::Kind::NotEntered: {
      env.marks.reset_run_counters(run.key);
      auto a = LdAction::of(Kind::Enter);
      a.theme = s.theme;
      return a;
    }
    case Status::Kind::Ended: {
      env.marks.reset_run_counters(run.key);
      // The event ended rather than the character dying, so the open door choice is closed with
      // died set to false.
      ld_runs_store().ld_close_pending_choice(run.key, false);
      if (s.total_stats) {
        const auto& t = *s.total_stats;
        const auto summary = fmt::format(
            "{} legendaries, {} epics, {} enemies defeated, {} gold, best run {} attempts",
            t.legendaries_found, t.epics_found, t.enemies_defeated, t.gold_found, t.attempts_best_run);
        // The summary is logged only when the marks report it as worth noting, since this status
        // can come up pass after pass.
        if (env.marks.note_run_summary(run.key, summary))
          ld_books_line().info("LD over for this character: {}", summary);
      }
      return std::nullopt;
    }
    case Status::Kind::Unknown:
      // The first and second unknown status are answered with a forced continue; from the third on
      // the cycle stops. The count lives in the run state, so it carries over between calls with
      // the same run.
      ++run.unknown_count;
      if (run.unknown_count <= 2) return LdAction::of(Kind::ForcedContinue);
      ld_decide_log().warn(
          "LD: state still unparseable after {} forced continues: stopping this cycle instead of spamming "
          "the server",
          2);
      return std::nullopt;
    default:
      break;
  }
  if (!ld) return std::nullopt;
  switch (s.kind) {
    case Status::Kind::DoorSelect: {
      // The names bind by position: scores first, then the chosen index, as LdDoorPick declares
      // them.
      const auto [scores, pos] = ld_door_pick(*ld, c);
      auto a = LdAction::of(Kind::PickDoor);
      a.door = pos;
      a.door_type = ld->doors[pos].typ;
      if (c.legendary_dungeon_trace) {
        // Filled by position, so the order must match LdTraceDecision. The trial risk is the
        // configured value, before the cap at 100 that scoring applies.
        run.decision = LdTraceDecision{pos,
                                       std::string(command::name_of(a.door_type)),
                                       {scores.first, scores.second},
                                       c.legendary_dungeon_trial_risk,
                                       c.legendary_dungeon_keep_keys,
                                       c.legendary_dungeon_take_sacrificial,
                                       c.legendary_dungeon_take_cursed,
                                       c.legendary_dungeon_take_hungry,
                                       c.legendary_dungeon_escape_hp_percent};
        std::array<LdTraceDoor, 2> doors;
        for (std::size_t i = 0; i < 2; ++i) {
          doors[i].typ = std::string(command::name_of(ld->doors[i].typ));
          if (ld->doors[i].trap) doors[i].trap = std::string(gs::name_of(*ld->doors[i].trap));
        }
        run.doors = doors;
      }
      // A picture of the situation before the door is opened. The result fields, such as hp_change
      // and died, stay empty because the outcome is not known yet.
      Choice choice;
      choice.floor = ld->current_floor;
      choice.hp_share = ld_health_share(*ld);
      choice.keys = ld->keys;
      choice.blessings = ld_filled(ld->blessings);
      choice.curses = ld_filled(ld->curses);
      choice.offered = {std::string(command::name_of(ld->doors[0].typ)),
                        std::string(command::name_of(ld->doors[1].typ))};
      choice.taken = pos;
      choice.trapped = ld->doors[pos].trap.has_value();
      // Health, keys, floor and items found are copied now: by the time the command goes out the
      // record must still describe the state that led to this choice.
      run.on_send.push_back([key = run.key, choice = std::move(choice), share = ld_health_share(*ld),
                             keys = ld->keys, floor = ld->current_floor, found = ld->stats.items_found] {
        ld_runs_store().ld_runs_record_choice(key, choice, share, keys, floor, found);
      });
      return a;
    }
    case Status::Kind::PickGem: {
      // front() on an empty list is undefined, so a pass without offered gems sends nothing.
      // Otherwise the first gem is taken without comparing.
      if (ld->available_gems.empty()) return std::nullopt;
      auto a = LdAction::of(Kind::PickGem);
      a.gem = ld->available_gems.front().typ;
      return a;
    }
    case Status::Kind::Healing:
      return ld_healing_choice(s, *ld, run, c, env);
    case Status::Kind::Room:
      return ld_room_choice(s, *ld, run, c);
    case Status::Kind::TakeItem: {
      // One item per pass, taken from the front of the list.
      if (ld->pending_items.empty()) return std::nullopt;
      auto a = LdAction::of(Kind::TakeItem);
      a.ident = gs::command_ident(ld->pending_items.front());
      const auto& bag = env.state.character.backpack;
      // The first free backpack slot receives the item, its index translated by bag_position. With
      // a full bag the target is position 0 of the extended inventory.
      const auto free =
          std::find_if(bag.begin(), bag.end(), [](const auto& slot) { return !slot.has_value(); });
      a.pos = free == bag.end() ? command::PlayerItemPosition{command::PlayerItemPlace::ExtendedInventory, 0}
                                : item::bag_position(static_cast<std::size_t>(free - bag.begin()));
      return a;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace tovik_sf_lib::bot::legendary_dungeon
