#pragma once
// How settings spend the character's mushrooms and beer, and the settings no automatic helper may
// ever change. Looked up by exact field name; the spend rule also catches names it has never seen.

#include <array>
#include <cstdint>
#include <string_view>

namespace tovik_sf_lib::config {

// Settings that steer the bot itself (its version, its schedule, its pacing, its helpers' switches).
inline constexpr std::array<std::string_view, 14> kNeverTouchedFields = {
    "config_version",
    "schedule_enabled",
    "schedule_windows",
    "active_hours_enabled",
    "active_windows",
    "humanize_enabled",
    "poll_interval_secs",
    "skill_type",
    "equip_by_simulation",
    "gem_weights_by_simulation",
    "combat_calibration_enabled",
    "settings_autopilot",
    "settings_autopilot_experiments",
    "settings_autopilot_locked",
};

bool is_never_touched_field(std::string_view name);

// What makes a setting spend more: switching it on, raising it (an amount or a ceiling), lowering it
// (a reserve), or any change at all; kNoSpend for a setting that spends nothing.
enum class SpendClass : std::uint8_t { SwitchOn = 0, Raise = 1, Lower = 2, AnyChange = 3, NoSpend = 255 };

struct SpendField {
  std::string_view name;
  SpendClass spend;
};
extern const std::array<SpendField, 48> kSpendFields;

// The table's class for its names; else AnyChange when the ASCII-lower-cased name holds "mush",
// "pilz" or "beer"; else NoSpend.
SpendClass field_spend_class(std::string_view name);

}  // namespace tovik_sf_lib::config
