// The memory of the Twitch multi viewers: the real shell's main window, then one viewer, then eight,
// each on a loopback page in a profile of its own, as twitch_multi_sync opens them. Prints the PSS
// (and RSS) of the WebKit processes below this one after each step settles. Run by hand under a
// display: scripts/common.sh's tsf_with_display build/asan/bench/tsf_viewer_memory

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/context/embedded_ui.hpp"
#include "app/context/outside_addresses.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/state.hpp"
#include "app/twitch/twitch_multi.hpp"
#include "shell/desktop_shell.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/process_tree.hpp"
#include "tests/support/pump_until.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
namespace ctx = tovik_sf_lib::context;
namespace dispatch = tovik_sf_lib::dispatch;
using tovik_sf_shell::pump_until;

// Long enough for a new web process to finish its first layout and let go of start-up memory.
constexpr auto kSettle = 4s;

// The lines are added by script, so the web process has run JavaScript and laid out text by the
// time it is measured.
constexpr const char* kChannelPage = R"html(<!doctype html><html><head><title>channel</title></head><body>
<div id="player" style="width:100%;height:100%;background:#000"></div>
<script>for (let i = 0; i < 200; i++) { const p = document.createElement("p"); p.textContent = "chat line " + i; document.body.appendChild(p); }</script>
</body></html>)html";

// Sums over processes of one name, in KiB as /proc gives them. PSS splits a shared page among the
// processes that map it and can be added up; RSS counts that page in full for each of them, so its
// sums come out higher.
struct Usage {
  double pss_kib = 0;
  double rss_kib = 0;
  int processes = 0;
};

