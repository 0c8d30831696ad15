/*
 * Exercises the application settings through real files and parsed objects: what reading accepts,
 * what saving writes, and how changes survive failures and concurrent callers. The fixture gives
 * each test its own data folder, where the test places or reads app_settings.json directly while
 * load(), save() and update() work on the same path. Because load() answers refused text with the
 * defaults, the exact refusal messages are checked through from_text and from_tree.
 */
#include "app/accounts/app_settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/files/atomic_file.hpp"
#include "core/json/dom.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::app_settings {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The parent folder is made first, as a stream does not create one. The stream is a temporary, so
// the file is flushed and closed before a test calls load().
void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Saved files are compared with this byte for byte, so member order, the two-space indent and the
// missing final line feed all count. A new field or a changed default must be entered here too.
constexpr char kDefaultsText[] =
    "{\n"
    "  \"auto_login_on_startup\": false,\n"
    "  \"auto_start_bot_on_startup\": false,\n"
    "  \"auto_relog_if_disconnected\": true,\n"
    "  \"start_minimized\": false,\n"
    "  \"minimize_to_tray\": true,\n"
    "  \"auto_start_with_windows\": false,\n"
    "  \"last_account_username\": null,\n"
    "  \"skipped_characters\": [],\n"
    "  \"settings_mode\": \"simple\",\n"
    "  \"shared_config\": false,\n"
    "  \"keep_history\": true,\n"
    "  \"retention_days\": 10,\n"
    "  \"log_max_disk_mb\": 1024,\n"
    "  \"log_memory_lines\": 5000,\n"
    "  \"log_to_disk\": true,\n"
    "  \"proxy_check_url\": \"\",\n"
    "  \"analytics_full_resolution_hours\": 24,\n"
    "  \"analytics_max_snapshots\": 20000,\n"
    "  \"analytics_keep_session\": false,\n"
    "  \"twitch_channel\": \"sfgameofficial\",\n"
    "  \"twitch_notify\": true,\n"
    "  \"twitch_auto_open\": false\n"
    "}";

// The required members without braces or a trailing comma, so a test can wrap them and append one
// more. Four values differ from the defaults, which tells a file that was read from one that fell
// back; auto_start_bot_on_startup is false in both.
constexpr char kSwitches[] =
    R"("auto_login_on_startup": true, "auto_start_bot_on_startup": false, "auto_relog_if_disconnected": false,)"
    R"( "start_minimized": true, "auto_start_with_windows": true)";

class AppSettingsTest : public ::testing::Test {
 protected:
  fs::path file() const { return data_.data_dir() / "app_settings.json"; }
  tovik_sf_test::TempDataFolder data_;
};

