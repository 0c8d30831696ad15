// The application-settings commands and their clamps, the backup file dialogs over a fake shell,
// and the current-task texts.

#include "app/commands/storage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <latch>
#include <thread>

#include "app/accounts/app_settings.hpp"
#include "app/commands/auth.hpp"
#include "app/runtime/runtime_limits.hpp"
#include "app/state.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands {
namespace {

// Runs the settings, backup, task and login commands through one helper against a fake shell, a
// fresh application state and a temporary data folder. The tests look at three places: the
// command's answer, the settings read back from storage, and the process-wide runtime limits that
// a save updates. The start-up switches here are the base of several saves, because a settings
// record without them is refused. Other tests cover a page copy that has gone stale, two commands
// at the same moment, and arguments refused before any work.
const nlohmann::json kSwitches = {{"auto_login_on_startup", false},
                                  {"auto_start_bot_on_startup", false},
                                  {"auto_relog_if_disconnected", true},
                                  {"start_minimized", false},
                                  {"auto_start_with_windows", false}};

class StorageCommandsTest : public ::testing::Test {
 protected:
  // The limits outlive a test because they belong to the process. Resetting on both sides keeps
  // earlier values out and leaves none behind.
  void SetUp() override { runtime_limits::reset_to_defaults(); }
  void TearDown() override { runtime_limits::reset_to_defaults(); }

  // Builds a new context for each call, while the shell and state are shared. The name is passed
  // apart from the function and must belong to it, as the refusal texts quote it.
  CommandResult call(CommandResult (*body)(CommandContext&, const nlohmann::json&), std::string_view name,
                     const nlohmann::json& args = nlohmann::json::object()) {
    CommandContext context{
        .shell = &shell_, .state = &state_, .app_context = nullptr, .outbound = nullptr, .command = name};
    return body(context, args);
  }

  tovik_sf_test::TempDataFolder data_;
  tovik_sf_test::FakeShell shell_;
  AppState state_;
};

TEST_F(StorageCommandsTest, SavedSettingsKeepTheirValuesAndTheCellsAreClamped) {
  struct Case {
    std::uint32_t retention_days, log_max_disk_mb, log_memory_lines, hours, snapshots;
    // The first five values are sent and must be stored unchanged; these five are what the runtime
    // cells must hold afterwards.
    std::uint32_t cell_days, cell_mb, cell_lines, cell_hours, cell_snapshots;
  };
  // The first case lies below the lower limits: 0 days becomes 1, 5 MB becomes 16, 100 lines
  // become 200. The second goes over the upper ones: 5000 days becomes 3650 and 10000 hours become
  // 8760, while 2048 MB is exactly the limit and stays.
  for (const Case& c : {Case{0, 5, 100, 0, 50, 1, 16, 200, 1, 100},
                        Case{5000, 2048, 100000, 10000, 1000000, 3650, 2048, 50000, 8760, 500000}}) {
    auto settings = kSwitches;
    settings["retention_days"] = c.retention_days;
    settings["log_max_disk_mb"] = c.log_max_disk_mb;
    settings["log_memory_lines"] = c.log_memory_lines;
    settings["analytics_full_resolution_hours"] = c.hours;
    settings["analytics_max_snapshots"] = c.snapshots;
    settings["log_to_disk"] = false;
    const auto saved = call(save_app_settings, "save_app_settings", {{"settings", settings}});
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->dump(), "null");
    EXPECT_EQ(runtime_limits::retention_days.load(), c.cell_days);
    EXPECT_EQ(runtime_limits::log_max_disk_mb.load(), c.cell_mb);
    EXPECT_EQ(runtime_limits::log_memory_lines.load(), c.cell_lines);
    EXPECT_EQ(runtime_limits::analytics_full_resolution_hours.load(), c.cell_hours);
    EXPECT_EQ(runtime_limits::analytics_max_snapshots.load(), c.cell_snapshots);
    const auto stored = call(get_app_settings, "get_app_settings")->json();
    // The stored record keeps the number as sent, so clamping applies to the cells alone.
    EXPECT_EQ(stored["retention_days"], c.retention_days);
    EXPECT_EQ(stored["log_memory_lines"], c.log_memory_lines);
    EXPECT_EQ(stored["twitch_notify"], true);  // absent: its default
  }
  // Without one of the start-up switches nothing is saved and the cells stay.
  auto incomplete = kSwitches;
  // The rest of the record is valid, so the missing switch is the only ground for the refusal.
  incomplete.erase("auto_start_with_windows");
  incomplete["retention_days"] = 30;
  const auto refused = call(save_app_settings, "save_app_settings", {{"settings", incomplete}});
  EXPECT_EQ(
      refused.error(),
      "invalid args `settings` for command `save_app_settings`: missing field `auto_start_with_windows`");
  // Still the clamped 5000 from the last case, not the refused 30; the stored record below
  // likewise keeps 5000.
  EXPECT_EQ(runtime_limits::retention_days.load(), 3650u);
  EXPECT_EQ(call(get_app_settings, "get_app_settings")->json()["retention_days"], 5000);
}

