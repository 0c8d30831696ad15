#pragma once
// Points the process-wide outbound calls that no test scripts (the start-up model fetch, the bots'
// model refresh) at a closed loopback port, so no test program ever reaches the real service.

#include "app/bot/models/remote.hpp"

namespace tovik_sf_test {

inline void point_models_at_closed_port(tovik_sf_core::http::HttpClientOptions& options) {
  options.connect_to = {{"tovik-sf.app", 443, "127.0.0.1", 1}};
  options.proxy.reset();
}

// The default every test program installs before its tests run.
inline void keep_outbound_offline() {
  tovik_sf_lib::bot::models::remote::testing::set_fetch_adjustment(&point_models_at_closed_port);
}

}  // namespace tovik_sf_test
