// The configuration-layer and character-configuration commands over a temporary data folder, the
// character named by the record beside its session slot.

#include "app/commands/character.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "app/config/bot_config.hpp"
#include "app/config/bot_config_json.hpp"
#include "app/config/methods.hpp"
#include "app/dispatch/bridge.hpp"
#include "app/state.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands {
namespace {

constexpr char kServer[] = "https://s1.sfgame.net/";

class CharacterCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Slot 0 emptied by a logout, slot 1 live; the commands read only the records.
    auto& list = state_.sessions->list;
    list.slots.push_back(nullptr);
    list.infos.push_back(std::nullopt);
    list.slots.push_back(std::make_shared<SessionSlot>());
    list.infos.push_back(SessionInfo{kServer, "Alpha", "acc"});
  }

  CommandResult call(CommandResult (*body)(CommandContext&, const nlohmann::json&), std::string_view name,
                     const nlohmann::json& args) {
    CommandContext context{
        .shell = nullptr, .state = &state_, .app_context = nullptr, .outbound = nullptr, .command = name};
    return body(context, args);
  }

  tovik_sf_test::TempDataFolder data_;
  AppState state_;
};

TEST_F(CharacterCommandsTest, LayersShowWhereEachValueComesFrom) {
  auto fresh = call(load_config_stufen, "load_config_stufen", {{"index", 1}})->json();
  EXPECT_EQ(fresh["charakter"].dump(), "{}");
  EXPECT_EQ(fresh["global"].dump(), "{}");
  EXPECT_EQ(fresh["server"].dump(), "{}");
  EXPECT_EQ(fresh["herkunft"]["auto_quest"], "vorgabe");
  EXPECT_FALSE(fresh["herkunft"].contains("config_version"));

  ASSERT_TRUE(
      call(save_config_stufe, "save_config_stufe",
           {{"index", 1}, {"stufe", "global"}, {"werte", {{"auto_quest", false}, {"auto_arena", false}}}}));
  ASSERT_TRUE(call(save_config_stufe, "save_config_stufe",
                   {{"index", 1}, {"stufe", "server"}, {"werte", {{"auto_arena", true}, {"no_such", 1}}}}));
  EXPECT_EQ(call(save_config_stufe, "save_config_stufe",
                 {{"index", 1}, {"stufe", "Global"}, {"werte", nlohmann::json::object()}})
                .error(),
            "no layer called Global");
  const auto bad = call(save_config_stufe, "save_config_stufe",
                        {{"index", 1}, {"stufe", "server"}, {"werte", {{"auto_arena", "yes"}}}});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("auto_arena: kein gültiger Wert (")) << bad.error();

  // The character's own value, saved as a whole configuration.
  auto config = call(load_character_config, "load_character_config", {{"index", 1}})->json();
  EXPECT_TRUE(config.is_null());  // no file of its own yet
  auto whole = nlohmann::json::parse(config::bot_config_serialise(config::BotConfig{}));
  whole["auto_quest"] = true;  // differs from the global layer
  whole["auto_arena"] = true;  // equal to the server layer: inherited, not stored
  ASSERT_TRUE(call(save_character_config, "save_character_config", {{"index", 1}, {"config", whole}}));

  const auto layers = call(load_config_stufen, "load_config_stufen", {{"index", 1}})->json();
  EXPECT_EQ(layers["charakter"]["auto_quest"], true);
  EXPECT_FALSE(layers["charakter"].contains("auto_arena"));
  EXPECT_FALSE(layers["charakter"].contains("stufen_format"));
  EXPECT_EQ(layers["herkunft"]["auto_quest"], "charakter");
  EXPECT_EQ(layers["herkunft"]["auto_arena"], "server");
  EXPECT_EQ(layers["server"]["auto_arena"], true);
  EXPECT_FALSE(layers["server"].contains("no_such"));
  EXPECT_EQ(layers["global"]["auto_quest"], false);
  std::vector<std::string> keys;
  for (const auto& [key, value] : layers.items())
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"charakter", "global", "herkunft", "server", "server_key"}));

  const auto loaded = call(load_character_config, "load_character_config", {{"index", 1}})->json();
  EXPECT_EQ(loaded["auto_quest"], true);
  EXPECT_EQ(loaded["config_version"], 10);

  EXPECT_EQ(call(reset_config_feld, "reset_config_feld", {{"index", 1}, {"feld", "auto_quest"}})->dump(),
            "true");
  EXPECT_EQ(call(reset_config_feld, "reset_config_feld", {{"index", 1}, {"feld", "auto_quest"}})->dump(),
            "false");
  EXPECT_EQ(call(load_config_stufen, "load_config_stufen", {{"index", 1}})->json()["herkunft"]["auto_quest"],
            "global");
}

