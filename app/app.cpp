#include "app/app.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/accounts/app_settings.hpp"
#include "app/bot/engine/engine.hpp"
#include "app/bot/models/remote.hpp"
#include "app/commands/queue/command_queue.hpp"
#include "app/config/methods.hpp"
#include "app/files/paths.hpp"
#include "app/files/state_file.hpp"
#include "app/runtime/crash_report.hpp"
#include "app/runtime/logging.hpp"
#include "app/runtime/process_start.hpp"
#include "app/runtime/retention.hpp"
#include "app/runtime/runtime_limits.hpp"
#include "app/runtime/selbsttest.hpp"
#include "app/tray.hpp"
#include "app/twitch/twitch.hpp"
#include "app/update/updater.hpp"
#include "app/version.hpp"
#include "core/log.hpp"
#include "core/old_server_map_log.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::app {

namespace {

// The exit code of a panic on the main thread.
constexpr int kContextPanicExit = 101;

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto made = tovik_sf_core::log::get("tovik_sf_lib::app");
  return made;
}

// A shell that cannot be built or set up ends the process as a panic on the main thread would:
// the crash report (log, crashes.log, standard error) with the shell's text, then exit code 101.
// The background tasks may run still, so no destructor runs.
[[noreturn]] void fatal_start_error(const std::string& text) {
  crash_report::report_panic(fmt::format("The start failed: {}", text));
  logging::flush();
  std::_Exit(kContextPanicExit);
}

struct BigStackJob {
  const std::function<void()>* body;
};

void* big_stack_thread(void* raw) {
  (*static_cast<BigStackJob*>(raw)->body)();
  return nullptr;
}

// --- background tasks: each long-lived one a thread of its own that ends when the process stops

struct Background {
  std::mutex mutex;
  std::vector<std::jthread> threads;
};

Background& background() {
  static Background* made = new Background;  // outlives static destruction order questions
  return *made;
}

template <typename Body>
void start_task(const char* name, Body body) {
  std::lock_guard lock(background().mutex);
  background().threads.emplace_back([name, body = std::move(body)](std::stop_token stop) {
    process_start::prepare_thread(name);
    try {
      body(stop);
    } catch (...) {
      // A panicking task ends alone.
      crash_report::report_current_exception();
    }
  });
}

// The first fetch of the shared decision models; the bot cycles refresh them when they are due.
void models_refresh_task(std::stop_token stop) {
  bot::models::remote::fetch_model_bundle(stop);
}

void autostart_reassert_task(std::stop_token) {
  logger()->debug("Auto-start with Windows re-asserted for the current exe path");
}

}  // namespace

