// The configuration files: layers, character files and their conversion, bot_config.json.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <thread>

#include "app/config/log.hpp"
#include "app/config/methods.hpp"
#include "app/files/atomic_file.hpp"
#include "core/json/dom.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::config::methods {
namespace {

namespace fs = std::filesystem;
namespace json = tovik_sf_core::json;
using files::write_file_atomic;
using tovik_sf_test::LogCapture;
using tovik_sf_test::TempDir;

constexpr const char* kServer = "https://s7.example.net/";
constexpr const char* kName = "Hero";

// Gives each test a temporary folder of its own and the paths of the three layers in it: global,
// server and character. put and get take full paths and make them relative, since dir_ works with
// paths inside its folder.
class ConfigFiles : public ::testing::Test {
 protected:
  Storage storage() const {
    // The "key-" prefix shows in the file name that this function supplied the server key. Paths
    // compares it with a Storage that has no such function.
    return {dir_.path(), [](std::string_view server) { return "key-" + sanitize_file_name(server); }};
  }
  // The dereference relies on storage() having a folder. A Storage without one gives no path, as
  // Paths checks.
  fs::path character_file() const { return *character_stufe_path(storage(), kServer, kName); }
  fs::path server_file() const { return server_stufe_path(storage(), dir_.path(), kServer); }
  fs::path global_file() const { return global_stufe_path(dir_.path()); }
  void put(const fs::path& path, const std::string& text) const {
    dir_.write(fs::relative(path, dir_.path()).string(), text);
  }
  std::string get(const fs::path& path) const { return dir_.read(fs::relative(path, dir_.path()).string()); }
  // Uses EXPECT because an ASSERT cannot stand in a function that returns a value. Text that does
  // not parse is reported and gives a null value.
  Json file_value(const fs::path& path) const {
    auto value = json::parse_tree(get(path));
    EXPECT_TRUE(value) << path;
    return value ? *value : Json();
  }
  std::optional<BotConfig> load() const { return load_for_character(storage(), kServer, kName); }

  TempDir dir_;
};

// Only the permission bits are kept, not the file type. info starts zeroed, so a failed stat gives
// 0 and cannot pass for 0600.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST_F(ConfigFiles, Paths) {
  EXPECT_EQ(sanitize_file_name("https://s1.x.net:443/"), "https___s1_x_net_443_");
  const auto path = character_stufe_path(storage(), "http://a.b/", "we/ird.name");
  // The dots of the server address are replaced, but those of the character name stay: we/ird.name
  // becomes we_ird.name. The backup name below therefore has to put .v10 before the final .json
  // and not at the first dot.
  EXPECT_EQ(path->filename(), "http___a_b__we_ird.name.json");
  EXPECT_EQ(path->parent_path().filename(), "characters");
  EXPECT_EQ(character_backup_path(*path).filename(), "http___a_b__we_ird.name.v10.json");
  EXPECT_EQ(server_file(), dir_.path() / "stufen" / "server" / "key-https___s7_example_net_.json");
  // Without a key of its own the game client's server key names the file.
  EXPECT_EQ(
      server_stufe_path(Storage{dir_.path(), nullptr}, dir_.path(), "https://s9.my-host.example.org:8443/"),
      dir_.path() / "stufen" / "server" / "private-s9_my-host_example_org.json");
  // A Storage without a folder has no files: there is no character path, loading gives the
  // defaults, and saving reports failure.
  EXPECT_FALSE(character_stufe_path(Storage{}, kServer, kName));
  EXPECT_EQ(load_bot_config(Storage{}), BotConfig::defaults());
  EXPECT_FALSE(save_for_character(Storage{}, BotConfig::defaults(), kServer, kName));
}

