#pragma once
// Raising a configuration of an older format version to the current one.

#include "app/config/bot_config.hpp"

namespace tovik_sf_lib::config {

// The pet order that versions before 8 wrote (99 entries, pet 51 absent).
const U32List& former_default_pet_custom_order();

// Runs the steps for every version above `config.config_version` and sets it to 10. True when the
// version on entry was below 10; a version of 10 or higher is left untouched.
bool migrate_config(BotConfig& config);

}  // namespace tovik_sf_lib::config
