#include "app/runtime/logging.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <date/date.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/files/paths.hpp"
#include "app/runtime/runtime_limits.hpp"
#include "core/log.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::logging {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_logger();
    close_log_file();
    set_logging_switches(false, false);
    runtime_limits::reset_to_defaults();
    testing::reset_ring();
  }
  void TearDown() override {
    set_logging_switches(false, false);
    close_log_file();
    runtime_limits::reset_to_defaults();
    testing::set_file_probe(nullptr);
  }

  static void info(std::string_view target, std::string_view message) {
    Record record;
    record.level = Level::Info;
    record.target = target;
    record.message = message;
    log(record);
  }

  std::string todays_file() const {
    std::ifstream in(*files::log_file_path());
    return {std::istreambuf_iterator<char>(in), {}};
  }

  tovik_sf_test::TempDataFolder data_;
};

TEST_F(LoggingTest, FilterByTargetAndSwitches) {
  struct Case {
    bool diagnostic, quiet;
    Level level;
    const char* target;
    bool passes;
  };
  const Case cases[] = {
      {false, false, Level::Debug, "tovik_sf_lib::bot::quest", false},
      {true, false, Level::Debug, "tovik_sf_lib::bot::quest", true},
      {false, true, Level::Debug, "tovik_sf_lib::bot::quest", false},
      {false, false, Level::Info, "tovik_sf_core::session", true},
      {false, true, Level::Info, "tovik_sf_core::session", false},
      {false, true, Level::Warn, "httplib", true},
      {false, false, Level::Info, "httplib", false},
      {false, false, Level::Warn, "httplib", true},
      {true, false, Level::Trace, "httplib", false},
      {true, false, Level::Debug, "httplib", true},
      {true, false, Level::Trace, "tovik-sf", true},
      {false, false, Level::Info, "tovik", false},            // shorter than the prefix: a library
      {true, true, Level::Debug, "tovik_sf_lib::app", true},  // diagnostic wins
  };
  for (const auto& c : cases) {
    set_logging_switches(c.diagnostic, c.quiet);
    EXPECT_EQ(enabled(c.level, c.target), c.passes)
        << c.target << " " << level_name(c.level) << " d=" << c.diagnostic << " q=" << c.quiet;
  }
}

TEST_F(LoggingTest, LineFormat) {
  using namespace std::chrono;
  setenv("TZ", "UTC", 1);
  tzset();
  Record record;
  record.level = Level::Info;
  record.target = "tovik_sf_lib::app";
  record.line = 126;
  record.message = "Tovik SF starting";
  record.time = date::sys_days(date::year(2025) / 3 / 9) + hours(14) + minutes(5) + seconds(7) +
                milliseconds(42) + microseconds(999);
  EXPECT_EQ(format_line(record, "main"),
            "[2025-03-09 14:05:07.042] INFO  [main] tovik_sf_lib::app:126: Tovik SF starting");
  record.level = Level::Warn;
  record.line.reset();
  record.module_path = "tovik_sf_lib::bot::engine";
  EXPECT_EQ(format_line(record, "w"),
            "[2025-03-09 14:05:07.042] WARN  [w] tovik_sf_lib::bot::engine: Tovik SF starting");
  for (Level level : {Level::Error, Level::Debug, Level::Trace}) {
    record.level = level;
    EXPECT_THAT(format_line(record, "w"),
                HasSubstr(std::string("] ") + std::string(level_name(level)) + " [w]"));
  }
  unsetenv("TZ");
  tzset();
}

TEST_F(LoggingTest, ThreadLabels) {
  EXPECT_EQ(thread_label("unnamed"), "main");
  std::string unnamed, named;
  std::thread([&] { unnamed = thread_label("<unnamed>"); }).join();
  std::thread([&] {
    pthread_setname_np(pthread_self(), "worker-3");
    named = thread_label("unnamed");
  }).join();
  EXPECT_EQ(unnamed, "<unnamed>");
  EXPECT_EQ(named, "worker-3");
}

TEST_F(LoggingTest, SessionIdsAreRedacted) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"req.php?sid=abc123&req=Poll", "req.php?sid=<redacted>&req=Poll"},
      {"login sid=abc123", "login sid=<redacted>"},
      {"a sid=1 b sid=2&x", "a sid=<redacted> b sid=<redacted>&x"},
      {"empty sid=&x", "empty sid=<redacted>&x"},
      {"tab sid=abc\tnext", "tab sid=<redacted>\tnext"},
      {"nbsp sid=abc\xC2\xA0next", "nbsp sid=<redacted>\xC2\xA0next"},
      {"ideographic sid=abc\xE3\x80\x80next", "ideographic sid=<redacted>\xE3\x80\x80next"},
      // A broken sequence is no white space: the value is redacted up to the "&".
      {"broken sid=abc\xE2\x80"
       "A&x",
       "broken sid=<redacted>&x"},
      {"no session here", "no session here"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redact(c.in), c.out);
}