TEST_F(ConfigFiles, CharacterSaveKeepsOnlyDifferencesAndReloads) {
  put(global_file(), R"({"auto_quest": false, "stufen_format": 1})");
  put(server_file(), R"({"min_mushrooms": 40, "fortress_max_levels": {"Wall": 3, "Quarry": 2}})");
  // Merging with an empty character layer gives what the character inherits: auto_quest from the
  // global file and min_mushrooms from the server file. The three changes below are the only
  // differences from it.
  BotConfig config = merge_stufen(read_json_object(global_file()), read_json_object(server_file()), {});
  EXPECT_FALSE(config.auto_quest);
  EXPECT_EQ(config.min_mushrooms, 40u);
  config.min_mushrooms = 7;
  config.fortress_max_levels = {{"Wall", 9}};
  config.notify_telegram_token = "t0ken";
  ASSERT_TRUE(save_for_character(storage(), config, kServer, kName));

  const std::string text = get(character_file());
  // auto_quest is false in the configuration but absent here because the global layer already says
  // so. The map is written whole and not as a difference of its entries. Keys are sorted, the
  // indent is two blanks, and no newline ends the file.
  EXPECT_EQ(text,
            "{\n  \"config_version\": 10,\n  \"fortress_max_levels\": {\n    \"Wall\": 9\n  },\n  "
            "\"min_mushrooms\": "
            "7,\n  \"notify_telegram_token\": \"t0ken\",\n  \"stufen_format\": 1\n}");
  // The file can hold secrets such as notify_telegram_token, so only its owner may read or write
  // it.
  EXPECT_EQ(mode_of(character_file()), 0600u);
  const auto reloaded = load();
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(*reloaded, config);

  // Everything inherited: only the markers remain.
  ASSERT_TRUE(save_for_character(
      storage(), merge_stufen(read_json_object(global_file()), read_json_object(server_file()), {}), kServer,
      kName));
  // The entries of the earlier save are gone, so a save writes the layer anew and does not add to
  // the old file.
  EXPECT_EQ(get(character_file()), "{\n  \"config_version\": 10,\n  \"stufen_format\": 1\n}");
}

TEST_F(ConfigFiles, MergeRules) {
  const Layer server =
      layer_from_value(*json::parse_tree(R"({"fortress_max_levels": {"Wall": 3, "Quarry": 2}})"));
  const Layer character =
      layer_from_value(*json::parse_tree(R"({"fortress_max_levels": {"Academy": 1}, "config_version": 3})"));
  const BotConfig merged = merge_stufen({}, server, character);
  // A map from a higher layer replaces the lower one whole: Wall and Quarry do not survive beside
  // Academy.
  EXPECT_EQ(merged.fortress_max_levels, (U32Map{{"Academy", 1}}));
  // The 3 in the layer has no effect, since the merged record carries the current version.
  EXPECT_EQ(merged.config_version, 10u);

  const Layer a = layer_from_value(*json::parse_tree(R"({"x": 1, "y": [1], "stufen_format": 2, "z": 1.0})"));
  const Layer b = layer_from_value(*json::parse_tree(R"({"x": 1, "y": [2], "w": 0, "z": 1})"));
  // x is equal and drops out, y differs, and z differs because 1.0 and 1 are not the same kind of
  // number. w stands only in b and stufen_format is a marker, so neither is listed.
  EXPECT_EQ(stufe_differing_keys(a, b), (std::vector<std::string>{"y", "z"}));
}

// Only the integer 1 makes a file a layer. 1.0 and "1" leave it a full file, whose other settings
// are still read before it is converted.
TEST_F(ConfigFiles, LayerMarkersMustBeTheInteger1) {
  for (const char* marker : {"1.0", "\"1\""}) {
    SCOPED_TRACE(marker);
    put(character_file(),
        std::string(R"({"config_version": 10, "auto_quest": false, "stufen_format": )") + marker + "}");
    const auto config = load();
    ASSERT_TRUE(config);
    EXPECT_FALSE(config->auto_quest);
    // Read as an older full file, so it was converted and backed up.
    EXPECT_TRUE(fs::exists(character_backup_path(character_file())));
    // An existing backup is kept, so without this removal the check in the second round would be
    // met by the backup of the first.
    fs::remove(character_backup_path(character_file()));
  }
}

