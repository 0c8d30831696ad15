#pragma once
// Server families: the publisher's own servers, one known private family, and every other server.
// The family follows from the address every time it is asked for.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/protocol/hosts.hpp"
#include "core/protocol/server_rules.hpp"
#include "core/server_url.hpp"

namespace tovik_sf_core::protocol {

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

}  // namespace tovik_sf_core::protocol