// The kernel cuts this name to 15 characters, so WebKitWebProcess shows up as "WebKitWebProces". A
// process that has ended meanwhile gives an empty name.
std::string comm(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// Every process below this one, by its name (the WebKit helpers go through a sandbox launcher).
std::map<std::string, Usage> webkit_usage() {
  std::map<std::string, Usage> by_name;
  // Nothing is filtered by name: launchers and other helpers get their own entry and count towards
  // the total.
  for (const pid_t pid : tovik_sf_test::processes_below(::getpid())) {
    Usage& usage = by_name[comm(pid)];
    // A figure that can't be read, as when the process has just ended, adds 0, while the process
    // is still counted.
    usage.pss_kib += static_cast<double>(tovik_sf_test::proc_number(pid, "smaps_rollup", "Pss:").value_or(0));
    usage.rss_kib += static_cast<double>(tovik_sf_test::proc_number(pid, "smaps_rollup", "Rss:").value_or(0));
    ++usage.processes;
  }
  return by_name;
}

Usage report(const char* step) {
  // The condition never holds, so this waits the whole of kSettle while still pumping events,
  // which a plain sleep would hold up.
  pump_until([] { return false; }, kSettle);
  Usage total;
  std::printf("%s\n", step);
  for (const auto& [name, usage] : webkit_usage()) {
    std::printf("  %-18s %2d process(es)  PSS %8.1f MiB  RSS %8.1f MiB\n", name.c_str(), usage.processes,
                usage.pss_kib / 1024, usage.rss_kib / 1024);
    total.pss_kib += usage.pss_kib;
    total.rss_kib += usage.rss_kib;
    total.processes += usage.processes;
  }
  std::printf("  %-18s %2d process(es)  PSS %8.1f MiB  RSS %8.1f MiB\n", "all", total.processes,
              total.pss_kib / 1024, total.rss_kib / 1024);
  // Shows each step at once even when the output goes to a pipe or a file.
  std::fflush(stdout);
  return total;
}

// Asks the page itself until it gives the expected answer or the outer wait runs out. The protocol
// is part of the question because a blank page can be complete too, but would answer
// "about:complete".
bool viewer_loaded(tovik_sf_shell::DesktopShell& shell, std::uint64_t slot) {
  const std::string label = tovik_sf_lib::twitch_multi::viewer_label(slot);
  return pump_until([&] {
    // Shared with the callback, which may still come after the five seconds below are over and
    // this function's locals are gone.
    auto answer = std::make_shared<std::optional<std::string>>();
    if (!shell.eval_view_json(label, "location.protocol + document.readyState",
                              [answer](std::string json) { *answer = std::move(json); }))
      return false;
    pump_until([&] { return answer->has_value(); }, 5s);
    // The answer is JSON, hence the quotes inside the string. No answer compares unequal, and the
    // question is asked again.
    return *answer == "\"http:complete\"";
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    std::fprintf(stderr, "needs a display (run it under Xvfb)\n");
    return 2;
  }
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  ::setenv("GDK_BACKEND", "x11", 0);
  ::setenv("NO_AT_BRIDGE", "1", 0);
  // Has to follow the environment settings above, since GTK reads them as it starts. Their last
  // argument, 0, leaves a value alone that the caller has already set.
  gtk_init(&argc, &argv);

  tovik_sf_test::TempDataFolder data_folder;
  tovik_sf_test::TempDir data;
  tovik_sf_test::LoopbackServer server;
  server.on("GET", "/.*",
            [](const httplib::Request&, httplib::Response& r) { r.set_content(kChannelPage, "text/html"); });
  // Changes one address in a copy and puts the whole set back before any viewer is opened, so that
  // the channel pages come from the loopback server.
  auto addresses = ctx::outside_addresses();
  addresses.twitch_site = server.base_url();
  ctx::override_outside_addresses(addresses);

  auto context = ctx::generate_context(ctx::embedded_file_store());
  tovik_sf_lib::AppState state;
  // The shell takes the dispatcher by reference and so is built after it, which is why the context
  // carries no shell here.
  dispatch::Dispatcher dispatcher(
      dispatch::builtin_commands(), 2,
      dispatch::CommandContext{
          .shell = nullptr, .state = &state, .app_context = &context, .outbound = nullptr, .command = {}});
  int status = 0;
  {
    // The enclosing block ends the shell's life before dispatcher.shutdown() runs.
    tovik_sf_shell::DesktopShell shell(
        context, dispatcher,
        tovik_sf_shell::ShellOptions{.data_dir = data.path(), .quit_on_close = false, .arguments = {}});
    bool ready = false;
    shell.set_observer({.on_ready = [&ready] { ready = true; }, .on_reply = {}, .on_event_delivered = {}});
    shell.open_main_window();
    if (!pump_until([&] { return ready; })) {
      std::fprintf(stderr, "the main page never reported ready\n");
      return 1;
    }
    // The observer refers to `ready`, which is declared after the shell and so is destroyed before
    // it.
    shell.set_observer({});

    const Usage none = report("main window only");
    // Places the viewers four to a row, 150 apart and 140 wide: slot 5 lands at 160, 160. True
    // only once the page has loaded.
    auto open = [&](std::uint64_t slot) {
      const tovik_sf_lib::ViewBounds bounds{static_cast<double>(10 + 150 * (slot % 4)),
                                            static_cast<double>(10 + 150 * (slot / 4)), 140, 140};
      const auto synced =
          tovik_sf_lib::twitch_multi::sync(shell, slot, "channel" + std::to_string(slot), bounds);
      return synced.has_value() && viewer_loaded(shell, slot);
    };
    if (!open(0)) {
      std::fprintf(stderr, "viewer 0 did not load\n");
      status = 1;
    }
    const Usage one = report("one viewer");
    // The first failure stops the opening of further viewers and makes the exit status 1.
    for (std::uint64_t slot = 1; slot < tovik_sf_lib::twitch_multi::kSlots && status == 0; ++slot) {
      if (!open(slot)) {
        std::fprintf(stderr, "viewer %llu did not load\n", static_cast<unsigned long long>(slot));
        status = 1;
      }
    }
    const Usage eight = report("eight viewers");
    // Subtracting the first report leaves what the viewers add. With totals of 100, 180 and 460
    // MiB, one viewer costs 80, eight cost 360, and each of the seven after the first costs 40.
    std::printf("viewers' own PSS: one %.1f MiB, eight %.1f MiB (%.1f MiB a viewer past the first)\n",
                (one.pss_kib - none.pss_kib) / 1024, (eight.pss_kib - none.pss_kib) / 1024,
                (eight.pss_kib - one.pss_kib) / 1024 / 7);
    (void)tovik_sf_lib::twitch_multi::close_all(shell);
  }
  dispatcher.shutdown();
  return status;
}
