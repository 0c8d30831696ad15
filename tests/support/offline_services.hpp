#pragma once
// Points the process-wide outbound calls that no test scripts (the start-up model fetch, the bots'
// model refresh) at a closed loopback port, so no test program ever reaches the real service.

#include "app/bot/models/remote.hpp"
#include "app/context/outside_addresses.hpp"

namespace tovik_sf_test {

inline void point_models_at_closed_port(tovik_sf_core::http::HttpClientOptions& options) {
  options.connect_to = {{"tovik-sf.app", 443, "127.0.0.1", 1}};
  options.proxy.reset();
}

// Twitch's GraphQL host behind a closed loopback port; the sites stay named, no test opens them.
inline tovik_sf_lib::context::OutsideAddresses offline_outside_addresses() {
  tovik_sf_lib::context::OutsideAddresses addresses;
  addresses.twitch_gql = "https://127.0.0.1:1/gql";
  addresses.adjust_http = [](tovik_sf_core::http::HttpClientOptions& options) { options.proxy.reset(); };
  return addresses;
}

// The default every test program installs before its tests run.
inline void keep_outbound_offline() {
  tovik_sf_lib::bot::models::remote::testing::set_fetch_adjustment(&point_models_at_closed_port);
  tovik_sf_lib::context::override_outside_addresses(offline_outside_addresses());
}

}  // namespace tovik_sf_test
