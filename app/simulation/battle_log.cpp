/*
 * Plays one duel with the simulation engine and turns its log, and the dungeon tables, into JSON.
 * log_battle builds a state for each side, settles who opens, lets Battle Mages cast first, then
 * alternates turns until a fighter dies or the pass limit is reached. battle_log_json renders that
 * result with fighter_summaries; dungeon_rows works apart from it, through stage_rows and
 * display_name_of. The ordered JSON type keeps keys as inserted, so the order of the assignments
 * is the order of the output.
 */
#include "app/simulation/battle_log.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/simulate/builders.hpp"
#include "core/simulate/constants.hpp"
#include "core/simulate/engine.hpp"
#include "core/simulate/fight_rng.hpp"

namespace tovik_sf_lib::simulation {
namespace {

namespace sim = tovik_sf_core::simulate;
using sim::FighterState;

// Remembers whether a blow of the current turn was a critical hit.
struct CriticalSeen final : sim::BlowObserver {
  // Stays true once set, so a turn of several blows counts as critical if one of them was; each
  // attack needs a fresh observer.
  bool critical = false;
  void on_blow(double, bool is_critical) override { critical = critical || is_critical; }
};

const char* side_text(BattleSide s) {
  return s == BattleSide::Left ? "Left" : "Right";
}

BattleSide other_side(BattleSide s) {
  return s == BattleSide::Left ? BattleSide::Right : BattleSide::Left;
}

}  // namespace

BattleLog log_battle(std::vector<sim::BattleFighter> left, std::vector<sim::BattleFighter> right, bool pvp) {
  BattleLog log;
  log.left = std::move(left);
  log.right = std::move(right);
  // Must come before front(), which is undefined on an empty vector. The log goes back without
  // rounds and without drawing from the thread's generator.
  if (log.left.empty() || log.right.empty()) {
    log.simulation_broken = true;
    return log;
  }
  sim::FightRng rng(sim::thread_next());
  // The parameters have been moved from by now, so the fighters are read from the log.
  const sim::BattleFighter& lf = log.left.front();
  const sim::BattleFighter& rf = log.right.front();
  FighterState ls = FighterState::make(lf, rf, pvp);
  FighterState rs = FighterState::make(rf, lf, pvp);
  // A first strike held by one side alone decides. If both or neither have it, a coin does, and 0
  // lets the left side open; the coin is drawn only then, so later random numbers shift with it.
  const bool left_opens = ls.first_strike != rs.first_strike ? ls.first_strike : rng.coin() == 0;
  // References, not copies: the duel changes ls and rs through these two names, whichever side
  // opened.
  FighterState& opener = left_opens ? ls : rs;
  FighterState& other = left_opens ? rs : ls;
  const BattleSide opener_side = left_opens ? BattleSide::Left : BattleSide::Right;
  const BattleSide other_side_ = other_side(opener_side);

  std::uint32_t round = 0;
  // True when the hit ends the duel. A fireball the target survives adds no row, but any health it
  // cost carries over into the later rows.
  auto fireball = [&](FighterState& caster, FighterState& target, BattleSide caster_side) {
    const double before = target.health;
    if (!sim::take_hit(target, round, rng, caster.class_state.battle_mage.fireball)) return false;
    log.rounds.push_back({round, caster_side, std::max(before - target.health, 0.0), false, false,
                          caster.health, target.health, kPreemptiveNote});
    log.winner = caster_side;
    log.total_rounds = round;
    return true;
  };
  if (opener.fighter_class == sim::Class::BattleMage) {
    round = 1;
    if (fireball(opener, other, opener_side)) return log;
  }
  // Counts on from the opener's cast: the passes below start at round 2 after two Battle Mages, at
  // 1 after one and at 0 after none.
  if (other.fighter_class == sim::Class::BattleMage) {
    ++round;
    if (fireball(other, opener, other_side_)) return log;
  }

  // One turn; true when the defender died.
  auto turn = [&](FighterState& attacker, FighterState& defender, BattleSide side) {
    // Asked before the attack, since a skipped turn must not reach the engine's attack; it is
    // logged as dodged with no damage.
    if (sim::frenzy_skips_turn(attacker, defender, rng)) {
      log.rounds.push_back({round, side, 0.0, false, true, attacker.health, defender.health, kEvadedNote});
      return false;
    }
    const double before = defender.health;
    CriticalSeen seen;
    const bool died = sim::attack(attacker, defender, round, rng, seen);
    // A defender that ends the turn with more health than before, say 500 then 620, is shown with
    // 0 damage, not -120.
    const double lost = std::max(before - defender.health, 0.0);
    // Critical needs health really lost, so a critical blow that took nothing is not shown as one.
    // A turn without loss counts as dodged unless the defender died in it.
    RoundEntry e{round,
                 side,
                 lost,
                 before > 0 && lost > 0 && seen.critical,
                 lost <= 0 && !died,
                 attacker.health,
                 defender.health,
                 {}};
    log.rounds.push_back(std::move(e));
    return died;
  };
  for (std::uint32_t pass = 0; pass < sim::kMaxPassesPerDuel; ++pass) {
    if (turn(opener, other, opener_side)) {
      log.winner = opener_side;
      log.total_rounds = round;
      return log;
    }
    if (turn(other, opener, other_side_)) {
      log.winner = other_side_;
      log.total_rounds = round;
      return log;
    }
    // Raised after both turns, so the two rows of a pass share one round number.
    ++round;
  }
  // Both fighters outlasted the pass limit. Right is then only a filler, so simulation_broken has
  // to be checked before winner.
  log.simulation_broken = true;
  log.winner = BattleSide::Right;
  log.total_rounds = round;
  return log;
}

nlohmann::ordered_json fighter_summaries(std::span<const sim::BattleFighter> side) {
  static constexpr const char* kAttributeNames[] = {"Strength", "Dexterity", "Intelligence", "Constitution",
                                                    "Luck"};
  auto out = nlohmann::ordered_json::array();
  for (const auto& f : side) {
    nlohmann::ordered_json s;
    s["name"] = f.name ? *f.name : std::string();
    s["class"] = std::string(sim::class_name(f.fighter_class));
    s["level"] = f.level;
    // The duel changes only the FighterState objects, so this is still the health the fighter came
    // in with.
    s["max_health"] = f.health;
    s["armor"] = f.armor;
    auto attrs = nlohmann::ordered_json::array();
    // Each push adds a two-element array of name and value; the names must stay in the order of
    // f.attributes.
    for (std::size_t k = 0; k < 5; ++k)
      attrs.push_back({kAttributeNames[k], f.attributes[k]});
    s["attributes"] = std::move(attrs);
    out.push_back(std::move(s));
  }
  return out;
}

nlohmann::ordered_json battle_log_json(const BattleLog& log) {
  nlohmann::ordered_json out;
  out["winner"] = side_text(log.winner);
  out["left_fighters"] = fighter_summaries(log.left);
  out["right_fighters"] = fighter_summaries(log.right);
  auto rounds = nlohmann::ordered_json::array();
  for (const auto& e : log.rounds) {
    nlohmann::ordered_json r;
    r["round"] = e.round;
    r["attacker"] = side_text(e.attacker);
    r["damage"] = e.damage;
    r["critical"] = e.critical;
    r["dodged"] = e.dodged;
    r["attacker_hp"] = e.attacker_hp;
    r["defender_hp"] = e.defender_hp;
    r["note"] = e.note.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(e.note);
    rounds.push_back(std::move(r));
  }
  out["rounds"] = std::move(rounds);
  out["total_rounds"] = log.total_rounds;
  out["simulation_broken"] = log.simulation_broken;
  return out;
}

// The floor is the row's index in the whole table, counted from 0: with 10 rows and 3 cleared,
// floors 3 to 9 come out. A cleared count at or past the end gives an empty array.
nlohmann::ordered_json stage_rows(std::span<const sim::MonsterRow> rows, std::size_t cleared) {
  auto out = nlohmann::ordered_json::array();
  for (std::size_t r = cleared; r < rows.size(); ++r) {
    std::string name(rows[r].name);
    for (char& c : name) {
      if (c == '_') c = ' ';
    }
    nlohmann::ordered_json s;
    s["floor"] = static_cast<std::uint64_t>(r);
    s["name"] = std::move(name);
    s["level"] = rows[r].level;
    s["class"] = std::string(sim::class_name(rows[r].fighter_class));
    out.push_back(std::move(s));
  }
  return out;
}

// Puts a space before each uppercase letter but a leading one: "DarkTower" becomes "Dark Tower",
// and "ABTest" becomes "A B Test".
std::string display_name_of(std::string_view key) {
  std::string out;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(key.size());
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // Moves i past one code point, so start to i spans its bytes. Malformed bytes make c negative;
    // they get no space and are copied unchanged.
    U8_NEXT(key.data(), i, length, c);
    if (start > 0 && c >= 0 && u_hasBinaryProperty(c, UCHAR_UPPERCASE) && u_isalpha(c)) out += ' ';
    out.append(key.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

nlohmann::ordered_json dungeon_rows(const tovik_sf_core::gamestate::Dungeons& dungeons,
                                    const tovik_sf_core::gamestate::Character& character) {
  using Kind = tovik_sf_core::gamestate::DungeonProgress::Kind;
  auto out = nlohmann::ordered_json::array();
  // id_of turns a position in the key list into the identifier that indexes progress, so the rows
  // follow the key list and not the identifiers.
  auto world = [&](const auto& progress, std::uint8_t kind, std::span<const std::string_view> keys,
                   auto id_of) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::uint8_t id = id_of(i);
      const auto& p = progress[id];
      if (p.kind != Kind::Open) continue;
      const auto monsters = sim::dungeon_monsters(kind, id);
      auto stages = stage_rows(monsters, p.finished_stages);
      // The mirror stage sits one floor past the table. With 20 rows and 20 finished stages it is
      // the only one left, at floor 20; with 21 finished it is gone too, and the dungeon is
      // dropped below for having no stages.
      if (p.finished_stages <= monsters.size() && sim::is_mirror_stage(kind, id, monsters.size())) {
        nlohmann::ordered_json mirror;
        mirror["floor"] = static_cast<std::uint64_t>(monsters.size());
        mirror["name"] = character.name;
        mirror["level"] = character.level;
        mirror["class"] = std::string(sim::class_name(sim::class_of(character.class_)));
        stages.push_back(std::move(mirror));
      }
      if (stages.empty()) continue;
      nlohmann::ordered_json row;
      row["kind"] = kind == sim::kLightWorld ? "light" : "shadow";
      row["key"] = std::string(keys[i]);
      row["display_name"] = display_name_of(keys[i]);
      row["stages"] = std::move(stages);
      out.push_back(std::move(row));
    }
  };
  world(dungeons.light, sim::kLightWorld, sim::kLightDungeonKeys, sim::light_identifier);
  world(dungeons.shadow, sim::kShadowWorld, sim::kShadowDungeonKeys, sim::shadow_identifier);
  return out;
}

}  // namespace tovik_sf_lib::simulation
