/*
 * Works out how far a character has come in the server-start opening and which modules must wait
 * meanwhile. server_start_progress reduces the game state to a few numbers, server_start_phase
 * turns these and the configured targets into a phase, and the phase decides which modules are
 * held back and what the status line says. The phase is computed afresh from its arguments, so it
 * can go back, for instance when the guild loses members. Only NoGuildTimer keeps state, under its
 * own mutex.
 */
#include "app/bot/engine/server_start.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <initializer_list>

#include "core/log.hpp"

namespace tovik_sf_lib::bot {

// A minimum of 0 switches the guild condition off, even for a character without a guild.
bool server_start_guild_short(const ServerStartProgress& progress, const config::BotConfig& config) {
  return config.ss_guild_min_members != 0 &&
         (!progress.in_guild || progress.members < config.ss_guild_min_members);
}

ServerStartProgress server_start_progress(const tovik_sf_core::gamestate::GameState& state) {
  ServerStartProgress progress;
  if (state.guild) {
    progress.in_guild = true;
    progress.members = static_cast<std::uint32_t>(state.guild->members.size());
    progress.instructor = static_cast<std::uint16_t>(state.guild->own_instructor_skill);
    progress.treasure = static_cast<std::uint16_t>(state.guild->own_treasure_skill);
  }
  if (const auto& album = state.character.scrapbook) {
    progress.has_album = true;
    progress.album_items = static_cast<std::uint32_t>(album->items.size());
  }
  using Kind = tovik_sf_core::gamestate::DungeonProgress::Kind;
  // Only dungeons of kind Open count, over the light and shadow lists together; any other kind
  // does not keep the Dungeons phase going.
  for (const auto* list : {&state.dungeons.light, &state.dungeons.shadow})
    for (const auto& dungeon : *list)
      if (dungeon.kind == Kind::Open) ++progress.dungeons_open;
  return progress;
}

// The first unmet goal decides, so later goals are not looked at. With enough members, Instructor
// 5 of 5 and Treasure 3 of 5, the phase is Preparation even if the album is already full.
ServerStartPhase server_start_phase(const ServerStartProgress& progress, const config::BotConfig& config) {
  if (server_start_guild_short(progress, config) || progress.instructor < config.ss_instructor_target ||
      progress.treasure < config.ss_treasure_target)
    return ServerStartPhase::Preparation;
  if (!progress.has_album) return ServerStartPhase::Arena;
  if (progress.album_items < config.ss_scrapbook_target_items) return ServerStartPhase::Scrapbook;
  if (progress.dungeons_open > 0) return ServerStartPhase::Dungeons;
  return ServerStartPhase::Expansion;
}

std::optional<std::string> server_start_phase_status(const ServerStartProgress& progress,
                                                     const config::BotConfig& config,
                                                     ServerStartPhase phase) {
  switch (phase) {
    // Tests the goals in the order of server_start_phase, so the text names the first one still
    // missing. Nullopt comes out only when the given phase does not fit the progress.
    case ServerStartPhase::Preparation:
      if (config.ss_guild_min_members != 0 && !progress.in_guild) return "Looking for a guild";
      if (config.ss_guild_min_members != 0 && progress.members < config.ss_guild_min_members)
        return fmt::format("Waiting for guild members ({} of {})", progress.members,
                           config.ss_guild_min_members);
      if (progress.instructor < config.ss_instructor_target)
        return fmt::format("Raising the Instructor ({} of {})", progress.instructor,
                           config.ss_instructor_target);
      if (progress.treasure < config.ss_treasure_target)
        return fmt::format("Raising the Treasure ({} of {})", progress.treasure, config.ss_treasure_target);
      return std::nullopt;
    case ServerStartPhase::Arena:
      return "Fighting the arena until the album can be bought";
    case ServerStartPhase::Scrapbook:
      return fmt::format("Filling the album ({} of {})", progress.album_items,
                         config.ss_scrapbook_target_items);
    case ServerStartPhase::Dungeons:
      return fmt::format("{} dungeons still open", progress.dungeons_open);
    case ServerStartPhase::Expansion:
      break;
  }
  return std::nullopt;
}

std::string_view server_start_phase_name(ServerStartPhase phase) {
  // The names are indexed by the enumerator's value, so a change to the order of ServerStartPhase
  // must be made here too. A value past the end gives an empty name.
  constexpr std::array<std::string_view, 5> kServerStartPhaseNames = {"Preparation", "Arena", "Scrapbook",
                                                                      "Dungeons", "Expansion"};
  const auto index = static_cast<std::size_t>(phase);
  return index < kServerStartPhaseNames.size() ? kServerStartPhaseNames[index] : "";
}

// For Combat in Preparation with the status "Looking for a guild", the bracket reads "(Preparation
// phase, waiting for: Looking for a guild)"; without a status it is just "(Preparation phase)".
std::string server_start_hold_text(std::string_view module, ServerStartPhase phase,
                                   const std::optional<std::string>& status) {
  return fmt::format(
      "{}: held back by the server-start opening ({} phase{}); it runs again once the phase moves on, or "
      "switch the opening off under Settings > Server Start",
      module, server_start_phase_name(phase),
      status ? fmt::format(", waiting for: {}", *status) : std::string());
}

bool server_start_holds_back(config::ModuleId module, ServerStartPhase phase,
                             const config::BotConfig& config) {
  using M = config::ModuleId;
  const auto in = [module](std::initializer_list<M> set) {
    return std::find(set.begin(), set.end(), module) != set.end();
  };
  // These modules run in every phase. A module in neither this set nor a phase's own set is held
  // back until Expansion, so a new module has to be entered here or below to run earlier.
  const bool free =
      in({M::Achievements, M::Webshop, M::Rewards, M::Items, M::Blacksmith, M::Wash, M::Underworld, M::Mount,
          M::Toilet, M::Potion, M::Skills, M::CityGuard, M::DiceGame, M::Tasks, M::IdleGame, M::BlackMarket});
  if (free) return false;
  switch (phase) {
    case ServerStartPhase::Preparation:
      // Each phase lists what may run, and the negation holds back the rest. Guild is in every
      // list, while Quest passes in Preparation, waits in Arena, and passes in Scrapbook only if
      // ss_album_allows_quests is set.
      return !in({M::Guild, M::Tavern, M::Quest});
    case ServerStartPhase::Arena:
      return !in({M::Combat, M::Scrapbook, M::Guild});
    case ServerStartPhase::Scrapbook:
      return !(in({M::Combat, M::Scrapbook, M::Guild}) ||
               (config.ss_album_allows_quests && in({M::Tavern, M::Quest})));
    case ServerStartPhase::Dungeons:
      return !in({M::Combat, M::Scrapbook, M::Dungeon, M::Guild, M::Tavern, M::Quest});
    case ServerStartPhase::Expansion:
      return false;
  }
  return false;
}

// The first call for a key starts its clock and returns 0; later calls leave the start time alone
// and return whole seconds, so 59.9 s counts as 59. A time before the start also gives 0, never a
// negative wait.
std::int64_t NoGuildTimer::waited_secs(std::string_view key, std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto [it, added] = since_.try_emplace(std::string(key), now);
  if (added || now < it->second) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(now - it->second).count();
}

// Drops the start time, so the next waited_secs for this key begins again at 0. An unknown key is
// left as it is.
void NoGuildTimer::forget(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (const auto it = since_.find(key); it != since_.end()) since_.erase(it);
}

}  // namespace tovik_sf_lib::bot
