#include "app/bot/engine/action_table.hpp"

#include <array>

#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::action_table {
namespace {

using tovik_sf_core::command::CommandKind;
using tovik_sf_core::command::kCommandCount;
namespace gs = tovik_sf_core::gamestate;

constexpr std::array kRows = {
#define TSF_ACTION(Name, RoadName, FieldSet) \
  Row{#Name, Road::RoadName, [] {            \
        using namespace field;               \
        return Fields{FieldSet};             \
      }()},
#include "app/bot/engine/action_table.def"
#undef TSF_ACTION
};

// The table names every command once, in the command table's order, so a command added there
// without a row here fails the build.
constexpr std::array kRowKinds = {
#define TSF_ACTION(Name, RoadName, FieldSet) CommandKind::Name,
#include "app/bot/engine/action_table.def"
#undef TSF_ACTION
};
static_assert(kRows.size() == kCommandCount, "every game command needs a row in action_table.def");

constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < kRowKinds.size(); ++i)
    if (static_cast<std::size_t>(kRowKinds[i]) != i) return false;
  return true;
}
static_assert(rows_in_order(), "action_table.def keeps the order of commands.def");

constexpr bool fields_match_roads() {
  for (const auto& r : kRows)
    if ((r.road == Road::Watched) != (r.fields != field::None)) return false;
  return true;
}
static_assert(fields_match_roads(), "a watched action names the fields it compares, no other row does");

// A timed fortress action by its server stamp: its local times move with the server's clock.
template <typename Target>
gs::FortressAction<Target> by_stamp(gs::FortressAction<Target> action) {
  action.start.reset();
  action.finish.reset();
  return action;
}

// A time by the answer's own number for it: the local time made from the number moves by a second
// whenever the offset of the server's clock does.
std::optional<tovik_sf_core::LocalTime> by_stamp(tovik_sf_core::AnswerStamp stamp) {
  if (stamp == 0) return std::nullopt;
  return tovik_sf_core::LocalTime{std::chrono::seconds(stamp)};
}

// A time made from a server stamp by whether there is one: the time itself moves by a second with
// the offset of the server's clock.
void by_presence(std::optional<tovik_sf_core::LocalTime>& time) {
  if (time) time = tovik_sf_core::LocalTime{};
}

