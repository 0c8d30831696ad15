#pragma once
// The Potion module: one command a run: sells a main-attribute potion the class cannot use, else
// drinks the best bag potion, else buys one from the magic shop within the size switches, the gold
// reserve, the mushroom reserve and the mushroom spending limit; when nothing is bought it says why,
// once per change of the reasons.

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/bot_config.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/gamestate/items.hpp"

namespace tovik_sf_lib::bot {
class ModuleFuture;
struct RunContext;
namespace module_run {
struct DayContext;
}
}  // namespace tovik_sf_lib::bot

namespace tovik_sf_lib::bot::potion {

inline constexpr std::chrono::seconds kDowngradeHold{3'600};
// A shop offer's mushroom price when it names none.
inline constexpr std::uint32_t kNoMushroomPrice = 4'294'967'295;

// Size effects: Small 0.10, Medium 0.15, Large 0.25.
double potion_effect(tovik_sf_core::gamestate::PotionSize size);

class PotionMarks {
 public:
  explicit PotionMarks(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  // True the first time for a character.
  bool notice_buy_switch(std::string_view character_key);
  // `hold_key`: "{character key}|{drink command's debug text}".
  bool downgrade_held(std::string_view hold_key) const;
  void hold_downgrade(std::string_view hold_key);
  // Logs the joined reasons when they differ from the character's last report.
  void report_nothing_bought(std::string_view character_key, const std::vector<std::string>& reasons);

 private:
  const tovik_sf_core::clock::Clock& clock_;
  std::mutex noticed_mutex_;
  std::set<std::string, std::less<>> noticed_;
  mutable std::mutex holds_mutex_;
  std::map<std::string, tovik_sf_core::clock::Clock::SteadyTime, std::less<>> holds_;
  std::mutex reports_mutex_;
  std::map<std::string, std::string, std::less<>> reports_;
};

std::expected<void, tovik_sf_core::GameError> run_potion(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> potion_module(const RunContext& context, const config::BotConfig& config);

}  // namespace tovik_sf_lib::bot::potion