TEST_F(CharacterCommandsTest, AFailedLayerWriteRepliesTheSystemsReasonAlone) {
  const auto storage = config_storage();
  const auto data = data_.data_dir();
  const auto whole = nlohmann::json::parse(config::bot_config_serialise(config::BotConfig{}));
  struct Case {
    std::filesystem::path in_the_way;
    CommandResult (*body)(CommandContext&, const nlohmann::json&);
    std::string_view name;
    nlohmann::json args;
    std::string error;
  };
  const Case cases[] = {
      {config::methods::global_stufe_path(data),
       save_config_stufe,
       "save_config_stufe",
       {{"index", 1}, {"stufe", "global"}, {"werte", {{"auto_quest", false}}}},
       "Is a directory"},
      {config::methods::server_stufe_path(storage, data, kServer),
       save_config_stufe,
       "save_config_stufe",
       {{"index", 1}, {"stufe", "server"}, {"werte", {{"auto_quest", false}}}},
       "Is a directory"},
      {*config::methods::character_stufe_path(storage, kServer, "Alpha"),
       save_character_config,
       "save_character_config",
       {{"index", 1}, {"config", whole}},
       "Settings for Alpha: could not be saved (Is a directory)"},
  };
  for (const auto& c : cases) {
    std::filesystem::create_directories(c.in_the_way / "x");
    const auto reply = call(c.body, c.name, c.args);
    ASSERT_FALSE(reply) << c.in_the_way;
    EXPECT_EQ(reply.error(), c.error);
    std::filesystem::remove_all(c.in_the_way);
  }
}

TEST_F(CharacterCommandsTest, UnknownLayerKeysAreShownAndOtherArgumentsAreNotRead) {
  std::filesystem::create_directories(data_.data_dir() / "stufen");
  std::ofstream(data_.data_dir() / "stufen" / "global.json")
      << R"({"stufen_format": 1, "config_version": 10, "from_a_newer_version": [1], "min_mushrooms": 3})";
  const auto layers = call(load_config_stufen, "load_config_stufen", {{"index", 1}})->json();
  EXPECT_EQ(layers["global"].dump(), R"({"from_a_newer_version":[1],"min_mushrooms":3})");
  EXPECT_FALSE(layers["herkunft"].contains("from_a_newer_version"));
  EXPECT_EQ(layers["herkunft"]["min_mushrooms"], "global");

  nlohmann::json deep = 1;
  for (int i = 0; i < 200; ++i)
    deep = nlohmann::json::array({std::move(deep)});
  const auto whole = nlohmann::json::parse(config::bot_config_serialise(config::BotConfig{}));
  const auto saved = call(save_character_config, "save_character_config",
                          {{"index", 1}, {"config", whole}, {"extra", deep}});
  EXPECT_TRUE(saved) << saved.error();
}

// The reply is built member by member now; its text is what reading the layers' text back gave.
TEST_F(CharacterCommandsTest, TheLayersReplyIsWhatReadingTheLayerTextBackGave) {
  std::filesystem::create_directories(data_.data_dir() / "stufen");
  std::ofstream(data_.data_dir() / "stufen" / "global.json")
      << R"({"stufen_format": 1, "z_float": 1.50, "z_exp": 1e5, "z_neg": -0.0, "z_small": -9223372036854775808,)"
         R"( "z_big": 18446744073709551615, "z_text": "a\u0001\/\"\u00e9", "z_list": [1, -2, 2.5, null, true, {}],)"
         R"( "z_deep": {"b": {"c": [[]]}, "a": 0.1}, "min_mushrooms": 3, "auto_quest": false})";
  const auto reply = call(load_config_stufen, "load_config_stufen", {{"index", 1}});
  ASSERT_TRUE(reply) << reply.error();
  const auto global = config::methods::read_json_object(data_.data_dir() / "stufen" / "global.json");
  auto without_marker = global;
  without_marker.erase("stufen_format");
  const auto read_back = dispatch::ReplyJson::parse(
      config::json_to_text(config::methods::layer_to_value(without_marker), false));
  EXPECT_EQ(reply->json()["global"].dump(-1, ' ', false, dispatch::ReplyJson::error_handler_t::replace),
            read_back.dump(-1, ' ', false, dispatch::ReplyJson::error_handler_t::replace));
  EXPECT_EQ(reply->json()["global"]["z_exp"].dump(), read_back["z_exp"].dump());
  EXPECT_TRUE(reply->json()["global"]["z_small"].is_number_integer());
  EXPECT_TRUE(reply->json()["global"]["z_big"].is_number_unsigned());
}

