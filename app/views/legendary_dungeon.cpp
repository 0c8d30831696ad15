/*
 * Builds the JSON that describes one character's legendary dungeon, in ordered objects whose keys
 * stay in the order they are first assigned. `ld_view` works out the status, takes a run pointer
 * that is null when that status has no run, and collects both in an LdFacts. The section writers
 * then fill the reply, and some store what they settle (shown health, chosen door, revive and flee
 * verdicts) back into the facts. `ld_next_action` turns those into a sentence, so it has to come
 * after them. The calculator section takes the status, run and settings directly.
 */
#include "app/views/legendary_dungeon.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/bot/arena/combat.hpp"
#include "app/bot/dungeons/legendary_dungeon/bookkeeping.hpp"
#include "app/bot/dungeons/legendary_dungeon/decide.hpp"
#include "app/bot/registries/registries.hpp"
#include "core/rfc3339.hpp"

namespace tovik_sf_lib::views::legendary_dungeon {

namespace {

namespace gs = tovik_sf_core::gamestate;
namespace command = tovik_sf_core::command;
namespace ldm = tovik_sf_lib::bot::legendary_dungeon;
using Json = nlohmann::ordered_json;
using Status = gs::LegendaryDungeonStatus;
using tovik_sf_core::command::DoorType;

// Unknown, and a value outside the enum, both leave the switch and read as "unknown".
std::string_view ld_view_status_name(Status::Kind kind) {
  switch (kind) {
    case Status::Kind::Unavailable:
      return "unavailable";
    case Status::Kind::NotEntered:
      return "not_entered";
    case Status::Kind::Ended:
      return "ended";
    case Status::Kind::DoorSelect:
      return "door_select";
    case Status::Kind::PickGem:
      return "pick_gem";
    case Status::Kind::Healing:
      return "healing";
    case Status::Kind::Room:
      return "room";
    case Status::Kind::TakeItem:
      return "take_item";
    case Status::Kind::Unknown:
      break;
  }
  return "unknown";
}

// A missing time becomes null, so its key still appears in the reply.
Json ld_time(const std::optional<tovik_sf_core::LocalTime>& when) {
  if (!when) return nullptr;
  return tovik_sf_core::datetime_to_rfc3339(tovik_sf_core::LocalDateTime{*when},
                                            tovik_sf_core::local_time_zone());
}

// The game's number of a value; Unknown is the game's -1.
template <typename E>
std::int32_t ld_signed_id(E value) {
  return value == E::Unknown ? -1 : static_cast<std::int32_t>(value);
}

// Types not listed cost no key, Blocked among them. A zero therefore does not mean that the door
// can be taken, and `ld_doors` tests for Blocked itself.
std::uint32_t ld_keys_needed(DoorType typ) {
  switch (typ) {
    case DoorType::LockedDoor:
    case DoorType::EpicDoor:
      return 1;
    case DoorType::DoubleLockedDoor:
      return 2;
    default:
      return 0;
  }
}

// Empty slots are left out, so an index in the array is not a slot number: with only the third
// slot filled, its effect comes out at index 0.
Json ld_effects(const std::array<std::optional<gs::DungeonEffect>, 3>& slots) {
  Json out = Json::array();
  for (const auto& slot : slots) {
    if (!slot) continue;
    Json e = Json::object();
    e["typ"] = std::string(command::name_of(slot->typ));
    e["typ_id"] = ld_signed_id(slot->typ);
    e["remaining_uses"] = slot->remaining_uses;
    e["max_uses"] = slot->max_uses;
    e["strength"] = slot->strength;
    out.push_back(std::move(e));
  }
  return out;
}

// `kampf` can be NaN, which `ld_calculator` tests for. nlohmann::json dumps a NaN as null, so
// whoever reads the text has to accept null for it.
Json ld_estimate_json(const ldm::LdEstimate& e) {
  Json out = Json::object();
  out["etage"] = e.etage;
  out["kampf"] = e.kampf;
  out["kampf_oben"] = e.kampf_oben;
  out["boss"] = e.boss;
  out["boss_oben"] = e.boss_oben;
  out["flucht_fehl"] = e.flucht_fehl;
  out["flucht_schaden"] = e.flucht_schaden;
  out["flucht"] = e.flucht;
  out["weg_bis_boss"] = e.weg_bis_boss;
  out["etagen_bis_boss"] = e.etagen_bis_boss;
  return out;
}

}  // namespace

// `ld_calculator` uses this for a fresh verdict and for a remembered one, so `decision` has the
// same keys in both cases.
nlohmann::ordered_json ld_verdict_json(const bot::legendary_dungeon::LdFightVerdict& v) {
  using Json = nlohmann::ordered_json;
  Json out = Json::object();
  out["kaempfen"] = v.kaempfen;
  out["verlust_kampf"] = v.verlust_kampf;
  out["verlust_flucht"] = v.verlust_flucht;
  out["schluessel_wert"] = v.schluessel_wert;
  out["tod_kampf"] = v.tod_kampf;
  out["tod_flucht"] = v.tod_flucht;
  out["lp"] = v.lp;
  return out;
}

namespace {

// Without a run, `here` and the two reentry values are null and the factors are the defaults. The
// bands come from the learned store and are filled either way, and `decision` can still come from
// the last weighing.
Json ld_calculator(const Status& status, const ldm::LegendaryDungeon* ld, const std::string& key,
                   const config::BotConfig& c, bot::Registries& regs, tovik_sf_core::LocalDateTime now) {
  Json out = Json::object();
  out["on"] = c.legendary_dungeon_climb && c.legendary_dungeon_rechner;
  std::optional<ldm::LdEstimate> estimate;
  if (ld) estimate = ldm::ld_calculator_estimate(*ld, c);
  out["here"] = estimate ? ld_estimate_json(*estimate) : Json(nullptr);

  Json decision = nullptr, reason = nullptr;
  // A fresh verdict is worked out only for a monster outside the two boss room types. Otherwise
  // the last weighing kept for this key is shown, so the decision may belong to an earlier fight.
  // Requiring a max_hp of at least 1 keeps the division below from dividing by zero.
  if (ld && estimate && status.kind == Status::Kind::Room &&
      status.encounter.kind == gs::RoomEncounter::Kind::Monster &&
      status.room_type != gs::RoomType::BossRoom && status.room_type != gs::RoomType::FinalBossRoom &&
      ld->max_hp >= 1) {
    // Health as a percentage, with negative health counted as 0: 300 of 1200 gives 25. Working in
    // double keeps the fraction, so 1 of 3 gives about 33.3.
    const double lp = static_cast<double>(std::max<std::int64_t>(ld->current_hp, 0)) * 100 /
                      static_cast<double>(ld->max_hp);
    const auto verdict = ldm::ld_fight_or_flee(*estimate, lp);
    decision = ld_verdict_json(verdict);
    reason = ldm::ld_calculator_summary(verdict, *estimate);
  } else if (const auto last = regs.legendary_dungeon.last_weighing(key)) {
    decision = ld_verdict_json(last->verdict);
    reason = ldm::ld_calculator_summary(last->verdict, last->estimate);
  }
  out["decision"] = std::move(decision);
  out["reason"] = std::move(reason);

  const auto factors = ld ? ldm::ld_effect_multipliers(*ld) : ldm::LdEffectFactors{};
  out["fight_factor"] = factors.fight_factor;
  out["flee_damage_factor"] = factors.flee_damage_factor;
  out["flee_chance_factor"] = factors.flee_chance_factor;

  Json reentry_at = nullptr, reentry_when = nullptr;
  if (estimate && status.kind == Status::Kind::Healing && status.healing_known) {
    // The page's own rule for going back in: the setting, else what the next boss is likely to cost.
    std::int64_t pct = 0;
    // A setting of 0 means that the percentage is worked out from the estimate; a larger one is
    // used as it is, up to 100.
    if (c.legendary_dungeon_reentry_percent != 0) {
      pct = std::min<std::int64_t>(c.legendary_dungeon_reentry_percent, 100);
    } else {
      // std::min would return a NaN `kampf`, because every comparison with NaN is false. The test
      // lets `flucht` stand in alone.
      const double m =
          std::isnan(estimate->kampf) ? estimate->flucht : std::min(estimate->kampf, estimate->flucht);
      // The boss's upper cost, half the cheaper way through a room for each floor still to go, and
      // 5 on top. With boss_oben 30, 4 floors and m 10 that is 30 + 20 + 5 = 55.
      const double wanted = estimate->boss_oben + estimate->etagen_bis_boss * 0.5 * m + 5;
      // fmax and fmin return the number when the other argument is NaN, so a NaN ends as 1 and
      // never reaches the integer cast. The result lies between 1 and 100.
      pct = static_cast<std::int64_t>(std::round(std::fmin(std::fmax(wanted, 1.0), 100.0)));
    }
    reentry_at = static_cast<std::uint8_t>(pct);
    const auto healed = std::min<std::int64_t>(status.healed_percent, 100);
    // 864 seconds a percent is 86400 / 100, a full heal in 24 hours. With 20 percent healed and a
    // mark of 70, 50 * 864 = 43200 seconds puts the time 12 hours ahead. Once the mark is passed
    // the difference is held at 0 and the time is `now`.
    const auto seconds = std::max<std::int64_t>(pct - healed, 0) * 864;
    reentry_when = tovik_sf_core::datetime_to_rfc3339(now + std::chrono::seconds(seconds),
                                                      tovik_sf_core::local_time_zone());
  }
  out["reentry_at"] = std::move(reentry_at);
  out["reentry_when"] = std::move(reentry_when);

  // One copy: a bot learning meanwhile cannot mix two states into the bands.
  const auto stats = ldm::gelernt_store().snapshot();
  Json bands = Json::array();
  // Each band spans 25 points of percent: b = 1 runs from 26 to 50. The same b indexes the learned
  // counters, so the limits written here must agree with the way those are filled.
  for (std::size_t b = 0; b < 4; ++b) {
    const auto means = ldm::ld_band_means(stats, b);
    Json band = Json::object();
    band["from"] = static_cast<std::uint32_t>(b * 25 + 1);
    band["to"] = static_cast<std::uint32_t>((b + 1) * 25);
    band["fight"] = means.fight;
    band["fights_seen"] = stats.kampf_n[b];
    band["boss"] = means.boss;
    band["bosses_seen"] = stats.boss_n[b];
    // A share of flights; a learned sum out of range must not show more than every flight failing.
    const double flee_fails = std::clamp(means.flee_fail, 0.0, 1.0);
    band["flee_fails"] = flee_fails;
    band["flees_seen"] = stats.flucht_versuche[b];
    band["flee_damage"] = means.flee_damage;
    // The damage to expect from one attempt to flee: a failure share of 0.4 at 20 damage costs 8.
    // It uses the clamped share, so it agrees with `flee_fails` above.
    band["flee_cost"] = flee_fails * means.flee_damage;
    bands.push_back(std::move(band));
  }
  out["bands"] = std::move(bands);
  return out;
}

// What the parts of the view share: the run as the page sees it, and what the bot would do next.
struct LdFacts {
  // These references own nothing, so an LdFacts must not outlive the arguments of `ld_view`. That
  // function sets the first five members by position, so their order matters.
  const gs::GameState& state;
  const std::string& key;
  const config::BotConfig& c;
  Status status;
  // Null when there is no run. Code that uses it without a test relies on `room`, which is true
  // only when this is set.
  const ldm::LegendaryDungeon* ld = nullptr;
  bool live = false;
  std::optional<std::string> busy = std::nullopt;
  std::uint8_t theme = 0;
  bool room = false;
  // Stricter than a Healing status: the healed percentage must be known and there must be a run.
  bool healing_running = false;
  // Settled as the view is written.
  std::int64_t hp = 0;
  // Index into the run's doors, 0 for left and 1 for right. Empty when no door is marked or the
  // run is not at a choice of doors.
  std::optional<std::size_t> taken = std::nullopt;
  std::uint32_t heal_cost = 0;
  std::uint32_t spent = 0;
  std::uint32_t budget = 0;
  bool would_revive = false;
  std::uint8_t escape = 0;
  bool would_flee = false;
};

// Without a run this is an empty array, not null. A gem without an advantage or disadvantage has
// null for its name, but the power is still written.
Json ld_gems(const ldm::LegendaryDungeon* ld) {
  Json gems = Json::array();
  if (ld)
    for (const auto& gem : ld->active_gems) {
      Json g = Json::object();
      g["typ"] = std::string(command::name_of(gem.typ));
      g["typ_id"] = ld_signed_id(gem.typ);
      g["advantage"] = gem.advantage ? Json(std::string(gs::name_of(*gem.advantage))) : Json(nullptr);
      g["advantage_pwr"] = gem.advantage_pwr;
      g["disadvantage"] =
          gem.disadvantage ? Json(std::string(gs::name_of(*gem.disadvantage))) : Json(nullptr);
      g["disadvantage_pwr"] = gem.disadvantage_pwr;
      gems.push_back(std::move(g));
    }
  return gems;
}

// The run's floors, health, keys, effects and room.
void ld_run_fields(Json& out, LdFacts& f) {
  const auto* ld = f.ld;
  const auto& status = f.status;
  // Without a run the numbers are 0 and the effect lists are empty, so the keys are there in every
  // state.
  out["floor"] = ld ? ld->current_floor : 0u;
  out["max_floor"] = ld ? ld->max_floor : 0u;
  // While healing runs, the shown health is worked out from max_hp and the healed percentage, held
  // at 100 or less, and not read from current_hp. In the other states it is current_hp, with
  // negative values shown as 0.
  std::int64_t hp = 0;
  if (ld)
    hp = f.healing_running ? ldm::ld_percent_of(std::max<std::int64_t>(ld->max_hp, 0),
                                                std::min<std::int64_t>(status.healed_percent, 100))
                           : std::max<std::int64_t>(ld->current_hp, 0);
  // Kept for the sentence about fleeing in `ld_next_room`.
  f.hp = hp;
  out["hp"] = hp;
  out["max_hp"] = ld ? ld->max_hp : std::int64_t{0};
  out["healing_percent"] =
      f.healing_running ? Json(static_cast<std::uint32_t>(status.healed_percent)) : Json(nullptr);
  out["keys"] = ld ? ld->keys : 0u;
  out["blessings"] = ld ? ld_effects(ld->blessings) : Json::array();
  out["curses"] = ld ? ld_effects(ld->curses) : Json::array();
  out["room"] = f.room ? Json(std::string(gs::name_of(status.room_type))) : Json(nullptr);
  // Null outside a room and also for an encounter of unknown kind, so a reader cannot tell the two
  // apart by this key; `room` can.
  out["encounter"] = f.room && status.encounter.kind != gs::RoomEncounter::Kind::Unknown
                         ? Json(gs::debug_text(status.encounter))
                         : Json(nullptr);
  out["monster_id"] = f.room && status.encounter.kind == gs::RoomEncounter::Kind::Monster
                          ? Json(status.encounter.monster)
                          : Json(nullptr);
}

// Besides the list, this settles `f.taken`, which `ld_next_in_run` needs to name the door. Outside
// a door choice the list is empty and `taken` stays unset.
Json ld_doors(LdFacts& f) {
  const auto* ld = f.ld;
  Json doors = Json::array();
  if (f.status.kind == Status::Kind::DoorSelect && ld) {
    // The view scores by the health the run shows and marks no door when neither has a score, so
    // "it waits" can be said; the bot itself always goes through one.
    const auto [first, second] = ldm::ld_door_scores(
        ld->doors, ld->keys, ldm::ld_share_of(std::max<std::int64_t>(ld->current_hp, 0), ld->max_hp),
        ld->current_floor, ldm::ld_door_settings(f.c));
    // The comparison is strict, so a tie goes to the left door: 3 against 3 marks index 0. When
    // the left has no score, -1 stands in for it and the right door wins with anything higher.
    if (second && first.value_or(-1) < *second) {
      f.taken = 1;
    } else if (first) {
      f.taken = 0;
    }
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& door = ld->doors[i];
      const auto needed = ld_keys_needed(door.typ);
      Json d = Json::object();
      d["position"] = static_cast<std::uint64_t>(i);
      d["typ_id"] = ld_signed_id(door.typ);
      d["trap_id"] = door.trap ? Json(static_cast<std::int32_t>(*door.trap)) : Json(nullptr);
      d["typ"] = std::string(command::name_of(door.typ));
      d["trap"] = door.trap ? Json(std::string(gs::name_of(*door.trap))) : Json(nullptr);
      d["keys_needed"] = needed;
      // A Blocked door needs 0 keys, so without the second test it would read as affordable with
      // any number of keys. With one key, a LockedDoor is affordable and a DoubleLockedDoor is
      // not.
      d["affordable"] = ld->keys >= needed && door.typ != DoorType::Blocked;
      // An empty `taken` equals no index, so both doors read false when none is marked.
      d["would_take"] = f.taken == i;
      doors.push_back(std::move(d));
    }
  }
  return doors;
}

// The revive's mushrooms, the automation switches and the escape mark.
void ld_plan_fields(Json& out, LdFacts& f, bot::Registries& regs) {
  const auto& c = f.c;
  const auto* ld = f.ld;
  // Stays 0 without a run, which also rules out a revive below.
  const std::uint32_t heal_cost = ld ? ld->heal_quarter_cost : 0;
  const std::uint32_t spent = regs.legendary_dungeon.revive_spent(f.key);
  const std::uint32_t budget = c.legendary_dungeon_revive_mushroom_budget;
  out["heal_cost"] = heal_cost;
  out["revive_spent"] = spent;
  out["revive_budget"] = budget;
  // What a revive is allowed to spend, as the page explains it; when the bot buys one is its own plan.
  const std::uint32_t after = spent > UINT32_MAX - heal_cost ? UINT32_MAX : spent + heal_cost;
  // Needs the switch, a known cost, the guard's consent and room in the budget, where 0 means no
  // limit. With a budget of 30 and 20 spent, a cost of 10 passes and 11 does not.
  const bool would_revive = c.use_mushrooms_legendary && heal_cost != 0 &&
                            regs.mushroom_guard.mushroom_guard(
                                bot::mushroom_budget::mushroom_state_of(f.state), c, f.key, heal_cost) &&
                            (budget == 0 || after <= budget);
  out["would_revive"] = would_revive;
  out["automating"] = c.auto_legendary_dungeon;
  out["use_mushrooms"] = c.use_mushrooms_legendary;
  out["buy_blessings"] = c.legendary_dungeon_buy_blessings;
  out["buy_curses"] = c.legendary_dungeon_buy_curses;
  // The cap comes before the narrowing, so the value always fits into 8 bits.
  const auto escape =
      static_cast<std::uint8_t>(std::min<unsigned>(c.legendary_dungeon_escape_hp_percent, 100));
  out["escape_hp_percent"] = escape;
  const std::int64_t flee_below = ld ? ldm::ld_percent_of(ld->max_hp, escape) : 0;
  out["flee_below_hp"] = flee_below;
  // Only a monster can be run from, and the page names the mark it is under.
  const auto encounter = f.status.encounter.kind;
  // `f.room` comes first because it guarantees a run, and `ld` is dereferenced in the last test.
  // Health exactly at the mark counts as under it.
  const bool would_flee =
      f.room &&
      (encounter == gs::RoomEncounter::Kind::MageSkeleton ||
       encounter == gs::RoomEncounter::Kind::MimicChest || encounter == gs::RoomEncounter::Kind::Monster) &&
      ld->current_hp <= flee_below;
  out["would_flee"] = would_flee;
  // Stored for the sentences in `ld_next_healing` and `ld_next_room`, which must agree with the
  // numbers written above.
  f.heal_cost = heal_cost;
  f.spent = spent;
  f.budget = budget;
  f.would_revive = would_revive;
  f.escape = escape;
  f.would_flee = would_flee;
}

// Without a run, default-constructed totals stand in, so the object keeps the same keys.
Json ld_haul(const ldm::LegendaryDungeon* ld) {
  Json haul = Json::object();
  const gs::Stats stats = ld ? ld->stats : gs::Stats{};
  const gs::TotalStats totals = ld ? ld->total_stats : gs::TotalStats{};
  haul["items_found"] = stats.items_found;
  haul["epics_found"] = stats.epics_found;
  haul["keys_found"] = stats.keys_found;
  haul["silver_found"] = stats.silver_found;
  haul["attempts"] = stats.attempts;
  haul["total_legendaries"] = totals.legendaries_found;
  haul["total_epics"] = totals.epics_found;
  haul["total_enemies"] = totals.enemies_defeated;
  haul["total_gold"] = totals.gold_found;
  haul["best_run_attempts"] = totals.attempts_best_run;
  return haul;
}

std::string ld_next_healing(const LdFacts& f) {
  if (f.would_revive)
    return fmt::format("Reviving for {} mushrooms. {} spent on revives this run.", f.heal_cost, f.spent);
  // The allowance text needs a budget other than 0, since 0 sets no limit and would otherwise
  // count as used up from the start.
  if (f.c.use_mushrooms_legendary)
    return f.budget != 0 && f.spent >= f.budget
               ? fmt::format("Waiting to heal. This run has used its {} mushroom allowance.", f.budget)
               : std::string("Waiting to heal. A revive would go under the mushroom reserve.");
  return "Waiting to heal. Reviving with mushrooms is switched off.";
}

std::string ld_next_room(const LdFacts& f) {
  const auto room_type = f.status.room_type;
  // Tested before the room type, because a room of type Encounter can hold a monster that is to be
  // fled from, and the fighting sentence would then be wrong.
  if (f.would_flee)
    return fmt::format("Running from what is in the room: {} of {} health is at or under the {}% mark.", f.hp,
                       f.ld ? f.ld->max_hp : 0, f.escape);
  if (room_type == gs::RoomType::BossRoom || room_type == gs::RoomType::FinalBossRoom ||
      room_type == gs::RoomType::Encounter)
    return "Fighting what is in the room.";
  return fmt::format("Working through the {}.", gs::name_of(room_type));
}

// What the bot does next in the run, by the run's state.
std::string ld_next_in_run(const LdFacts& f) {
  const auto* ld = f.ld;
  const auto& taken = f.taken;
  switch (f.status.kind) {
    case Status::Kind::Unavailable:
      return "Nothing to do.";
    case Status::Kind::NotEntered:
      return "Starting a run.";
    case Status::Kind::Ended:
      return "The event is over for this character.";
    case Status::Kind::DoorSelect:
      // Both tests are needed before the door is read: `taken` is an index into the run's doors,
      // and it is empty when neither door had a score.
      return ld && taken ? fmt::format("Taking the {} on the {}.", command::name_of(ld->doors[*taken].typ),
                                       *taken == 0 ? "left" : "right")
                         : std::string("No door here can be paid for, so it waits.");
    case Status::Kind::PickGem:
      return "Picking a gem of fate.";
    case Status::Kind::Healing:
      return ld_next_healing(f);
    case Status::Kind::Room:
      return ld_next_room(f);
    case Status::Kind::TakeItem:
      return "Taking the item it was given.";
    case Status::Kind::Unknown:
      return "The response did not read as a state this version knows. It tries twice and then leaves the "
             "dungeon "
             "alone for the cycle rather than filling the server with commands.";
  }
  // Reached only by a value outside the enum.
  return {};
}

// The first obstacle that applies gives the answer, and the run's own state counts only when none
// does. A busy character with automation off is therefore told about the switch, not about being
// busy.
std::string ld_next_action(const LdFacts& f) {
  if (!f.live) return "The event is not running.";
  if (f.theme >= 254)
    return "This version has no name for the theme of this event, and entering needs one. The dungeon is "
           "left "
           "alone; "
           "everything else carries on as normal.";
  if (!f.c.auto_legendary_dungeon) return "Automation for the legendary dungeon is switched off.";
  if (f.busy)
    return fmt::format(
        "The character is still on a {} and cannot act in the dungeon until that is finished. Nothing is "
        "lost; the "
        "run starts on the pass after it.",
        *f.busy);
  return ld_next_in_run(f);
}

}  // namespace