TEST_F(StorageCommandsTest, SkippedCharactersAndTheAutoStartSwitch) {
  // Skipping s|a a second time moves it to the end without a duplicate, which gives s|b, s|a.
  // Un-skipping s|c, which was never listed, changes nothing.
  for (const auto& [key, skipped] : std::vector<std::pair<std::string, bool>>{
           {"s|a", true}, {"s|b", true}, {"s|a", true}, {"s|c", false}}) {
    ASSERT_TRUE(call(set_character_skipped, "set_character_skipped", {{"key", key}, {"skipped", skipped}}));
  }
  EXPECT_EQ(app_settings::AppSettings::load().skipped_characters, (std::vector<std::string>{"s|b", "s|a"}));
  ASSERT_TRUE(call(set_character_skipped, "set_character_skipped", {{"key", "s|b"}, {"skipped", false}}));
  EXPECT_EQ(app_settings::AppSettings::load().skipped_characters, (std::vector<std::string>{"s|a"}));

  // The page's settings record, read before a skip and an un-skip, saved after them: both stay.
  ASSERT_TRUE(call(set_character_skipped, "set_character_skipped", {{"key", "s|b"}, {"skipped", true}}));
  // The copy holds s|a and s|b. Then s|d is skipped and s|b un-skipped, so saving the copy must
  // leave s|a and s|d, not bring the old list back.
  auto page_copy = call(get_app_settings, "get_app_settings")->json();
  ASSERT_EQ(page_copy["skipped_characters"], (nlohmann::json{"s|a", "s|b"}));
  ASSERT_TRUE(call(set_character_skipped, "set_character_skipped", {{"key", "s|d"}, {"skipped", true}}));
  ASSERT_TRUE(call(set_character_skipped, "set_character_skipped", {{"key", "s|b"}, {"skipped", false}}));
  page_copy["start_minimized"] = true;
  ASSERT_TRUE(call(save_app_settings, "save_app_settings", {{"settings", page_copy}}));
  EXPECT_EQ(app_settings::AppSettings::load().skipped_characters, (std::vector<std::string>{"s|a", "s|d"}));
  // The edit made on the old copy is stored as well; only the list is kept from the newer state.
  EXPECT_TRUE(app_settings::AppSettings::load().start_minimized);

  // A restored backup's list is stored as it is.
  page_copy = call(get_app_settings, "get_app_settings")->json();
  // Unlike the stale copy above, this list differs from the one the page just read, so it replaces
  // the stored one.
  page_copy["skipped_characters"] = {"s|x", "s|y"};
  ASSERT_TRUE(call(save_app_settings, "save_app_settings", {{"settings", page_copy}}));
  EXPECT_EQ(app_settings::AppSettings::load().skipped_characters, (std::vector<std::string>{"s|x", "s|y"}));

  EXPECT_EQ(call(set_auto_start_windows, "set_auto_start_windows", {{"enabled", true}})->dump(), "null");
  // The command's null answer means success, yet the stored setting keeps its value.
  EXPECT_EQ(call(get_app_settings, "get_app_settings")->json()["auto_start_with_windows"], false);
  // A number is not taken for a boolean, even 1.
  EXPECT_EQ(call(set_auto_start_windows, "set_auto_start_windows", {{"enabled", 1}}).error(),
            "invalid args `enabled` for command `set_auto_start_windows`: invalid type: integer `1`, "
            "expected a boolean");
}

TEST_F(StorageCommandsTest, ASkipAndASaveAtTheSameMomentBothStay) {
  auto page_copy = call(get_app_settings, "get_app_settings")->json();
  // The saver's copy is taken before either thread starts, so it cannot know of s|new. The 9 shows
  // whether the skip overwrote the save with an older record.
  page_copy["retention_days"] = 9;
  page_copy["skipped_characters"] = {"s|restored"};
  // Both threads wait until the second arrives, which makes their load and store steps likely to
  // overlap.
  std::latch start(2);
  std::jthread skipper([&] {
    start.arrive_and_wait();
    EXPECT_TRUE(call(set_character_skipped, "set_character_skipped", {{"key", "s|new"}, {"skipped", true}}));
  });
  std::jthread saver([&] {
    start.arrive_and_wait();
    EXPECT_TRUE(call(save_app_settings, "save_app_settings", {{"settings", page_copy}}));
  });
  // Both must have finished before the settings are read; jthread would otherwise join only at the
  // end of the scope.
  skipper.join();
  saver.join();
  const auto stored = app_settings::AppSettings::load();
  EXPECT_EQ(stored.retention_days, 9u);
  std::vector<std::string> skips = stored.skipped_characters;
  // Which command comes first is left open, and the list order depends on it, so it is sorted
  // before comparing.
  std::sort(skips.begin(), skips.end());
  EXPECT_EQ(skips, (std::vector<std::string>{"s|new", "s|restored"}));
}