// "{}" has neither marker nor version, so it counts as a full file of version 0. In a full file an
// absent key means the default and does not inherit. auto_arena therefore has to be written as
// true, or the server's false would take over after the conversion.
TEST_F(ConfigFiles, EmptyFullFileRunsEveryMigrationAndIsConverted) {
  put(server_file(), R"({"auto_arena": false})");
  put(character_file(), "{}");
  // Has to stand before the load, since the capture holds only what is logged during its lifetime.
  LogCapture log(methods_logger());
  const auto config = load();
  ASSERT_TRUE(config);
  EXPECT_TRUE(config->world_boss_auto_upgrade);  // v4 turned it off, v5 on again
  EXPECT_EQ(config->config_version, 10u);
  EXPECT_TRUE(config->auto_arena);  // the file's own default, pinned against the server layer
  EXPECT_TRUE(log.contains("Config migrated from v0 to v10"));
  EXPECT_TRUE(log.contains("Config migration v4: turned OFF"));
  EXPECT_TRUE(
      log.contains("Settings for Hero: stored as layers now, 1 setting(s) of their own; the full file is "
                   "kept beside it (.v10.json)"));
  // The backup holds the text as it was before any migration.
  EXPECT_EQ(get(character_backup_path(character_file())), "{}");
  const Json layer = file_value(character_file());
  EXPECT_EQ(json::tree_text(layer), R"({"auto_arena":true,"config_version":10,"stufen_format":1})");
  // A second load reads the layer: no migration any more.
  LogCapture again(methods_logger());
  EXPECT_EQ(*load(), *config);
  EXPECT_FALSE(again.contains("Config migrat"));
}

// A backup that is already there is not overwritten by a later conversion. The migration from
// version 8 also turns achievement_engine_enabled off, which is the inherited value, so the new
// layer does not list it.
TEST_F(ConfigFiles, ConversionKeepsAnExistingBackup) {
  put(character_backup_path(character_file()), "old");
  put(character_file(), R"({"config_version": 8, "achievement_engine_enabled": true, "min_mushrooms": 3})");
  const auto config = load();
  ASSERT_TRUE(config);
  EXPECT_FALSE(config->achievement_engine_enabled);
  EXPECT_EQ(get(character_backup_path(character_file())), "old");
  const Json layer = file_value(character_file());
  EXPECT_EQ(json::tree_text(layer), R"({"config_version":10,"min_mushrooms":3,"stufen_format":1})");
}

TEST_F(ConfigFiles, ConvertedLayerHoldsMigratedValuesAndBackupTheOriginal) {
  const std::string original =
      R"({"config_version": 4, "world_boss_auto_upgrade": false, "equip_gems_replace": false})";
  put(character_file(), original);
  ASSERT_TRUE(load());
  EXPECT_EQ(get(character_backup_path(character_file())), original);
  // Both false values were changed by the migrations and now equal the inherited ones, so only the
  // markers remain. The user's old values survive in the backup alone.
  EXPECT_EQ(json::tree_text(file_value(character_file())), R"({"config_version":10,"stufen_format":1})");
}

// One value of the wrong type refuses the whole save: min_mushrooms is valid here, yet no file
// appears. Unknown keys are dropped without an error, and the two markers are set by the save,
// whatever the layer says.
TEST_F(ConfigFiles, SaveStufeValidatesEachValue) {
  const fs::path path = global_file();
  auto refused =
      save_stufe(path, layer_from_value(*json::parse_tree(R"({"auto_quest": "x", "min_mushrooms": 3})")));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "auto_quest: kein gültiger Wert (invalid type: string \"x\", expected a boolean)");
  EXPECT_FALSE(fs::exists(path));

  ASSERT_TRUE(save_stufe(path, layer_from_value(*json::parse_tree(R"({"nothing": 1, "stufen_format": 7})"))));
  EXPECT_EQ(get(path), "{\n  \"config_version\": 10,\n  \"stufen_format\": 1\n}");
  ASSERT_TRUE(save_stufe(
      path, layer_from_value(*json::parse_tree(R"({"min_item_boost_percent": 5, "config_version": 2})"))));
  // The integer 5 is stored in the field's own type, as 5.0. It is also the default, so save_stufe
  // keeps a given value without comparing it with the layers below.
  EXPECT_EQ(json::tree_text(file_value(path)),
            R"({"config_version":10,"min_item_boost_percent":5.0,"stufen_format":1})");
  EXPECT_EQ(mode_of(path), 0600u);
}

