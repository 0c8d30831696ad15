#include "app/context/outside_addresses.hpp"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace tovik_sf_lib::context {

namespace {

OutsideAddresses first_addresses() {
  OutsideAddresses addresses;
#ifdef TSF_TEST_BUILD
  // The test build's program can be pointed at loopback fixtures from outside.
  const auto take = [](const char* name, std::string& into) {
    if (const char* value = std::getenv(name); value != nullptr && *value != 0) into = value;
  };
  take("TSF_TEST_TWITCH_SITE", addresses.twitch_site);
  take("TSF_TEST_TWITCH_GQL", addresses.twitch_gql);
  take("TSF_TEST_GAME_SITE", addresses.game_site);
#endif
  return addresses;
}

struct Current {
  std::mutex lock;
  OutsideAddresses addresses = first_addresses();
};

Current& current() {
  static Current* made = new Current;  // read by background tasks until the process ends
  return *made;
}

}  // namespace

OutsideAddresses outside_addresses() {
  auto& c = current();
  std::lock_guard lock(c.lock);
  return c.addresses;
}

#ifdef TSF_TEST_BUILD
void override_outside_addresses(OutsideAddresses addresses) {
  auto& c = current();
  std::lock_guard lock(c.lock);
  c.addresses = std::move(addresses);
}
#endif

}  // namespace tovik_sf_lib::context
