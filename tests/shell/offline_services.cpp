// Before any test runs: the unscripted outbound calls go to a closed loopback port.
#include "tests/support/offline_services.hpp"

namespace {
[[maybe_unused]] const bool offline_installed = (tovik_sf_test::keep_outbound_offline(), true);
}  // namespace