// The state with only `fields` of `s` in it; everything else stays as a new state has it. Local
// times made from a server stamp are written as the stamp where the state keeps one, else by
// whether there is one.
gs::GameState project(Fields fields, const gs::GameState& s) {
  using namespace field;
  const auto has = [fields](Fields f) { return (fields & f) != 0; };
  gs::GameState p;
  auto& c = p.character;
  const auto& sc = s.character;
  if (has(Silver)) c.silver = sc.silver;
  if (has(Mushrooms)) c.mushrooms = sc.mushrooms;
  if (has(Level)) c.level = sc.level;
  if (has(Attributes)) {
    c.attribute_basis = sc.attribute_basis;
    c.attribute_additions = sc.attribute_additions;
    c.attribute_times_bought = sc.attribute_times_bought;
  }
  if (has(Mount)) {
    c.mount = sc.mount;
    c.mount_end = sc.mount_end;
    by_presence(c.mount_end);
    c.mount_dragon_refund = sc.mount_dragon_refund;
  }
  if (has(Potions)) {
    c.active_potions = sc.active_potions;
    for (auto& potion : c.active_potions)
      if (potion) potion->expires.reset();
  }
  if (has(Bag)) c.backpack = sc.backpack;
  if (has(Worn)) c.equipment = sc.equipment;
  if (has(Mannequin)) c.mannequin = sc.mannequin;
  if (has(Shops)) {
    p.shops = s.shops;
    p.shop_item_lvl = s.shop_item_lvl;
  }
  if (has(Companions)) p.dungeons.companions = s.dungeons.companions;
  if (has(Smith)) {
    p.blacksmith = s.blacksmith;
    if (p.blacksmith) by_presence(p.blacksmith->last_dismantled);
  }
  if (has(Witch)) p.witch = s.witch;

  auto& t = p.tavern;
  const auto& st = s.tavern;
  if (has(Toilet)) t.toilet = st.toilet;
  if (has(Beer)) {
    t.beer_drunk = st.beer_drunk;
    t.beer_max = st.beer_max;
  }
  if (has(Thirst)) t.thirst_for_adventure_sec = st.thirst_for_adventure_sec;
  if (has(Work)) {
    t.current_action = st.current_action;
    t.current_action.busy_until = by_stamp(st.current_action.busy_until_stamp);
    t.guard_wage = st.guard_wage;
  }
  if (has(Dice)) {
    t.dice_game = st.dice_game;
    t.dice_game.next_free.reset();
  }
  if (has(Gamble)) t.gamble_result = st.gamble_result;
  if (has(QuestSetting)) t.questing_preference = st.questing_preference;
  if (has(Hourglasses)) t.quicksand_glasses = st.quicksand_glasses;

  if (has(Calendar)) {
    p.specials.calendar = s.specials.calendar;
    p.specials.calendar.next_possible.reset();
    p.specials.advent_calendar = s.specials.advent_calendar;
  }
  if (has(Wheel)) {
    // The next free turn is the local now and a day when the server names none.
    auto& w = p.specials.wheel = s.specials.wheel;
    by_presence(w.next_free_spin);
    for (auto& wheel : w.active)
      by_presence(wheel.next_free_turn);
  }
  if (has(Tasks)) {
    p.specials.tasks = s.specials.tasks;
    by_presence(p.specials.tasks.event.start);
    by_presence(p.specials.tasks.event.end);
  }
  if (has(Mail)) {
    // Not the combat log or the news: other players write them.
    auto& m = p.mail;
    m.inbox_capacity = s.mail.inbox_capacity;
    m.inbox = s.mail.inbox;
    for (auto& entry : m.inbox)
      by_presence(entry.date);
    m.claimables = s.mail.claimables;
    for (auto& claimable : m.claimables) {
      by_presence(claimable.received);
      by_presence(claimable.claimable_until);
    }
    m.open_msg = s.mail.open_msg;
  }
  if (has(Unlocks)) p.pending_unlocks = s.pending_unlocks;

  if (has(Guild) && s.guild) {
    // The character's own part of the guild: the totals, the member count and the other members'
    // skills and levels move with the other members.
    const auto& g = *s.guild;
    auto& o = p.guild.emplace();
    o.id = g.id;
    o.name = g.name;
    o.description = g.description;
    o.emblem = g.emblem;
    o.own_treasure_skill = g.own_treasure_skill;
    o.own_instructor_skill = g.own_instructor_skill;
    o.upgrade_price = g.upgrade_price;
    o.pet_id = g.pet_id;
    o.own_pet_lvl = g.own_pet_lvl;
    // The invitations the character's guild has out, which an invitation adds to.
    for (const auto& member : g.members) {
      if (member.guild_rank != gs::GuildRank::Invited) continue;
      auto& m = o.members.emplace_back();
      m.name = member.name;
      m.guild_rank = member.guild_rank;
    }
  }

  if (s.fortress && (fields & (FortressBuildings | FortressUnits | FortressStore | FortressGems |
                               FortressKnights | FortressEnemy))) {
    const auto& f = *s.fortress;
    auto& o = p.fortress.emplace();
    if (has(FortressBuildings)) {
      o.buildings = f.buildings;
      o.building_upgrade = by_stamp(f.building_upgrade);
      o.building_max_lvl = f.building_max_lvl;
      o.upgrades = f.upgrades;
      o.wall_combat_lvl = f.wall_combat_lvl;
    }
    if (has(FortressUnits)) {
      o.units = f.units;
      for (auto& unit : o.units)
        unit.training = by_stamp(unit.training);
    }
    if (has(FortressStore)) o.resources = f.resources;
    if (has(FortressGems)) {
      o.gem_search = by_stamp(f.gem_search);
      o.gem_search_target_raw = f.gem_search_target_raw;
    }
    if (has(FortressKnights)) {
      o.hall_of_knights_level = f.hall_of_knights_level;
      o.hall_of_knights_upgrade_price = f.hall_of_knights_upgrade_price;
    }
    if (has(FortressEnemy)) {
      o.attack_target = f.attack_target;
      o.attack_free_reroll = f.attack_free_reroll;
      by_presence(o.attack_free_reroll);
      o.opponent_reroll_price = f.opponent_reroll_price;
    }
  }

  if (s.underworld && (fields & (UnderworldBuildings | UnderworldUnits | UnderworldStore))) {
    const auto& u = *s.underworld;
    auto& o = p.underworld.emplace();
    if (has(UnderworldBuildings)) {
      o.buildings = u.buildings;
      o.upgrade_building = u.upgrade_building;
      o.upgrade_finish_stamp = u.upgrade_finish_stamp;
    }
    if (has(UnderworldUnits)) o.units = u.units;
    if (has(UnderworldStore)) {
      o.production = u.production;
      o.souls_current = u.souls_current;
      o.souls_limit = u.souls_limit;
      o.last_collectable_update_stamp = u.last_collectable_update_stamp;
    }
  }

  if (has(Pets) && s.pets) {
    auto& o = p.pets.emplace(*s.pets);
    o.rank = o.honor = 0;
    o.raw.clear();  // the numbers the standing is read from
    o.opponent.next_free_battle.reset();
    by_presence(o.opponent.reroll_date);
    by_presence(o.next_free_exploration);
  }
  if (has(Hellevator)) {
    p.hellevator = s.hellevator;
    auto& h = p.hellevator;
    by_presence(h.start);
    by_presence(h.end);
    by_presence(h.collect_time_end);
    if (auto& active = h.active) {
      active->guild_rank = active->guild_rank_of = 0;
      active->guild_points_today = 0;
      active->guild_raid_floors.clear();
      active->guild_raid_signup_start = active->guild_raid_start = {};
      by_presence(active->next_card_generated);
      by_presence(active->next_reset);
      by_presence(active->start_contrib_date);
    }
  }
  if (has(WorldBoss) && s.world_boss) {
    auto& o = p.world_boss.emplace(*s.world_boss);
    o.rank = 0;
    o.damage_comparative = 0;
    o.max_international_ranks = o.max_world_ranks = o.max_fighter_ranks = std::nullopt;
    by_presence(o.attack_timer);
    by_presence(o.next_battle_loot_issued);
    if (o.catapult) o.catapult->breaks = {};
  }
  if (has(BlackMarket) && s.black_market) {
    auto& o = p.black_market.emplace();
    o.offers = s.black_market->offers;
  }
  // The shop's confirmation of a checkout; a refusal leaves the world as it was.
  if (has(BlackMarket) && s.last_shop_answer && s.last_shop_answer->success && s.last_shop_answer->completed)
    p.last_shop_answer = s.last_shop_answer;
  return p;
}

}  // namespace

const Row& row(CommandKind kind) {
  return kRows[static_cast<std::size_t>(kind)];
}

std::string part_text(Fields fields, const gs::GameState& state) {
  std::string out;
  if (fields == field::None) return out;
  project(fields, state).write_json(out);
  return out;
}

std::string part_text(CommandKind kind, const gs::GameState& state) {
  return part_text(row(kind).fields, state);
}

}  // namespace tovik_sf_lib::bot::action_table