// A value that does not read falls back to what the layers below give, here the default true for
// auto_quest. The rest of the file and the other layers still count, and the untouched text is
// copied to a .bad file.
TEST_F(ConfigFiles, OneBadLayerValueKeepsEverythingElse) {
  const std::string global = R"({"auto_quest": "x", "min_mushrooms": 7, "notify_telegram_token": 424242})";
  put(global_file(), global);
  put(character_file(), R"({"stufen_format": 1, "auto_arena": false})");
  LogCapture log(methods_logger());
  const auto config = load();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->min_mushrooms, 7u);
  EXPECT_FALSE(config->auto_arena);
  EXPECT_TRUE(config->auto_quest);
  EXPECT_TRUE(log.contains("Settings file " + global_file().string() + ": `auto_quest` does not read"));
  EXPECT_TRUE(log.contains("`notify_telegram_token` does not read"));
  // The log may name the key but not its value, because a refused value can still be a token.
  for (const auto& line : log.lines())
    EXPECT_EQ(line.find("424242"), std::string::npos) << line;
  EXPECT_EQ(get(fs::path(global_file().string() + ".bad")), global);
}

// The two files differ in effect. A server layer that does not parse counts as empty and the load
// goes on, while a character file that does not parse makes the load return nothing. Both are
// copied to .bad.
TEST_F(ConfigFiles, BrokenFilesAreKeptAside) {
  put(server_file(), "{ not json");
  put(character_file(), R"({"stufen_format": 1, "auto_arena": false})");
  const auto config = load();
  ASSERT_TRUE(config);
  EXPECT_FALSE(config->auto_arena);
  EXPECT_EQ(get(fs::path(server_file().string() + ".bad")), "{ not json");

  put(character_file(), "[1, 2");
  EXPECT_FALSE(load());
  EXPECT_EQ(get(fs::path(character_file().string() + ".bad")), "[1, 2");
}

// Saving over a file that does not parse would destroy the only copy of what it held, so both
// kinds of save first put the old text beside it as .bad.
TEST_F(ConfigFiles, UnreadableFilesAreKeptAsideBeforeTheyAreReplaced) {
  put(global_file(), "{\"auto_quest\": tru");
  ASSERT_TRUE(save_stufe(global_file(), {}));
  EXPECT_EQ(get(fs::path(global_file().string() + ".bad")), "{\"auto_quest\": tru");
  const fs::path whole = *bot_config_path(storage());
  put(whole, "[1,");
  ASSERT_TRUE(save_bot_config(storage(), BotConfig::defaults()));
  EXPECT_EQ(get(fs::path(whole.string() + ".bad")), "[1,");
}

TEST_F(ConfigFiles, AnUnreadableFileWithoutACopyIsNotReplaced) {
  const fs::path whole = *bot_config_path(storage());
  for (const fs::path& file : {global_file(), whole}) {
    SCOPED_TRACE(file.string());
    put(file, "[1,");
    // A folder that is not empty stands where the copy would go: the copy cannot be written.
    fs::create_directories(fs::path(file.string() + ".bad") / "taken");
    // The global file goes through save_stufe and the whole file through save_bot_config. Both
    // have to refuse in the same way.
    const auto saved =
        file == whole ? save_bot_config(storage(), BotConfig::defaults()) : save_stufe(file, {});
    ASSERT_FALSE(saved);
    // The error is checked at its beginning and its end only. The reason between the brackets is
    // left open.
    EXPECT_TRUE(saved.error().find("it does not read and no copy of it could be kept (") != std::string::npos)
        << saved.error();
    EXPECT_TRUE(saved.error().ends_with("): not replaced")) << saved.error();
    // The refused save leaves the old text exactly as it was.
    EXPECT_EQ(get(file), "[1,");
  }
}

