#pragma once
// The main window's tray flags, apart from the tray's functions, so the embedded pages read them
// without the tray (which in turn hides the embedded pages).

#include <atomic>
#include <cstdint>

namespace tovik_sf_lib::tray {

// Set by hide_to_tray, cleared by restore_main_window.
inline std::atomic<bool> hidden_by_program{false};
inline std::atomic<bool> put_away{false};
// Set once the main window was asked to close or was destroyed; never cleared.
inline std::atomic<bool> main_window_closing{false};
// Set by each full restore until the guard time after the latest one has passed.
inline std::atomic<bool> restoring{false};
inline std::atomic<std::uint64_t> restore_generation{0};
// Raised once the application has begun to exit; never lowered. The embedded pages stop changing.
inline std::atomic<bool> APP_EXITING{false};
// Raised while the main window is down in the tray: no embedded page is placed meanwhile.
inline std::atomic<bool> EMBEDS_PAUSED{false};

}  // namespace tovik_sf_lib::tray
