#pragma once
// Runs the GTK main loop for a shell test until a condition holds.

#include <glib.h>

#include <chrono>

namespace tovik_sf_shell {

// Only a guard against a hang; nothing waits for it to pass. A sanitizer build's page on a loaded
// machine (the whole suite on two busy cores) took over a minute to report ready.
inline constexpr std::chrono::seconds kPumpGuard{120};

// Runs the main loop until `done` holds; false when the guard time ran out first.
template <typename Predicate>
bool pump_until(Predicate&& done, std::chrono::milliseconds guard = kPumpGuard) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  // Wakes the blocking iteration now and then so the deadline is seen even when nothing happens.
  const guint wake = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, TRUE);
  g_source_remove(wake);
  return done();
}

}  // namespace tovik_sf_shell
