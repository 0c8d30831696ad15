#pragma once
// Addresses of the outside sites the Twitch viewers and the game window open, one process-wide
// record beside endpoints.hpp that tests point at loopback fakes.

#include <functional>
#include <string>

#include "core/http/http_client.hpp"

namespace tovik_sf_lib::context {

struct OutsideAddresses {
  // The Twitch web site's root, without a trailing "/".
  std::string twitch_site = "https://www.twitch.tv";
  // Twitch's public GraphQL endpoint ("/gql" on its host).
  std::string twitch_gql = "https://gql.twitch.tv/gql";
  // The domain the sign-in cookies are set under, and the site's own host.
  std::string twitch_domain = "twitch.tv";
  std::string twitch_host = "www.twitch.tv";
  // The Twitch web client identifier sent with both GraphQL queries.
  std::string twitch_client_id = "z8x3c7v2b6n1m5l9k4j0h8g3f7d2s6";
  // The game's public web client: the publisher's main site.
  std::string game_site = "https://www.sfgame.net/";
  // The play host of the private server family (its domain is the protocol settings').
  std::string private_play_host = "play.pandorasf.com";
  // Applied to the HTTP clients made for these addresses (host mappings and a test CA in tests).
  std::function<void(tovik_sf_core::http::HttpClientOptions&)> adjust_http;
};

// A copy of the current record.
OutsideAddresses outside_addresses();

// Test hook: replaces the record for the rest of the process (loopback fakes in tests).
void override_outside_addresses(OutsideAddresses addresses);

}  // namespace tovik_sf_lib::context