// "-0" is a float wherever it stands: an integer setting sent from the page refuses it with the
// words the file reader has for it, and nothing is saved.
TEST_F(CharacterCommandsTest, MinusZeroFromThePageIsRefusedByAnIntegerSettingAsInAFile) {
  const auto from_file = config::bot_config_from_text(R"({"world_boss_max_upgrade_level":-0})");
  ASSERT_FALSE(from_file);
  const std::string words = from_file.error().substr(0, from_file.error().find(" at line"));
  EXPECT_EQ(words, "invalid type: floating point `-0.0`, expected u32");
  const struct {
    CommandResult (*body)(CommandContext&, const nlohmann::json&);
    const char* name;
    const char* args;
    std::string error;
  } cases[] = {
      {save_character_config, "save_character_config",
       R"({"index":1,"config":{"world_boss_max_upgrade_level":-0}})",
       "invalid args `config` for command `save_character_config`: " + words},
      {save_config_stufe, "save_config_stufe",
       R"({"index":1,"stufe":"global","werte":{"world_boss_max_upgrade_level":-0}})",
       "world_boss_max_upgrade_level: kein gültiger Wert (" + words + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto message =
        dispatch::parse_page_message(fmt::format(R"({{"cmd":"{}","args":{}}})", c.name, c.args));
    ASSERT_TRUE(message) << message.error();
    const auto reply = call(c.body, c.name, (*message)["args"]);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), c.error);
  }
  EXPECT_FALSE(std::filesystem::exists(data_.data_dir() / "stufen" / "global.json"));
}

TEST_F(CharacterCommandsTest, UnknownIndicesAndAFailedWrite) {
  for (const int index : {0, 2}) {
    EXPECT_EQ(call(load_config_stufen, "load_config_stufen", {{"index", index}}).error(),
              "Invalid session index");
    EXPECT_EQ(call(reset_config_feld, "reset_config_feld", {{"index", index}, {"feld", "x"}}).error(),
              "Invalid session index");
    EXPECT_EQ(call(load_character_config, "load_character_config", {{"index", index}}).error(),
              "Invalid session index");
  }
  const auto whole = nlohmann::json::parse(config::bot_config_serialise(config::BotConfig{}));
  EXPECT_EQ(call(save_character_config, "save_character_config", {{"index", 0}, {"config", whole}}).error(),
            "Invalid session index");
  // The config argument is checked before the index.
  EXPECT_TRUE(call(save_character_config, "save_character_config", {{"index", 0}, {"config", 5}})
                  .error()
                  .starts_with("invalid args `config` for command `save_character_config`"));

  // A file where the characters folder belongs: the write fails, and the reply says so.
  std::filesystem::create_directories(data_.data_dir());
  std::ofstream(data_.data_dir() / "characters") << "in the way";
  const auto saved = call(save_character_config, "save_character_config", {{"index", 1}, {"config", whole}});
  EXPECT_FALSE(saved);
}

TEST_F(CharacterCommandsTest, AutopilotViewReadsTheStateFileOrGivesTheEmptyState) {
  const std::string empty =
      R"({"konto":"","eintraege":{},"protokoll":[],"nutzer_entschieden":[],)"
      R"("gedaechtnis":{"tasche_voll_seit":null,"tasche_frei_seit":null},"versuch":null,"versuche_fertig":[],)"
      R"("abgelehnt_gemeldet":[]})";
  EXPECT_EQ(call(get_settings_autopilot, "get_settings_autopilot", {{"index", 1}})->dump(), empty);
  EXPECT_EQ(call(get_settings_autopilot, "get_settings_autopilot", {{"index", 0}}).error(),
            "Invalid session index");

  const auto folder = data_.data_dir() / "settings-autopilot";
  std::filesystem::create_directories(folder);
  const auto file = folder / "https___s1_sfgame_net__Alpha.json";
  std::ofstream(file) << "not json";
  EXPECT_EQ(call(get_settings_autopilot, "get_settings_autopilot", {{"index", 1}})->dump(), empty);

  const std::string stored =
      R"({"konto":"https://s1.sfgame.net/|Alpha","eintraege":{"auto_arena":{"feld":"auto_arena","wert":false,)"
      R"("nutzerwert":true,"regel":"r","grund":"g","quelle":"waechter","seit":"2024-01-01T00:00:00.250Z"}},)"
      R"("protokoll":[],"nutzer_entschieden":["b","a"],"gedaechtnis":{"tasche_voll_seit":null,)"
      R"("tasche_frei_seit":"2024-01-02T03:04:05Z"},"versuch":null,"versuche_fertig":[{"kandidat":"k",)"
      R"("feld":"f","wert_a":1,"wert_b":2,"start":"2024-01-01","ende":"2024-01-09","bloecke":4,"mittel":0.5,)"
      R"("se":null,"t":1.5,"urteil":"Behalten","grund":"g","tage":[{"tag":"2024-01-01","arm":"A",)"
      R"("fortschritt":null}]}],"abgelehnt_gemeldet":[]})";
  std::ofstream(file, std::ios::trunc) << stored;
  auto expected = nlohmann::ordered_json::parse(stored);
  expected["nutzer_entschieden"] = {"a", "b"};
  EXPECT_EQ(call(get_settings_autopilot, "get_settings_autopilot", {{"index", 1}})->dump(), expected.dump());
}

}  // namespace
}  // namespace tovik_sf_lib::commands
