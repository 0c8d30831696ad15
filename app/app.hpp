#pragma once
// The program's start: the application context on a thread of its own, the self-test switch, the
// logger and crash hook, the logging switches, the old scrapbook cache, then the shell with the
// application state, the set-up hook and the dispatcher, and the shell's event loop.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/context/app_context.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/shell.hpp"
#include "app/state.hpp"

namespace tovik_sf_lib::app {

// The shell as the start-up drives it.
class AppShell : public Shell {
 public:
  // Claims the program's single-instance name. False when another instance holds it: that one has
  // been asked to show its window, and this process should end.
  virtual bool claim_single_instance(std::function<void()> on_second_instance) = 0;
  virtual void open_main_window() = 0;
  // Runs the event loop until the user quits or the last window closes; answers the exit code.
  virtual int run_event_loop() = 0;
};

using ShellFactory =
    std::function<std::unique_ptr<AppShell>(const context::AppContext&, dispatch::Dispatcher&)>;

// The whole life of the program after the process start; answers the exit code.
int run(int argc, char** argv, context::FileStore store, const ShellFactory& make_shell);

inline constexpr std::size_t kContextStackBytes = 8'388'608;

// Runs `body` on a thread of its own with a stack of kContextStackBytes and waits for it; a failure
// to make the thread ends the process.
void run_on_big_stack(const std::function<void()>& body);

// Runs `generate_context` on a thread with an 8 MiB stack and waits for it. A failure to make the
// thread or an exception inside ends the process (exit code 101 for the latter).
context::AppContext build_context_on_big_stack(context::FileStore store);

// The path after the first "--selbsttest" among the arguments after the program's name; nothing
// when the switch is absent or last.
std::optional<std::string> selbsttest_path(std::span<char* const> args);

// Reads diagnostic_logging and quiet_logging of bot_config.json (both off when the file is
// missing or unreadable).
struct LoggingSwitches {
  bool diagnostic = false;
  bool quiet = false;
};
LoggingSwitches read_logging_switches(const std::optional<std::filesystem::path>& data_dir);

// Removes the *.json files older versions left in the data folder's scrapbook folder and the
// folder when it is empty; answers the megabytes removed (logged when above 0).
std::uint64_t remove_old_scrapbook_cache();

// The set-up hook: fills the app handle cell, starts the background tasks, applies the settings'
// limits, starts the retention thread (its first sweep runs at once, off this thread), builds the
// tray and the main window's handling.
std::expected<void, std::string> start_background_tasks(Shell& shell, AppState& state);

// The long-lived background work the set-up hook starts (stopped when the process ends).
void stop_background_tasks();

// What follows the end of the event loop (Quit, the last window's close, SIGTERM, SIGINT): every
// bot stops through the engine's one stop with its last saves, then the workers and the
// background tasks end and the log is flushed.
void orderly_stop(AppState& state, dispatch::Dispatcher& dispatcher);

}  // namespace tovik_sf_lib::app