TEST_F(ConfigFiles, FullFileWithABadValueKeepsItsOtherSettings) {
  const std::string original = R"({"config_version": 10, "min_mushrooms": "many", "auto_quest": false})";
  put(character_file(), original);
  const auto config = load();
  ASSERT_TRUE(config);
  EXPECT_FALSE(config->auto_quest);
  // 25 is the default here, since "many" does not read. In the second half, 25 is what the
  // migration from version 0 makes of a readable 0.
  EXPECT_EQ(config->min_mushrooms, 25u);
  EXPECT_EQ(get(fs::path(character_file().string() + ".bad")), original);

  // Without a version the rest still reads as version 0 and is migrated.
  put(character_file(), R"({"min_gold": "x", "min_mushrooms": 0, "auto_quest": false})");
  // Begins after the first load, so the messages checked below belong to the file without a
  // version.
  LogCapture log(methods_logger());
  const auto unversioned = load();
  ASSERT_TRUE(unversioned);
  EXPECT_FALSE(unversioned->auto_quest);
  EXPECT_EQ(unversioned->min_mushrooms, 25u);
  EXPECT_TRUE(log.contains("Config migrated from v0 to v10"));
  EXPECT_TRUE(log.contains("`min_gold` does not read"));
}

TEST_F(ConfigFiles, WholeConfigurationFile) {
  const fs::path path = *bot_config_path(storage());
  BotConfig config = BotConfig::defaults();
  config.min_gold = 77;
  ASSERT_TRUE(save_bot_config(storage(), config));
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(get(path), bot_config_to_pretty_json(config));
  EXPECT_EQ(load_bot_config(storage()), config);

  // The array form reads like the object form.
  const auto object = *json::parse_tree<nlohmann::ordered_json>(get(path));
  // The array form has values without names, so the field's position is all that identifies them.
  // ordered_json keeps the order of the file, whereas the plain json type would sort the keys and
  // mix up the positions.
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const auto& value : object)
    items.push_back(value);
  put(path, json::tree_text(items));
  EXPECT_EQ(load_bot_config(storage()), config);

  // Version 4 is migrated and saved back at once; the next load migrates nothing.
  put(path, R"({"config_version": 4, "equip_gems_replace": false})");
  EXPECT_TRUE(load_bot_config(storage()).equip_gems_replace);
  // Reads the file and not the record, which proves that the migrated version was written back by
  // the load itself.
  EXPECT_EQ(describe_json(file_value(path).at("config_version")), "integer `10`");
  // A new capture, so the messages of the migration just done are not in it.
  LogCapture log(methods_logger());
  load_bot_config(storage());
  EXPECT_FALSE(log.contains("Config migrat"));

  // Without a version it is version 0: migrated and saved back.
  put(path, R"({"min_mushrooms": 0})");
  EXPECT_EQ(load_bot_config(storage()).min_mushrooms, 25u);
  EXPECT_TRUE(file_value(path).contains("config_version"));

  // A newer version is read as it comes and not rewritten.
  put(path, R"({"config_version": 11})");
  // The 11 is neither lowered to the current 10 nor written back, and the file keeps its exact
  // text.
  EXPECT_EQ(load_bot_config(storage()).config_version, 11u);
  EXPECT_EQ(get(path), R"({"config_version": 11})");

  // Two objects in a row are not one JSON text. Nothing is taken from the first, the defaults are
  // used, and the file is copied to .bad.
  put(path, "{} {}");
  EXPECT_EQ(load_bot_config(storage()), BotConfig::defaults());
  EXPECT_EQ(get(fs::path(path.string() + ".bad")), "{} {}");
}

// Where the migrated save of bot_config.json is about to land, the test puts a folder in the way.
fs::path g_blocked_path;