TEST_F(AppSettingsTest, MissingFileGivesDefaultsAndSavingThemWritesAllKeys) {
  EXPECT_EQ(AppSettings::load(), AppSettings::defaults());
  ASSERT_TRUE(AppSettings::save(AppSettings::load()));
  EXPECT_EQ(slurp(file()), kDefaultsText);
  struct stat info {};
  ASSERT_EQ(::stat(data_.data_dir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(AppSettingsTest, RoundTripOfEveryField) {
  AppSettings settings;
  settings.auto_login_on_startup = true;
  settings.minimize_to_tray = false;
  settings.last_account_username = std::optional<std::string>(std::in_place, "hero");
  settings.skipped_characters = {"https://s1.example.com|Hero", "x|Ünï"};
  settings.settings_mode = "advanced";
  // 4294967295 is 2^32 - 1, the largest value the field takes; 4294967296 is refused on reading.
  settings.retention_days = 4294967295u;
  settings.log_memory_lines = 0;
  settings.proxy_check_url = "https://echo.example/ip";
  settings.twitch_channel = "other";
  settings.twitch_auto_open = true;
  ASSERT_TRUE(AppSettings::save(settings));
  EXPECT_TRUE(AppSettings::load() == settings);
  const auto compact = from_text(to_json_text(settings, false));
  ASSERT_TRUE(compact);
  EXPECT_TRUE(*compact == settings);
}

TEST_F(AppSettingsTest, OnlyTheFiveSwitchesAreRequired) {
  put(file(), fmt::format("{{{}}}", kSwitches));
  AppSettings expected;
  expected.auto_login_on_startup = true;
  expected.auto_relog_if_disconnected = false;
  expected.start_minimized = true;
  expected.auto_start_with_windows = true;
  EXPECT_EQ(AppSettings::load(), expected);

  // auto_start_with_windows is missing here, and nothing of the file survives: retention_days
  // comes back as the default 10, not 3.
  put(file(), R"({"auto_login_on_startup": true, "auto_start_bot_on_startup": true,
    "auto_relog_if_disconnected": false, "start_minimized": true, "retention_days": 3})");
  EXPECT_EQ(AppSettings::load(), AppSettings::defaults());
}

TEST_F(AppSettingsTest, AnUnreadableFileGivesAllDefaults) {
  // Each entry joins an otherwise good file, so it alone causes the refusal. -1 and 4294967296 lie
  // just outside the range of the field; start_minimized has the right type but repeats a key that
  // kSwitches already holds.
  const std::vector<std::string> refused = {
      R"("retention_days": -1)",      R"("retention_days": 4294967296)",
      R"("retention_days": 1.5)",     R"("retention_days": "10")",
      R"("keep_history": 1)",         R"("start_minimized": false)",
      R"("skipped_characters": [1])", R"("last_account_username": 5)",
      R"("settings_mode": null)",
  };
  for (const auto& member : refused) {
    put(file(), fmt::format("{{{}, {}}}", kSwitches, member));
    EXPECT_EQ(AppSettings::load(), AppSettings::defaults()) << member;
  }
  put(file(), fmt::format("{{{}}} x", kSwitches));
  EXPECT_EQ(AppSettings::load(), AppSettings::defaults());
  put(file(), "\xff");
  EXPECT_EQ(AppSettings::load(), AppSettings::defaults());
}

// An unknown member is skipped with its nested value instead of making the file unreadable. The
// settings keep no trace of it, so the next save drops it, while an unset user name is written as
// null.
TEST_F(AppSettingsTest, UnknownKeysAreIgnoredAndDropAtTheNextSave) {
  put(file(),
      fmt::format(R"({{{}, "future_key": {{"a": [1, 2]}}, "last_account_username": null}})", kSwitches));
  auto settings = AppSettings::load();
  EXPECT_TRUE(settings.auto_login_on_startup);
  EXPECT_EQ(settings.last_account_username, std::nullopt);
  ASSERT_TRUE(AppSettings::save(settings));
  const std::string text = slurp(file());
  EXPECT_EQ(text.find("future_key"), std::string::npos);
  EXPECT_NE(text.find("\"last_account_username\": null"), std::string::npos);
}

TEST_F(AppSettingsTest, ReadingRefusalsNameTheProblem) {
  // A missing switch is reported by the first one absent. A repeated key is an error even when
  // both values are valid; the later one does not win.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"auto_login_on_startup": true})", "missing field `auto_start_bot_on_startup`"},
      {fmt::format(R"({{{}, "twitch_notify": true, "twitch_notify": false}})", kSwitches),
       "duplicate field `twitch_notify`"},
      {fmt::format(R"({{{}, "retention_days": -1}})", kSwitches),
       "invalid value: integer `-1`, expected u32"},
      {fmt::format(R"({{{}, "retention_days": 1.5}})", kSwitches),
       "invalid type: floating point `1.5`, expected u32"},
      {fmt::format(R"({{{}, "keep_history": "yes"}})", kSwitches),
       "invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& [text, error] : cases) {
    const auto read = from_text(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().message, error) << text;
  }
}

TEST_F(AppSettingsTest, PageObjectIsReadByTheSameRules) {
  auto value = tovik_sf_core::json::parse_tree(fmt::format(R"({{{}, "twitch_channel": "abc"}})", kSwitches));
  ASSERT_TRUE(value);
  const auto settings = from_tree(*value);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->twitch_channel, "abc");
  EXPECT_TRUE(settings->twitch_notify);

  auto missing =
      tovik_sf_core::json::parse_tree(R"({"auto_login_on_startup": true, "auto_start_bot_on_startup": true,
      "auto_relog_if_disconnected": true, "start_minimized": true})");
  EXPECT_EQ(from_tree(*missing).error(), "missing field `auto_start_with_windows`");
}

