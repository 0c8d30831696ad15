// The module catalogue and one module's settings: the table's columns against the configuration,
// the order of the rows, and where the values come from.

#include <gtest/gtest.h>

#include <set>

#include "app/bot/engine/engine.hpp"
#include "app/commands/character.hpp"
#include "app/commands/items.hpp"
#include "app/config/bot_config_json.hpp"
#include "app/config/methods.hpp"
#include "app/config/settings_enums.hpp"
#include "app/state.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands::items {
namespace {

// Checks the module catalogue and the settings rows of one module through the command functions.
// The fixture fills a session list with one live character and one emptied slot, and settings()
// asks for a module by index and name. The rows are compared with the configuration's own field
// names, then with values from a saved character configuration and from a running bot. The server
// address here has to match between the session's info and the saved configuration, as the
// character is looked up by it.
constexpr char kModuleSettingsServer[] = "https://s1.sfgame.net/";

class ModuleSettingsTest : public ::testing::Test {
 protected:
  // slots and infos are parallel lists, so each push goes to both. Index 0 is Anna, and index 1 is
  // in range but emptied: a null slot with no info.
  void SetUp() override {
    auto& list = state_.sessions->list;
    list.slots.push_back(std::make_shared<SessionSlot>());
    list.infos.push_back(SessionInfo{kModuleSettingsServer, "Anna", ""});
    list.slots.push_back(nullptr);
    list.infos.push_back(std::nullopt);
  }
  CommandResult settings(std::uint64_t index, const char* module) {
    CommandContext context{.state = &state_, .command = "get_module_settings"};
    return get_module_settings(context, {{"index", index}, {"moduleId", module}});
  }
  static std::vector<std::string> keys_of(const dispatch::ReplyValue& rows) {
    std::vector<std::string> keys;
    for (const auto& row : rows.json())
      keys.push_back(row["key"]);
    return keys;
  }

  tovik_sf_test::TempDataFolder data_;
  AppState state_;
};

TEST_F(ModuleSettingsTest, EverySwitchIsAFieldAndEveryWordSelectsIt) {
  const auto fields = config::bot_config_to_value(config::BotConfig::defaults());
  for (const auto name : config::module_names()) {
    SCOPED_TRACE(std::string(name));
    const auto module = *config::module_id_from_value(config::Json(std::string(name)));
    const auto rows = settings(0, std::string(name).c_str());
    ASSERT_TRUE(rows);
    const auto keys = keys_of(*rows);
    ASSERT_FALSE(keys.empty());
    // A module with a switch puts it in the first row, and the switch must not come up again among
    // the other rows.
    if (const auto key = config::module_switch_key(module)) {
      EXPECT_TRUE(fields.contains(*key));
      EXPECT_EQ(keys.front(), *key);
      EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
    }
    const auto word = config::module_setting_word(module);
    // The switch in row 0 need not contain the module's word, so the check starts at 1 when there
    // is one and at 0 otherwise.
    for (std::size_t i = config::module_switch_key(module) ? 1 : 0; i < keys.size(); ++i) {
      EXPECT_NE(keys[i].find(word), std::string::npos) << keys[i];
      // The switch stands outside the alphabetical order, so the first pair compared is rows 1 and
      // 2.
      if (i > 1) {
        EXPECT_LT(keys[i - 1], keys[i]);
      }
    }
  }
}

TEST_F(ModuleSettingsTest, RowsAndFailures) {
  const auto arena = settings(0, "Arena");
  ASSERT_TRUE(arena);
  const auto& rows = arena->json();
  EXPECT_EQ(rows[0]["key"], "auto_arena");
  EXPECT_FALSE(rows[0].contains("options"));
  // Without this flag the loop would pass silently if the arena_mode row were gone.
  bool saw_mode = false;
  for (const auto& row : rows) {
    if (row["key"] != "arena_mode") continue;
    saw_mode = true;
    EXPECT_EQ(
        row.dump(),
        R"({"key":"arena_mode","value":"Suggestions","options":["None","Favorized","FavorizedRows","Scrapbook","Suggestions"]})");
  }
  EXPECT_TRUE(saw_mode);
  const auto dungeon = keys_of(*settings(0, "Dungeon"));
  EXPECT_NE(std::find(dungeon.begin(), dungeon.end(), "auto_class_dungeon"), dungeon.end());

  // The module name is checked before the index.
  EXPECT_EQ(settings(7, "Combat").error(), "There is no module called Combat");
  // Names are matched with their case. Combat above fails because it is the label of the module
  // whose id is Arena.
  EXPECT_EQ(settings(7, "arena").error(), "There is no module called arena");
  EXPECT_EQ(settings(7, "Arena").error(), "Invalid session index");
  // An emptied slot gets the same refusal as an index past the end.
  EXPECT_EQ(settings(1, "Arena").error(), "Invalid session index");
}

TEST_F(ModuleSettingsTest, RunningBotsConfigurationWins) {
  auto own = config::BotConfig::defaults();
  // False here and true in the running bot below, so each expectation can be met by one source
  // only.
  own.auto_arena = false;
  ASSERT_TRUE(config::methods::save_for_character(config_storage(), own, kModuleSettingsServer, "Anna"));
  EXPECT_EQ(settings(0, "Arena")->json()[0]["value"], false);

  auto running = std::make_shared<tovik_sf_lib::bot::BotHandle>();
  // The variable hides the namespace of the same name, but lookup before :: ignores variables, so
  // config::BotConfig still compiles below.
  auto config = config::BotConfig::defaults();
  config.auto_arena = true;
  running->config = std::make_shared<tovik_sf_lib::bot::Cell<config::BotConfig>>(std::move(config));
  state_.bots->bots[1] = running;  // even for an emptied slot
  EXPECT_EQ(settings(1, "Arena")->json()[0]["value"], true);
  state_.bots->bots.clear();
}

// Needs no fixture: the context carries no state, as the catalogue does not depend on sessions.
TEST(ModuleCatalogue, EntriesInRunOrder) {
  CommandContext context{.command = "get_module_catalogue"};
  const auto catalogue = get_module_catalogue(context, {});
  const auto& entries = catalogue->json();
  ASSERT_EQ(entries.size(), 29u);
  EXPECT_EQ(
      entries[0].dump(),
      R"({"id":"Achievements","label":"Achievements","group":0,"group_name":"Bookkeeping","setting":"auto_achievements"})");
  std::vector<std::string> without_switch;
  for (const auto& entry : entries) {
    if (entry["setting"].is_null()) without_switch.push_back(entry["id"]);
    if (entry["id"] == "CityGuard") {
      EXPECT_EQ(entry["group_name"], "Events and side games");
    }
    if (entry["id"] == "BlackMarket") {
      EXPECT_EQ(entry["group"], 4);
    }
    if (entry["id"] == "Arena") {
      EXPECT_EQ(entry["label"], "Combat");
    }
  }
  // These three have a null setting, in run order. A module that gains or loses its switch changes
  // this list.
  EXPECT_EQ(without_switch, (std::vector<std::string>{"Tavern", "Items", "Potion"}));
  EXPECT_EQ(entries[3]["id"], "Enchant");
  // Index 28 is the last of the 29 entries, so together with entry 0 this pins both ends of the
  // run order.
  EXPECT_EQ(entries[28]["id"], "IdleGame");
}

}  // namespace
}  // namespace tovik_sf_lib::commands::items