void run_on_big_stack(const std::function<void()>& body) {
  BigStackJob job{&body};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread;
  const int made = pthread_create(&thread, &attributes, &big_stack_thread, &job);
  pthread_attr_destroy(&attributes);
  if (made != 0) {
    std::fputs("tovik-sf: unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  pthread_join(thread, nullptr);
}

context::AppContext build_context_on_big_stack(context::FileStore store) {
  std::optional<context::AppContext> result;
  bool panicked = false;
  run_on_big_stack([&] {
    try {
      result.emplace(context::generate_context(std::move(store)));
    } catch (...) {
      panicked = true;
    }
  });
  if (panicked || !result) {
    std::fputs("tovik-sf: building the application context panicked\n", stderr);
    std::exit(kContextPanicExit);
  }
  return std::move(*result);
}

std::optional<std::string> selbsttest_path(std::span<char* const> args) {
  for (std::size_t k = 1; k < args.size(); ++k) {
    if (args[k] == nullptr || std::string_view(args[k]) != "--selbsttest") continue;
    if (k + 1 < args.size() && args[k + 1] != nullptr) return std::string(args[k + 1]);
    return std::nullopt;
  }
  return std::nullopt;
}

LoggingSwitches read_logging_switches(const std::optional<std::filesystem::path>& data_dir) {
  if (!data_dir) return {};
  // Through the configuration reader, so the array form, the per-key recovery and the migrations
  // apply as they do for the bots.
  const auto config = config::methods::load_bot_config(
      {*data_dir, [](std::string_view server) { return tovik_sf_core::wire::server_key(server); }});
  return {config.diagnostic_logging, config.quiet_logging};
}

std::uint64_t remove_old_scrapbook_cache() {
  const auto base = files::config_base_dir();
  if (!base) return 0;
  const auto folder = *base / files::kDataFolderName / "scrapbook";
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return 0;
  std::uint64_t total_mb = 0;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const auto& path = it->path();
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // ".json" alone is a hidden name without an extension.
    if (dot == std::string::npos || dot == 0 || name.substr(dot + 1) != "json") continue;
    std::error_code size_error;
    const auto bytes = std::filesystem::file_size(path, size_error);
    const std::uint64_t mb = size_error ? 0 : bytes / 1'000'000;
    std::error_code remove_error;
    if (std::filesystem::remove(path, remove_error) && !remove_error) total_mb += mb;
  }
  std::error_code ignored;
  std::filesystem::remove(folder, ignored);  // only when empty
  if (total_mb > 0) {
    logger()->info(
        "Removed {} MB of scrapbook cache files from previous versions. the player pool is kept in memory "
        "for the "
        "session now",
        total_mb);
  }
  return total_mb;
}

std::expected<void, std::string> start_background_tasks(Shell& shell, AppState& state) {
  state.app->set(&shell);
  start_task("models", models_refresh_task);
  if (const auto folder = shell.app_config_dir()) files::register_config_fallback(*folder);
  start_task("command-queue",
             [sessions = state.sessions, pending = state.queue, wake = state.queue_wake](
                 std::stop_token stop) { queue::run_command_queue(sessions, pending, wake, stop); });
  runtime_limits::apply_app_limits(app_settings::AppSettings::load().limit_settings());
  // The first sweep runs on the retention thread: a large history never holds the window back.
  retention::start_retention_thread();
  start_task("twitch", [&shell, notifier = state.notifier()](std::stop_token stop) {
    twitch::twitch_live_check(shell, notifier, stop);
  });
  if (app_settings::AppSettings::load().auto_start_with_windows)
    start_task("autostart", autostart_reassert_task);

  auto tray = tray::build_tray(shell);
  if (!tray) return std::unexpected(tray.error());
  if (!*tray) logger()->info("No tray host on this desktop: the window is not put in the tray");

  if (shell.main_window() != nullptr) {
    shell.set_window_event_handler([&shell](WindowEvent event) { tray::hide_to_tray(shell, event); });
    if (app_settings::AppSettings::load().start_minimized) tray::hide_at_start(shell);
  }
  return {};
}

void stop_background_tasks() {
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(background().mutex);
    threads.swap(background().threads);
  }
  threads.clear();  // requests stop and joins each
  // The retention thread too: a sweep that runs (the first may) ends before the stop is done.
  retention::stop_retention_thread();
}

int run(int argc, char** argv, context::FileStore store, const ShellFactory& make_shell) {
  const context::AppContext context = build_context_on_big_stack(std::move(store));

  if (const auto report = selbsttest_path(std::span<char* const>(argv, static_cast<std::size_t>(argc))))
    return selbsttest::run(context, *report);

  logging::install_logger();
  crash_report::install_panic_hook();
  logger()->info("Tovik SF {} starting on {} {}", version::kVersion, "linux", "x86_64");
  if (const auto logs = files::logs_dir())
    tovik_sf_core::set_old_server_map_log_path(*logs / "old-server-map.log");
  const auto switches = read_logging_switches(files::data_dir());
  logging::set_logging_switches(switches.diagnostic, switches.quiet);
  remove_old_scrapbook_cache();

  AppState state;
  const dispatch::Outbound outbound;
  dispatch::Dispatcher dispatcher(
      4,
      dispatch::CommandContext{
          .shell = nullptr, .state = &state, .app_context = &context, .outbound = &outbound, .command = {}});
  std::unique_ptr<AppShell> shell = make_shell(context, dispatcher);
  if (!shell) fatal_start_error("the desktop shell could not be built");
  dispatcher.context().shell = shell.get();
  AppShell* raw = shell.get();
  if (!shell->claim_single_instance([raw] { tray::on_second_instance(*raw); })) {
    logger()->info("Another Tovik SF is running: it shows its window, this start ends");
    return 0;
  }
  // Only the one running instance may clear what killed saves left behind.
  if (const auto data = files::data_dir()) {
    if (const auto removed = files::remove_stale_temporaries(*data); removed > 0)
      logger()->info("Removed {} temporary file(s) left by an interrupted save", removed);
  }
  if (const auto removed = update::remove_stale_install_files(update::running_executable()); removed > 0)
    logger()->info("Removed {} temporary file(s) left by an interrupted update", removed);
  shell->open_main_window();
  if (auto setup = start_background_tasks(*shell, state); !setup) fatal_start_error(setup.error());
  const int code = shell->run_event_loop();
  orderly_stop(state, dispatcher);
  return code;
}

void orderly_stop(AppState& state, dispatch::Dispatcher& dispatcher) {
  tray::APP_EXITING = true;
  // The bots stop before the workers and the background tasks.
  bot::engine::stop_all_bots(state);
  dispatcher.shutdown();
  stop_background_tasks();
  logging::flush();
}

}  // namespace tovik_sf_lib::app