TEST_F(ConfigFiles, AFailedSaveOfAMigratedWholeFileIsLoggedOnceNamingTheFileOnce) {
  const fs::path path = *bot_config_path(storage());
  put(path, R"({"config_version": 4, "min_gold": 5})");
  g_blocked_path = path;
  // The hook runs after the temporary file is written and before it is renamed. The lambda
  // captures nothing, so the path reaches it through g_blocked_path. A file cannot be renamed onto
  // a folder, so the save fails at its last step.
  files::atomic_file_hooks::before_rename = [] {
    fs::remove(g_blocked_path);
    fs::create_directories(g_blocked_path / "in-the-way");
  };
  LogCapture log(methods_logger());
  const BotConfig config = load_bot_config(storage());
  // The hook is shared by the whole process and has to be cleared, or later saves in other tests
  // would run it too.
  files::atomic_file_hooks::before_rename = nullptr;
  // The failed save costs no setting: the migrated record is still returned.
  EXPECT_EQ(config.min_gold, 5u);
  EXPECT_EQ(log.count("could not be saved"), 1u);
  for (const auto& line : log.lines()) {
    if (line.find("could not be saved") == std::string::npos) continue;
    EXPECT_TRUE(line.starts_with("Settings file " + path.string() + ": could not be saved (")) << line;
    // Searches again from one character behind the first find. npos means that the path occurs
    // once, so the reason in the brackets does not repeat it.
    EXPECT_EQ(line.find(path.string(), line.find(path.string()) + 1), std::string::npos) << line;
  }
}

// The temporary file vanishes before its rename, so the save fails and the old file stays.
fs::path g_save_folder;

// As the save fails, the file keeps version 2 and each load finds it unmigrated. The loads still
// have to give the migrated settings, but the migration and its failed save may run and be logged
// only once.
TEST_F(ConfigFiles, AMigratedWholeFileWhoseSaveFailsIsMigratedOncePerProcess) {
  const fs::path path = *bot_config_path(storage());
  const std::string old = R"({"config_version": 2, "min_gold": 5, "beer_auto_detect_free": true})";
  put(path, old);
  g_save_folder = path.parent_path();
  // The temporary files are recognised by their prefix ".bot_config.json.". With its source gone
  // the rename fails, and the old file is not touched.
  files::atomic_file_hooks::before_rename = [] {
    for (const auto& entry : fs::directory_iterator(g_save_folder))
      if (entry.path().filename().string().starts_with(".bot_config.json.")) fs::remove(entry.path());
  };
  LogCapture log(methods_logger());
  std::vector<BotConfig> reads;
  for (int i = 0; i < 3; ++i)
    reads.push_back(load_bot_config(storage()));
  files::atomic_file_hooks::before_rename = nullptr;
  EXPECT_EQ(get(path), old);
  // All three reads are checked, because the second and third must not fall back to the unmigrated
  // true of beer_auto_detect_free.
  for (const auto& config : reads) {
    EXPECT_EQ(config.min_gold, 5u);
    EXPECT_FALSE(config.beer_auto_detect_free);
  }
  EXPECT_EQ(log.count("Config migration v3"), 1u);
  EXPECT_EQ(log.count("could not be saved"), 1u);

  // A file changed since is read and migrated anew.
  put(path, R"({"config_version": 2, "min_gold": 6, "beer_auto_detect_free": true})");
  EXPECT_EQ(load_bot_config(storage()).min_gold, 6u);
  // The total is 2 because the same capture still holds the message of the first migration. The
  // changed text counts as new although its version is still 2.
  EXPECT_EQ(log.count("Config migration v3"), 2u);
}

