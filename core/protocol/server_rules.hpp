#pragma once
// What the program must do differently on a server: the rules a server family or a wire flavour
// brings. Its own header so the families and the flavours both take it without each other.

#include <cstdint>
#include <optional>
#include <string>

namespace tovik_sf_core::protocol {

enum class GuildUpgradeCost : std::uint8_t { AsListed, AlwaysMushrooms };

struct ServerRules {
  bool one_thing_at_a_time = false;
  GuildUpgradeCost guild_upgrade_cost = GuildUpgradeCost::AsListed;
  bool sessionid_invalid_may_be_a_refusal = false;
  bool quest_finish_needs_update = false;
  bool member_portal_date_is_not_a_fight = false;
  std::optional<std::uint32_t> unpriced_life_potion_mushrooms;
  bool album_poll_unmeasured = false;
  bool wheel_of_32 = true;

  bool operator==(const ServerRules&) const = default;
  std::string debug_form() const;
};

inline constexpr ServerRules kOfficialRules{};
inline constexpr ServerRules kLegacyRules{true, GuildUpgradeCost::AlwaysMushrooms, true, true, true, 15, true,
                                          false};

}  // namespace tovik_sf_core::protocol
