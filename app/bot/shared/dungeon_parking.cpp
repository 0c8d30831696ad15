/*
 * Keeps each character's portal, refusal and park marks in memory and answers the questions other
 * modules ask about them. Marks carry a time or a day and are judged when read, so an outdated one
 * stops counting without having to be removed. Portal and park marks each have their own lock,
 * while refusals are locked per shard. The free functions below turn dungeon numbers into labels
 * and combine the marks with the game state; marking and asking must use the same label, because
 * it is part of the refusal key.
 */
#include "app/bot/shared/dungeon_parking.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/bot/engine/module_run.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/shared/beer.hpp"
#include "core/command/command.hpp"
#include "core/simulate/monsters.hpp"

namespace tovik_sf_lib::bot::dungeon {

namespace {

namespace gs = tovik_sf_core::gamestate;
namespace sim = tovik_sf_core::simulate;
using tovik_sf_core::command::ClassDungeon;
using tovik_sf_core::command::LightDungeon;
using tovik_sf_core::command::ShadowDungeon;
using Progress = gs::DungeonProgress;

std::string dungeon_refusal_key(std::string_view character_key, std::string_view label) {
  return fmt::format("{} -> {}", character_key, label);
}

}  // namespace

// --- marks -----------------------------------------------------------------------------------------

bool DungeonMarks::younger_than(std::chrono::steady_clock::time_point at, std::chrono::seconds window) const {
  // A time ahead of the clock counts as young. The age is cut to whole seconds, so with a window
  // of 900 an age of 899.9 s is still inside and 900 s is out.
  const auto now = clock_.steady_now();
  return at > now || std::chrono::floor<std::chrono::seconds>(now - at) < window;
}

void DungeonMarks::mark_portal(std::string_view key, LocalDate today, bool refused, std::uint16_t level) {
  const std::lock_guard lock(portal_mutex_);
  portals_[std::string(key)] = PortalMark{today, refused, level};
  // A definite mark replaces the hold left by an unread answer. Both change under one lock, so a
  // reader never sees the new mark with the old hold.
  portal_holds_.erase(std::string(key));
}

std::chrono::seconds DungeonMarks::hold_portal(std::string_view key, LocalDate today) {
  const std::lock_guard lock(portal_mutex_);
  // The first call for a character creates its hold, which is why this takes the exclusive lock.
  return portal_holds_[std::string(key)].renew(today.time_since_epoch(), clock_.steady_now());
}

bool DungeonMarks::portal_marked_today(std::string_view key, LocalDate today, std::uint16_t level) const {
  const std::shared_lock lock(portal_mutex_);
  // The hold is tested first because it blocks the portal whatever the mark says, even after a
  // level-up.
  if (const auto held = portal_holds_.find(std::string(key));
      held != portal_holds_.end() && held->second.holds(today.time_since_epoch(), clock_.steady_now()))
    return true;
  const auto it = portals_.find(std::string(key));
  if (it == portals_.end() || it->second.day != today) return false;
  // A refusal at level 50 still blocks at level 50 but not at 51. A mark without refusal blocks at
  // every level for that day.
  return !it->second.refused || it->second.level >= level;
}

void DungeonMarks::mark_dungeon_refused(std::string_view character_key, std::string_view label) {
  // The shard is chosen by the character key alone, although the map key also holds the label. The
  // reader must choose it the same way or it would look in the wrong shard.
  auto& shard = refusals_.of(character_key);
  const std::lock_guard lock(shard.mutex);
  // Expired entries of the whole shard, other characters' included, are dropped on each write,
  // which keeps the map from growing. Readers erase nothing and check the age themselves.
  std::erase_if(shard.map, [this](const auto& entry) { return !younger_than(entry.second, kRefusalWindow); });
  shard.map.insert_or_assign(dungeon_refusal_key(character_key, label), clock_.steady_now());
}

bool DungeonMarks::dungeon_refused_recently(std::string_view character_key, std::string_view label) const {
  auto& shard = refusals_.of(character_key);
  const std::lock_guard lock(shard.mutex);
  const auto it = shard.map.find(dungeon_refusal_key(character_key, label));
  return it != shard.map.end() && younger_than(it->second, kRefusalWindow);
}

void DungeonMarks::set_dungeon_park(std::string_view character_key, std::uint16_t level,
                                    std::uint64_t open_count) {
  const std::lock_guard lock(park_mutex_);
  std::erase_if(parks_, [this](const auto& entry) { return !younger_than(entry.second.at, kParkWindow); });
  parks_[std::string(character_key)] = Park{clock_.steady_now(), open_count, level};
}

bool DungeonMarks::dungeon_parked(std::string_view character_key, std::uint16_t level,
                                  std::uint64_t open_count) const {
  const std::shared_lock lock(park_mutex_);
  const auto it = parks_.find(std::string(character_key));
  // A level-up or a change in the number of open dungeons ends the park before its time is up,
  // since the stored values must match exactly.
  return it != parks_.end() && it->second.level == level && it->second.open_count == open_count &&
         younger_than(it->second.at, kParkWindow);
}

void DungeonMarks::remove_park(std::string_view character_key) {
  const std::lock_guard lock(park_mutex_);
  parks_.erase(std::string(character_key));
}

// --- names -----------------------------------------------------------------------------------------

std::string dungeon_label(const DungeonRef& dungeon) {
  // "Light(Hell)" loses its closing bracket and then its world, giving "Hell"; "Class(Scout)"
  // becomes "Class World Scout". Text with none of these prefixes only loses its closing brackets.
  std::string text = tovik_sf_core::command::debug_text(dungeon);
  while (!text.empty() && text.back() == ')')
    text.pop_back();
  for (const std::string_view world : {"Light(", "Shadow("})
    if (text.starts_with(world)) return text.substr(world.size());
  if (text.starts_with("Class(")) return "Class World " + text.substr(6);
  return text;
}

DungeonRef light_dungeon(std::uint8_t number) {
  return DungeonRef{static_cast<LightDungeon>(number)};
}
DungeonRef shadow_dungeon(std::uint8_t number) {
  return DungeonRef{static_cast<ShadowDungeon>(number)};
}
DungeonRef class_dungeon(std::uint8_t number) {
  return DungeonRef{static_cast<ClassDungeon>(number)};
}

// --- pre-check -------------------------------------------------------------------------------------

bool quests_done_for_today(module_run::DayContext& day, const gs::GameState& state) {
  const auto& c = day.config;
  if (!c.auto_quest) return true;
  if (state.tavern.thirst_for_adventure_sec > 0) return false;
  // The guard is asked about one mushroom, and only when beer is not exempt from the reserve by
  // the settings.
  const bool guard =
      c.beer_ignores_mushroom_reserve ||
      day.regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(state), c, day.key, 1);
  const auto allowance = beer::beer_allowance(day, state);
  // All three conditions must hold for questing to go on. With an allowance of 11, 10 beers drunk
  // leave room for one more and 11 leave none.
  const bool another_beer = state.character.silver >= 100 && guard && state.tavern.beer_drunk < allowance;
  return !another_beer;
}