TEST_F(ConfigFiles, WholeConfigurationFileWithBadValues) {
  const fs::path path = *bot_config_path(storage());
  put(path, R"({"config_version": 10, "min_gold": "x", "auto_quest": false, "notify_ntfy_topic": 31337})");
  LogCapture log(methods_logger());
  const BotConfig config = load_bot_config(storage());
  EXPECT_FALSE(config.auto_quest);
  // 0 is the default of min_gold, used for the text "x".
  EXPECT_EQ(config.min_gold, 0u);
  EXPECT_TRUE(log.contains("Settings file " + path.string() + ": `min_gold` does not read"));
  for (const auto& line : log.lines())
    EXPECT_EQ(line.find("31337"), std::string::npos) << line;

  // Position 0 is the version, 1 is schedule_enabled and gets a text instead of a flag, 2 is
  // schedule_windows and 3 is auto_quest. One bad value must not shift those behind it, so
  // auto_quest still reads as false.
  put(path, R"([10, "https://discord.com/api/webhooks/1/hush", [], false])");
  LogCapture positions(methods_logger());
  const BotConfig from_array = load_bot_config(storage());
  EXPECT_FALSE(from_array.auto_quest);
  EXPECT_TRUE(
      positions.contains("the value at position 1 (`schedule_enabled`) does not read (invalid type)"));
  // The refused value may be an address with a secret in it, so the message gives the position,
  // the key and the kind of error only.
  for (const auto& line : positions.lines())
    EXPECT_EQ(line.find("hush"), std::string::npos) << line;
}

TEST_F(ConfigFiles, ANumberNoDoubleHoldsLosesOnlyItsOwnSetting) {
  // Only a hand edit writes such a number; the reader refuses it, so the text never reads whole.
  const fs::path path = *bot_config_path(storage());
  // Builds positions 0 to 197: the version, then null everywhere except false at position 3 for
  // auto_quest. The array case below appends its number as position 198, which is
  // min_item_boost_percent.
  std::string array = "[10";
  for (std::size_t at = 1; at < 198; ++at)
    array += at == 3 ? ", false" : ", null";
  // A double ends near 1.8e308 and its smallest positive value is near 4.9e-324, so 1e999 is too
  // large and 1e-400 too small. The long fraction is too small without using an exponent. In the
  // object cases min_gold or auto_quest follows the bad number, which shows that reading goes on
  // behind it.
  const struct {
    const char* name;
    std::string text;
    const char* warning;
  } cases[] = {
      {"object, exponent", R"({"min_item_boost_percent": 1e-400, "auto_quest": false, "min_gold": 77})",
       "`min_item_boost_percent` does not read (number out of range); its default is used"},
      {"object, long fraction",
       R"({"auto_quest": false, "min_item_boost_percent": 0.)" + std::string(3000, '0') +
           R"(1, "min_gold": 77})",
       "`min_item_boost_percent` does not read (number out of range); its default is used"},
      {"object, too large inside a list",
       R"({"min_gold": 77, "schedule_windows": [1e999], "auto_quest": false})",
       "`schedule_windows` does not read (number out of range); its default is used"},
      {"array", array + ", 1e-400]",
       "the value at position 198 (`min_item_boost_percent`) does not read (number out of range)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(path, c.text);
    LogCapture log(methods_logger());
    const BotConfig config = load_bot_config(storage());
    EXPECT_FALSE(config.auto_quest);
    EXPECT_EQ(config.min_item_boost_percent, 5.0);
    EXPECT_TRUE(config.schedule_windows.empty());
    // The array sets no 77, so min_gold is compared for the object cases only.
    if (std::string_view(c.name) != "array") {
      EXPECT_EQ(config.min_gold, 77u);
    }
    EXPECT_TRUE(log.contains(c.warning)) << c.text.substr(0, 80);
    // This wording would mean that the whole file was given up. The warnings above speak of one
    // setting and "its default".
    EXPECT_FALSE(log.contains("the defaults are used"));
    EXPECT_EQ(get(fs::path(path.string() + ".bad")), c.text);
  }

  // A layer keeps its other values too.
  put(global_file(), R"({"stufen_format": 1, "min_item_boost_percent": 1e-400, "min_mushrooms": 7})");
  const Layer layer = read_json_object(global_file());
  // The key is left out of the layer and not filled with a default, so a lower layer can still
  // supply the value.
  EXPECT_FALSE(layer.contains("min_item_boost_percent"));
  EXPECT_EQ(json::tree_text(layer.at("min_mushrooms")), "7");
}

// The depth of 200 lists costs a known key and an unknown key alike, and only those two. An
// unknown key of ordinary depth stays in the layer that is read, although save_stufe would drop
// it.
TEST_F(ConfigFiles, LayersKeepUnknownKeysAndDropOnlyAValueNestedTooDeep) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  put(global_file(), R"({"stufen_format": 1, "no_such": {"x": [1]}, "min_mushrooms": 7, "auto_quest": )" +
                         deep + R"(, "other": )" + deep + "}");
  const Layer layer = read_json_object(global_file());
  EXPECT_EQ(json::tree_text(layer.at("no_such")), R"({"x":[1]})");
  EXPECT_FALSE(layer.contains("auto_quest"));
  EXPECT_FALSE(layer.contains("other"));
  put(character_file(), R"({"stufen_format": 1, "auto_arena": false})");
  const auto config = load();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->min_mushrooms, 7u);
  // With its value dropped, auto_quest falls back to the default true, while the 7 from the same
  // file still counts.
  EXPECT_TRUE(config->auto_quest);
  EXPECT_FALSE(config->auto_arena);
}

