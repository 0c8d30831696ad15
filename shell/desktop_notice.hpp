#pragma once
// Desktop notifications through the freedesktop notification service on the session bus.

#include <cstdint>
#include <string_view>

#include "app/shell.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace tovik_sf_shell {

// Hands the notice to the service on `bus` without waiting for it: a thread of its own sends it,
// asking each bus once for the service's capabilities. Texts that are not UTF-8 are mended; a
// service that reads markup in the body gets the body escaped, so it shows as written. An error
// carries the desktop's error icon; `desktop_entry` (the program's desktop entry name, without
// ".desktop") lets the desktop group the notices under the program.
void send_desktop_notice(GDBusConnection* bus, std::string_view title, std::string_view body,
                         tovik_sf_lib::NoticeKind kind, std::string_view desktop_entry);
// The same on the session bus; nothing happens when there is none.
void send_desktop_notice(std::string_view title, std::string_view body, tovik_sf_lib::NoticeKind kind,
                         std::string_view desktop_entry);

// How often the service has been asked for its capabilities in this process.
std::uint64_t desktop_notice_capability_asks();

}  // namespace tovik_sf_shell