bool is_once_a_day_refusal(std::string_view text) {
  if (text.find("once per day") != std::string_view::npos) return true;
  if (text.find("already fought today") != std::string_view::npos) return true;
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  // Trailing whitespace goes first so that a line break at the end cannot hide the suffix. The
  // front is trimmed only for the whole-text comparison; "come back tomorrow" matches neither
  // test.
  auto trimmed = text;
  while (!trimmed.empty() && is_space(trimmed.back()))
    trimmed.remove_suffix(1);
  if (trimmed.ends_with("error: tomorrow")) return true;
  while (!trimmed.empty() && is_space(trimmed.front()))
    trimmed.remove_prefix(1);
  if (trimmed == "tomorrow") return true;
  return text.find("dungeon level too high") != std::string_view::npos;
}

// --- refusals and the park -------------------------------------------------------------------------

std::vector<std::pair<std::uint8_t, std::uint16_t>> class_dungeon_candidates(const gs::GameState& state) {
  std::vector<std::pair<std::uint8_t, std::uint16_t>> out;
  const auto& record = state.dungeons.class_dungeons;
  if (!record) return out;
  const auto& p = record->progress;
  // The bound also covers a list shorter than four. The position in the list becomes the class
  // number.
  for (std::size_t i = 0; i < std::min<std::size_t>(4, p.size()); ++i)
    if (dungeon_open(p[i])) out.emplace_back(static_cast<std::uint8_t>(i), p[i].finished_stages);
  return out;
}

// The first dungeon without a fresh refusal settles the answer as false. Light and shadow dungeons
// count unless they are Locked, class dungeons only when they are Open.
bool all_open_dungeons_refused(const DungeonMarks& marks, std::string_view character_key,
                               const gs::GameState& state) {
  for (std::size_t i = 0; i < sim::kLightDungeonCount; ++i) {
    // The state is indexed by identifier, not by loop position, and the label is built from the
    // same identifier.
    const auto number = sim::light_identifier(i);
    if (state.dungeons.light[number].kind == Progress::Kind::Locked) continue;
    if (!marks.dungeon_refused_recently(character_key, dungeon_label(light_dungeon(number)))) return false;
  }
  for (std::size_t i = 0; i < sim::kShadowDungeonCount; ++i) {
    const auto number = sim::shadow_identifier(i);
    if (state.dungeons.shadow[number].kind == Progress::Kind::Locked) continue;
    if (!marks.dungeon_refused_recently(character_key, dungeon_label(shadow_dungeon(number)))) return false;
  }
  for (const auto& [number, finished] : class_dungeon_candidates(state))
    if (!marks.dungeon_refused_recently(character_key, dungeon_label(class_dungeon(number)))) return false;
  return true;
}

// Counts by the same tests as all_open_dungeons_refused, so 3 light, 2 shadow and 1 class dungeon
// give 6. Refusal marks play no part in the number.
std::uint64_t open_dungeon_count(const gs::GameState& state) {
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < sim::kLightDungeonCount; ++i)
    count += state.dungeons.light[sim::light_identifier(i)].kind != Progress::Kind::Locked ? 1 : 0;
  for (std::size_t i = 0; i < sim::kShadowDungeonCount; ++i)
    count += state.dungeons.shadow[sim::shadow_identifier(i)].kind != Progress::Kind::Locked ? 1 : 0;
  return count + class_dungeon_candidates(state).size();
}

}  // namespace tovik_sf_lib::bot::dungeon