// `ld_run_fields`, `ld_doors` and `ld_plan_fields` change the facts, so they must run before
// `ld_next_action`. Otherwise it would speak from the defaults, with no door taken and no revive
// planned. The order of the assignments is also the order of the keys in the reply.
Json ld_view(const gs::GameState& state, const std::string& key, const config::BotConfig& c,
             bot::Registries& regs, tovik_sf_core::LocalDateTime now) {
  const auto& event = state.legendary_dungeon;
  const auto status = gs::legendary_dungeon_status(event, now);
  // Points into `state` and copies nothing, so it is valid as long as `state` is.
  const ldm::LegendaryDungeon* ld = ldm::ld_has_run(status.kind) && event.active ? &*event.active : nullptr;
  LdFacts f{state, key, c, status, ld};
  f.live = ldm::legendary_dungeon_event_live(state, now);
  // The part of the key before the bar: "srv|Anna" gives "srv". A key without a bar is used whole,
  // as find then returns npos.
  const auto server = key.substr(0, key.find('|'));
  f.busy = bot::combat::away_reason(server, state, now);
  f.theme = ldm::ld_theme_byte(event.theme);
  f.room = status.kind == Status::Kind::Room && ld;
  f.healing_running = status.kind == Status::Kind::Healing && status.healing_known && ld;

  Json out = Json::object();
  out["live"] = f.live;
  out["busy"] = f.busy ? Json(*f.busy) : Json(nullptr);
  out["status"] = std::string(ld_view_status_name(status.kind));
  // `ld_next_action` treats 254 and above as a theme without a name, and both keys are null for
  // the same values. Dereferencing `event.theme` relies on `ld_theme_byte` giving such a value
  // when no theme is set.
  out["theme"] = f.theme < 254 ? Json(std::string(command::name_of(*event.theme))) : Json(nullptr);
  out["theme_id"] = f.theme < 254 ? Json(static_cast<std::int32_t>(f.theme)) : Json(nullptr);
  out["gems"] = ld_gems(ld);
  out["calculator"] = ld_calculator(status, ld, key, c, regs, now);
  out["starts"] = ld_time(event.start);
  out["ends"] = ld_time(event.end);
  out["closes"] = ld_time(event.close);
  ld_run_fields(out, f);
  out["doors"] = ld_doors(f);
  ld_plan_fields(out, f, regs);
  out["haul"] = ld_haul(ld);
  out["next_action"] = ld_next_action(f);
  return out;
}

}  // namespace tovik_sf_lib::views::legendary_dungeon