// The page's tree and the file's text refuse alike: the tree's members in key order, as its text.
TEST_F(AppSettingsTest, PageObjectRefusalsMatchTheText) {
  // Each text is valid JSON, so the refusal comes from the settings reader and not from
  // parse_tree. -0 is refused for an unsigned field although it equals zero. The last entry has a
  // wrong type and missing switches, so both readers must agree on which they report first.
  const std::vector<std::string> texts = {
      "[]",
      "5",
      R"("x")",
      R"({"auto_login_on_startup": true})",
      fmt::format(R"({{{}, "retention_days": -1}})", kSwitches),
      fmt::format(R"({{{}, "retention_days": 1.5}})", kSwitches),
      fmt::format(R"({{{}, "retention_days": -0}})", kSwitches),
      fmt::format(R"({{{}, "retention_days": 4294967296}})", kSwitches),
      fmt::format(R"({{{}, "keep_history": "yes"}})", kSwitches),
      fmt::format(R"({{{}, "settings_mode": null}})", kSwitches),
      fmt::format(R"({{{}, "last_account_username": 7}})", kSwitches),
      fmt::format(R"({{{}, "skipped_characters": ["a", {{}}]}})", kSwitches),
      fmt::format(R"({{{}, "skipped_characters": "a"}})", kSwitches),
      fmt::format(R"({{{}, "twitch_notify": [], "keep_history": 1}})", kSwitches),
      fmt::format(R"({{"start_minimized": 1, "auto_login_on_startup": true}})"),
  };
  for (const auto& text : texts) {
    const auto tree = tovik_sf_core::json::parse_tree(text);
    ASSERT_TRUE(tree) << text;
    const auto from_page = from_tree(*tree);
    // The text is made from the tree because member order decides which problem is met first. With
    // twitch_notify and keep_history both wrong, key order puts keep_history ahead, although the
    // input names it second.
    const auto from_file = from_text(tovik_sf_core::json::tree_text(*tree));
    ASSERT_FALSE(from_file) << text;
    ASSERT_FALSE(from_page) << text;
    EXPECT_EQ(from_page.error(), from_file.error().message) << text;
  }
}

TEST_F(AppSettingsTest, SkippedCharacterMovesToTheEndOnce) {
  AppSettings settings;
  settings.skipped_characters = {"a", "b", "a", "c"};
  // Skipping drops the earlier entries of the key before appending it: a, b, a, c becomes b, c and
  // then b, c, a. Unskipping b leaves c, a, and an unknown key changes nothing.
  settings.set_character_skipped("a", true);
  EXPECT_EQ(settings.skipped_characters, (std::vector<std::string>{"b", "c", "a"}));
  settings.set_character_skipped("b", false);
  settings.set_character_skipped("zzz", false);
  EXPECT_EQ(settings.skipped_characters, (std::vector<std::string>{"c", "a"}));
}

// The values differ from the defaults and the five numbers from one another, so a field that is
// not copied or a number in the wrong place shows.
TEST_F(AppSettingsTest, LimitSettingsCarryTheEightFields) {
  AppSettings settings;
  settings.keep_history = false;
  settings.retention_days = 0;
  settings.log_max_disk_mb = 5;
  settings.log_to_disk = false;
  settings.log_memory_lines = 100000;
  settings.analytics_full_resolution_hours = 9;
  settings.analytics_max_snapshots = 50;
  settings.analytics_keep_session = true;
  const auto limits = settings.limit_settings();
  EXPECT_FALSE(limits.keep_history);
  EXPECT_EQ(limits.retention_days, 0u);
  EXPECT_EQ(limits.log_max_disk_mb, 5u);
  EXPECT_FALSE(limits.log_to_disk);
  EXPECT_EQ(limits.log_memory_lines, 100000u);
  EXPECT_EQ(limits.analytics_full_resolution_hours, 9u);
  EXPECT_EQ(limits.analytics_max_snapshots, 50u);
  EXPECT_TRUE(limits.analytics_keep_session);
}

