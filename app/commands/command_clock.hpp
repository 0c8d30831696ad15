#pragma once
// The clock the character commands read "now" from: the system's, or a test's fake.

#include "core/clock.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::commands {

tovik_sf_core::clock::Clock& command_clock();
// Tests only; null restores the system clock.
void set_command_clock_for_testing(tovik_sf_core::clock::Clock* clock);

// The local wall-clock time now, in the machine's zone.
tovik_sf_core::LocalDateTime command_local_now();

}  // namespace tovik_sf_lib::commands
