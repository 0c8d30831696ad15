#pragma once
// Tests only: the program's set of bot registries made afresh, so no test sees the marks, caches
// and loaded files another test left in it.

namespace tovik_sf_lib::bot {

// The next `process_registries()` makes a new set over the data folder of that moment. The old set
// is kept alive (unused) for a thread that might still hold it.
void renew_process_registries_for_testing();

}  // namespace tovik_sf_lib::bot