TEST_F(StorageCommandsTest, BackupGoesThroughTheFileDialogs) {
  const auto file = data_.config_home() / "mine.json";
  // Cancelled: nothing written, null.
  EXPECT_EQ(call(export_backup, "export_backup", {{"json", "{}"}})->dump(), "null");
  EXPECT_FALSE(std::filesystem::exists(file));
  // From here on the dialogs answer with this path, for the export and the imports alike.
  shell_.dialog_answer = std::optional<std::filesystem::path>(file);
  // The text starts with a byte order mark and is no JSON. The export must write it byte for byte,
  // without parsing or trimming, and the import below must return the same bytes.
  const auto written =
      call(export_backup, "export_backup", {{"json", "\xEF\xBB\xBFnot json"}, {"fileName", "mine.json"}});
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->json(), file.string());
  // The first name is the default, offered when fileName is absent. It is listed although that
  // dialog was cancelled.
  EXPECT_EQ(shell_.dialog_names, (std::vector<std::string>{"save:tovik-sf-backup.json", "save:mine.json"}));
  ASSERT_EQ(shell_.dialog_filters.size(), 1u);
  EXPECT_EQ(shell_.dialog_filters[0].name, "JSON");
  EXPECT_EQ(shell_.dialog_filters[0].extensions, std::vector<std::string>{"json"});

  const auto read = call(import_backup, "import_backup");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->json(), "\xEF\xBB\xBFnot json");

  // These two bytes are not valid UTF-8, so the text cannot be returned as a JSON string and the
  // import fails with a message.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "\xFF\xFE";
  EXPECT_TRUE(call(import_backup, "import_backup").error().starts_with("Failed to read backup: "));
  // A dialog that fails is an error with its reason, unlike a cancelled one, which gives null.
  shell_.dialog_answer = std::unexpected(std::string("not a local file: sftp://x/y"));
  EXPECT_EQ(call(import_backup, "import_backup").error(), "Invalid path: not a local file: sftp://x/y");
  // The dialog would still fail here, so this message shows that the missing key is found before
  // the dialog is opened.
  EXPECT_EQ(call(export_backup, "export_backup", nlohmann::json::object()).error(),
            "command export_backup missing required key json");
}

// Both replies are built as trees, in the bytes their writers' texts gave when they were read back.
TEST_F(StorageCommandsTest, SettingsAndBackupPathRepliesAreBuiltWithTheTextsBytes) {
  auto settings = app_settings::AppSettings::defaults();
  // Mixes the characters whose escaping could differ between two writers: quotes, backslash,
  // slash, control characters and letters outside ASCII.
  settings.last_account_username = "J\u00fcrgen \u2713 \"q\" \\ / \b\x01";
  settings.skipped_characters = {"s|\u00e4", "s|b"};
  settings.proxy_check_url = "https://check.example/?a=1&b=/";
  settings.twitch_channel = "";
  ASSERT_TRUE(app_settings::AppSettings::save(settings));
  const auto stored = app_settings::AppSettings::load();
  EXPECT_EQ(stored.last_account_username, settings.last_account_username);
  const auto reply = call(get_app_settings, "get_app_settings");
  ASSERT_TRUE(reply) << reply.error();
  // The reply must hold a tree rather than ready-made text. The next checks compare its bytes with
  // the text writer's output, first through a parse and then directly, so key order and escaping
  // have to agree.
  EXPECT_FALSE(reply->is_text());
  EXPECT_EQ(reply->dump(), dispatch::ReplyJson::parse(app_settings::to_json_text(stored, false)).dump());
  EXPECT_EQ(app_settings::to_json_tree(stored).dump(), app_settings::to_json_text(stored, false));

  // A file name that is no UTF-8: U+FFFD on the page, as before.
  const auto file = data_.config_home() / "b\xff\xfe.json";
  shell_.dialog_answer = std::optional<std::filesystem::path>(file);
  const auto written = call(export_backup, "export_backup", {{"json", "{}"}});
  ASSERT_TRUE(written) << written.error();
  using dispatch::ReplyJson;
  // The default error handler of dump throws on bytes that are not UTF-8. With replace, each
  // invalid byte becomes U+FFFD, and the reply must match that result.
  const auto before = ReplyJson(file.string()).dump(-1, ' ', false, ReplyJson::error_handler_t::replace);
  EXPECT_EQ(written->dump(), ReplyJson::parse(before).dump());
  EXPECT_NE(written->dump().find("b\uFFFD"), std::string::npos);
}

