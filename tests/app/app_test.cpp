// The start-up's own pieces: the self-test switch (also through the real program), the self-test
// report, the logging switches of bot_config.json, the removal of the old scrapbook cache and the
// set-up hook's first retention sweep.

#include "app/app.hpp"

#include <brotli/encode.h>
#include <pthread.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/config/bot_config.hpp"
#include "app/config/bot_config_json.hpp"
#include "app/runtime/retention.hpp"
#include "app/runtime/selbsttest.hpp"
#include "app/state.hpp"
#include "core/old_server_map_log.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_for.hpp"

namespace tovik_sf_lib::app {
namespace {

std::optional<std::string> path_of(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  return selbsttest_path(argv);
}

TEST(StartUp, SelbsttestSwitch) {
  EXPECT_EQ(path_of({"tovik-sf", "--selbsttest", "out.json"}), "out.json");
  EXPECT_EQ(path_of({"tovik-sf", "--verbose", "--selbsttest", "out.json", "--selbsttest", "b"}), "out.json");
  EXPECT_EQ(path_of({"tovik-sf", "--selbsttest"}), std::nullopt);
  EXPECT_EQ(path_of({"tovik-sf"}), std::nullopt);
  // The program's own name is never the switch.
  EXPECT_EQ(path_of({"--selbsttest", "x"}), std::nullopt);
}

// The real program: the switch runs the self test and ends with its code before any window.
TEST(StartUp, ProgramSelbsttestExitCodes) {
  const std::string program = TSF_BINARY_DIR "/main/tovik-sf";
  // The test command builds the program with the tests: its absence is a failure, not a skip.
  ASSERT_TRUE(std::filesystem::exists(program)) << "the program is not built: " << program;
  tovik_sf_test::TempDir dir;
  const auto status = [&](const std::string& args) {
    // No display: a window would fail, so a zero exit proves the self test ran alone.
    const int raw =
        std::system(("env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 XDG_CONFIG_HOME='" +
                     dir.path().string() + "' '" + program + "' " + args + " >/dev/null 2>&1")
                        .c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  EXPECT_EQ(status("--verbose --selbsttest '" + (dir / "out.json").string() + "'"), 0);
  const std::string report = dir.read("out.json");
  EXPECT_THAT(report, ::testing::StartsWith("{\n  \"arch\": \"x86_64\",\n"));
  EXPECT_THAT(report, ::testing::EndsWith("}\n"));
  EXPECT_EQ(status("--selbsttest '" + (dir / "missing" / "out.json").string() + "'"), 2);
}

std::string brotli(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                        reinterpret_cast<const uint8_t*>(data.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// A store of `paths` (sorted by the test) with an index page of `index_bytes` bytes.
struct Store {
  std::vector<std::string> keys;
  std::vector<std::string> streams;
  context::FileStore make() const {
    std::vector<context::StoredFile> files;
    for (std::size_t k = 0; k < keys.size(); ++k)
      files.push_back(
          {keys[k], {reinterpret_cast<const unsigned char*>(streams[k].data()), streams[k].size()}});
    return context::FileStore(std::move(files), {});
  }
};

Store store_with(std::size_t index_bytes, int art, int game_images, int others) {
  std::vector<std::pair<std::string, std::string>> files;
  files.emplace_back("/index.html", std::string(index_bytes, 'i'));
  for (int k = 0; k < art; ++k)
    files.emplace_back(fmt::format("/art/{:03}.png", k), "a");
  for (int k = 0; k < game_images; ++k)
    files.emplace_back(fmt::format("/game-images/{:03}.png", k), "g");
  files.emplace_back("/game-images", "not in the folder");
  for (int k = 0; k < others - 1; ++k)
    files.emplace_back(fmt::format("/assets/{:03}.js", k), "j");
  std::sort(files.begin(), files.end());
  Store store;
  for (auto& [key, data] : files) {
    store.keys.push_back(key);
    store.streams.push_back(brotli(data));
  }
  return store;
}

TEST(SelfTest, ReportCountsAndExitCodes) {
  tovik_sf_test::TempDir dir;
  const Store full = store_with(1234, 40, 300, 171);
  const auto context = context::generate_context(full.make());
  const auto report = selbsttest::report(context);
  EXPECT_EQ(report["assets"], 512);
  EXPECT_EQ(report["art"], 40);
  EXPECT_EQ(report["game_images"], 300);
  EXPECT_EQ(report["index_html_bytes"], 1234);
  EXPECT_EQ(report["ok"], true);
  EXPECT_EQ(report["identifier"], "com.tovik.sf");
  EXPECT_EQ(report["updater_endpoints"].size(), 2u);
  EXPECT_EQ(selbsttest::run(context, dir / "ok.json"), 0);
  EXPECT_EQ(nlohmann::json::parse(dir.read("ok.json")), report);

  const Store empty = store_with(0, 0, 0, 1);
  EXPECT_EQ(selbsttest::run(context::generate_context(empty.make()), dir / "empty.json"), 1);
  EXPECT_EQ(nlohmann::json::parse(dir.read("empty.json"))["ok"], false);
  EXPECT_EQ(selbsttest::run(context, dir / "no" / "such" / "folder.json"), 2);
}

TEST(StartUp, LoggingSwitchesFromBotConfig) {
  tovik_sf_test::TempDir dir;
  struct Case {
    const char* text;
    bool diagnostic, quiet;
  };
  for (const auto& c : {Case{nullptr, false, false}, Case{"not json", false, false},
                        Case{R"({"diagnostic_logging": true, "quiet_logging": false})", true, false},
                        Case{R"({"quiet_logging": true, "other": 1})", false, true},
                        Case{R"({"diagnostic_logging": "yes"})", false, false}}) {
    std::filesystem::remove(dir / "bot_config.json");
    if (c.text != nullptr) dir.write("bot_config.json", c.text);
    const auto switches = read_logging_switches(dir.path());
    EXPECT_EQ(switches.diagnostic, c.diagnostic) << (c.text ? c.text : "no file");
    EXPECT_EQ(switches.quiet, c.quiet) << (c.text ? c.text : "no file");
  }
  EXPECT_FALSE(read_logging_switches(std::nullopt).diagnostic);

  // The positional form is read like the bots read it.
  std::string array = "[";
  const auto& names = config::bot_config_field_names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) array += ",";
    array += names[i] == "quiet_logging"
                 ? std::string("true")
                 : config::json_to_text(*config::bot_config_default_value().find(names[i]), false);
  }
  dir.write("bot_config.json", array + "]");
  EXPECT_TRUE(read_logging_switches(dir.path()).quiet);
}

TEST(StartUp, OldScrapbookCacheIsRemoved) {
  tovik_sf_test::TempDataFolder data;
  const auto folder = data.data_dir() / "scrapbook";
  const auto make = [&](const std::string& name, std::size_t bytes) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << std::string(bytes, 'x');
  };
  make("a.json", 2'500'000);
  make("b.json", 900'000);
  make("c.txt", 10);
  make("A.JSON", 10);
  make(".json", 10);
  EXPECT_EQ(remove_old_scrapbook_cache(), 2u);
  EXPECT_FALSE(std::filesystem::exists(folder / "a.json"));
  EXPECT_FALSE(std::filesystem::exists(folder / "b.json"));
  for (const char* kept : {"c.txt", "A.JSON", ".json"})
    EXPECT_TRUE(std::filesystem::exists(folder / kept)) << kept;

  std::filesystem::remove_all(folder);
  make("b.json", 900'000);
  EXPECT_EQ(remove_old_scrapbook_cache(), 0u);
  EXPECT_FALSE(std::filesystem::exists(folder));  // emptied, then removed
  EXPECT_EQ(remove_old_scrapbook_cache(), 0u);    // no folder: nothing happens
}

TEST(StartUp, ContextIsBuiltOnItsOwnLargeStack) {
  // New threads default to a small stack here, so only a size asked for reaches 8 MiB.
  pthread_attr_t small;
  pthread_attr_init(&small);
  pthread_attr_setstacksize(&small, 256 * 1024);
  pthread_attr_t before;
  ASSERT_EQ(pthread_getattr_default_np(&before), 0);
  ASSERT_EQ(pthread_setattr_default_np(&small), 0);
  std::size_t stack = 0;
  run_on_big_stack([&] {
    pthread_attr_t own;
    pthread_getattr_np(pthread_self(), &own);
    pthread_attr_getstacksize(&own, &stack);
    pthread_attr_destroy(&own);
  });
  pthread_setattr_default_np(&before);
  pthread_attr_destroy(&before);
  pthread_attr_destroy(&small);
  EXPECT_GE(stack, kContextStackBytes);

  const auto context = build_context_on_big_stack(context::FileStore({}, {}));
  EXPECT_EQ(context.config.identity.identifier, "com.tovik.sf");
  EXPECT_EQ(context.main_window().label, "main");
}

// The start names the old-server-map log before the shell, and a shell that cannot be built ends
// the process as a panic does: the report on standard error and exit code 101.
TEST(StartUpDeathTest, AShellThatCannotBeBuiltIsFatalAfterTheOldServerMapLogIsNamed) {
  tovik_sf_test::TempDataFolder data;
  std::string program = "tovik-sf";
  char* argv[] = {program.data(), nullptr};
  EXPECT_EXIT(
      {
        run(1, argv, context::FileStore({}, {}),
            [](const context::AppContext&, dispatch::Dispatcher&) -> std::unique_ptr<AppShell> {
              const auto named = tovik_sf_core::old_server_map_log_path();
              std::fprintf(stderr, "named: %s\n", named ? named->c_str() : "nothing");
              return nullptr;
            });
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(101),
      "named: " + (data.data_dir() / "logs" / "old-server-map.log").string() +
          ".*The start failed: the desktop shell could not be built");
  EXPECT_FALSE(std::filesystem::exists(data.data_dir() / "logs" / "old-server-map.log"));
}

// A slow first sweep (a history of many keys) runs while the window comes up: the set-up hook is
// back before the sweep is let go, and the sweep runs on the retention thread.
TEST(StartUp, TheSetUpHookLeavesTheFirstSweepToTheRetentionThread) {
  const tovik_sf_test::TempDataFolder data;
  struct Held {
    std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable released_cv;
    bool released = false;
    std::atomic<bool> entered{false};
    std::atomic<bool> on_caller{false};
  };
  const auto held = std::make_shared<Held>();
  retention::set_history_store({.dir = [held]() -> std::optional<std::filesystem::path> {
                                  // On the caller's thread it must not wait: the test would hang.
                                  if (std::this_thread::get_id() == held->caller) {
                                    held->on_caller = true;
                                    return std::nullopt;
                                  }
                                  held->entered = true;
                                  std::unique_lock lock(held->mutex);
                                  held->released_cv.wait(lock, [&] { return held->released; });
                                  return std::nullopt;
                                },
                                .clear_cache = [] {}});
  tovik_sf_test::FakeShell shell;
  AppState state;
  ASSERT_TRUE(start_background_tasks(shell, state).has_value());
  EXPECT_TRUE(tovik_sf_test::wait_for([&] { return held->entered.load(); }))
      << "the first sweep never ran on the retention thread";
  EXPECT_FALSE(held->on_caller) << "the set-up hook swept on its own thread";
  {
    std::lock_guard lock(held->mutex);
    held->released = true;
  }
  held->released_cv.notify_all();
  stop_background_tasks();
  retention::set_history_store({});
}

}  // namespace
}  // namespace tovik_sf_lib::app