TEST_F(LoggingTest, RecordReachesFileAndRingRedacted) {
  info("tovik_sf_lib::app", "poll sid=secret&x=1");
  std::string file = todays_file();
  EXPECT_THAT(file,
              MatchesRegex(
                  R"(\[[0-9-]+ [0-9:]+\.[0-9]{3}\] INFO  \[main\] tovik_sf_lib::app: poll sid=<redacted>&x=1
)"));
  auto entries = ring_entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].message, "poll sid=<redacted>&x=1");
  EXPECT_EQ(entries[0].seq, 0u);

  struct stat info {};
  ASSERT_EQ(stat(files::log_file_path()->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(files::logs_dir()->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(LoggingTest, EntryJsonKeysInOrder) {
  {
    AccountScope scope("hero@s1");
    info("tovik_sf_lib::bot::engine", "cycle");
  }
  info("tovik_sf_lib::app", "outside");
  auto entries = ring_entries();
  ASSERT_EQ(entries.size(), 2u);
  auto json = to_json(entries[0]);
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it)
    keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"seq", "timestamp", "level", "target", "message", "account"}));
  EXPECT_EQ(json["account"], "hero@s1");
  EXPECT_EQ(json["level"], "INFO");
  EXPECT_TRUE(to_json(entries[1])["account"].is_null());
}

TEST_F(LoggingTest, AccountScopeStaysOnItsThread) {
  std::atomic<bool> inside{false}, logged{false};
  std::thread bot([&] {
    AccountScope scope("bot-account");
    inside = true;
    while (!logged)
      std::this_thread::yield();
    info("tovik_sf_lib::bot::engine", "from bot");
  });
  while (!inside)
    std::this_thread::yield();
  info("tovik_sf_lib::app", "from main");
  logged = true;
  bot.join();
  for (const auto& entry : ring_entries()) {
    if (entry.message == "from main") {
      EXPECT_FALSE(entry.account.has_value());
    }
    if (entry.message == "from bot") {
      EXPECT_EQ(entry.account, "bot-account");
    }
  }
}

TEST_F(LoggingTest, RingKeepsTheLatestAndOnlyInfoAndAbove) {
  runtime_limits::AppLimitSettings limits;
  limits.log_memory_lines = 200;
  runtime_limits::apply_app_limits(limits);
  set_logging_switches(true, false);
  testing::reset_ring();
  for (int i = 0; i < 250; ++i) {
    info("tovik_sf_lib::app", "line " + std::to_string(i));
    Record debug;
    debug.level = Level::Debug;
    debug.target = "tovik_sf_lib::app";
    debug.message = "debug";
    log(debug);
  }
  auto entries = ring_entries();
  ASSERT_EQ(entries.size(), 200u);
  EXPECT_EQ(entries.front().seq, 50u) << "DEBUG records never advance the counter";
  EXPECT_EQ(entries.back().message, "line 249");
  EXPECT_THAT(todays_file(), HasSubstr("DEBUG [main]")) << "DEBUG still reaches the file";

  EXPECT_EQ(ring_entries_after(247).size(), 2u);
  Record warn;
  warn.level = Level::Warn;
  warn.target = "tovik_sf_lib::app";
  warn.message = "careful";
  log(warn);
  auto warnings = ring_entries_warn_error();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].seq, 250u);

  ring_clear();
  EXPECT_TRUE(ring_entries().empty());
  info("tovik_sf_lib::app", "after clear");
  EXPECT_EQ(ring_entries().at(0).seq, 251u);
}

TEST_F(LoggingTest, NamedSpdlogLoggersUseOurSinkAndLevels) {
  auto core = tovik_sf_core::log::get("tovik_sf_core::session");
  auto library = tovik_sf_core::log::get("httplib_test");
  core->info("core says {}", 42);
  library->info("library info is dropped");
  library->warn("library warn passes");
  auto entries = ring_entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].target, "tovik_sf_core::session");
  EXPECT_EQ(entries[0].message, "core says 42");
  EXPECT_EQ(entries[1].message, "library warn passes");

  set_logging_switches(true, false);
  library->debug("library debug under diagnostics");
  library->trace("library trace never");
  std::string file = todays_file();
  EXPECT_THAT(file, HasSubstr("library debug under diagnostics"));
  EXPECT_THAT(file, ::testing::Not(HasSubstr("library trace never")));
}