TEST_F(ConfigFiles, FailedSavesAreReported) {
  dir_.write("blocked", "a file where the folder should be");
  // A regular file stands where the folder is expected, so nothing can be created below it and
  // each kind of save has to report failure.
  const Storage blocked{dir_.path() / "blocked", nullptr};
  EXPECT_FALSE(save_bot_config(blocked, BotConfig::defaults()));
  EXPECT_FALSE(save_for_character(blocked, BotConfig::defaults(), kServer, kName));
  EXPECT_FALSE(write_stufe_file(dir_.path() / "blocked" / "x.json", {}));
}

// The child process kills itself between writing the temporary file and renaming it. SIGKILL
// cannot be caught, so no cleanup runs, much as in a sudden stop of the program. The path must
// still show the old text.
TEST_F(ConfigFiles, AKillBeforeTheRenameLeavesTheOldFileWhole) {
  const fs::path path = dir_.path() / "stufen" / "global.json";
  ASSERT_TRUE(write_file_atomic(path, "old content"));
  const pid_t child = ::fork();
  if (child == 0) {
    // Set in the child only. After the fork the child has its own memory, so the parent's hook
    // stays empty and its later write goes through.
    files::atomic_file_hooks::before_rename = [] { ::raise(SIGKILL); };
    (void)write_file_atomic(path, std::string(1 << 20, 'n'));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Proves that the hook ran. Had the write passed without it, the child would have left through
  // _exit(0), and the check of the old text would say nothing about a kill.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(get(path), "old content");
  // Whatever the killed child left behind must not block the next save.
  ASSERT_TRUE(write_file_atomic(path, "new"));
  EXPECT_EQ(get(path), "new");
}

TEST_F(ConfigFiles, ConcurrentSavesOfOnePathLeaveOneWholeFileAndNoLeftovers) {
  // Writers that shared a temporary file would fail or mix their texts.
  const fs::path path = dir_.path() / "bot_config.json";
  std::atomic<int> failed = 0;
  {
    // The inner scope matters: a std::jthread joins when it is destroyed, so all writers are done
    // before failed and the file are checked.
    std::vector<std::jthread> writers;
    for (char c = 'a'; c < 'a' + 8; ++c) {
      // c is captured by value because the loop changes it while the threads run. The eight
      // writers use a to h, and each saves a text of its own letter 20 times.
      writers.emplace_back([&, c] {
        for (int i = 0; i < 20; ++i)
          if (!write_file_atomic(path, std::string(100000, c))) ++failed;
      });
    }
  }
  EXPECT_EQ(failed, 0);
  const std::string text = get(path);
  ASSERT_EQ(text.size(), 100000u);
  // Which letter wins depends on the last rename, so the text is compared with its own first
  // character. A mixture of two writers would give a smaller count.
  EXPECT_EQ(std::count(text.begin(), text.end(), text[0]), 100000);
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    (void)entry;
    ++entries;
  }
  // Only bot_config.json itself is left: after 160 saves no temporary file remains in the folder.
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace tovik_sf_lib::config::methods
