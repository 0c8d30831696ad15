#pragma once
// The local time's last known offset from UTC. The logger notes it on every line it dates; the
// crash report's signal path reads it, since localtime_r is not safe in a handler. Its own pair so
// neither of the two includes the other.

namespace tovik_sf_lib::utc_offset {

void remember_utc_offset(long seconds) noexcept;
// Seconds east of UTC; 0 before the first line.
long last_utc_offset() noexcept;

}  // namespace tovik_sf_lib::utc_offset