TEST_F(LoggingTest, SwitchMessages) {
  set_logging_switches(true, false);
  set_logging_switches(false, false);
  set_logging_switches(false, true);   // its own message is filtered out by quiet mode
  set_logging_switches(false, false);  // back on: "every action is logged again" passes
  std::vector<std::string> messages;
  for (const auto& entry : ring_entries())
    messages.push_back(entry.message);
  EXPECT_EQ(messages, (std::vector<std::string>{"Verbose (TRACE/DEBUG) logging ENABLED",
                                                "Verbose (TRACE/DEBUG) logging disabled",
                                                "Quiet logging disabled: every action is logged again"}));
  EXPECT_EQ(ring_entries().at(0).target, "tovik_sf_lib::logging");
}

TEST_F(LoggingTest, RotatesAtTheLimitAndReplacesTheOlderRotation) {
  runtime_limits::AppLimitSettings limits;
  limits.log_max_disk_mb = 16;  // 4 MiB
  runtime_limits::apply_app_limits(limits);
  auto today = *files::log_file_path();
  auto rotated = today;
  rotated += ".1";
  fs::create_directories(today.parent_path());
  std::ofstream(rotated) << "older rotation\n";
  {
    std::ofstream out(today);
    out << std::string(4u << 20, 'x');
  }
  info("tovik_sf_lib::app", "first after the limit");
  EXPECT_EQ(fs::file_size(rotated), 4u << 20);
  EXPECT_THAT(todays_file(), MatchesRegex(".*first after the limit\n"));
  EXPECT_LT(fs::file_size(today), 200u);
}

TEST_F(LoggingTest, TheFirstRecordOfANewDayGoesToTheNewDaysFile) {
  info("tovik_sf_lib::app", "yesterday");
  // The open file becomes yesterday's: move it away and let the stored date lag a day.
  auto today = *files::log_file_path();
  auto yesterday = today.parent_path() / "tovik-sf_yesterday.log";
  fs::rename(today, yesterday);
  testing::set_open_file_date("2000-01-01");
  info("tovik_sf_lib::app", "after midnight");
  EXPECT_THAT(todays_file(), MatchesRegex(".*after midnight\n"));
  std::ifstream old(yesterday);
  std::string old_text{std::istreambuf_iterator<char>(old), {}};
  EXPECT_THAT(old_text, ::testing::Not(HasSubstr("after midnight")));
}

TEST_F(LoggingTest, RotationSizes) {
  EXPECT_EQ(runtime_limits::rotation_size_bytes(16), 4u << 20);
  EXPECT_EQ(runtime_limits::rotation_size_bytes(64), 4u << 20);
  EXPECT_EQ(runtime_limits::rotation_size_bytes(1024), 64u << 20);
  EXPECT_EQ(runtime_limits::rotation_size_bytes(2048), 128u << 20);
  EXPECT_EQ(runtime_limits::rotation_size_bytes(8192), 256u << 20);
  EXPECT_EQ(runtime_limits::rotation_size_bytes(100000), 256u << 20);
}

TEST_F(LoggingTest, DiskLoggingOffOpensNoFileAndClosesTheOpenOne) {
  info("tovik_sf_lib::app", "on disk");
  runtime_limits::AppLimitSettings limits;
  limits.log_to_disk = false;
  runtime_limits::apply_app_limits(limits);
  fs::remove(*files::log_file_path());
  info("tovik_sf_lib::app", "memory only");
  EXPECT_FALSE(fs::exists(*files::log_file_path()));
  EXPECT_EQ(ring_entries().back().message, "memory only");

  limits.log_to_disk = true;
  runtime_limits::apply_app_limits(limits);
  info("tovik_sf_lib::app", "on disk again");
  EXPECT_THAT(todays_file(), HasSubstr("on disk again"));
}

// Lines written on other threads while disk logging is switched off never open the file again.
TEST_F(LoggingTest, SwitchingDiskLoggingOffUnderLoadLeavesNoFileOpen) {
  runtime_limits::AppLimitSettings on;
  runtime_limits::AppLimitSettings off;
  off.log_to_disk = false;
  for (int round = 0; round < 200; ++round) {
    runtime_limits::apply_app_limits(on);
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t)
      writers.emplace_back([&] {
        while (!go.load())
          std::this_thread::yield();
        for (int i = 0; i < 20 && !stop.load(); ++i)
          info("tovik_sf_lib::app", "busy");
      });
    info("tovik_sf_lib::app", "before");
    go = true;
    runtime_limits::apply_app_limits(off);
    fs::remove(*files::log_file_path());
    info("tovik_sf_lib::app", "after");
    stop = true;
    for (auto& writer : writers)
      writer.join();
    ASSERT_FALSE(fs::exists(*files::log_file_path())) << "round " << round;
  }
}

}  // namespace
}  // namespace tovik_sf_lib::logging
