#pragma once
// The Potion module's shared marks: the buy-switch notices, the downgrade holds and the last
// nothing-bought report of each character.

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"

namespace tovik_sf_lib::bot::potion {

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

}  // namespace tovik_sf_lib::bot::potion