TEST_F(StorageCommandsTest, SessionsWithoutABotAreStopped) {
  // No session exists at index 7, yet the answer is Stopped, not an error. Only a value that is no
  // unsigned number, such as -1, is refused.
  EXPECT_EQ(call(get_current_task, "get_current_task", {{"index", 7}})->dump(), R"("Stopped")");
  EXPECT_EQ(call(get_all_current_tasks, "get_all_current_tasks")->dump(), "{}");
  EXPECT_EQ(call(get_current_task, "get_current_task", {{"index", -1}}).error(),
            "invalid args `index` for command `get_current_task`: invalid value: integer `-1`, expected u64");
}

// Texts typed into the page: each has a budget, and a refusal is the invalid-args answer, short,
// with nothing stored and nothing sent.
TEST_F(StorageCommandsTest, PageTextsOverTheirBudgetOrWithNulAreRefusedBeforeAnyWork) {
  // 16 MiB in the host part, far over the 2048 bytes allowed, so the refusal has to come from the
  // length.
  const std::string huge_address = "https://" + std::string(16u << 20, 'a') + ".example/";
  // The length is given because a plain string literal would end at the NUL and leave only two
  // characters.
  const std::string nul_name("bo\0b", 4);
  struct Case {
    CommandResult (*body)(CommandContext&, const nlohmann::json&);
    const char* name;
    nlohmann::json args;
    std::string why;
  };
  // The other arguments in each row are well formed, so the quoted reason can come from one field
  // only. A username of one space counts as empty. The key's budget is 2305 bytes, larger than the
  // 2048 of the address.
  const Case cases[] = {
      {login_direct,
       "login_direct",
       {{"username", "bob"}, {"password", "pw"}, {"serverUrl", huge_address}},
       "invalid args `serverUrl` for command `login_direct`: longer than 2048 bytes"},
      {login_direct,
       "login_direct",
       {{"username", ""}, {"password", "pw"}, {"serverUrl", "https://s1.example/"}},
       "invalid args `username` for command `login_direct`: it is empty"},
      {login_direct,
       "login_direct",
       {{"username", nul_name}, {"password", "pw"}, {"serverUrl", "https://s1.example/"}},
       "invalid args `username` for command `login_direct`: it holds a NUL character"},
      {login_sso,
       "login_sso",
       {{"username", " "}, {"password", "pw"}},
       "invalid args `username` for command `login_sso`: it is empty"},
      {save_credentials,
       "save_credentials",
       {{"username", nul_name}, {"password", "pw"}},
       "invalid args `username` for command `save_credentials`: it holds a NUL character"},
      {set_character_skipped,
       "set_character_skipped",
       {{"key", std::string(1u << 20, 'k')}, {"skipped", true}},
       "invalid args `key` for command `set_character_skipped`: longer than 2305 bytes"},
      {set_character_skipped,
       "set_character_skipped",
       {{"key", std::string("s|\0x", 4)}, {"skipped", true}},
       "invalid args `key` for command `set_character_skipped`: it holds a NUL character"},
  };
  for (const Case& c : cases) {
    // Traces the short reason, since printing the arguments could put megabytes into the test log.
    SCOPED_TRACE(c.why);
    const auto refused = call(c.body, c.name, c.args);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.why);
  }
  // After all refusals no skipped key is stored and no session has been added.
  EXPECT_TRUE(app_settings::AppSettings::load().skipped_characters.empty());
  EXPECT_TRUE(state_.sessions->list.slots.empty());

  auto settings = kSwitches;
  // Any scheme other than https is refused for the whole record, and the stored address stays as
  // it was. The same record with an https address is then saved, so the scheme alone made the
  // difference.
  settings["proxy_check_url"] = "file:///etc/passwd";
  EXPECT_EQ(
      call(save_app_settings, "save_app_settings", {{"settings", settings}}).error(),
      "invalid args `settings` for command `save_app_settings`: proxy_check_url must be an https address");
  EXPECT_EQ(app_settings::AppSettings::load().proxy_check_url, "");
  settings["proxy_check_url"] = "https://check.example/ip";
  ASSERT_TRUE(call(save_app_settings, "save_app_settings", {{"settings", settings}}));
  EXPECT_EQ(app_settings::AppSettings::load().proxy_check_url, "https://check.example/ip");
}

}  // namespace
}  // namespace tovik_sf_lib::commands
