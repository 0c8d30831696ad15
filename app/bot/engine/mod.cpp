/*
 * Works out the order in which a cycle runs its modules and supplies what a run relies on, such as
 * the session lock and the environment's defaults. module_run_order takes the order from the
 * configuration's links, its priority list or the built-in list, and with_event_modules_first puts
 * four modules at the front of an order it is given. The module groups are read from
 * module_table.def at compile time, where a check ties each row's position to its ModuleId value.
 */
#include "app/bot/engine/mod.hpp"

#include <date/tz.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/bot/engine/engine.hpp"
#include "app/bot/registries/local_day.hpp"
#include "app/files/paths.hpp"
#include "core/gamestate/view_json.hpp"
#include "core/log.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::bot {

using tovik_sf_core::GameError;

// Only Error leaves the switch, because it is written as an object holding its text; the other two
// are bare strings.
void write_json(tovik_sf_core::json::Writer& w, const BotStatus& status) {
  switch (status.kind) {
    case BotStatus::Kind::Stopped:
      return w.string("Stopped");
    case BotStatus::Kind::Running:
      return w.string("Running");
    case BotStatus::Kind::Error:
      break;
  }
  tovik_sf_core::gamestate::write_text_object_json(w, "Error", status.error);
}

std::string bot_status_json(const BotStatus& status) {
  std::string out;
  tovik_sf_core::json::Writer w(out, nullptr);
  write_json(w, status);
  return out;
}

std::optional<std::filesystem::path> EngineEnv::folder() const {
  if (data_folder) return data_folder();
  return files::default_data_folder()();
}

const ModuleTable& EngineEnv::table() const {
  return modules ? *modules : module_table();
}

