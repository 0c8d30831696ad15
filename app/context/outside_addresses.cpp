/*
 * Guards one process-wide record with a mutex. Readers receive a copy made under the lock, so a
 * later override does not alter a copy already taken, and callers must ask again to see it.
 */
#include "app/context/outside_addresses.hpp"

#include <mutex>
#include <utility>

namespace tovik_sf_lib::context {

namespace {

struct Current {
  std::mutex lock;
  OutsideAddresses addresses;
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

void override_outside_addresses(OutsideAddresses addresses) {
  auto& c = current();
  std::lock_guard lock(c.lock);
  c.addresses = std::move(addresses);
}

}  // namespace tovik_sf_lib::context