TEST_F(AppSettingsTest, SaveFailuresLeaveTheOldFile) {
  ASSERT_TRUE(AppSettings::save(AppSettings::defaults()));
  // SIGKILL cannot be caught, so the child ends before the rename that would put the new settings
  // in place. The hook is set in the child's process alone, and the parent can save again below.
  const auto child = tovik_sf_test::run_in_child([] {
    files::atomic_file_hooks::before_rename = [] { ::raise(SIGKILL); };
    AppSettings changed;
    changed.retention_days = 99;
    (void)AppSettings::save(changed);
  });
  ASSERT_TRUE(child.killed_by(SIGKILL));
  EXPECT_EQ(slurp(file()), kDefaultsText);

  // The file has to go before a folder can be made at its path. A file cannot be renamed over a
  // folder, which the system reports as EISDIR.
  fs::remove(file());
  fs::create_directories(file() / "occupied");
  const auto saved = AppSettings::save(AppSettings::defaults());
  ASSERT_FALSE(saved);
  // The system's reason alone, not the writer's sentence naming the file.
  EXPECT_EQ(saved.error(), "Failed to write app settings: " + std::generic_category().message(EISDIR));
}

TEST_F(AppSettingsTest, UnreadableFileIsKeptAsideWhenReplaced) {
  put(file(), "{\"auto_login_on_startup\": tru");
  // The text breaks off inside true, so update() starts from the defaults and adds k. The old
  // bytes must survive under the .bad name, or the save would destroy them.
  ASSERT_TRUE(update([](AppSettings& settings) { settings.set_character_skipped("k", true); }));
  EXPECT_EQ(slurp(data_.data_dir() / "app_settings.json.bad"), "{\"auto_login_on_startup\": tru");
  EXPECT_EQ(AppSettings::load().skipped_characters, std::vector<std::string>{"k"});
}

TEST_F(AppSettingsTest, AnUnreadableFileWithoutACopyIsNotReplaced) {
  put(file(), "{\"auto_login_on_startup\": tru");
  // A folder that is not empty stands where the copy would go.
  fs::create_directories(data_.data_dir() / "app_settings.json.bad" / "taken");
  const auto saved = AppSettings::save(AppSettings::defaults());
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with(
      "Failed to write app settings: the file does not read and no copy of it could be kept ("))
      << saved.error();
  EXPECT_EQ(slurp(file()), "{\"auto_login_on_startup\": tru");
}

// update() has to read, change and write as one step, or the later of two callers would drop the
// earlier one's change. Four threads add 15 distinct keys each, which makes 60, and the fifth
// raises retention_days from its default 10 by 30, which makes 40.
TEST_F(AppSettingsTest, ConcurrentSkipsAndSettingsSavesLoseNoChange) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int k = 0; k < 15; ++k) {
        EXPECT_TRUE(
            update([&](AppSettings& s) { s.set_character_skipped(fmt::format("s{}|c{}", t, k), true); }));
      }
    });
  }
  threads.emplace_back([] {
    for (int k = 0; k < 30; ++k) {
      EXPECT_TRUE(update([](AppSettings& s) { ++s.retention_days; }));
    }
  });
  for (auto& thread : threads)
    thread.join();
  // load() would hide a broken file behind the defaults, so the text is parsed directly.
  const auto read = from_text(slurp(file()));
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(read->skipped_characters.size(), 60u);
  EXPECT_EQ(read->retention_days, 40u);
}

}  // namespace
}  // namespace tovik_sf_lib::app_settings
