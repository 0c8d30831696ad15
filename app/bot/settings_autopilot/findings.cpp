/*
 * Copies the setting findings out of the installed model bundle into plain rows, and turns such
 * rows into JSON text in a separate step that no longer touches the bundle.
 */
#include "app/bot/settings_autopilot/findings.hpp"

#include "app/bot/models/remote.hpp"
#include "app/config/bot_config_json.hpp"
#include "core/json/append_string.hpp"

namespace tovik_sf_lib::bot::settings_autopilot {

std::vector<SettingFindingRow> setting_finding_rows() {
  std::vector<SettingFindingRow> rows;
  // Only the copy runs under the store's lock; the text is written after it is released.
  models::remote::REMOTE_MODELS.read([&](const models::remote::Bundle* bundle) {
    // The rows then stay empty, which the JSON function writes as "[]".
    if (bundle == nullptr) return;
    rows.reserve(bundle->settings.size());
    for (const auto& f : bundle->settings)
      rows.push_back(SettingFindingRow{f.setting, f.from, f.to, f.effect_pct, f.stderr_pct, f.periods});
  });
  return rows;
}

std::string setting_findings_json(const std::vector<SettingFindingRow>& rows) {
  using tovik_sf_core::json::append_string;
  std::string out = "[";
  for (const auto& row : rows) {
    // At the first row `out` is just "[", length 1, so no comma is added; from the second row on
    // it is longer.
    if (out.size() > 1) out += ',';
    out += "{\"setting\":";
    append_string(out, row.setting);
    out += ",\"from\":";
    append_string(out, row.from);
    out += ",\"to\":";
    append_string(out, row.to);
    out += ",\"effect_pct\":";
    // Not std::to_string, since JSON has no literal for NaN or infinity.
    config::append_figure(out, row.effect_pct);
    out += ",\"stderr_pct\":";
    config::append_figure(out, row.stderr_pct);
    out += ",\"periods\":";
    out += std::to_string(row.periods);
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace tovik_sf_lib::bot::settings_autopilot
