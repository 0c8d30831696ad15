/*
 * Overwrites the personal settings of one configuration with another's, using one index for both
 * field name and copy.
 */
#include "app/config/personal_fields.hpp"

namespace tovik_sf_lib::config {

void keep_personal_fields(BotConfig& config, const BotConfig& own) {
  const auto& names = bot_config_field_names();
  for (std::size_t i = 0; i < kFieldCount; ++i)
    if (is_personal_field(names[i])) bot_config_copy_field(config, own, i);
}

}  // namespace tovik_sf_lib::config
