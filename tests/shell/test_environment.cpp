// The real-window tests set their own environment: ctest hands a discovered test only the first
// entry of an ENVIRONMENT list, and these must hold however the program is started.

#include <cstdlib>

namespace {

const bool kEnvironmentSet = [] {
  // Software rendering without compositing: Xvfb has no GPU.
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("GDK_BACKEND", "x11", 0);
  // No accessibility bus under a test's private session bus.
  setenv("NO_AT_BRIDGE", "1", 0);
  return true;
}();

}  // namespace

// The GUI stack keeps caches until the process ends; their allocations are not our leaks.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" TSF_SOURCE_DIR "/tests/lsan.supp";
}
