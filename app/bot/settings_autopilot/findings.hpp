#pragma once
// The page's list of the setting findings of the shared decision models, in the bundle's order.

#include <cstdint>
#include <string>
#include <vector>

namespace tovik_sf_lib::bot::settings_autopilot {

struct SettingFindingRow {
  std::string setting;
  std::string from;
  std::string to;
  double effect_pct = 0;
  double stderr_pct = 0;
  std::uint32_t periods = 0;
};

// The installed bundle's findings; none without a bundle.
std::vector<SettingFindingRow> setting_finding_rows();
// Compact JSON array; a non-finite figure as null.
std::string setting_findings_json(const std::vector<SettingFindingRow>& rows);

}  // namespace tovik_sf_lib::bot::settings_autopilot
