#pragma once
// The Wash module: washes at most one bag item per run in the toilet, the first unwashed equipment
// item that the class settings allow, through the game's raw wash command; an item the server will
// not wash is skipped for as long as the program runs.

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "app/config/bot_config.hpp"
#include "core/error.hpp"

namespace tovik_sf_lib::bot {
class ModuleFuture;
struct RunContext;
namespace module_run {
struct DayContext;
}
}  // namespace tovik_sf_lib::bot

namespace tovik_sf_lib::bot::wash {

inline constexpr std::string_view kWashCommand = "PlayerToilettWash";

// Per character key, the item keys ("typ/model/price/mushrooms") the server refused to wash.
class WashRefusals {
 public:
  bool wash_refused(std::string_view character_key, std::string_view item_key) const;
  void note_wash_refusal(std::string_view character_key, std::string_view item_key);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> refused_;
};

std::expected<void, tovik_sf_core::GameError> run_wash(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> wash_module(const RunContext& context, const config::BotConfig& config);

}  // namespace tovik_sf_lib::bot::wash