std::unique_lock<std::shared_mutex> RunContext::lock_session() const {
  // Built without locking, since a blocking lock could not notice a stop.
  std::unique_lock lock(session->lock, std::defer_lock);
  // A command of the page may hold the session for long: try in short steps and give up on a stop.
  while (!lock.try_lock()) {
    // The returned lock owns nothing, so a caller must test it before touching the session. The
    // token is read only after a failed try: a free session is locked even when a stop has already
    // been requested.
    if (cancel.stop_requested()) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return lock;
}

namespace {

class Finished final : public ModuleFuture {
 public:
  ModuleResult run() override { return {}; }
};

// Each include expands the same rows with another macro, here keeping just the group, so groups
// and ids stay in step.
constexpr std::array<std::uint8_t, config::kModuleCount> kGroups = {
#define TSF_BOT_MODULE(Enumerator, group, constructor) group,
#include "app/bot/engine/module_table.def"
#undef TSF_BOT_MODULE
};

constexpr std::array<ModuleId, config::kModuleCount> kRows = {
#define TSF_BOT_MODULE(Enumerator, group, constructor) ModuleId::Enumerator,
#include "app/bot/engine/module_table.def"
#undef TSF_BOT_MODULE
};

// module_group uses the ModuleId value as an index, so row i must belong to id i; two swapped rows
// would otherwise exchange their groups unnoticed. A missing row is caught too, as it leaves a
// zero at the end of kRows.
constexpr bool rows_in_module_order() {
  for (std::size_t i = 0; i < kRows.size(); ++i)
    if (static_cast<std::size_t>(kRows[i]) != i) return false;
  return true;
}
static_assert(rows_in_module_order(), "module_table.def follows modules.def");

}  // namespace

std::unique_ptr<ModuleFuture> noop_module(const RunContext&, const BotConfig&) {
  return std::make_unique<Finished>();
}

std::string_view module_name(ModuleId module) {
  return config::module_display_name(module);
}

std::uint8_t module_group(ModuleId module) {
  const auto index = static_cast<std::size_t>(module);
  // A value outside the table falls back to group 0 instead of reading past the array.
  return index < kGroups.size() ? kGroups[index] : 0;
}

std::string_view module_group_name(std::uint8_t group) {
  // By the group numbers of module_table.def.
  static constexpr std::array<std::string_view, 8> kGroupNames = {
      "Bookkeeping", "Free claims", "The daily round", "Building",
      "Upkeep",      "Fighting",    "Guild",           "Events and side games"};
  return group < kGroupNames.size() ? kGroupNames[group] : std::string_view{};
}

std::vector<ModuleId> default_module_order() {
  using M = ModuleId;
  return {M::Achievements, M::Webshop,
          M::Rewards,      M::Enchant,
          M::Skills,       M::Quest,
          M::Tavern,       M::Toilet,
          M::Blacksmith,   M::Items,
          M::Wash,         M::Fortress,
          M::Underworld,   M::Mount,
          M::Pets,         M::BlackMarket,
          M::Potion,       M::Combat,
          M::Scrapbook,    M::Dungeon,
          M::ClassWorld,   M::Guild,
          M::CityGuard,    M::DiceGame,
          M::Hellevator,   M::LegendaryDungeon,
          M::WorldBoss,    M::Tasks,
          M::IdleGame};
}

// With the whiteboard on, links win over the priority list. A chain or priority list is returned
// as it is, so modules it lacks are not added.
std::vector<ModuleId> module_run_order(const BotConfig& config) {
  if (!config.whiteboard_enabled) return default_module_order();
  const auto& links = config.whiteboard_links;
  if (!links.empty()) {
    std::optional<ModuleId> start;
    // The chain starts at the first link whose source is no other link's target. Quest to Tavern
    // and Tavern to Items start at Quest and give Quest, Tavern, Items.
    for (const auto& link : links) {
      const bool is_target =
          std::any_of(links.begin(), links.end(), [&](const auto& other) { return other.to == link.from; });
      if (!is_target) {
        start = link.from;
        break;
      }
    }
    // Every source is also a target, so the links form a loop with no natural beginning. The
    // built-in order decides: Items to Quest and Quest to Items start at Quest.
    if (!start) {
      for (ModuleId module : default_module_order()) {
        if (std::any_of(links.begin(), links.end(),
                        [&](const auto& link) { return link.from == module || link.to == module; })) {
          start = module;
          break;
        }
      }
    }
    if (start) {
      std::vector<ModuleId> chain;
      std::optional<ModuleId> current = start;
      while (current) {
        // A module already in the chain ends the walk; without this a loop of links would never
        // finish.
        if (std::find(chain.begin(), chain.end(), *current) != chain.end()) break;
        chain.push_back(*current);
        // Only the first link leaving a module is followed, so further branches and separate
        // chains stay out of the result.
        const auto next =
            std::find_if(links.begin(), links.end(), [&](const auto& link) { return link.from == *current; });
        current = next == links.end() ? std::nullopt : std::optional(next->to);
      }
      if (!chain.empty()) return chain;
    }
  }
  // Reached when the whiteboard is on but holds no links.
  if (!config.module_priorities.empty()) return config.module_priorities;
  return default_module_order();
}

// The four are put in front even when the given order lacks them, and skipped later so none runs
// twice. Quest, Combat, Tavern becomes Hellevator, LegendaryDungeon, WorldBoss, Combat, Quest,
// Tavern.
std::vector<ModuleId> with_event_modules_first(const std::vector<ModuleId>& order) {
  constexpr std::array kFirst = {ModuleId::Hellevator, ModuleId::LegendaryDungeon, ModuleId::WorldBoss,
                                 ModuleId::Combat};
  std::vector<ModuleId> result(kFirst.begin(), kFirst.end());
  for (ModuleId module : order)
    if (std::find(kFirst.begin(), kFirst.end(), module) == kFirst.end()) result.push_back(module);
  return result;
}

bool event_running(const tovik_sf_core::gamestate::GameState& state, std::uint32_t threshold_mins,
                   std::chrono::system_clock::time_point now) {
  const auto& events = state.specials.events;
  if (events.active.empty()) return false;
  // Active events without a known end count as running, whatever the threshold.
  if (!events.ends) return true;
  // The end is a local time without a zone, so now is converted to the machine's zone before
  // comparing. The comparison is strict: at 20:00:00 with a threshold of 30, an end at 20:30:00
  // gives false and one at 20:30:01 gives true.
  const auto local = date::make_zoned(local_day::machine_zone(), now).get_local_time();
  const auto limit =
      std::chrono::local_seconds(std::chrono::duration_cast<std::chrono::seconds>(local.time_since_epoch()) +
                                 std::chrono::minutes(threshold_mins));
  return *events.ends > limit;
}

}  // namespace tovik_sf_lib::bot
