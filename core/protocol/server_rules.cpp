#include "core/protocol/server_rules.hpp"

#include <fmt/format.h>

namespace tovik_sf_core::protocol {

std::string ServerRules::debug_form() const {
  return fmt::format(
      "ServerRules {{ one_thing_at_a_time: {}, guild_upgrade_cost: {}, sessionid_invalid_may_be_a_refusal: "
      "{}, "
      "quest_finish_needs_update: {}, member_portal_date_is_not_a_fight: {}, unpriced_life_potion_mushrooms: "
      "{}, "
      "album_poll_unmeasured: {}, wheel_of_32: {} }}",
      one_thing_at_a_time, guild_upgrade_cost == GuildUpgradeCost::AsListed ? "AsListed" : "AlwaysMushrooms",
      sessionid_invalid_may_be_a_refusal, quest_finish_needs_update, member_portal_date_is_not_a_fight,
      unpriced_life_potion_mushrooms ? fmt::format("Some({})", *unpriced_life_potion_mushrooms) : "None",
      album_poll_unmeasured, wheel_of_32);
}

}  // namespace tovik_sf_core::protocol
