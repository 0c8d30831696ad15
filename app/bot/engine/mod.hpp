#pragma once
// The bot modules as the engine sees them: what a run receives (`RunContext`), one run
// (`ModuleFuture`), the table that binds each `ModuleId` to its constructor, name and group, and
// the order in which a cycle runs them.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/accounts/character_key.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/config/bot_config.hpp"
#include "app/state.hpp"
#include "core/clock.hpp"
#include "core/command/command.hpp"
#include "core/error.hpp"
#include "core/gamestate/mod.hpp"
#include "core/json/writer.hpp"

namespace tovik_sf_lib::dispatch {
struct Outbound;
}

namespace tovik_sf_lib::bot {

using config::BotConfig;
using config::ModuleId;

// A value shared between a bot's handle and its thread, behind its own read-write lock.
template <typename T>
class Cell {
 public:
  explicit Cell(T value) : value_(std::move(value)) {}
  T get() const {
    std::shared_lock lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::unique_lock lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::shared_mutex mutex_;
  T value_;
};

struct BotStatus {
  enum class Kind : std::uint8_t { Stopped, Running, Error };
  Kind kind = Kind::Running;
  std::string error;  // Error's text

  static BotStatus stopped() { return {Kind::Stopped, {}}; }
  static BotStatus running() { return {Kind::Running, {}}; }
  static BotStatus failed(std::string text) { return {Kind::Error, std::move(text)}; }
  bool operator==(const BotStatus&) const = default;
};

// "Stopped", "Running" or {"Error": text}, as one JSON value.
void write_json(tovik_sf_core::json::Writer& w, const BotStatus& status);
std::string bot_status_json(const BotStatus& status);

inline constexpr std::uint8_t kNoModule = 255;

struct BotCells {
  std::shared_ptr<Cell<BotConfig>> config;
  std::shared_ptr<Cell<BotStatus>> status;
  std::shared_ptr<Cell<std::string>> current_task;
  std::shared_ptr<Cell<std::uint8_t>> current_module;
};

// What the engine runs with; tests swap the clock, the registries, the data folder, the table and
// where calls to the maker's web service go.
struct ModuleTable;
struct EngineEnv {
  tovik_sf_core::clock::Clock* clock = &tovik_sf_core::clock::system_clock();
  Registries* registries = nullptr;              // the process's set when null
  files::DataFolder data_folder;                 // the data folder of the user's configuration when empty
  const ModuleTable* modules = nullptr;          // the built-in table when null
  const dispatch::Outbound* outbound = nullptr;  // the built-in addresses when null
  // How long a stop waits for the thread before letting it go.
  std::chrono::milliseconds stop_grace = std::chrono::seconds(5);

  Registries& regs() const { return registries ? *registries : process_registries(); }
  std::optional<std::filesystem::path> folder() const;
  const ModuleTable& table() const;
};

// What every module run receives besides the cycle's configuration.
struct RunContext {
  std::shared_ptr<SessionSlot> session;
  BotCells cells;
  std::stop_token cancel;
  Notifier notifier;
  std::string character_name;
  std::string server;
  std::string account_label;
  EngineEnv env;

  std::string character_key() const { return account::character_key(server, character_name); }

  // Takes the session's lock by timed tries that watch the stop token; empty once stopped.
  std::unique_lock<std::shared_mutex> lock_session() const;
};

using ModuleResult = std::expected<void, tovik_sf_core::GameError>;

// One run of one module. Bots run on threads of their own, so a run is driven to its end by one
// call; building it does no work and sends nothing.
class ModuleFuture {
 public:
  virtual ~ModuleFuture() = default;
  virtual ModuleResult run() = 0;
};

using ModuleConstructor = std::unique_ptr<ModuleFuture> (*)(const RunContext&, const BotConfig&);

// Finishes at once with success.
std::unique_ptr<ModuleFuture> noop_module(const RunContext& context, const BotConfig& config);

struct ModuleTable {
  std::array<ModuleConstructor, config::kModuleCount> constructors;
};

// The built-in table (module_table.def).
const ModuleTable& module_table();
// The display name ("Combat", "City Guard") and group (0-7) of a module.
std::string_view module_name(ModuleId module);
std::uint8_t module_group(ModuleId module);
// The name the interface shows for a group number; empty past group 7.
std::string_view module_group_name(std::uint8_t group);

// The built-in order of all 29 modules.
std::vector<ModuleId> default_module_order();
// This cycle's order from the configuration; never empty.
std::vector<ModuleId> module_run_order(const BotConfig& config);
// Hellevator, Legendary Dungeon, World Boss and Combat first, the rest in their order.
std::vector<ModuleId> with_event_modules_first(const std::vector<ModuleId>& order);
// Whether the state's event still runs `threshold_mins` minutes after `now_local`.
bool event_running(const tovik_sf_core::gamestate::GameState& state, std::uint32_t threshold_mins,
                   std::chrono::system_clock::time_point now);

}  // namespace tovik_sf_lib::bot
