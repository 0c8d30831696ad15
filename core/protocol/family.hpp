#pragma once
// Server families: the publisher's own servers, one known private family, and every other server.
// The family follows from the address every time it is asked for.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/server_url.hpp"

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

struct ServerFeatures {
  bool expeditions = true;
  bool underworld = true;
  bool pets = true;
  bool fortress = true;
  bool dungeons = true;
  bool hellevator = true;
  bool legendary_dungeon = true;
  bool world_boss = true;
  bool idle_game = true;
  bool scrapbook = true;
  bool games_of_chance = true;
  bool single_sign_on = true;
  bool daily_tasks = true;

  bool operator==(const ServerFeatures&) const = default;
  // {"expeditions":true,...} with the keys in field order.
  std::string to_json() const;
};

class ServerFamily {
 public:
  virtual ~ServerFamily() = default;
  virtual void debug_form(std::string& out) const = 0;
  virtual std::string_view label() const = 0;
  virtual ServerFeatures features() const = 0;
  virtual ServerRules rules() const = 0;
  virtual std::optional<std::uint32_t> min_command_delay_ms() const = 0;
};

// The family of a server address; shared process-wide constants, never freed.
const ServerFamily& server_family_for_url(const Url& url);

// The host's second label from the end is the official domain word of the protocol settings.
bool is_official_host(const Url& url);
// The private family's bare domain, its play host, or "s", one to three digits, "." and the domain.
bool is_pandorasf_host(std::string_view host);

}  // namespace tovik_sf_core::protocol
