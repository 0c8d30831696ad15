/*
 * Brings a configuration up to the current format version in place, in one pass over all steps
 * instead of one version at a time. The version is read once on entry and written last, while
 * settings are read live, so a later step sees what an earlier one changed. Apart from the tavern
 * expedition step, each also tests the current settings before it changes anything.
 */
#include "app/config/migrations.hpp"

#include <spdlog/spdlog.h>
#include <algorithm>

#include "app/config/log.hpp"

namespace tovik_sf_lib::config {

// Reference value for the version 8 step; changing an entry or its place would stop stored copies
// of the old default from being recognised.
const U32List& former_default_pet_custom_order() {
  static const U32List order = {
      20, 60, 80, 100, 19, 39, 59, 99, 79, 18, 38, 58, 78, 98, 17, 37, 57, 77, 97, 16, 36, 56, 76, 96, 15,
      35, 55, 75, 95,  14, 34, 54, 74, 94, 13, 33, 53, 73, 93, 12, 32, 52, 72, 92, 11, 31, 40, 71, 91, 10,
      30, 50, 70, 90,  9,  29, 49, 69, 89, 8,  28, 48, 68, 88, 7,  27, 47, 67, 87, 6,  26, 46, 66, 86, 5,
      25, 45, 65, 85,  4,  24, 44, 64, 84, 3,  23, 43, 63, 83, 2,  22, 42, 62, 82, 1,  21, 41, 61, 81};
  return order;
}

// A second call on the same configuration returns false, so a setting the user changes back after
// the migration stays as chosen.
bool migrate_config(BotConfig& config) {
  const std::uint32_t from = config.config_version;
  if (from >= kCurrentConfigVersion) return false;
  const auto log = methods_logger();

  // Every test reads the version on entry, never what an earlier step wrote.
  if (from == 0 && config.min_mushrooms == 0) {
    config.min_mushrooms = 25;
    log->info(
        "Config migration v1: raised the mushroom reserve from 0 to {}. Set it back in Settings if you want "
        "no "
        "reserve.",
        config.min_mushrooms);
  }
  // Needs no version test of its own, because the early return already limits it to versions below
  // 10. A speed other than free is kept.
  if (config.ss_use_mushrooms && config.ss_speed == ServerStartSpeed::Free) {
    config.ss_speed = ServerStartSpeed::Capped;
    log->info(
        "Config migration v10: the opening had mushrooms switched on, so its speed is set to capped, which "
        "is "
        "exactly what it was doing. Server Start now also offers free and unlimited.");
  }
  if (from < 2 && config.active_windows.empty() && config.active_hours_enabled) {
    // Hours are capped at 23 and become minutes of the day: 8 to 22 gives 480 to 1320, and 127
    // sets all seven weekday bits. 22 to 6 gives 1320 to 360, which active_window_holds reads as
    // crossing midnight. Equal hours add no window.
    const unsigned start = std::min<unsigned>(config.active_hours_start, 23);
    const unsigned end = std::min<unsigned>(config.active_hours_end, 23);
    if (start != end) {
      config.active_windows.push_back(
          {static_cast<std::uint16_t>(start * 60), static_cast<std::uint16_t>(end * 60), 127});
      log->info("Config migration v2: carried active hours {}:00-{}:00 over to the new multi-window schedule",
                static_cast<unsigned>(config.active_hours_start),
                static_cast<unsigned>(config.active_hours_end));
    }
  }
  if (from < 3 && config.beer_auto_detect_free) {
    config.beer_auto_detect_free = false;
    log->info(
        "Config migration v3: turned off automatic free-beer detection. It probed by spending a mushroom, "
        "which "
        "should never happen without opting in. Re-enable it in Settings if you want it.");
  }
  if (from < 4 && config.world_boss_auto_upgrade) {
    config.world_boss_auto_upgrade = false;
    log->warn(
        "Config migration v4: turned OFF World Boss catapult upgrade buying. It has charged mushrooms "
        "repeatedly "
        "and the pricing rule is not yet established. Chests, targeting and ammunition are unaffected.");
  }
  // A configuration from before version 4 with upgrades on passes through both steps: the one
  // above switches them off, this one on again. Every version below 5 therefore ends with upgrades
  // on.
  if (from < 5 && !config.world_boss_auto_upgrade) {
    config.world_boss_auto_upgrade = true;
    log->info(
        "Config migration v5: re-enabled World Boss catapult upgrades. v4 turned them off because they "
        "charged "
        "mushrooms; that was the buy command asking for the mushroom button, and it is fixed. Purchases are "
        "paid "
        "in resources and the balance latch still guards every one.");
  }
  if (from < 6) config.tavern_prefer_expedition = true;
  if (from < 7 && !config.equip_gems_replace) {
    config.equip_gems_replace = true;
    log->info(
        "Config migration v7: the bot may now replace a socketed gem when a clearly better one is available. "
        "Wrong-attribute gems could never be corrected before.");
  }
  // Only an exact match, order included, is replaced, so a list the user has edited is kept.
  if (from < 8 && config.pet_custom_order == former_default_pet_custom_order()) {
    config.pet_custom_order = default_pet_custom_order();
    log->info(
        "Config migration v8: fixed the pet priority order. The strongest Light pet was ranked 46th, so "
        "Light pets "
        "were barely fed.");
  }
  if (from < 9 && config.achievement_engine_enabled) {
    config.achievement_engine_enabled = false;
    log->info(
        "Config migration v9: the achievement engine (beta) has been switched off. It strips gear and takes "
        "detours to chase achievements, which reads as the bot refusing to equip items. Settings > "
        "Achievements "
        "turns it back on.");
  }
  config.config_version = kCurrentConfigVersion;
  log->debug("Config migrated from v{} to v{}", from, kCurrentConfigVersion);
  return true;
}

}  // namespace tovik_sf_lib::config
